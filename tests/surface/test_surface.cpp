// The surface service: setup, the cache, the dirty rectangle, the copy-up
// at Show with its blit callback, change notifications, the dead-surface
// ring and pixel doubling.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include "k4xbacklight.h"
#include "k4xcopyup.h"
#include "k4xsurface.h"
#include "k4xsurface_platform.h"
#include "k4xdebug.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "surface_fakes.h"

namespace {

// Returns a reference to the service's live record, so each check sees the state after the last
// call. A test that needs a before-and-after comparison has to copy it by value.
k4xSurfaceGlobals& G()
{
    return g_k4xSurfaceGlobals;
}

// What the two callbacks below observed. They are plain functions registered through a void
// pointer and cannot reach the fixture, so they share this one global, which SetUp replaces with a
// fresh value before each test.
struct Notified {
    int blitCalls = 0;
    s32 blitResult = 0;
    k4xSurfaceBlitRequest lastBlit;
    std::vector<k4xSurfaceChangeInfo> changes;
} g_seen;

// Registered under notification 0 and called from Show. The request is copied so that it can be
// inspected after Show has returned, and blitResult lets a test choose the answer: 1 claims the
// copy as done, 0 leaves it to the service.
s32 OnBlit(void* data, void* user)
{
    (void)user;
    ++g_seen.blitCalls;
    memcpy(&g_seen.lastBlit, data, sizeof g_seen.lastBlit);
    return g_seen.blitResult;
}

// Registered under notification 1. Every change is appended rather than overwritten, so a test can
// also prove that a change was announced only once.
s32 OnChange(void* data, void*)
{
    g_seen.changes.push_back(*(const k4xSurfaceChangeInfo*)data);
    return 0;
}

// Gives each test a 176 x 208 RGB565 device. A test adds its own settings first and then calls
// Start, because the settings are read while the service starts; later changes go through Changed
// and take effect at the next Show.
class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FakeReset();
        g_seen = Notified();
        g_fake.config["SurfaceWidth"] = 176;
        g_fake.config["SurfaceHeight"] = 208;
        g_fake.configText["SurfacePixelType"] = "rgb565";
    }
    void TearDown() override
    {
        // Tests that never started the service, or that stopped it themselves, leave started_
        // false, so the service is not terminated a second time here.
        if (started_)
            k4xSurfaceTerminate();
        // A leak check for every test in the fixture: it must come after the terminate, which is
        // what gives the storage back.
        EXPECT_TRUE(g_fake.blocks.empty()) << "storage left after terminate";
        FakeEnd();
    }
    // Init sets up the records and ApplySettings the storage, in that order. A failed ASSERT here
    // leaves only this helper, not the calling test, and started_ is set only once both calls have
    // succeeded.
    void Start()
    {
        ASSERT_EQ(0, k4xSurfaceInit());
        ASSERT_EQ(0, k4xSurfaceApplySettings());
        started_ = true;
    }
    // Stores the value first and then runs the handler the service registered for that setting, so
    // the handler finds the new value. The service must be started, or there is no handler to
    // find.
    void Changed(const char* setting, int value)
    {
        g_fake.config[setting] = value;
        ASSERT_TRUE(g_fake.handlers.count(setting)) << setting;
        g_fake.handlers[setting](setting);
    }
    bool started_ = false;
};

TEST_F(SurfaceTest, InitGivesTheDefaultDeviceAndApplyItsStorage)
{
    ASSERT_EQ(0, k4xSurfaceInit());
    started_ = true;
    // The argument is a property index: 0 to 3 are the user surface's width, height, pitch and
    // pixel type, 4 to 7 the device surface's width, height, type and pitch, 8 the blit direction
    // and 11 the device rotation.
    EXPECT_EQ(176, k4xSurfaceGetInt(4));
    EXPECT_EQ(208, k4xSurfaceGetInt(5));
    EXPECT_EQ(352, k4xSurfaceGetInt(7));
    EXPECT_EQ((s32)K4X_PIXELTYPE_RGB565, k4xSurfaceGetInt(6));
    EXPECT_EQ(NULL, k4xSurfacePtr());
    EXPECT_TRUE(g_fake.Traced("SURFACE: done k4xSurfaceInit: 176x208 p:352 (176x208 p:352) o:0"));

    ASSERT_EQ(0, k4xSurfaceApplySettings());
    EXPECT_EQ(356, k4xSurfaceGetInt(7));  // four bytes of padding per row
    // The padding after the last row is not counted: 207 rows of 356 bytes plus 352 bytes of
    // pixels make 74044, not 356 * 208 = 74048.
    EXPECT_EQ(74044u, k4xSurfaceGetBufSize(&G().deviceSurface));
    EXPECT_EQ(G().deviceSurface.pixels, k4xSurfacePtr());
}

