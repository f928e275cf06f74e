// The surface service: setup of the application's surface (converted,
// native or double-buffered), the one-entry surface cache, the dirty
// rectangle, the copy-up of a frame to the device surface and the size and
// rotation changes that reach the application at the next Show.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "k4xbacklight.h"
#include "k4xcopyup.h"
#include "k4xdebug.h"
#include "k4xmetrics.h"
#include "k4xsurface.h"
#include "k4xsurface_imports.h"
#include "k4xsurface_platform.h"

k4xSurfaceGlobals g_k4xSurfaceGlobals;

// The notification records keep the i386 layout the application expects.
static_assert(sizeof(void*) != 4 || sizeof(k4xSurfaceBlitRequest) == 60, "blit request layout");
static_assert(sizeof(k4xSurfaceChangeInfo) == 20, "change info layout");

namespace {

k4xSurfaceGlobals* G() { return &g_k4xSurfaceGlobals; }

void ClearDirtyRect()
{
    G()->g_DirtyRect.x1 = -1;
    G()->g_DirtyRect.y1 = -1;
    G()->g_DirtyRect.x2 = -1;
    G()->g_DirtyRect.y2 = -1;
}

void SetError(s32 code, s32 priority, const char* detail)
{
    k4xErrorSetDetail(detail);
    k4xErrorSet(K4X_DEVICE_SURFACE, code, priority);
}

u32 EffectiveDir(u32 blit)
{
    return blit == K4X_BLITDIR_NATIVE ? 0 : (blit + (u32)G()->g_DeviceBlitDir) % 4;
}

void CacheOwned()
{
    k4xSurfaceGlobals* g = G();
    QZ_ASSERT_AS("K4X", 0, g->g_SurfaceIsNotNative, "((k4xSurfaceGlobals*)&g_k4xSurfaceGlobals)->g_SurfaceIsNotNative", NULL,
                 NULL);
    QZ_ASSERT_AS("K4X", 0, g->g_SurfaceOwned, "((k4xSurfaceGlobals*)&g_k4xSurfaceGlobals)->g_SurfaceOwned", NULL,
                 NULL);
    if (g->g_SurfaceCached) {
        QZ_TRACE("SURFACE_VERBOSE", false, ("Freeing old cached surface at %p", g->g_CachedSurface.pixels));
        if (g->g_CachedSurface.pixels != g->g_UserSurface.pixels)
            k4xFreeOSGuarded(g->g_CachedSurface.pixels);
    }
    QZ_TRACE("SURFACE_VERBOSE", false, ("Caching owned surface at %p", g->g_UserSurface.pixels));
    g->g_CachedSurface = g->g_UserSurface;
    g->g_SurfaceCached = 1;
    g->g_SurfaceOwned = 0;
}

void UseCached()
{
    k4xSurfaceGlobals* g = G();
    QZ_ASSERT_AS("K4X", 0, g->g_SurfaceCached, "((k4xSurfaceGlobals*)&g_k4xSurfaceGlobals)->g_SurfaceCached", NULL,
                 NULL);
    QZ_TRACE("SURFACE_VERBOSE", false, ("Extracting owned surface at %p", g->g_CachedSurface.pixels));
    if (g->g_SurfaceOwned) {
        k4xSurfaceBuffer t = g->g_UserSurface;
        g->g_UserSurface = g->g_CachedSurface;
        g->g_CachedSurface = t;
    } else {
        g->g_UserSurface = g->g_CachedSurface;
        g->g_SurfaceCached = 0;
        memset(&g->g_CachedSurface, 0, sizeof g->g_CachedSurface);
    }
    g->g_SurfaceIsNotNative = 1;
    g->g_SurfaceOwned = 1;
}

void FreeUser()
{
    k4xSurfaceGlobals* g = G();
    if (g->g_SurfaceCached && g->g_CachedSurface.pixels != g->g_UserSurface.pixels)
        k4xFreeOSGuarded(g->g_CachedSurface.pixels);
    g->g_SurfaceCached = 0;
    memset(&g->g_CachedSurface, 0, sizeof g->g_CachedSurface);
    if (g->g_SurfaceOwned) {
        QZ_TRACE("SURFACE", true, ("freeing user surface: %p", g->g_UserSurface.pixels));
        k4xFreeOSGuarded(g->g_UserSurface.pixels);
        g->g_UserSurface.pixels = NULL;
        g->g_SurfaceOwned = 0;
    }
    if (g->g_BackBufferOwned) {
        k4xFreeOSGuarded(g->g_BackBuffer.pixels);
        g->g_BackBuffer.pixels = NULL;
        g->g_BackBufferOwned = 0;
    }
}

void* AllocSurface(u32 size)
{
    void* p = k4xMallocOSGuarded(size, "Surface", true, false);
    if (p != NULL)
        memset(p, 0, size);
    return p;
}

// Double buffering of a request that matches the device: the back buffer
// becomes the user surface. 0 ok, 1 out of memory (nothing changed).
int UseBackBuffer()
{
    k4xSurfaceGlobals* g = G();
    const k4xSurfaceBuffer& dev = g->g_DeviceSurface;
    QZ_TRACE("SURFACE", true, ("k4xSurfaceSetup: back buffer"));
    k4xSurfaceBuffer& back = g->g_BackBuffer;
    // Only storage of our own is a back buffer; the record may still hold
    // the device's.
    bool exists = g->g_BackBufferOwned && back.pixels != NULL;
    bool fits = exists && back.pitch * back.height == dev.pitch * dev.height;
    if (fits) {
        QZ_TRACE("SURFACE", true, ("k4xSurfaceSetup: set back buffer size info to same as device"));
        back.width = dev.width;
        back.height = dev.height;
        back.pitch = dev.pitch;
        back.pixelType = dev.pixelType;
    } else {
        u32 size = dev.pitch * dev.height;
        QZ_TRACE("SURFACE", true, ("k4xSurfaceSetup: alloc back buffer"));
        void* p = AllocSurface(size);
        if (p == NULL) {
            SetError(K4X_SURFACE_ERR_MEM, K4X_ERROR_PRIORITY_NORMAL, "Out of OS memory");
            return 1;
        }
        if (exists) {
            QZ_TRACE("SURFACE", true, ("k4xSurfaceSetup: free back buffer"));
            k4xFreeOSGuarded(back.pixels);
        }
        back = dev;
        back.pixels = p;
        g->g_BackBufferOwned = 1;
    }
    if (g->g_SurfaceOwned)
        CacheOwned();
    g->g_UserSurface = back;
    g->g_SurfaceIsNotNative = 1;
    return 0;
}

void NotifyChange(s32 dir, bool sizeChange)
{
    k4xSurfaceGlobals* g = G();
    g->g_DeviceBlitDir = dir;
    k4xInternalCallBegin();
    k4xSurfaceSetup(g->g_UserSurface.pixelType, 0, NULL, (k4xBlitDir)g->g_AppBlitDir);
    k4xInternalCallEnd();
    const k4xSurfaceBuffer& u = g->g_UserSurface;
    if (sizeChange)
        QZ_TRACE("SURFACE", true, ("Notifying app of surface size change: %ux%u", u.width, u.height));
    else
        QZ_TRACE("SURFACE", true, ("Notifying app of surface rotation: %s w=%u h=%u p=%u",
                                   k4xBlitDirName((u32)dir), u.width, u.height, u.pitch));
    k4xSurfaceChangeInfo info;
    memset(&info, 0, sizeof info);
    info.rotated = sizeChange ? 0 : 1;
    info.width = u.width;
    info.height = u.height;
    info.deviceBlitDir = (u32)dir;
    info.pitch = u.pitch;
    k4xCallbacksDispatch(K4X_DEVICE_SURFACE, K4X_SURFACE_NOTIFY_CHANGE, &info, sizeof info, NULL,
                         NULL, false);
}

void ClampDirtyRect()
{
    k4xSurfaceDirtyRect& r = G()->g_DirtyRect;
    const s32 w = (s32)G()->g_UserSurface.width, h = (s32)G()->g_UserSurface.height;
    k4xSurfaceDirtyRect before = r;
    auto clamp = [](s32 v, s32 hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    r.x1 = clamp(r.x1, w);
    r.x2 = clamp(r.x2, w);
    r.y1 = clamp(r.y1, h);
    r.y2 = clamp(r.y2, h);
    bool changed = memcmp(&before, &r, sizeof r) != 0;
    if (r.x2 < r.x1) {
        s32 t = r.x1; r.x1 = r.x2; r.x2 = t;
        changed = true;
    }
    if (r.y2 < r.y1) {
        s32 t = r.y1; r.y1 = r.y2; r.y2 = t;
        changed = true;
    }
    if (changed)
        QZ_TRACE("SURFACE", true, ("k4xSurfaceInvalidate: Dirty region set outside screen bounds"));
}

// The on-screen trace: the newest lines (at most ten), oldest first, over
// a cleared band from row 16. The band stops at the surface's last row: a
// small surface has fewer rows than lines.
void DrawTraceOverlay()
{
    const k4xDebugGlobals* dbg = &g_k4xDebugGlobals;
    if (!dbg->traceToSurface)
        return;
    u8* p = (u8*)k4xSurfacePtr();
    if (p == NULL)
        return;
    const k4xSurfaceBuffer& u = G()->g_UserSurface;
    s32 n = dbg->ringCount < K4X_DEBUG_RING_LINES ? dbg->ringCount : K4X_DEBUG_RING_LINES;
    if (n <= 0)
        return;
    u32 rows = 8 * (u32)n;
    if (u.height <= 16)
        rows = 0;
    else if (rows > u.height - 16)
        rows = u.height - 16;
    if (rows > 0) {
        size_t lastRow = (size_t)u.width * k4xPixelTypeBytes(u.pixelType);
        memset(p + (size_t)16 * u.pitch, 0, (size_t)(rows - 1) * u.pitch + lastRow);
    }
    for (s32 i = 0; i < n; ++i) {
        s32 slot = ((dbg->ringNewest - n + 1 + i) % K4X_DEBUG_RING_LINES + K4X_DEBUG_RING_LINES) %
                   K4X_DEBUG_RING_LINES;
        char line[K4X_DEBUG_RING_CHARS + 2];
        snprintf(line, sizeof line, "`a%s", dbg->ring[slot]);
        k4xDebugPrint(0, 24 + 8 * i, line, false);
    }
}

}  // namespace

extern "C" {

s32 k4xSurfaceSetup(k4xPixelType type, u32 pitch, void* ptr, k4xBlitDir blit)
{
    k4xSurfaceGlobals* g = G();
    QZ_TRACE("SURFACE", true, ("k4xSurfaceSetup: PixelType=%s, pitch=%u, ptr=%p, blit=%d",
                               k4xPixelTypeName(type), pitch, ptr, (int)blit));
    if (!k4xPixelTypeIsValid(type)) {
        SetError(K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, "Pixel type not supported");
        return 1;
    }
    const u32 e = EffectiveDir((u32)blit);
    const k4xSurfaceBuffer dev = g->g_DeviceSurface;
    const u32 W = (e & 1) ? dev.height : dev.width;
    const u32 H = (e & 1) ? dev.width : dev.height;
    const u32 B = k4xPixelTypeBits(type) / 8;
    if (pitch != 0 && pitch < B * W) {
        SetError(K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, "Pitch must be >= width * bytes_per_pixel");
        return 1;
    }
    if (pitch % B != 0) {
        SetError(K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, "Pitch must a multiple of bytes_per_pixel");
        return 1;
    }
    if ((u32)blit > K4X_BLITDIR_NATIVE) {
        SetError(K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
        return 1;
    }
    const s32 oldApp = g->g_AppBlitDir;
    const u32 oldEff = g->g_BlitDir;
    g->g_AppBlitDir = (s32)blit;
    g->g_BlitDir = e;

    if (ptr != NULL) {
        if (pitch == 0)
            pitch = W * B;
        if (g->g_SurfaceOwned)
            CacheOwned();
        g->g_UserSurface = dev;
        g->g_UserSurface.pitch = pitch;
        g->g_UserSurface.pixelType = type;
        g->g_UserSurface.pixels = ptr;
        g->g_SurfaceIsNotNative = 1;
        g->g_SurfaceOwned = 0;
    } else if ((pitch != 0 && pitch != dev.pitch) || type != dev.pixelType || e != 0) {
        QZ_TRACE("SURFACE", true, ("k4xSurfaceSetup: does not match native type (requested=%s native=%s)",
                                   k4xPixelTypeName(type), k4xPixelTypeName(dev.pixelType)));
        if (pitch == 0)
            pitch = W * B;
        const k4xSurfaceBuffer& u = g->g_UserSurface;
        if (g->g_SurfaceOwned && g->g_SurfaceIsNotNative && u.pixelType == type && u.pitch == pitch &&
            u.height == H) {
            QZ_TRACE("SURFACE_VERBOSE", false, ("Found suitable surface (User) at %p", u.pixels));
        } else if (g->g_SurfaceCached && g->g_CachedSurface.pixelType == type &&
                   g->g_CachedSurface.pitch == pitch && g->g_CachedSurface.height == H) {
            QZ_TRACE("SURFACE_VERBOSE", false, ("Found suitable surface (Cache) at %p", g->g_CachedSurface.pixels));
            UseCached();
        } else {
            QZ_TRACE("SURFACE_VERBOSE", false, ("don't already have suitable surface"));
            // A pitch so large that the surface does not fit 32 bits is
            // more memory than there is.
            const u64 wanted = (u64)H * pitch;
            const u32 size = (u32)wanted;
            void* p = wanted <= 0xFFFFFFFFu ? AllocSurface(size) : NULL;
            if (p == NULL) {
                g->g_AppBlitDir = oldApp;
                g->g_BlitDir = oldEff;
                SetError(K4X_SURFACE_ERR_MEM, K4X_ERROR_PRIORITY_MAJOR, "Out of OS memory");
                return 1;
            }
            if (g->g_SurfaceOwned)
                CacheOwned();
            g->g_UserSurface = dev;
            g->g_UserSurface.pixels = p;
            g->g_UserSurface.pixelType = type;
            g->g_UserSurface.pitch = pitch;
            g->g_SurfaceIsNotNative = 1;
            g->g_SurfaceOwned = 1;
            QZ_TRACE("SURFACE_VERBOSE", false, ("Allocd new user surface: %p [size = %u]", p, size));
        }
    } else {
        QZ_TRACE("SURFACE", true, ("k4xSurfaceSetup: matches native type"));
        if (g->g_DoubleBuffer) {
            if (UseBackBuffer() != 0) {
                g->g_AppBlitDir = oldApp;
                g->g_BlitDir = oldEff;
                return 1;
            }
        } else {
            QZ_TRACE("SURFACE", true, ("k4xSurfaceSetup: no user surface needed"));
            if (g->g_SurfaceOwned)
                CacheOwned();
            g->g_UserSurface = dev;
            g->g_SurfaceIsNotNative = 0;
        }
        g->g_SurfaceOwned = 0;
    }
    g->g_UserSurface.width = W;
    g->g_UserSurface.height = H;
    k4xSurfaceNextMultiBuffer();
    ClearDirtyRect();
    return 0;
}

void* k4xSurfacePtr(void)
{
    k4xSurfaceGlobals* g = G();
    // The per-frame hook of the first call after a Show is empty here.
    g->g_PtrRequested = 1;
    if (k4xSurfaceMultiBufferActive()) {
        if (void* p = k4xSurfaceMultiBufferCurrent())
            return p;
    }
    return g->g_UserSurface.pixels;
}

void k4xSurfaceInvalidate(s32 x, s32 y, s32 w, s32 h)
{
    QZ_TRACE("SURFACE_VERBOSE", false, ("k4xSurfaceInvalidate called with x:%d y:%d dx:%d dy:%d", x, y, w, h));
    k4xSurfaceDirtyRect& r = G()->g_DirtyRect;
    // The far edges from the application's values, without overflow.
    auto edge = [](s32 a, s32 b) {
        s64 e = (s64)a + b;
        return (s32)(e > INT32_MAX ? INT32_MAX : e < INT32_MIN ? INT32_MIN : e);
    };
    if (r.x1 == -1) {
        r.x1 = x;
        r.y1 = y;
        r.x2 = edge(x, w);
        r.y2 = edge(y, h);
    } else {
        if (x < r.x1) r.x1 = x;
        if (y < r.y1) r.y1 = y;
        if (edge(x, w) > r.x2) r.x2 = edge(x, w);
        if (edge(y, h) > r.y2) r.y2 = edge(y, h);
    }
    ClampDirtyRect();
}

void k4xSurfaceBlitToDevice(k4xSurfaceBuffer* out, s32 exclX, s32 exclY, s32 exclW, s32 exclH)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceBuffer d = g->g_DeviceSurface;
    if (g->g_PixelDouble) {
        d.width *= 2;
        d.height *= 2;
        d.pitch *= 2;
    }
    k4xSurfaceBlitRequest req;
    memset(&req, 0, sizeof req);
    req.source = g->g_UserSurface;
    bool replaced = g->g_BlitDir != 0 || g->g_PixelDouble;
    req.destination = replaced ? g->g_UserSurface : d;
    req.width = g->g_DeviceSurface.width;
    req.height = g->g_DeviceSurface.height;
    int result = 0;
    bool called = k4xCallbacksDispatch(K4X_DEVICE_SURFACE, K4X_SURFACE_NOTIFY_BLIT_REQUEST, &req,
                                       sizeof req, &result, NULL, false) == 0;
    // Without device storage (a failed apply) there is nothing to copy into.
    if ((!called || result == 0 || replaced) && d.pixels != NULL && g->g_UserSurface.pixels != NULL &&
        g->g_UserSurface.pixels != d.pixels) {
        const k4xSurfaceBuffer* u = &g->g_UserSurface;
        if (exclW != 0) {
            k4xCopyupExcluding(u, &d, g->g_BlitDir, exclX, exclY, exclW, exclH);
        } else if (g->g_DirtyRect.x1 == -1) {
            k4xCopyup(u, &d, g->g_BlitDir);
        } else {
            ClampDirtyRect();
            const k4xSurfaceDirtyRect& r = g->g_DirtyRect;
            k4xCopyupRect(u, &d, g->g_BlitDir, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
        }
    }
    *out = d;
}

s32 k4xSurfaceShow(void)
{
    k4xSurfaceGlobals* g = G();
    DrawTraceOverlay();
    k4xMetricsNewFrame();
    s32 result = k4xSurfaceShow_platform();
    if (result != 0)
        SetError(K4X_SURFACE_ERR_DEVICE, K4X_ERROR_PRIORITY_NORMAL, NULL);
    g->g_PtrRequested = 0;
    ClearDirtyRect();
    return result;
}

s32 k4xSurfaceGetInt(s32 property)
{
    k4xSurfaceGlobals* g = G();
    const k4xSurfaceBuffer& u = g->g_UserSurface;
    const k4xSurfaceBuffer& d = g->g_DeviceSurface;
    switch (property) {
    case K4X_SURFACE_WIDTH: return (s32)u.width;
    case K4X_SURFACE_HEIGHT: return (s32)u.height;
    case K4X_SURFACE_PITCH: return (s32)u.pitch;
    case K4X_SURFACE_PIXELTYPE: return (s32)u.pixelType;
    case K4X_SURFACE_DEVICE_WIDTH: return (s32)d.width;
    case K4X_SURFACE_DEVICE_HEIGHT: return (s32)d.height;
    case K4X_SURFACE_DEVICE_PIXELTYPE: return (s32)d.pixelType;
    case K4X_SURFACE_DEVICE_PITCH: return (s32)d.pitch;
    case K4X_SURFACE_BLITDIR: return g->g_AppBlitDir;
    case K4X_SURFACE_DISPLAY: return g->g_TwoDisplays ? g->g_CurrentDisplay : 0;
    case K4X_SURFACE_NUM_DISPLAYS: return g->g_TwoDisplays ? 2 : 1;
    case K4X_SURFACE_DEVICE_ROTATION: return g->g_DeviceBlitDir;
    case K4X_SURFACE_QUANTISED_WIDTH: return (s32)k4xSurfaceQuantiseSize(d.width);
    case K4X_SURFACE_QUANTISED_HEIGHT: return (s32)k4xSurfaceQuantiseSize(d.height);
    default:
        SetError(K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
        return -1;
    }
}

u32 k4xSurfaceConvertRGB(u8 r, u8 g, u8 b)
{
    return k4xPixelPack(G()->g_UserSurface.pixelType, r, g, b);
}

s32 k4xSurfaceSetDisplayID(s32 id)
{
    if (id == 0)
        return 0;
    k4xErrorSetDetail("Invalid display ID %d", id);
    k4xErrorSet(K4X_DEVICE_SURFACE, K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL);
    return 1;
}

void k4xSurfaceClear(u8 fill)
{
    u8* p = (u8*)k4xSurfacePtr();
    if (p == NULL)
        return;
    const k4xSurfaceBuffer& u = G()->g_UserSurface;
    const size_t rowBytes = (size_t)u.width * k4xPixelTypeBits(u.pixelType) / 8;
    for (u32 y = 0; y < u.height; ++y, p += (intptr_t)(s32)u.pitch)
        memset(p, fill, rowBytes);
}

void k4xSurfaceResizeNow(u32 width, u32 height, u32 pitch)
{
    k4xSurfaceBuffer& d = G()->g_DeviceSurface;
    if (width == 0)
        width = d.width;
    if (height == 0)
        height = d.height;
    if (pitch == 0)
        pitch = width * k4xPixelTypeBits(d.pixelType) / 8;
    d.width = width;
    d.height = height;
    d.pitch = pitch;
    NotifyChange(G()->g_DeviceBlitDir, true);
}

void k4xSurfaceRotateNow(s32 dir)
{
    if (dir == G()->g_DeviceBlitDir)
        return;
    NotifyChange(dir, false);
}

void k4xSurfaceEnableBackBuffer(void)
{
    k4xSurfaceGlobals* g = G();
    if (g->g_DoubleBuffer)
        return;
    QZ_TRACE("SURFACE", true, ("enabling double buffering"));
    g->g_BackBuffer = g->g_DeviceSurface;
    g->g_BackBuffer.pixels = NULL;
    g->g_DoubleBuffer = 1;
}

void k4xSurfaceHalveForPixelDouble(void)
{
    k4xSurfaceBuffer& d = G()->g_DeviceSurface;
    d.width >>= 1;
    d.height >>= 1;
    d.pitch >>= 1;
    QZ_TRACE("SURFACE", true, ("PixelDouble enabled: halving device surface size"));
}

int k4xSurfaceApplySettings(void)
{
    k4xSurfaceGlobals* g = G();
    if (k4xConfigGetK4XBool("DoubleBuffer", false)) {
        k4xSurfaceEnableBackBuffer();
        k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_NORMAL);
    }
    int result = k4xSurfaceApplySettings_platform();
    if (k4xConfigGetK4XBool("SurfacePixelDouble", false)) {
        k4xSurfaceEnableBackBuffer();
        g->g_PixelDouble = 1;
        k4xSurfaceHalveForPixelDouble();
        k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_NORMAL);
    }
    return result;
}

k4xResult k4xSurfaceInit(void)
{
    k4xSurfaceGlobals* g = G();
    k4xInitGlobals(K4X_GLOBALS_SURFACE, g, sizeof *g);
    k4xSurfaceInit_platform();
    ClearDirtyRect();
    if (k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_NORMAL) != 0) {
        QZ_TRACE("SURFACE", true, ("k4xSurfaceSetup FAILED"));
        return 1;
    }
    const k4xSurfaceBuffer& d = g->g_DeviceSurface;
    const k4xSurfaceBuffer& u = g->g_UserSurface;
    QZ_TRACE("SURFACE", true, ("done k4xSurfaceInit: %dx%d p:%d (%dx%d p:%d) o:%d", (int)d.width,
                               (int)d.height, (int)d.pitch, (int)u.width, (int)u.height, (int)u.pitch,
                               (int)g->g_DeviceBlitDir));
    if (u.width >= 640)
        k4xDebugSetInt(K4X_DEBUG_FONT_SCALE, (s32)(u.width / 320));
    return 0;
}

void k4xSurfaceTerminate(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceTerminate_platform();
    FreeUser();
    g->g_UserSurface.pixels = NULL;
    g->g_DeviceSurface.pixels = NULL;
    k4xTerminateGlobals(K4X_GLOBALS_SURFACE);
}

void k4xSurfaceFreeConvertedUser(void)
{
    k4xSurfaceGlobals* g = G();
    if (g->g_SurfaceOwned) {
        k4xFreeOSGuarded(g->g_UserSurface.pixels);
        g->g_UserSurface.pixels = NULL;
        g->g_SurfaceOwned = 0;
    }
}

}  // extern "C"
