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
#include "k4xegl.h"
#include "k4xemulator_config.h"
#include "k4xgl_device.h"
#include "k4xmetrics.h"
#include "k4xremote.h"
#include "k4xsurface.h"
#include "k4xsurface_deps.h"
#include "k4xsurface_platform.h"

// Decides which storage the application draws into and copies that picture to the device surface
// when a frame is shown. This one record holds the shared state: k4xSurfaceInit lets the platform
// fill in the device surface, and k4xSurfaceSetup then derives the user surface from it. The
// application draws through k4xSurfacePtr, and k4xSurfaceShow hands over to the platform's show,
// which in the memory-only platform comes back to k4xSurfaceBlitToDevice. A size or rotation
// change runs the setup again before the application is told. surfaceOwned, backBufferOwned and
// surfaceCached record which blocks must be freed here; the application's own memory is not among
// them.
k4xSurfaceGlobals g_k4xSurfaceGlobals;

void k4xSurfaceResetGlobals(void)
{
    k4xResetGlobals(K4X_GLOBALS_SURFACE, &g_k4xSurfaceGlobals, sizeof g_k4xSurfaceGlobals);
}

// The notification records keep the i386 layout the application expects.
static_assert(sizeof(void*) != 4 || sizeof(k4xSurfaceBlitRequest) == 60, "blit request layout");
static_assert(sizeof(k4xSurfaceChangeInfo) == 20, "change info layout");