// Started and stopped by the lifecycle as the SURFACE service.
TEST_F(SurfaceTest, LifecycleStartsAndStopsTheService)
{
    // started_ stays false in this test, because k4xDeviceTerminate below stops the service
    // through the terminate pointer set here.
    k4xDeviceService* s = k4xDeviceFindService(K4X_DEVICE_INIT_SURFACE);
    ASSERT_NE(nullptr, s);
    s->init = k4xSurfaceInit;
    s->terminate = k4xSurfaceTerminate;
    ASSERT_EQ(0, k4xDeviceInit(K4X_DEVICE_INIT_SURFACE));
    EXPECT_TRUE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_SURFACE));
    EXPECT_EQ(176, k4xSurfaceGetInt(4));
    ASSERT_EQ(0, k4xSurfaceApplySettings());
    EXPECT_NE(nullptr, k4xSurfacePtr());
    k4xDeviceTerminate(K4X_DEVICE_INIT_ALL);
    EXPECT_FALSE(k4xDeviceIsInitialised(K4X_DEVICE_INIT_SURFACE));
    EXPECT_EQ(nullptr, G().deviceSurface.pixels);
    // The service entry outlives the test, so its pointers are cleared again and a later lifecycle
    // test does not start the surface service by accident.
    s->init = nullptr;
    s->terminate = nullptr;
}

TEST_F(SurfaceTest, DeviceSettingsShapeTheDeviceSurface)
{
    // An unknown type name brings up one message box with the valid names and falls back to
    // RGB565. The pitch of 400 is taken as it stands, since it is at least 176 * 2 = 352 and a
    // multiple of two bytes.
    g_fake.configText["SurfacePixelType"] = "RGB5551";
    g_fake.config["SurfaceRotation"] = 1;
    g_fake.config["SurfacePitch"] = 400;
    Start();
    ASSERT_EQ(1u, g_fake.boxes.size());
    EXPECT_NE(
        std::string::npos,
        g_fake.boxes[0].find("Unrecognised <[ PixelType> setting (RGB5551)\nValid settings:-\nRGB444\n"));
    EXPECT_EQ((s32)K4X_PIXELTYPE_RGB565, k4xSurfaceGetInt(6));
    EXPECT_EQ(400, k4xSurfaceGetInt(7));
    EXPECT_EQ(1, k4xSurfaceGetInt(11));
    EXPECT_EQ(208, k4xSurfaceGetInt(0));  // the user surface is turned with the device
    EXPECT_EQ(176, k4xSurfaceGetInt(1));

    // Only the pitch handler runs, yet the new pixel type must arrive as well: the re-apply inside
    // Show reads the settings afresh instead of patching the one that changed.
    g_fake.configText["SurfacePixelType"] = "bgr888";
    Changed("SurfacePitch", 100);  // too small: the default pitch
    ASSERT_EQ(0, k4xSurfaceShow());
    EXPECT_EQ((s32)K4X_PIXELTYPE_BGR888, k4xSurfaceGetInt(6));
    EXPECT_TRUE(g_fake.Traced("Warning: Invalid SurfacePitch setting"));
}

// With the device's own type and no turn, the user surface is the device storage itself, so
// drawing is visible at once and Show has nothing to convert.
TEST_F(SurfaceTest, NativeSetupDrawsOnTheDeviceAndShowCopiesNothing)
{
    Start();
    for (k4xBlitDir dir : {K4X_BLITDIR_NATIVE, K4X_BLITDIR_NORMAL}) {
        ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, dir));
        EXPECT_EQ(G().deviceSurface.pixels, k4xSurfacePtr());
        EXPECT_EQ(0, G().surfaceIsNotNative);
    }
    // The callback still runs once for a native frame. It answers 0, so it is not the callback
    // that holds back a copy here.
    ASSERT_EQ(0, k4xSurfaceRegister(0, (void*)OnBlit, NULL));
    g_seen.blitResult = 0;
    memset(k4xSurfacePtr(), 0x5A, 16);
    EXPECT_EQ(0, k4xSurfaceShow());
    EXPECT_EQ(1, g_seen.blitCalls);
    EXPECT_EQ(0x5A, ((u8*)G().deviceSurface.pixels)[15]);
    EXPECT_EQ(176u, g_seen.lastBlit.width);
    EXPECT_EQ(G().deviceSurface.pixels, g_seen.lastBlit.destination.pixels);
}

