// The extension registry: registration, look-up by name and hash,
// first-use initialisation, refusals, terminate, wrapping and the
// data-folder change front end.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>

#include "debug_fakes.h"
#include "k4xmemory.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xext.h"
#include "k4xsurface.h"
#include "k4x/k4x_file.h"

// The file service and the device surface, as the capture uses them.
k4xSurfaceGlobals g_k4xSurfaceGlobals;

namespace {
// Stands in for the disk: path to contents. Entries stay where they are in memory while others are
// added, which the handles given out by k4xFileOpen rely on. SetUp does not clear it.
std::map<std::string, std::string> g_files;
std::string* g_writing;
}  // namespace

extern "C" {

// The existence answer comes straight from the map, so a test can make a capture number look taken
// by adding an entry.
s32 k4xFileCheckExists(const char* path)
{
    return g_files.count(path) ? 1 : 0;
}

k4xFile* k4xFileOpen(const char* path, const char* mode)
{
    // Nothing but binary writing is supported, and any path starting with "readonly" is refused,
    // which gives the capture test its failing open.
    if (strcmp(mode, "wb") != 0 || strncmp(path, "readonly", 8) == 0)
        return nullptr;
    // Opening creates the entry or empties an old one. The handle is really the address of the
    // string in the map; k4xFileWrite casts it back, and it must not be treated as a real k4xFile.
    g_writing = &g_files[path];
    g_writing->clear();
    return (k4xFile*)g_writing;
}

u32 k4xFileWrite(const void* data, u32 size, u32 count, k4xFile* file)
{
    ((std::string*)file)->append((const char*)data, (size_t)size * count);
    // Reports the number of items, not bytes, and so always a complete write.
    return count;
}

s32 k4xFileClose(k4xFile*)
{
    // There is nothing to release, because the map owns the string behind the handle.
    return 0;
}

s32 k4xSurfaceGetInt(s32 property)
{
    // Read afresh on each call, so a test can swap the surface between two captures.
    const k4xSurfaceBuffer& d = g_k4xSurfaceGlobals.deviceSurface;
    switch (property) {
    case 4: return (s32)d.width;
    case 5: return (s32)d.height;
    case 6: return (s32)d.pixelType;
    case 7: return (s32)d.pitch;
    default: return -1;
    }
}

}  // extern "C"

namespace {

// A test extension: counts its init and terminate calls, answers initResult.
struct Probe {
    int inits = 0;
    int terminates = 0;
    int initResult = 0;
    int fills = 0;
};
// Shared by all probe extensions of a test, whatever name they are registered under, so its counts
// are sums over them. SetUp resets it.
Probe g_probe;

int ProbeInit()
{
    g_probe.inits++;
    return g_probe.initResult;
}
void ProbeTerminate()
{
    g_probe.terminates++;
}
// ProbeA and ProbeB return different values, so their bodies differ and a linker that merges
// identical functions cannot give them one address; the tests compare addresses.
int ProbeA()
{
    return 1;
}
int ProbeB()
{
    return 2;
}
// The front end of the probes. It returns 0 for a null table, which is a plain query, 1 for a size
// above two pointers, and otherwise fills the table and returns 0.
int ProbeGet(void** table, unsigned size)
{
    // Counted before the checks, so queries and refused sizes count as well.
    g_probe.fills++;
    void* fns[] = {(void*)ProbeA, (void*)ProbeB};
    if (table == nullptr)
        return 0;
    if (size > sizeof fns)
        return 1;
    // Copies just the bytes asked for: a caller passing the size of one pointer gets ProbeA and
    // keeps its second slot.
    memcpy(table, fns, size);
    // Wrapping works in place on the caller's table, so it has to follow the copy.
    k4xExtWrapFunctions(table, size, nullptr);
    return 0;
}

class Ext : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the registration, whose trace lines the first test looks for.
        fakes::Reset();
        g_probe = Probe();
        ASSERT_EQ(k4xExtRegisterAll(), 0);
    }
    // Also runs after tests that called k4xExtTerminateAll themselves, so terminating twice has to
    // be harmless.
    void TearDown() override { k4xExtTerminateAll(); }
    void AddProbe(const char* name, u32 dataSize, bool withTerminate = true)
    {
        // A failed ASSERT leaves only AddProbe, not the calling test, which then goes on without
        // its probe.
        ASSERT_EQ(
            k4xExtRegister(name, ProbeGet, ProbeInit, withTerminate ? ProbeTerminate : nullptr, dataSize), 0);
    }
    // The EXT error record as the application reads it.
    struct ExtError {
        s32 code;
        s32 priority;
        std::string text;
    };
    static ExtError LastError()
    {
        ExtError e;
        // k4xErrorGet clears the record it reads, so the priority and the text have to be taken
        // before the code.
        e.priority = g_k4xDeviceGlobals.errors[K4X_DEVICE_EXT].priority;
        e.text = k4xErrorGetString(K4X_DEVICE_EXT);
        e.code = k4xErrorGet(K4X_DEVICE_EXT);
        return e;
    }
    static bool EndsWith(const std::string& s, const std::string& tail)
    {
        // The length test comes first; without it the subtraction would wrap around for a tail
        // longer than the text.
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }
};