namespace {

k4xSurfaceGlobals* G()
{
    return &g_k4xSurfaceGlobals;
}

// Only x1 is tested for the -1 marker, and an empty rectangle makes the next blit copy the whole
// frame.
void ClearDirtyRect()
{
    G()->dirtyRect.x1 = -1;
    G()->dirtyRect.y1 = -1;
    G()->dirtyRect.x2 = -1;
    G()->dirtyRect.y2 = -1;
}

// Adds the application's direction to the device's rotation in quarter turns, so 1 on a device at
// 3 gives 4 % 4 = 0 and needs no turning. The native direction ignores the device's rotation.
u32 EffectiveDir(u32 blit)
{
    return blit == K4X_BLITDIR_NATIVE ? 0 : (blit + (u32)G()->deviceBlitDir) % 4;
}

// Moves the owned user surface into the single cache slot. The user record still names the block
// afterwards, so callers overwrite it at once; until they do, two records share one block.
void CacheOwned()
{
    k4xSurfaceGlobals* g = G();
    QZ_ASSERT_AS("K4X", 0, g->surfaceIsNotNative,
                 "((k4xSurfaceGlobals*)&g_k4xSurfaceGlobals)->g_SurfaceIsNotNative", NULL, NULL);
    QZ_ASSERT_AS("K4X", 0, g->surfaceOwned, "((k4xSurfaceGlobals*)&g_k4xSurfaceGlobals)->g_SurfaceOwned",
                 NULL, NULL);
    if (g->surfaceCached) {
        QZ_TRACE(SURFACE_VERBOSE, ("Freeing old cached surface at %p", g->cachedSurface.pixels));
        // The slot may already name the very block being cached, and freeing it then would leave
        // the cache with a dead pointer.
        if (g->cachedSurface.pixels != g->userSurface.pixels)
            k4xFreeOSGuarded(g->cachedSurface.pixels);
    }
    QZ_TRACE(SURFACE_VERBOSE, ("Caching owned surface at %p", g->userSurface.pixels));
    g->cachedSurface = g->userSurface;
    g->surfaceCached = 1;
    g->surfaceOwned = 0;
}

// The application's surface is pixels (allocated here when owned) with the
// device surface's size; an owned one it replaces goes to the cache.
void UseOwnSurface(const k4xSurfaceBuffer& dev, void* pixels, u32 pitch, k4xPixelType type, bool owned)
{
    k4xSurfaceGlobals* g = G();
    if (g->surfaceOwned)
        CacheOwned();
    // The copy brings the device's unrotated width and height; k4xSurfaceSetup corrects both at
    // its end.
    g->userSurface = dev;
    g->userSurface.pitch = pitch;
    g->userSurface.pixelType = type;
    g->userSurface.pixels = pixels;
    g->surfaceIsNotNative = 1;
    g->surfaceOwned = owned ? 1 : 0;
}

// Makes the cached surface the user surface without allocating. An application that alternates
// between two formats allocates twice: the third setup finds the first block in the cache and
// swaps it with the second.
void UseCached()
{
    k4xSurfaceGlobals* g = G();
    QZ_ASSERT_AS("K4X", 0, g->surfaceCached, "((k4xSurfaceGlobals*)&g_k4xSurfaceGlobals)->g_SurfaceCached",
                 NULL, NULL);
    QZ_TRACE(SURFACE_VERBOSE, ("Extracting owned surface at %p", g->cachedSurface.pixels));
    if (g->surfaceOwned) {
        k4xSurfaceBuffer t = g->userSurface;
        g->userSurface = g->cachedSurface;
        g->cachedSurface = t;
    } else {
        // With no owned surface to trade, the slot is emptied, so that the block has one owner and
        // is not freed twice.
        g->userSurface = g->cachedSurface;
        g->surfaceCached = 0;
        memset(&g->cachedSurface, 0, sizeof g->cachedSurface);
    }
    g->surfaceIsNotNative = 1;
    g->surfaceOwned = 1;
}

// Releases the blocks the service allocated: cache entry, owned user surface and back buffer.
// Storage supplied by the application or belonging to the device has no owned flag set and is left
// alone.
void FreeUser()
{
    k4xSurfaceGlobals* g = G();
    if (g->surfaceCached && g->cachedSurface.pixels != g->userSurface.pixels)
        k4xFreeOSGuarded(g->cachedSurface.pixels);
    g->surfaceCached = 0;
    memset(&g->cachedSurface, 0, sizeof g->cachedSurface);
    if (g->surfaceOwned) {
        QZ_TRACE(SURFACE, ("freeing user surface: %p", g->userSurface.pixels));
        k4xFreeOSGuarded(g->userSurface.pixels);
        g->userSurface.pixels = NULL;
        g->surfaceOwned = 0;
    }
    if (g->backBufferOwned) {
        k4xFreeOSGuarded(g->backBuffer.pixels);
        g->backBuffer.pixels = NULL;
        g->backBufferOwned = 0;
    }
}

// Returns zero-filled storage, or NULL when memory is short; raising the service's error is left
// to the caller.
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
    const k4xSurfaceBuffer& dev = g->deviceSurface;
    QZ_TRACE(SURFACE, ("k4xSurfaceSetup: back buffer"));
    k4xSurfaceBuffer& back = g->backBuffer;
    // Only storage of our own is a back buffer; the record may still hold
    // the device's.
    bool exists = g->backBufferOwned && back.pixels != NULL;
    // Only the byte count has to agree, so a block survives a change of shape: 352 * 208 and 416 *
    // 176 are both 73216 bytes. The geometry is then rewritten in place.
    bool fits = exists && back.pitch * back.height == dev.pitch * dev.height;
    if (fits) {
        QZ_TRACE(SURFACE, ("k4xSurfaceSetup: set back buffer size info to same as device"));
        back.width = dev.width;
        back.height = dev.height;
        back.pitch = dev.pitch;
        back.pixelType = dev.pixelType;
    } else {
        u32 size = dev.pitch * dev.height;
        QZ_TRACE(SURFACE, ("k4xSurfaceSetup: alloc back buffer"));
        // The new block is obtained before the old one is freed, so a failure leaves the old back
        // buffer and the user surface usable.
        void* p = AllocSurface(size);
        if (p == NULL) {
            return k4xErrorRaise(K4X_DEVICE_SURFACE, K4X_SURFACE_ERR_MEM, K4X_ERROR_PRIORITY_NORMAL,
                                 "Out of OS memory");
        }
        if (exists) {
            QZ_TRACE(SURFACE, ("k4xSurfaceSetup: free back buffer"));
            k4xFreeOSGuarded(back.pixels);
        }
        // The copy also brings the device's pixel pointer, which the next line must replace before
        // backBufferOwned claims the block.
        back = dev;
        back.pixels = p;
        g->backBufferOwned = 1;
    }
    if (g->surfaceOwned)
        CacheOwned();
    // Both records now name the same block. It is freed through backBufferOwned, so surfaceOwned
    // must stay 0 for it.
    g->userSurface = back;
    g->surfaceIsNotNative = 1;
    return 0;
}