TEST_F(SurfaceTest, TurnedSetupSwapsTheUserSurface)
{
    Start();
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_ROT90));
    EXPECT_EQ(208, k4xSurfaceGetInt(0));
    EXPECT_EQ(176, k4xSurfaceGetInt(1));
    // The user surface is 208 pixels wide after the turn, at 2 bytes each: 416 bytes without
    // padding.
    EXPECT_EQ(416, k4xSurfaceGetInt(2));
    EXPECT_EQ(1, k4xSurfaceGetInt(8));

    // The user's top-left pixel reaches the device's top-right.
    u16* p = (u16*)k4xSurfacePtr();
    p[0] = 0xFFFF;
    ASSERT_EQ(0, k4xSurfaceShow());
    const k4xSurfaceBuffer& d = G().deviceSurface;
    // A quarter turn sends user pixel (0, 0) to column height - 1 of row 0. The user height is
    // 176, so it lands in column 175.
    EXPECT_EQ(0xFFFF, ((u16*)d.pixels)[d.width - 1]);
}

TEST_F(SurfaceTest, SetupErrorsLeaveTheStateUnchanged)
{
    Start();
    // Starts from a converted and turned surface, so that a setup which stored even part of a
    // rejected request would differ from this state in the comparison below.
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, NULL, K4X_BLITDIR_ROT90));
    struct Case {
        k4xPixelType type;
        u32 pitch;
        u32 blit;
        const char* detail;
    };
    // At 2 bytes per pixel a row needs 352 bytes: 351 is too short, 353 is long enough but splits
    // a pixel, and direction 5 lies past the last valid value, 4.
    const Case cases[] = {
        {0x999, 0, 0, "Pixel type not supported"},
        {K4X_PIXELTYPE_RGB565, 2 * 176 - 1, 0, "Pitch must be >= width * bytes_per_pixel"},
        {K4X_PIXELTYPE_RGB565, 2 * 176 + 1, 0, "Pitch must a multiple of bytes_per_pixel"},
        {K4X_PIXELTYPE_RGB565, 0, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        k4xSurfaceGlobals before = G();
        // Leaves an old detail text behind. The bad direction expects an empty detail, so setup
        // has to replace the text even when it has nothing to say.
        k4xErrorSetDetail("stale");
        EXPECT_EQ(1, k4xSurfaceSetup(c.type, c.pitch, NULL, (k4xBlitDir)c.blit));
        SurfaceError e = TakeSurfaceError();
        EXPECT_EQ(K4X_SURFACE_ERR_PARAM, e.code);
        EXPECT_EQ(1, e.priority);
        EXPECT_EQ(c.detail, e.detail);
        if (*c.detail) {
            EXPECT_NE(std::string::npos, e.text.find(std::string(" - ") + c.detail)) << e.text;
        }
        EXPECT_EQ(0, memcmp(&before, &G(), sizeof before));
    }
}

// Out of memory: the previous surface stays in place.
TEST_F(SurfaceTest, SetupOutOfMemoryKeepsThePreviousSurface)
{
    g_fake.config["SurfaceUseMultiBuffers"] = 1;
    Start();
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, NULL, K4X_BLITDIR_ROT90));
    void* before = k4xSurfacePtr();
    k4xSurfaceGlobals state = G();
    g_fake.failAllocations = true;
    EXPECT_EQ(1, k4xSurfaceSetup(K4X_PIXELTYPE_RGB444, 0, NULL, K4X_BLITDIR_NORMAL));
    SurfaceError e = TakeSurfaceError();
    EXPECT_EQ(K4X_SURFACE_ERR_MEM, e.code);
    EXPECT_EQ(2, e.priority);
    EXPECT_EQ("Out of OS memory", e.detail);
    EXPECT_EQ(0, memcmp(&state, &G(), sizeof state));

    // A pitch whose surface does not fit 32 bits cannot be had either.
    g_fake.failAllocations = false;
    // 0xFFFFFFF0 exceeds 704 and is a multiple of 4, so it passes both pitch checks. Only the size
    // of 208 such rows overflows 32 bits, which must be reported as a memory error although
    // allocations work again.
    EXPECT_EQ(1, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0xFFFFFFF0u, NULL, K4X_BLITDIR_NORMAL));
    EXPECT_EQ(K4X_SURFACE_ERR_MEM, TakeSurfaceError().code);
    EXPECT_EQ(0, memcmp(&state, &G(), sizeof state));
    g_fake.failAllocations = true;

    // Double buffering a native request: priority 1.
    k4xSurfaceEnableBackBuffer();
    // A native request normally needs no storage of its own. With the back buffer enabled it does,
    // so the failed allocation makes this setup fail too, and the earlier surface must stay
    // current.
    EXPECT_EQ(1, k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_NORMAL));
    e = TakeSurfaceError();
    EXPECT_EQ(K4X_SURFACE_ERR_MEM, e.code);
    EXPECT_EQ(1, e.priority);
    EXPECT_EQ(before, k4xSurfacePtr());
    g_fake.failAllocations = false;
    // The same request with memory available: the user surface is now the back buffer, apart from
    // the device storage, although type and direction are native.
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_NORMAL));
    EXPECT_EQ(G().backBuffer.pixels, G().userSurface.pixels);
    EXPECT_NE(G().deviceSurface.pixels, G().userSurface.pixels);
}