TEST_F(Ext, EveryExtensionNameIsRegisteredInOrder)
{
    const char* names[] = {"Clipboard",
                           "Compass",
                           "Contacts",
                           "k4xExtEmulatorConfig",
                           "k4xExtLoadLibaray",
                           "Location",
                           "Metrics",
                           "k4xNDSSimulator",
                           "k4xExtOSExec",
                           "k4xOSReadString",
                           "k4xSMS",
                           "k4xExtSocketOpt",
                           "SoundRecord",
                           "Window",
                           "k4xExtZeroConf",
                           "k4xExtDebugHeap",
                           "k4xExtTest",
                           "Win32Surface",
                           "Win32UIProcessMessage",
                           "Win32DataDirChange",
                           "k4xExtDeviceSurfaceCapture"};
    // Fatal on purpose of the loop below, which indexes records up to 20.
    ASSERT_EQ(g_k4xExtGlobals.count, 21);
    for (int i = 0; i < 21; i++) {
        EXPECT_STREQ(g_k4xExtGlobals.records[i].name, names[i]);
        // Expecting the address of the same record also proves that no two of these names share a
        // hash.
        EXPECT_EQ(k4xExtFindByHash(k4xExtHashName(names[i])), &g_k4xExtGlobals.records[i]);
    }
    char first[64];
    snprintf(first, sizeof first, "EXT: registering extension: Clipboard [0x%08x]",
             k4xExtHashName("Clipboard"));
    EXPECT_NE(std::find(fakes::traces.begin(), fakes::traces.end(), first), fakes::traces.end());
    // A second registration pass adds nothing.
    k4xExtRegisterAll();
    EXPECT_EQ(g_k4xExtGlobals.count, 21);
}

TEST_F(Ext, NamesHashCaseInsensitively)
{
    // djb2 from 5381 with A-Z folded: "a" is 5381 * 33 + 97.
    EXPECT_EQ(k4xExtHashName("a"), 5381u * 33u + 97u);
    // Folding the case makes a look-up independent of spelling; "a" and "A" both give 177573 + 97
    // = 177670.
    EXPECT_EQ(k4xExtHashName("Window"), k4xExtHashName("window"));
    AddProbe("ProbeExt", 0);
    void* table[2] = {};
    EXPECT_EQ(k4xExtGet("PROBEEXT", table, sizeof table), 0);
    EXPECT_EQ(table[0], (void*)ProbeA);
    EXPECT_EQ(table[1], (void*)ProbeB);
    void* byHash[2] = {};
    EXPECT_EQ(k4xExtGetHash(k4xExtHashName("probeext"), byHash, sizeof byHash), 0);
    EXPECT_EQ(byHash[1], (void*)ProbeB);
    // Successful look-ups by name and by hash leave no error behind.
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_EXT), 0);
}