// Stores the new device direction, rebuilds the user surface and then tells the application. The
// direction goes in first because k4xSurfaceSetup combines it with the application's own.
void NotifyChange(s32 dir, bool sizeChange)
{
    k4xSurfaceGlobals* g = G();
    g->deviceBlitDir = dir;
    k4xInternalCallBegin();
    // Pitch 0 and a NULL pointer ask for storage chosen by the service, so a surface the
    // application had supplied itself is replaced here. Its pixel type and direction are kept.
    k4xSurfaceSetup(g->userSurface.pixelType, 0, NULL, (k4xBlitDir)g->appBlitDir);
    k4xInternalCallEnd();
    const k4xSurfaceBuffer& u = g->userSurface;
    if (sizeChange)
        QZ_TRACE(SURFACE, ("Notifying app of surface size change: %ux%u", u.width, u.height));
    else
        QZ_TRACE(SURFACE, ("Notifying app of surface rotation: %s w=%u h=%u p=%u", k4xBlitDirName((u32)dir),
                           u.width, u.height, u.pitch));
    // Filled only after the setup, since the size and pitch reported are those of the rebuilt user
    // surface.
    k4xSurfaceChangeInfo info;
    memset(&info, 0, sizeof info);
    info.rotated = sizeChange ? 0 : 1;
    info.width = u.width;
    info.height = u.height;
    info.deviceBlitDir = (u32)dir;
    info.pitch = u.pitch;
    k4xCallbacksDispatch(K4X_DEVICE_SURFACE, K4X_SURFACE_NOTIFY_CHANGE, &info, sizeof info, NULL, NULL,
                         false);
}

// Must run only on a rectangle that is set: clamping would turn the -1 marker into 0. Afterwards
// x1 is at least 0 and cannot be mistaken for the marker.
void ClampDirtyRect()
{
    k4xSurfaceDirtyRect& r = G()->dirtyRect;
    const s32 w = (s32)G()->userSurface.width, h = (s32)G()->userSurface.height;
    k4xSurfaceDirtyRect before = r;
    // The upper limit is the width or height itself because the far edges are exclusive: x 170
    // with width 20 on a 176 pixel surface ends at 176.
    auto clamp = [](s32 v, s32 hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    r.x1 = clamp(r.x1, w);
    r.x2 = clamp(r.x2, w);
    r.y1 = clamp(r.y1, h);
    r.y2 = clamp(r.y2, h);
    bool changed = memcmp(&before, &r, sizeof r) != 0;
    // A negative extent gives reversed edges: x 50 with width -10 in an empty rectangle yields 50
    // and 40, stored as 40 to 50.
    if (r.x2 < r.x1) {
        s32 t = r.x1;
        r.x1 = r.x2;
        r.x2 = t;
        changed = true;
    }
    if (r.y2 < r.y1) {
        s32 t = r.y1;
        r.y1 = r.y2;
        r.y2 = t;
        changed = true;
    }
    if (changed)
        QZ_TRACE(SURFACE, ("k4xSurfaceInvalidate: Dirty region set outside screen bounds"));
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
    const k4xSurfaceBuffer& u = G()->userSurface;
    s32 n = dbg->ringCount < K4X_DEBUG_RING_LINES ? dbg->ringCount : K4X_DEBUG_RING_LINES;
    if (n <= 0)
        return;
    // Each line takes 8 rows. The height is compared with 16 before subtracting, as the unsigned
    // difference would wrap on a smaller surface. Ten lines want 80 rows, but a surface 40 high
    // gets 24.
    u32 rows = 8 * (u32)n;
    if (u.height <= 16)
        rows = 0;
    else if (rows > u.height - 16)
        rows = u.height - 16;
    if (rows > 0) {
        // The last row is cleared only to its visible width, because the storage need not extend
        // for a full pitch after it.
        size_t lastRow = (size_t)u.width * k4xPixelTypeBytes(u.pixelType);
        memset(p + (size_t)16 * u.pitch, 0, (size_t)(rows - 1) * u.pitch + lastRow);
    }
    for (s32 i = 0; i < n; ++i) {
        // The remainder of a negative number is negative in C++, hence the second addition and
        // modulo. With ten slots, newest 2 and n 10, the first index is -7, which becomes slot 3;
        // the last is slot 2.
        s32 slot = ((dbg->ringNewest - n + 1 + i) % K4X_DEBUG_RING_LINES + K4X_DEBUG_RING_LINES) %
                   K4X_DEBUG_RING_LINES;
        char line[K4X_DEBUG_RING_CHARS + 2];
        snprintf(line, sizeof line, "`a%s", dbg->ring[slot]);
        k4xDebugPrint(0, 24 + 8 * i, line, false);
    }
}

}  // namespace