// Switching between two converted setups reuses the two surfaces.
TEST_F(SurfaceTest, ConvertedSurfacesAreKeptAndCached)
{
    Start();
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, NULL, K4X_BLITDIR_NORMAL));
    void* a = k4xSurfacePtr();
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB444, 0, NULL, K4X_BLITDIR_NORMAL));
    void* b = k4xSurfacePtr();
    // Taken once both converted surfaces exist. Switching back and forth, or asking for the
    // current setup again, must return the same pointers without raising this count.
    size_t blocks = g_fake.blocks.size();
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, NULL, K4X_BLITDIR_NORMAL));
    EXPECT_EQ(a, k4xSurfacePtr());
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB444, 0, NULL, K4X_BLITDIR_NORMAL));
    EXPECT_EQ(b, k4xSurfacePtr());
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB444, 0, NULL, K4X_BLITDIR_NORMAL));
    EXPECT_EQ(b, k4xSurfacePtr());
    EXPECT_EQ(blocks, g_fake.blocks.size());
    EXPECT_EQ((s32)K4X_PIXELTYPE_RGB444, k4xSurfaceGetInt(3));

    // The application's own storage: nothing allocated, the pitch defaults.
    std::vector<u32> own(176 * 208);
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, own.data(), K4X_BLITDIR_NORMAL));
    EXPECT_EQ(own.data(), k4xSurfacePtr());
    EXPECT_EQ(704, k4xSurfaceGetInt(2));
    // The number of blocks may fall, since a setup may release a kept surface, but storage
    // supplied by the caller must not cause a new allocation.
    EXPECT_LE(g_fake.blocks.size(), blocks);
}

TEST_F(SurfaceTest, DirtyRectangleIsClampedAndOnlyItIsCopied)
{
    Start();
    // The arguments are x, y, width and height, while the record holds edges with x2 and y2
    // exclusive. From -10 with a width of 20 the right edge is 10, and the left one is clamped to
    // 0.
    k4xSurfaceInvalidate(-10, -10, 20, 20);
    EXPECT_EQ(0, G().dirtyRect.x1);
    EXPECT_EQ(0, G().dirtyRect.y1);
    EXPECT_EQ(10, G().dirtyRect.x2);
    EXPECT_EQ(10, G().dirtyRect.y2);
    EXPECT_TRUE(g_fake.Traced("SURFACE: k4xSurfaceInvalidate: Dirty region set outside screen bounds"));
    // Rectangles accumulate into one bounding box: the far edges grow from 10 to 30 + 5 = 35 and
    // 40 + 5 = 45.
    k4xSurfaceInvalidate(30, 40, 5, 5);
    EXPECT_EQ(35, G().dirtyRect.x2);
    EXPECT_EQ(45, G().dirtyRect.y2);
    // 100 + INT32_MAX does not fit an s32, so the far edge has to be clamped without letting the
    // sum wrap to a negative value.
    k4xSurfaceInvalidate(100, 100, INT32_MAX, INT32_MAX);  // far edges past any surface
    EXPECT_EQ(176, G().dirtyRect.x2);
    EXPECT_EQ(208, G().dirtyRect.y2);
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_NORMAL));

    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, NULL, K4X_BLITDIR_NORMAL));
    // An x1 of -1 marks that no rectangle is set; a new setup drops the old one, whose coordinates
    // belonged to the previous surface.
    EXPECT_EQ(-1, G().dirtyRect.x1);
    u32* p = (u32*)k4xSurfacePtr();
    for (u32 i = 0; i < 176 * 208; ++i)
        p[i] = 0xFFFFFF;
    // The whole user surface is white by now, but only columns 2 to 5 and rows 3 to 7 are
    // invalidated. Any white device pixel outside them means that Show copied too much.
    k4xSurfaceInvalidate(2, 3, 4, 5);
    ASSERT_EQ(0, k4xSurfaceShow());
    const k4xSurfaceBuffer& d = G().deviceSurface;
    for (u32 y = 0; y < 208; ++y)
        for (u32 x = 0; x < 176; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
            u16 v = ((u16*)((u8*)d.pixels + y * d.pitch))[x];
            ASSERT_EQ(inside ? 0xFFFF : 0, v) << x << "," << y;
        }
    EXPECT_EQ(-1, G().dirtyRect.x1);  // cleared by the Show
}