TEST_F(Ext, RefusalsRecordTheirErrorsOnDeviceExt)
{
    void* table[2];
    EXPECT_EQ(k4xExtGet(nullptr, table, sizeof table), 1);
    ExtError e = LastError();
    EXPECT_EQ(e.code, 1);
    EXPECT_EQ(e.priority, 1);
    // rfind with position 0 matches at the start of the text only. The text continues with " - "
    // and a detail when there is one, which a null name does not have.
    EXPECT_EQ(e.text.rfind("K4X_EXT_ERR_PARAM in ", 0), 0u) << e.text;
    EXPECT_EQ(e.text.find(" - "), std::string::npos) << e.text;

    EXPECT_EQ(k4xExtGet("NoSuchThing", table, sizeof table), 1);
    e = LastError();
    // The call itself returns 1 for each refusal; the reason is told apart by the recorded code, 4
    // for an unknown extension and 1 for a bad parameter.
    EXPECT_EQ(e.code, 4);
    EXPECT_TRUE(EndsWith(e.text, " - can't find extension: NoSuchThing")) << e.text;

    EXPECT_EQ(k4xExtGetHash(0x1234abcd, table, sizeof table), 1);
    EXPECT_TRUE(EndsWith(LastError().text, " - can't find extension: 0x1234abcd"));

    AddProbe("ProbeExt", 0);
    EXPECT_EQ(k4xExtGet("ProbeExt", table, 0), 1);
    e = LastError();
    EXPECT_EQ(e.code, 1);
    EXPECT_TRUE(EndsWith(e.text, " - size is zero but target is non-null.")) << e.text;
    // The size is checked before first use, so a refused call must not initialise the extension.
    EXPECT_EQ(g_probe.inits, 0);
    // A null table with size 0 is a plain query.
    EXPECT_EQ(k4xExtGet("ProbeExt", nullptr, 0), 0);
}

TEST_F(Ext, RegisteredNamesWithoutAFrontEndAreNotFound)
{
    // Such a name has a record but answers like an unknown one, with code 4. The message repeats
    // the caller's spelling, not the registered one, and the extension stays uninitialised.
    void* table[5];
    EXPECT_EQ(k4xExtGet("clipboard", table, sizeof table), 1);
    ExtError e = LastError();
    EXPECT_EQ(e.code, 4);
    EXPECT_TRUE(EndsWith(e.text, " - can't find extension: clipboard")) << e.text;
    EXPECT_FALSE(k4xExtIsInitialised(k4xExtHashName("Clipboard")));
}

TEST_F(Ext, FirstUseInitialisesOnceWithZeroedData)
{
    AddProbe("ProbeExt", 92);
    u32 h = k4xExtHashName("ProbeExt");
    EXPECT_FALSE(k4xExtIsInitialised(h));
    void* table[2];
    EXPECT_EQ(k4xExtGet("ProbeExt", table, sizeof table), 0);
    EXPECT_EQ(k4xExtGet("ProbeExt", table, sizeof table), 0);
    // The second look-up fills the table again but must not run the init function again.
    EXPECT_EQ(g_probe.inits, 1);
    EXPECT_EQ(g_probe.fills, 2);
    EXPECT_TRUE(k4xExtIsInitialised(h));
    unsigned char* data = (unsigned char*)k4xExtGetGlobalData(h);
    ASSERT_NE(data, nullptr);
    for (int i = 0; i < 92; i++)
        ASSERT_EQ(data[i], 0);
}

TEST_F(Ext, InitResultOneFailsForGoodOtherResultsCountAsInitialised)
{
    // Of the results tried, 1 means failure, while 2 is accepted just like 0.
    g_probe.initResult = 2;
    AddProbe("Two", 0);
    void* table[2];
    EXPECT_EQ(k4xExtGet("Two", table, sizeof table), 0);
    EXPECT_TRUE(k4xExtIsInitialised(k4xExtHashName("Two")));

    g_probe.initResult = 1;
    AddProbe("One", 0);
    // Reading the record clears it, so the zero expected below shows that a failed init leaves no
    // error on K4X_DEVICE_EXT, although the look-up returns 1.
    k4xErrorGet(K4X_DEVICE_EXT);
    EXPECT_EQ(k4xExtGet("One", table, sizeof table), 1);
    EXPECT_EQ(k4xExtGet("One", table, sizeof table), 1);
    EXPECT_EQ(g_probe.inits, 2);  // Two's and One's first; the failed one is not retried
    EXPECT_EQ(k4xErrorGet(K4X_DEVICE_EXT), 0);
    EXPECT_FALSE(k4xExtIsInitialised(k4xExtHashName("One")));
    // Two look-ups, one trace line: the failure is reported when it happens and not on the next
    // try.
    EXPECT_EQ(
        std::count(fakes::traces.begin(), fakes::traces.end(), "EXT: error initializing extension: One"), 1);
}