extern "C" {

// Checks the request, then takes one of three routes: the application's pointer, a converted
// surface of the service's own, or the device format directly or through the back buffer. Returns
// 0 on success. A rejected parameter changes no state, and a failed allocation puts both
// directions back, so the previous surface stays in force.
s32 k4xSurfaceSetup(k4xPixelType type, u32 pitch, void* ptr, k4xBlitDir blit)
{
    k4xSurfaceGlobals* g = G();
    QZ_TRACE(SURFACE, ("k4xSurfaceSetup: PixelType=%s, pitch=%u, ptr=%p, blit=%d", k4xPixelTypeName(type),
                       pitch, ptr, (int)blit));
    if (!k4xPixelTypeIsValid(type)) {
        return k4xErrorRaise(K4X_DEVICE_SURFACE, K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "Pixel type not supported");
    }
    const u32 e = EffectiveDir((u32)blit);
    const k4xSurfaceBuffer dev = g->deviceSurface;
    // An odd number of quarter turns swaps the sides: a 176x208 device gives a 208x176 user
    // surface, whose smallest pitch at 2 bytes per pixel is 416.
    const u32 W = (e & 1) ? dev.height : dev.width;
    const u32 H = (e & 1) ? dev.width : dev.height;
    const u32 B = k4xPixelTypeBits(type) / 8;
    if (pitch != 0 && pitch < B * W) {
        return k4xErrorRaise(K4X_DEVICE_SURFACE, K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "Pitch must be >= width * bytes_per_pixel");
    }
    if (pitch % B != 0) {
        return k4xErrorRaise(K4X_DEVICE_SURFACE, K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "Pitch must a multiple of bytes_per_pixel");
    }
    // The effective direction was computed from an unchecked value above, but nothing has been
    // stored yet, so an invalid one is simply dropped here.
    if ((u32)blit > K4X_BLITDIR_NATIVE) {
        return k4xErrorRaise(K4X_DEVICE_SURFACE, K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    }
    // Kept for the rollback when an allocation below fails.
    const s32 oldApp = g->appBlitDir;
    const u32 oldEff = g->blitDir;
    g->appBlitDir = (s32)blit;
    g->blitDir = e;

    if (ptr != NULL) {
        if (pitch == 0)
            pitch = W * B;
        // Passed as not owned, so the application's memory is never cached or freed by the
        // service.
        UseOwnSurface(dev, ptr, pitch, type, false);
    } else if ((pitch != 0 && pitch != dev.pitch) || type != dev.pixelType || e != 0) {
        // An explicit pitch that differs from the device's is enough to get here: 352 against a
        // device pitch of 356 needs a converted surface, while 0 accepts the device's own.
        QZ_TRACE(SURFACE, ("k4xSurfaceSetup: does not match native type (requested=%s native=%s)",
                           k4xPixelTypeName(type), k4xPixelTypeName(dev.pixelType)));
        if (pitch == 0)
            pitch = W * B;
        const k4xSurfaceBuffer& u = g->userSurface;
        // Equal type, pitch and height mean equal storage, and the width is written at the end. A
        // reused surface, from here or from the cache, keeps its old pixels, whereas a new one
        // starts zeroed.
        if (g->surfaceOwned && g->surfaceIsNotNative && u.pixelType == type && u.pitch == pitch &&
            u.height == H) {
            QZ_TRACE(SURFACE_VERBOSE, ("Found suitable surface (User) at %p", u.pixels));
        } else if (g->surfaceCached && g->cachedSurface.pixelType == type &&
                   g->cachedSurface.pitch == pitch && g->cachedSurface.height == H) {
            QZ_TRACE(SURFACE_VERBOSE, ("Found suitable surface (Cache) at %p", g->cachedSurface.pixels));
            UseCached();
        } else {
            QZ_TRACE(SURFACE_VERBOSE, ("don't already have suitable surface"));
            // A pitch so large that the surface does not fit 32 bits is
            // more memory than there is.
            const u64 wanted = (u64)H * pitch;
            const u32 size = (u32)wanted;
            void* p = wanted <= 0xFFFFFFFFu ? AllocSurface(size) : NULL;
            if (p == NULL) {
                // UseOwnSurface has not run yet, so the directions are all there is to undo.
                g->appBlitDir = oldApp;
                g->blitDir = oldEff;
                return k4xErrorRaise(K4X_DEVICE_SURFACE, K4X_SURFACE_ERR_MEM, K4X_ERROR_PRIORITY_MAJOR,
                                     "Out of OS memory");
            }
            UseOwnSurface(dev, p, pitch, type, true);
            QZ_TRACE(SURFACE_VERBOSE, ("Allocd new user surface: %p [size = %u]", p, size));
        }
    } else {
        QZ_TRACE(SURFACE, ("k4xSurfaceSetup: matches native type"));
        if (g->doubleBuffer) {
            if (UseBackBuffer() != 0) {
                g->appBlitDir = oldApp;
                g->blitDir = oldEff;
                return 1;
            }
        } else {
            QZ_TRACE(SURFACE, ("k4xSurfaceSetup: no user surface needed"));
            // The owned block has to reach the cache before the user record is overwritten, or its
            // pointer would be lost.
            if (g->surfaceOwned)
                CacheOwned();
            g->userSurface = dev;
            g->surfaceIsNotNative = 0;
        }
        // The pixels now belong to the device or the back buffer and must not be freed as a user
        // surface.
        g->surfaceOwned = 0;
    }
    // Needed on each route, since the records above may carry the device's unrotated size.
    g->userSurface.width = W;
    g->userSurface.height = H;
    k4xSurfaceNextMultiBuffer();
    // The old rectangle was in the previous surface's pixels; clearing it makes the next blit copy
    // everything.
    ClearDirtyRect();
    return 0;
}

// Returns the current ring buffer while the ring is active and has one, otherwise the user
// surface's pixels. The result can be NULL and can change after a Show or a setup, so callers
// should fetch it again rather than keep it.
void* k4xSurfacePtr(void)
{
    k4xSurfaceGlobals* g = G();
    // The per-frame hook of the first call after a Show is empty here.
    g->ptrRequested = 1;
    if (k4xSurfaceMultiBufferActive()) {
        if (void* p = k4xSurfaceMultiBufferCurrent())
            return p;
    }
    return g->userSurface.pixels;
}

// Grows one bounding rectangle instead of keeping a list. Marking 10,10 with size 20x20 and then
// 50,5 with size 10x10 gives x 10 to 60 and y 5 to 30, including the untouched area between them.
void k4xSurfaceInvalidate(s32 x, s32 y, s32 w, s32 h)
{
    QZ_TRACE(SURFACE_VERBOSE, ("k4xSurfaceInvalidate called with x:%d y:%d dx:%d dy:%d", x, y, w, h));
    k4xSurfaceDirtyRect& r = G()->dirtyRect;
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
        if (x < r.x1)
            r.x1 = x;
        if (y < r.y1)
            r.y1 = y;
        if (edge(x, w) > r.x2)
            r.x2 = edge(x, w);
        if (edge(y, h) > r.y2)
            r.y2 = edge(y, h);
    }
    ClampDirtyRect();
}

// Offers the frame to the application's blit handler first, then copies it up unless the handler
// reported a nonzero result. Nothing is copied when the user surface is the device storage itself.
// The caller gets the device record at its real size in either case.
void k4xSurfaceBlitToDevice(k4xSurfaceBuffer* out, s32 exclX, s32 exclY, s32 exclW, s32 exclH)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfaceBuffer d = g->deviceSurface;
    // Works on a local copy: the shared record is halved for doubling, and 88x104 with pitch 176
    // becomes 176x208 with pitch 352 again.
    if (g->pixelDouble) {
        d.width *= 2;
        d.height *= 2;
        d.pitch *= 2;
    }
    k4xSurfaceBlitRequest req;
    memset(&req, 0, sizeof req);
    req.source = g->userSurface;
    // With rotation or doubling the handler is given the user surface as its destination, not the
    // device's, so its output still has to be copied up whatever result it returns.
    bool replaced = g->blitDir != 0 || g->pixelDouble;
    req.destination = replaced ? g->userSurface : d;
    req.width = g->deviceSurface.width;
    req.height = g->deviceSurface.height;
    int result = 0;
    bool called = k4xCallbacksDispatch(K4X_DEVICE_SURFACE, K4X_SURFACE_NOTIFY_BLIT_REQUEST, &req, sizeof req,
                                       &result, NULL, false) == 0;
    // Without device storage (a failed apply) there is nothing to copy into.
    if ((!called || result == 0 || replaced) && d.pixels != NULL && g->userSurface.pixels != NULL &&
        g->userSurface.pixels != d.pixels) {
        const k4xSurfaceBuffer* u = &g->userSurface;
        // An exclusion width other than 0 takes precedence over the dirty rectangle: everything
        // outside the excluded area is copied.
        if (exclW != 0) {
            k4xCopyupExcluding(u, &d, g->blitDir, exclX, exclY, exclW, exclH);
        } else if (g->dirtyRect.x1 == -1) {
            k4xCopyup(u, &d, g->blitDir);
        } else {
            ClampDirtyRect();
            const k4xSurfaceDirtyRect& r = g->dirtyRect;
            k4xCopyupRect(u, &d, g->blitDir, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1);
        }
    }
    *out = d;
}