TEST_F(SurfaceTest, BlitCallbackSuppressesTheCopyOnlyForAnUnturnedFrame)
{
    Start();
    ASSERT_EQ(0, k4xSurfaceRegister(0, (void*)OnBlit, NULL));
    g_seen.blitResult = 1;
    const k4xSurfaceBuffer& d = G().deviceSurface;
    for (u32 dir : {0u, 1u}) {
        SCOPED_TRACE(dir);
        ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, NULL, (k4xBlitDir)dir));
        // Clears the device so that a white pixel found after Show can only come from this round's
        // copy.
        memset(d.pixels, 0, k4xSurfaceGetBufSize(&d));
        memset(k4xSurfacePtr(), 0xFF, 4);
        ASSERT_EQ(0, k4xSurfaceShow());
        EXPECT_EQ(G().userSurface.pixels, g_seen.lastBlit.source.pixels);
        if (dir == 0) {
            EXPECT_EQ(d.pixels, g_seen.lastBlit.destination.pixels);
            EXPECT_EQ(0, ((u16*)d.pixels)[0]);  // the callback did it
        } else {
            // For a turned frame the request names the user surface as its own destination, so the
            // callback cannot finish the device frame and its answer of 1 does not stop the copy.
            EXPECT_EQ(G().userSurface.pixels, g_seen.lastBlit.destination.pixels);
            EXPECT_EQ(0xFFFF, ((u16*)d.pixels)[175]);  // copied all the same
        }
    }
    EXPECT_EQ(0, k4xSurfaceUnRegister(0, (void*)OnBlit));
    // The first call removed the registration, so the second finds nothing and reports failure.
    EXPECT_EQ(1, k4xSurfaceUnRegister(0, (void*)OnBlit));
}

TEST_F(SurfaceTest, PropertiesConversionAndDisplays)
{
    Start();
    // 13 is the last valid index. One past it gives -1 together with a parameter error.
    EXPECT_EQ(-1, k4xSurfaceGetInt(14));
    SurfaceError e = TakeSurfaceError();
    EXPECT_EQ(K4X_SURFACE_ERR_PARAM, e.code);
    EXPECT_EQ(1, e.priority);
    EXPECT_EQ("", e.detail);
    EXPECT_EQ(176, k4xSurfaceGetInt(12));
    EXPECT_EQ(208, k4xSurfaceGetInt(13));
    EXPECT_EQ(0, k4xSurfaceGetInt(9));
    EXPECT_EQ(1, k4xSurfaceGetInt(10));
    EXPECT_EQ(0, k4xSurfaceGetInt(11));

    EXPECT_EQ(0, k4xSurfaceSetDisplayID(0));
    EXPECT_EQ(1, k4xSurfaceSetDisplayID(1));
    e = TakeSurfaceError();
    EXPECT_EQ(K4X_SURFACE_ERR_PARAM, e.code);
    EXPECT_EQ("Invalid display ID 1", e.detail);

    // Sizes are rounded up to a step, and one that already is a step stays as it is. A size over
    // the limit comes back unchanged, with one assert.
    EXPECT_EQ(288u, k4xSurfaceQuantiseSize(241));
    EXPECT_EQ(128u, k4xSurfaceQuantiseSize(1));
    EXPECT_EQ(4096u, k4xSurfaceQuantiseSize(4096));
    EXPECT_TRUE(g_fake.asserts.empty());
    EXPECT_EQ(5000u, k4xSurfaceQuantiseSize(5000));
    ASSERT_EQ(1u, g_fake.asserts.size());
    EXPECT_NE(std::string::npos, g_fake.asserts[0].find("Expression: false\n")) << g_fake.asserts[0];
    EXPECT_NE(std::string::npos, g_fake.asserts[0].find("Surface size 5000 is too large to quantise"));

    // ConvertRGB(0xFF, 0x80, 0x01) packs with the user surface's type.
    const struct {
        k4xPixelType type;
        // Each channel keeps its top bits. For RGB565, 0xFF becomes 31 << 11 = 0xF800, 0x80
        // becomes 32 << 5 = 0x400 and 0x01 drops to 0, giving 0xFC00. RGB555 gives 0x7C00 + 0x200,
        // plus the always-set bit 15: 0xFE00.
        u32 value;
    } packs[] = {
        {K4X_PIXELTYPE_RGB444, 0xF80},         {K4X_PIXELTYPE_RGB565, 0xFC00},
        {K4X_PIXELTYPE_RGB555, 0xFE00},        {K4X_PIXELTYPE_RGB5551, 0xFC00},
        {K4X_PIXELTYPE_RGB888_3B, 0xFFFF8001}, {K4X_PIXELTYPE_RGB666, 0xFF03F800},
        {K4X_PIXELTYPE_RGB888, 0xFFFF8001},    {K4X_PIXELTYPE_XRGB888, 0xFF8001FF},
        {K4X_PIXELTYPE_BGR444, 0x8F},          {K4X_PIXELTYPE_BGR565, 0x41F},
        {K4X_PIXELTYPE_BGR555, 0x821F},        {K4X_PIXELTYPE_BGR5551, 0x43E},
        {K4X_PIXELTYPE_BGR888_3B, 0xFF0180FF}, {K4X_PIXELTYPE_BGR666, 0xFF00083F},
        {K4X_PIXELTYPE_BGR888, 0xFF0180FF},    {K4X_PIXELTYPE_XBGR888, 0x0180FFFF},
    };
    for (const auto& p : packs) {
        ASSERT_EQ(0, k4xSurfaceSetup(p.type, 0, NULL, K4X_BLITDIR_NORMAL));
        EXPECT_EQ(p.value, k4xSurfaceConvertRGB(0xFF, 0x80, 0x01)) << k4xPixelTypeName(p.type);
    }
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB555, 0, NULL, K4X_BLITDIR_NORMAL));
    EXPECT_EQ(0x8000u, k4xSurfaceConvertRGB(0, 0, 0));
}