TEST_F(Ext, GlobalDataMisuseAssertsAndGivesNull)
{
    AddProbe("NoData", 0);
    AddProbe("WithData", 8);
    // Three different misuses: a hash nobody registered, an extension registered with data size 0,
    // and one that has 8 bytes declared but has not been used yet.
    EXPECT_EQ(k4xExtGetGlobalData(0x99), nullptr);
    EXPECT_EQ(k4xExtGetGlobalData(k4xExtHashName("NoData")), nullptr);
    EXPECT_EQ(k4xExtGetGlobalData(k4xExtHashName("WithData")), nullptr);
    ASSERT_EQ(fakes::asserts.size(), 3u);
    EXPECT_EQ(fakes::asserts[0].message, "no extension found with hash: 0x99");
    EXPECT_EQ(fakes::asserts[1].message, "attempt to access non-existant global data for extension NoData");
    EXPECT_EQ(fakes::asserts[2].message, "global data not initialised for extension WithData");
    EXPECT_EQ(fakes::asserts[2].channel, "K4X");
}

TEST_F(Ext, TerminateStopsInitialisedExtensionsAndFreesAllTheirData)
{
    // The three probes cover the combinations: used with a terminate function, used without one,
    // and not used. Only the first may raise g_probe.terminates.
    AddProbe("Used", 16);
    AddProbe("UsedNoTerminate", 24, false);
    AddProbe("Unused", 16);
    void* table[2];
    ASSERT_EQ(k4xExtGet("Used", table, sizeof table), 0);
    ASSERT_EQ(k4xExtGet("UsedNoTerminate", table, sizeof table), 0);
    // Set by hand so that terminate has a debug heap to release; the pointer must be null
    // afterwards.
    g_k4xExtGlobals.debugHeap = k4xMallocOSGuarded(64, "debugheap", true, false);
    k4xExtTerminateAll();
    // The sanitizer build reports any block left behind.
    EXPECT_EQ(g_probe.terminates, 1);
    EXPECT_EQ(g_k4xExtGlobals.count, 0);
    EXPECT_EQ(g_k4xExtGlobals.debugHeap, nullptr);
    EXPECT_EQ(fakes::traces.back(), "EXT: terminating extension: Used");
    // The next look-up registers everything again, uninitialised.
    EXPECT_EQ(k4xExtGet("Used", table, sizeof table), 1);
    // The 21 built-in extensions come back, but the probes do not, since the tests add those
    // themselves. That is why "Used" is no longer found.
    EXPECT_EQ(g_k4xExtGlobals.count, 21);
}

TEST_F(Ext, TablesAreWrappedOnlyForTheRunningApplication)
{
    AddProbe("ProbeExt", 0);
    void* table[2];
    ASSERT_EQ(k4xExtGet("ProbeExt", table, sizeof table), 0);
    EXPECT_EQ(table[0], (void*)ProbeA);

    // From here on look-ups count as coming from the application, and table entries become thunks
    // instead of plain addresses.
    g_k4xDeviceGlobals.appRunning = 1;
    ASSERT_EQ(k4xExtGet("ProbeExt", table, sizeof table), 0);
    EXPECT_EQ(table[0], fakes::ThunkOf((void*)ProbeA));
    EXPECT_EQ(table[1], fakes::ThunkOf((void*)ProbeB));

    // Only the entries the size covers.
    void* one[2] = {nullptr, (void*)0x55};
    // The size covers one pointer, so the marker 0x55 in the second slot must be neither
    // overwritten nor wrapped.
    ASSERT_EQ(k4xExtGet("ProbeExt", one, sizeof(void*)), 0);
    EXPECT_EQ(one[0], fakes::ThunkOf((void*)ProbeA));
    EXPECT_EQ(one[1], (void*)0x55);

    // Between Begin and End a look-up counts as internal and gets the plain addresses, although
    // appRunning is still 1.
    k4xInternalCallBegin();
    ASSERT_EQ(k4xExtGet("ProbeExt", table, sizeof table), 0);
    k4xInternalCallEnd();
    EXPECT_EQ(table[0], (void*)ProbeA);
}

TEST_F(Ext, ExtensionsCarryTheirOwnErrorRecords)
{
    AddProbe("ProbeExt", 0);
    u32 h = k4xExtHashName("ProbeExt");
    // The detail is set first, because k4xErrorSet then joins it to the record it writes.
    k4xErrorSetDetail("%s", "probe detail");
    k4xErrorSet(h, 1, 1);
    EXPECT_EQ(k4xExtFindByHash(h)->error.code, 1);
    EXPECT_TRUE(EndsWith(k4xErrorGetString(h), " - probe detail")) << k4xErrorGetString(h);
    // The first read returns the code and clears it, so the second gives 0.
    EXPECT_EQ(k4xErrorGet(h), 1);
    EXPECT_EQ(k4xErrorGet(h), 0);
}