// Draws the trace first so that it is part of the frame, then lets the platform present it.
// Returns 0 on success, and 1 without raising an error when Show is switched off while GL is
// current.
s32 k4xSurfaceShow(void)
{
    k4xSurfaceGlobals* g = G();
    DrawTraceOverlay();
    k4xMetricsNewFrame();
    s32 result;
    if (g->disableShowInGL && g_k4xGLGlobals.madeCurrent) {
        QZ_TRACE(SURFACE, ("k4xSurfaceShow is disabled in GL mode"));
        result = 1;
    } else {
        result = k4xSurfacePlatform()->show();
        if (result != 0)
            k4xErrorRaise(K4X_DEVICE_SURFACE, K4X_SURFACE_ERR_DEVICE, K4X_ERROR_PRIORITY_NORMAL, NULL);
    }
    // Runs on failed and disabled Shows too, so a rectangle marked for this frame is not carried
    // into the next.
    g->ptrRequested = 0;
    ClearDirtyRect();
    k4xRemoteUpdateFrame();
    return result;
}

// Width, height and pitch are the user surface's, after rotation; the device values come from its
// record, which is halved under pixel doubling. The blit direction is the application's own,
// without the device's rotation. An unknown property raises an error and returns -1.
s32 k4xSurfaceGetInt(s32 property)
{
    k4xSurfaceGlobals* g = G();
    const k4xSurfaceBuffer& u = g->userSurface;
    const k4xSurfaceBuffer& d = g->deviceSurface;
    switch (property) {
    case K4X_SURFACE_WIDTH: return (s32)u.width;
    case K4X_SURFACE_HEIGHT: return (s32)u.height;
    case K4X_SURFACE_PITCH: return (s32)u.pitch;
    case K4X_SURFACE_PIXELTYPE: return (s32)u.pixelType;
    case K4X_SURFACE_DEVICE_WIDTH: return (s32)d.width;
    case K4X_SURFACE_DEVICE_HEIGHT: return (s32)d.height;
    case K4X_SURFACE_DEVICE_PIXELTYPE: return (s32)d.pixelType;
    case K4X_SURFACE_DEVICE_PITCH: return (s32)d.pitch;
    case K4X_SURFACE_BLITDIR: return g->appBlitDir;
    case K4X_SURFACE_DISPLAY: return g->twoDisplays ? g->currentDisplay : 0;
    case K4X_SURFACE_NUM_DISPLAYS: return g->twoDisplays ? 2 : 1;
    case K4X_SURFACE_DEVICE_ROTATION: return g->deviceBlitDir;
    case K4X_SURFACE_QUANTISED_WIDTH: return (s32)k4xSurfaceQuantiseSize(d.width);
    case K4X_SURFACE_QUANTISED_HEIGHT: return (s32)k4xSurfaceQuantiseSize(d.height);
    default:
        k4xErrorRaise(K4X_DEVICE_SURFACE, K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
        return -1;
    }
}

// The packing follows the current user surface, so a value kept across a setup with another pixel
// type no longer fits.
u32 k4xSurfaceConvertRGB(u8 r, u8 g, u8 b)
{
    return k4xPixelPack(G()->userSurface.pixelType, r, g, b);
}

s32 k4xSurfaceSetDisplayID(s32 id)
{
    if (id == 0)
        return 0;
    return k4xErrorRaise(K4X_DEVICE_SURFACE, K4X_SURFACE_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                         "Invalid display ID %d", id);
}

// Writes the byte itself, not a colour: 0x12 on a 16-bit surface gives pixels of 0x1212. Bytes
// between the visible width and the pitch are left as they are, and so is the dirty rectangle.
void k4xSurfaceClear(u8 fill)
{
    u8* p = (u8*)k4xSurfacePtr();
    if (p == NULL)
        return;
    const k4xSurfaceBuffer& u = G()->userSurface;
    const size_t rowBytes = (size_t)u.width * k4xPixelTypeBits(u.pixelType) / 8;
    // The pitch is read as signed, so a surface stored bottom-up, with a negative pitch, is walked
    // backwards on 64-bit targets as well.
    for (u32 y = 0; y < u.height; ++y, p += (intptr_t)(s32)u.pitch)
        memset(p, fill, rowBytes);
}

// A width or height of 0 keeps the present one, but a pitch of 0 is recomputed from the width: 240
// by 0 on a 176x208 surface of 2 bytes per pixel gives 240x208 with pitch 480. The application is
// notified even if nothing changed.
void k4xSurfaceResizeNow(u32 width, u32 height, u32 pitch)
{
    k4xSurfaceBuffer& d = G()->deviceSurface;
    if (width == 0)
        width = d.width;
    if (height == 0)
        height = d.height;
    if (pitch == 0)
        pitch = width * k4xPixelTypeBits(d.pixelType) / 8;
    d.width = width;
    d.height = height;
    d.pitch = pitch;
    NotifyChange(G()->deviceBlitDir, true);
}

// The device record keeps its width and height; the setup run by NotifyChange swaps the user
// surface's sides. Repeating the current direction sends no notification.
void k4xSurfaceRotateNow(s32 dir)
{
    if (dir == G()->deviceBlitDir)
        return;
    NotifyChange(dir, false);
}

// Only switches the mode on; UseBackBuffer allocates the storage at the next setup that matches
// the device. The early return matters, as a second pass would clear the pointer to a back buffer
// already allocated.
void k4xSurfaceEnableBackBuffer(void)
{
    k4xSurfaceGlobals* g = G();
    if (g->doubleBuffer)
        return;
    QZ_TRACE(SURFACE, ("enabling double buffering"));
    g->backBuffer = g->deviceSurface;
    g->backBuffer.pixels = NULL;
    g->doubleBuffer = 1;
}

void k4xSurfaceHalveForPixelDouble(void)
{
    if (G()->deviceHalved)
        return;
    G()->deviceHalved = 1;
    k4xSurfaceBuffer& d = G()->deviceSurface;
    // Shifting drops an odd last pixel: 177 becomes 88, which the blit doubles to 176.
    d.width >>= 1;
    d.height >>= 1;
    d.pitch >>= 1;
    QZ_TRACE(SURFACE, ("PixelDouble enabled: halving device surface size"));
}

// Returns the platform's result. Pixel doubling comes after the platform's apply, which reads the
// device record back at full size and would otherwise undo the halving.
int k4xSurfaceApplySettings(void)
{
    k4xSurfaceGlobals* g = G();
    if (k4xConfigGetK4XBool("DoubleBuffer", false)) {
        k4xSurfaceEnableBackBuffer();
        k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_NORMAL);
    }
    g->disableShowInGL = k4xEmulatorConfigGetInt("SurfaceDisableWhenGLIsActive") != 0;
    int result = k4xSurfacePlatform()->applySettings();
    if (k4xConfigGetK4XBool("SurfacePixelDouble", false)) {
        // The application draws a half-size picture, so it cannot draw straight into the device
        // storage and needs a buffer of its own.
        k4xSurfaceEnableBackBuffer();
        g->pixelDouble = 1;
        k4xSurfaceHalveForPixelDouble();
        k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_NORMAL);
    }
    return result;
}