TEST_F(SurfaceTest, ClearFillsEachRowOfTheDrawingSurface)
{
    Start();
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB565, 0, NULL, K4X_BLITDIR_NORMAL));
    k4xSurfaceClear(0x3C);
    const k4xSurfaceBuffer& d = G().deviceSurface;
    const u8* p = (const u8*)d.pixels;
    EXPECT_EQ(0x3C, p[0]);
    EXPECT_EQ(0x3C, p[351]);
    EXPECT_EQ(0, p[352]);  // the row padding stays
    // This is the last byte of the storage, at offset 74043. The final row has no padding behind
    // it, so a clear by whole pitches would write past the end.
    EXPECT_EQ(0x3C, p[207 * 356 + 351]);
}

// A changed setting reaches the application at the next Show, which
// presents nothing for that frame.
TEST_F(SurfaceTest, SizeAndRotationChangesAreNotifiedAtTheNextShow)
{
    Start();
    ASSERT_EQ(0, k4xSurfaceRegister(1, (void*)OnChange, NULL));
    ASSERT_EQ(0, k4xSurfaceRegister(0, (void*)OnBlit, NULL));
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, NULL, K4X_BLITDIR_NORMAL));

    Changed("SurfaceWidth", 240);
    Changed("SurfaceHeight", 320);
    EXPECT_TRUE(g_seen.changes.empty());
    // The handlers only record that something changed. The user surface keeps its old size until
    // Show, so the application can finish the frame it is drawing.
    EXPECT_EQ(176, k4xSurfaceGetInt(0));
    ASSERT_EQ(0, k4xSurfaceShow());
    EXPECT_EQ(0, g_seen.blitCalls);
    ASSERT_EQ(1u, g_seen.changes.size());
    EXPECT_EQ(0, g_seen.changes[0].rotated);
    EXPECT_EQ(240u, g_seen.changes[0].width);
    EXPECT_EQ(320u, g_seen.changes[0].height);
    // The pitch is worked out for the application's own type, 240 * 4 = 960, not for the 2-byte
    // device type.
    EXPECT_EQ(960u, g_seen.changes[0].pitch);
    EXPECT_EQ((s32)K4X_PIXELTYPE_RGB888, k4xSurfaceGetInt(3));  // the application's type stays
    EXPECT_EQ(240, k4xSurfaceGetInt(4));
    EXPECT_EQ(480, k4xSurfaceGetInt(7));  // without the row padding
    ASSERT_EQ(0, k4xSurfaceShow());
    EXPECT_EQ(1, g_seen.blitCalls);
    EXPECT_EQ(1u, g_seen.changes.size());

    Changed("SurfaceRotation", 1);
    ASSERT_EQ(0, k4xSurfaceShow());
    ASSERT_EQ(2u, g_seen.changes.size());
    EXPECT_EQ(1, g_seen.changes[1].rotated);
    // The device is still 240 x 320, but the application is handed a turned 320 x 240 surface with
    // a pitch of 320 * 4 = 1280.
    EXPECT_EQ(320u, g_seen.changes[1].width);
    EXPECT_EQ(240u, g_seen.changes[1].height);
    EXPECT_EQ(1u, g_seen.changes[1].deviceBlitDir);
    EXPECT_EQ(1, k4xSurfaceGetInt(11));
    EXPECT_TRUE(g_fake.Traced("SURFACE: Notifying app of surface rotation: ROT90 w=320 h=240 p=1280"));
}