TEST_F(Ext, DataFolderChange)
{
    typedef int (*SetDir)(const char*);
    SetDir table[1] = {nullptr};
    ASSERT_EQ(k4xExtGet("Win32DataDirChange", table, sizeof table), 0);
    ASSERT_NE(table[0], nullptr);
    EXPECT_EQ(table[0]("Z:\\data\\app"), 0);
    // One call moves both drives to the same folder.
    EXPECT_EQ(fakes::drives["rom://"], "Z:\\data\\app");
    EXPECT_EQ(fakes::drives["ram://"], "Z:\\data\\app");

    // A path longer than the buffer is refused and changes nothing.
    std::string longPath(K4X_EXT_DATA_DIR_SIZE, 'p');
    // The string has exactly K4X_EXT_DATA_DIR_SIZE characters, so its terminator is what no longer
    // fits: the shortest length that must fail.
    EXPECT_EQ(table[0](longPath.c_str()), 1);
    EXPECT_EQ(fakes::drives["rom://"], "Z:\\data\\app");

    // A table smaller than one pointer is left alone.
    unsigned char small[4] = {1, 2, 3, 4};
    // Too small a table is not an error: the call still returns 0.
    EXPECT_EQ(k4xExtGet("Win32DataDirChange", small, sizeof small), 0);
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[3], 4);
}

TEST_F(Ext, DebugHeapAndTestCallback)
{
    // The size is looked up in order: DebugHeap wins over MemSizeDebug, and without either it is
    // 0x500000, which is 5 MiB.
    EXPECT_EQ(k4xExtDebugHeapGetSize(), 0x500000u);
    fakes::config["MemSizeDebug"] = 4096;
    EXPECT_EQ(k4xExtDebugHeapGetSize(), 4096u);
    fakes::config["DebugHeap"] = 1024;
    EXPECT_EQ(k4xExtDebugHeapGetSize(), 1024u);
    void* heap = k4xExtDebugHeapAlloc();
    ASSERT_NE(heap, nullptr);
    // A second call hands back the existing block instead of allocating another.
    EXPECT_EQ(k4xExtDebugHeapAlloc(), heap);
    EXPECT_EQ(fakes::traces.back(),
              "MEMORY: k4xExtDebugHeapAlloc: 1024 bytes allocated for system debug heap");

    EXPECT_EQ(k4xExtTestDoCallback(), 0);
    ASSERT_EQ(fakes::enqueued.size(), 1u);
    // The queued callback is identified by the hash of the extension's name.
    EXPECT_EQ((u32)fakes::enqueued[0], k4xExtHashName("k4xExtTest"));
}

int SumOfSix(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6)
{
    // The weights expose the last two arguments: if 9 and 10 were passed on, the sum would be 26 +
    // 900 + 10000 = 10926 instead of 26.
    return (int)(a1 + a2 + a3 + a4 + a5 * 100 + a6 * 1000);
}

TEST_F(Ext, TestStackSwitchChecksItsArguments)
{
    // 5 + 6 + 7 + 8, the last two passed as 0.
    EXPECT_EQ(k4xExtTestStackSwitch(SumOfSix, 5, 6, 7, 8, 9, 10, 11), 26);
    EXPECT_EQ(k4xExtTestStackSwitch(nullptr, 5, 6, 7, 8, 9, 10, 11), -2);
    EXPECT_EQ(fakes::traces.back(), "FIBRE: k4xExtTestStackSwitch - cb is NULL!");
    // Differs from the accepted call in the last argument alone, 12 instead of 11, and is refused
    // with -3 after the values are traced.
    EXPECT_EQ(k4xExtTestStackSwitch(SumOfSix, 5, 6, 7, 8, 9, 10, 12), -3);
    EXPECT_EQ(fakes::traces.back(), "FIBRE: k4xExtTestStackSwitch(5, 6, 7, 8, 9, 10, 12)");
}