// The platform's init must precede the setup, which reads the device record. The memory-only
// platform starts at 176x208 without pixels, so until the settings are applied the user surface
// can have a size but a NULL pointer.
k4xResult k4xSurfaceInit(void)
{
    k4xSurfaceGlobals* g = G();
    k4xInitGlobals(K4X_GLOBALS_SURFACE, g, sizeof *g);
    k4xSurfacePlatform()->init();
    ClearDirtyRect();
    if (k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_NORMAL) != 0) {
        QZ_TRACE(SURFACE, ("k4xSurfaceSetup FAILED"));
        return 1;
    }
    const k4xSurfaceBuffer& d = g->deviceSurface;
    const k4xSurfaceBuffer& u = g->userSurface;
    QZ_TRACE(SURFACE, ("done k4xSurfaceInit: %dx%d p:%d (%dx%d p:%d) o:%d", (int)d.width, (int)d.height,
                       (int)d.pitch, (int)u.width, (int)u.height, (int)u.pitch, (int)g->deviceBlitDir));
    // Integer division gives whole scales: 640 and 800 wide yield 2, 1024 yields 3.
    if (u.width >= 640)
        k4xDebugSetInt(K4X_DEBUG_FONT_SCALE, (s32)(u.width / 320));
    return 0;
}

void k4xSurfaceTerminate(void)
{
    k4xSurfaceGlobals* g = G();
    k4xSurfacePlatform()->terminate();
    FreeUser();
    // An unowned user surface may still point at the back buffer or device storage just released,
    // so the pointer is dropped here.
    g->userSurface.pixels = NULL;
    g->deviceSurface.pixels = NULL;
    k4xTerminateGlobals(K4X_GLOBALS_SURFACE);
}

// Leaves the cache entry, the back buffer and application memory untouched. With the pointer NULL
// the blit skips its copy, and with the owned flag clear a later setup does not put the freed
// block in the cache.
void k4xSurfaceFreeConvertedUser(void)
{
    k4xSurfaceGlobals* g = G();
    if (g->surfaceOwned) {
        k4xFreeOSGuarded(g->userSurface.pixels);
        g->userSurface.pixels = NULL;
        g->surfaceOwned = 0;
    }
}

}  // extern "C"