// A write one byte past the buffer k4xSurfacePtr returned is reported by
// the Show that follows; that buffer is then made inaccessible.
TEST_F(SurfaceTest, DeadSurfaceRingReportsWritesPastTheEnd)
{
    g_fake.config["SurfaceUseMultiBuffers"] = 1;
    g_fake.config["SurfaceUnalign"] = 1;
    Start();
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, NULL, K4X_BLITDIR_NORMAL));
    u8* first = (u8*)k4xSurfacePtr();
    // With the ring active the application draws into a ring buffer instead of the user surface.
    // Show commits that buffer to the user surface before converting it to the device.
    ASSERT_NE(G().userSurface.pixels, first);
    const u32 size = k4xSurfaceGetBufSize(&G().userSurface);
    ((u32*)first)[0] = 0x00FFFFFF;
    ASSERT_EQ(0, k4xSurfaceShow());
    EXPECT_TRUE(g_fake.asserts.empty());
    EXPECT_EQ(0xFFFF, ((u16*)G().deviceSurface.pixels)[0]);  // committed and copied
    ASSERT_FALSE(g_fake.protects.empty());
    EXPECT_EQ(0, g_fake.protects.back().second);
    // Protection works on whole pages and the buffer need not start on one, so the address is
    // rounded down to a multiple of 4096.
    EXPECT_EQ((void*)((uintptr_t)first & ~(uintptr_t)4095), g_fake.protects.back().first);

    u8* second = (u8*)k4xSurfacePtr();
    ASSERT_NE(first, second);
    // The next ring buffer starts with the last frame's content, so an application that redraws
    // only part of the screen still sees the rest.
    EXPECT_EQ(0x00FFFFFFu, ((u32*)second)[0]);  // carries the last frame
    // The offset equal to the surface size is the first guard byte. It holds 0xCC, so writing 0x00
    // there is a detectable overrun by one byte.
    second[size] = 0x00;
    ASSERT_EQ(0, k4xSurfaceShow());
    ASSERT_EQ(1u, g_fake.asserts.size());
    EXPECT_NE(std::string::npos,
              g_fake.asserts[0].find("Guard bytes at end of surface pointer were overwritten."));
    EXPECT_NE(std::string::npos, g_fake.asserts[0].find("Guard byte contents = 0x00, should be 0xcc"));

    // Four frames later the first buffer comes round again, readable.
    g_fake.protects.clear();
    // Two Shows have run already and these make four, after which the ring of four buffers is back
    // at the first. It has to be opened again before the application gets it.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(0, k4xSurfaceShow());
    EXPECT_EQ(first, k4xSurfacePtr());
    bool reopened = false;
    for (const auto& p : g_fake.protects)
        reopened |= p.first == (void*)((uintptr_t)first & ~(uintptr_t)4095) && p.second == 3;
    EXPECT_TRUE(reopened);
}

// Every apply, also a re-apply, keeps the device record at half the
// storage while pixel doubling is on.
TEST_F(SurfaceTest, PixelDoublingSurvivesAReapply)
{
    g_fake.k4xBools["SurfacePixelDouble"] = 1;
    Start();
    EXPECT_EQ(1, G().pixelDouble);
    // The record describes half the configured size each way, 176 / 2 = 88 and 208 / 2 = 104,
    // while the storage keeps all 176 x 208 pixels.
    EXPECT_EQ(88, k4xSurfaceGetInt(4));
    EXPECT_EQ(104, k4xSurfaceGetInt(5));
    EXPECT_TRUE(g_fake.Traced("SURFACE: PixelDouble enabled: halving device surface size"));
    u16* p = (u16*)k4xSurfacePtr();
    ASSERT_NE(G().deviceSurface.pixels, (void*)p);
    p[0] = 0xF800;
    ASSERT_EQ(0, k4xSurfaceShow());
    const k4xSurfaceBuffer& d = G().deviceSurface;
    EXPECT_EQ(0xF800, ((u16*)d.pixels)[1]);  // a 2 x 2 block on the real storage
    // The record's pitch is halved too, so one row of the real storage is 2 * d.pitch bytes. This
    // is column 1 of real row 1, the far corner of the doubled pixel.
    EXPECT_EQ(0xF800, ((u16*)((u8*)d.pixels + 2 * d.pitch))[1]);

    // A setting unrelated to the size also triggers a full re-apply. The halving must start again
    // from the configured 176 x 208; halving the record once more would give 44 x 52.
    Changed("BacklightTimeout", 5000);
    ASSERT_EQ(0, k4xSurfaceShow());  // the re-apply
    EXPECT_EQ(88, k4xSurfaceGetInt(4));
    EXPECT_EQ(104, k4xSurfaceGetInt(5));
    EXPECT_EQ(1, G().pixelDouble);
    ((u16*)k4xSurfacePtr())[88 * 104 - 1] = 0x001F;
    ASSERT_EQ(0, k4xSurfaceShow());
    const k4xSurfaceBuffer& d2 = G().deviceSurface;
    // The last user pixel, (87, 103), covers columns 174 and 175 of rows 206 and 207, so this
    // checks the final pixel of the storage.
    EXPECT_EQ(0x001F, ((u16*)((u8*)d2.pixels + 207 * 2 * d2.pitch))[175]);
}