u32 Read32(const std::string& s, size_t at)
{
    // Each char goes through u8 first; a signed char above 127 would otherwise extend its sign
    // into the higher bytes.
    return (u32)(u8)s[at] | (u32)(u8)s[at + 1] << 8 | (u32)(u8)s[at + 2] << 16 | (u32)(u8)s[at + 3] << 24;
}

TEST_F(Ext, SurfaceCaptureWritesAPaddedBottomUpBmp)
{
    typedef int (*Capture)(const char*);
    Capture table[1] = {nullptr};
    ASSERT_EQ(k4xExtGet("k4xExtDeviceSurfaceCapture", table, sizeof table), 0);
    ASSERT_EQ((void*)table[0], (void*)k4xExtCaptureSurface);
    // Too small a table is left alone.
    unsigned char small[4] = {9, 9, 9, 9};
    EXPECT_EQ(k4xExtGet("k4xExtDeviceSurfaceCapture", small, sizeof small), 0);
    EXPECT_EQ(small[0], 9);

    // 175 x 100 RGB565: top row red, bottom row blue, the rest black.
    const u32 w = 175, h = 100;
    std::vector<u16> pixels((size_t)w * h, 0);
    for (u32 x = 0; x < w; x++) {
        pixels[x] = 0xF800;
        pixels[(size_t)(h - 1) * w + x] = 0x001F;
    }
    // The surface only points at the vector, so pixels must outlive the captures below. The pitch
    // is in bytes, 175 * 2 = 350.
    g_k4xSurfaceGlobals.deviceSurface = {w, h, w * 2, K4X_PIXELTYPE_RGB565, pixels.data()};
    // Files from other tests would shift the numbers expected here.
    g_files.clear();
    g_files["shot000.bmp"] = "taken";
    EXPECT_EQ(table[0]("shot"), 0);
    ASSERT_EQ(g_files.count("shot001.bmp"), 1u);
    const std::string& bmp = g_files["shot001.bmp"];
    // 175 pixels of 3 bytes are 525, padded to 528 so that rows are a multiple of four; 528 * 100
    // + 54 header bytes = 52854.
    ASSERT_EQ(bmp.size(), 52854u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(Read32(bmp, 2), 52854u);
    EXPECT_EQ(Read32(bmp, 10), 54u);
    EXPECT_EQ(Read32(bmp, 14), 40u);
    EXPECT_EQ(Read32(bmp, 18), 175u);
    EXPECT_EQ(Read32(bmp, 22), 100u);
    // Two 16-bit fields read at once: 1 plane in the low half, 24 bits per pixel in the high half.
    EXPECT_EQ(Read32(bmp, 26), 1u | (24u << 16));
    EXPECT_EQ(Read32(bmp, 34), 52800u);
    EXPECT_EQ(Read32(bmp, 38), 1024u);
    // Rows of 528 bytes: 525 of pixels and 3 of padding; the first row in
    // the file is the surface's last (blue), the last row its first (red).
    EXPECT_GE((u8)bmp[54], 0xF8);      // blue
    // Pixels are stored blue, green, red, so red is at offset 2. Full channels are checked with at
    // least 0xF8, which accepts 31 widened either to 248 or to 255.
    EXPECT_EQ((u8)bmp[54 + 2], 0x00);  // red
    EXPECT_EQ(bmp.substr(54 + 525, 3), std::string(3, '\0'));
    // The last of 100 rows starts at 54 + 528 * 99 = 52326.
    size_t top = 54 + (size_t)528 * 99;
    EXPECT_EQ((u8)bmp[top], 0x00);
    EXPECT_GE((u8)bmp[top + 2], 0xF8);

    // The next capture with that name takes the next number.
    EXPECT_EQ(table[0]("shot"), 0);
    EXPECT_EQ(g_files.count("shot002.bmp"), 1u);
    // A null name means "screenshot".
    EXPECT_EQ(table[0](nullptr), 0);
    // No screenshot file exists yet, but 002 is expected: the number carries on from the previous
    // capture instead of starting at 000 for a new name.
    EXPECT_EQ(g_files.count("screenshot002.bmp"), 1u);
    // No file, no surface: 1.
    EXPECT_EQ(table[0]("readonly/x"), 1);
    // With the pixels gone the same name that worked before must now fail.
    g_k4xSurfaceGlobals.deviceSurface.pixels = nullptr;
    EXPECT_EQ(table[0]("shot"), 1);
}

}  // namespace