// A re-apply whose device storage cannot be had leaves no surface, with a
// record that still fits pixel doubling; the Shows after it copy nothing.
TEST_F(SurfaceTest, AFailedReapplyUnderPixelDoublingLeavesNoSurface)
{
    g_fake.k4xBools["SurfacePixelDouble"] = 1;
    Start();
    ASSERT_EQ(88, k4xSurfaceGetInt(4));
    g_fake.failAllocations = true;
    Changed("SurfaceWidth", 240);
    k4xSurfaceShow();  // the re-apply
    EXPECT_EQ(NULL, G().deviceSurface.pixels);
    EXPECT_EQ(NULL, k4xSurfacePtr());
    // The record follows the new setting although there is no storage behind it, so the later
    // Shows have to test the pixel pointer and not the size.
    EXPECT_EQ(120, k4xSurfaceGetInt(4));  // half of 240
    EXPECT_EQ(104, k4xSurfaceGetInt(5));
    k4xSurfaceShow();
    k4xSurfaceShow();
    g_fake.failAllocations = false;
    // Another changed setting is needed to request a new apply; the memory becoming available does
    // not by itself bring the surface back.
    Changed("SurfaceWidth", 176);
    ASSERT_EQ(0, k4xSurfaceShow());  // applied again, now with storage
    ASSERT_NE(nullptr, k4xSurfacePtr());
    EXPECT_EQ(88, k4xSurfaceGetInt(4));
    ((u16*)k4xSurfacePtr())[0] = 0xF800;
    ASSERT_EQ(0, k4xSurfaceShow());
    EXPECT_EQ(0xF800, ((u16*)G().deviceSurface.pixels)[1]);
}

// The trace overlay prints the newest lines oldest first over a cleared
// band, which stops at the bottom of a small surface.
TEST_F(SurfaceTest, TraceOverlayPrintsTheNewestLinesWithinTheSurface)
{
    g_fake.config["SurfaceHeight"] = 30;
    Start();
    k4xDebugGlobals& dbg = g_k4xDebugGlobals;
    memset(&dbg, 0, sizeof dbg);
    dbg.traceToSurface = 1;
    for (int i = 0; i < 12; ++i)
        snprintf(dbg.ring[i % 10], sizeof dbg.ring[0], "line %d", i);
    dbg.ringNewest = 11 % 10;
    dbg.ringCount = 10;
    const k4xSurfaceBuffer& d = G().deviceSurface;
    memset(d.pixels, 0xEE, k4xSurfaceGetBufSize(&d));
    ASSERT_EQ(0, k4xSurfaceShow());
    ASSERT_EQ(10u, g_fake.prints.size());
    // Lines are 8 pixels apart: the first is at 24 and the tenth at 24 + 9 * 8 = 96. They are
    // still passed to the print call below row 30, but clearing must stop there.
    EXPECT_EQ("0,24:`aline 2", g_fake.prints[0]);
    EXPECT_EQ("0,96:`aline 11", g_fake.prints[9]);
    const u8* p = (const u8*)d.pixels;
    EXPECT_EQ(0xEE, p[15 * d.pitch + 351]);
    // The cleared band starts at row 16, so row 15 keeps its fill, and it ends at row 29, the last
    // of this surface.
    EXPECT_EQ(0, p[16 * d.pitch]);
    EXPECT_EQ(0, p[29 * d.pitch + 351]);
    // The debug record is global. Left set, it would draw the overlay over the frames of later
    // tests.
    memset(&dbg, 0, sizeof dbg);
}

TEST_F(SurfaceTest, TerminateReleasesEverything)
{
    g_fake.config["SurfaceUseMultiBuffers"] = 1;
    Start();
    // Builds up as many kinds of storage as possible before the terminate: two converted surfaces,
    // one of them turned, and the ring buffers, one already retired by a Show.
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB888, 0, NULL, K4X_BLITDIR_ROT90));
    ASSERT_EQ(0, k4xSurfaceSetup(K4X_PIXELTYPE_RGB444, 0, NULL, K4X_BLITDIR_NORMAL));
    ASSERT_EQ(0, k4xSurfaceShow());
    k4xSurfaceTerminate();
    started_ = false;
    EXPECT_TRUE(g_fake.blocks.empty());
    EXPECT_EQ(NULL, G().userSurface.pixels);
    EXPECT_EQ(NULL, G().deviceSurface.pixels);
}

}  // namespace
