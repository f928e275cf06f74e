/*
 * Loads the built kit modules as libraries and checks their exports, their forwarding and the slot
 * list they are built from. For the forwarding, a test hands the module's entry a table of fake
 * functions; the module's main then calls through the slots, and each fake writes its arguments to
 * a shared log that is compared as one string. The entry has to be called twice, first with the
 * table and then with null to run main. The remaining tests compare exported address tables and go
 * through the slot list's names and flags.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "k4x.h"
#include "k4x_systest.h"

using namespace k4xtest;

namespace {

// Slot indices, from the one slot list.
enum {
// Gives each slot a constant such as kSlot_k4xFileOpen, so the tests fill the table by name and
// not by number.
#define K4X_SLOT_INDEX(index, name, flags) kSlot_##name = index,
    K4X_API_SLOTS(K4X_SLOT_INDEX)
};

// Shared by the fakes, in call order. It has to be cleared before a run whose log is compared.
std::string g_log;
int g_unexpected;

// Sits in every slot that has no fake of its own, so a call forwarded to a wrong slot is counted.
void Unexpected()
{
    ++g_unexpected;
}
s64 FakeGetMs()
{
    g_log += "ms;";
    // Wider than 32 bits, so a result cut short on its way back would change the number logged by
    // FakeUnRegister.
    return 0x123456789ALL;
}
void* FakeFileOpen(const char* path, int mode)
{
    g_log += std::string("open ") + path + " " + std::to_string(mode) + ";";
    // The probe compares its result with this value and passes 1 to k4xVideoUnRegister if they
    // agree.
    return (void*)0x1234;
}
void FakeClearColor(float r, float g, float b, float a)
{
    g_log += "clear " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + " " +
             std::to_string(a) + ";";
}
void FakeTexImage2D(unsigned target, int level, int internalFormat, int width, int height, int border,
                    unsigned format, unsigned type, const void* pixels)
{
    const unsigned char* p = (const unsigned char*)pixels;
    // Nine arguments, so some travel on the stack. The last number is read through the pointer: 1
    // + 4 = 5.
    g_log += "tex " + std::to_string(target) + " " + std::to_string(level) + " " +
             std::to_string(internalFormat) + " " + std::to_string(width) + " " + std::to_string(height) +
             " " + std::to_string(border) + " " + std::to_string(format) + " " + std::to_string(type) + " " +
             std::to_string(p[0] + p[3]) + ";";
}
void FakeUnRegister(int device, s64 value)
{
    g_log += "unreg " + std::to_string(device) + " " + std::to_string(value) + ";";
}
int FakeOutput(const char* text)
{
    g_log += std::string("out ") + text + ";";
    return 0;
}

// Holds a module for as long as the object lives. The entry stays null if the load or the lookup
// fails, and addresses taken from the module must not be used after the object is gone.
struct Probe {
    HMODULE module = NULL;
    k4xEntryPoint entry = nullptr;
    explicit Probe(const char* name)
    {
        module = LoadLibraryA(JoinPath(BinDir(), name).c_str());
        if (module != NULL)
            entry = (k4xEntryPoint)(void*)GetProcAddress(module, "_QzMain");
    }
    ~Probe()
    {
        if (module != NULL)
            FreeLibrary(module);
    }
};

TEST(Kit, ExportsTheEntryUnderBothNamesAndTheVersionBytes)
{
    struct {
        const char* file;
        unsigned major, minor;
    } cases[] = {
        {"kit_probe.k86", 4, 25},
        {"kit_probe_old.k86", 1, 7},
    };
    for (const auto& c : cases) {
        Probe p(c.file);
        ASSERT_NE((HMODULE)NULL, p.module) << c.file;
        ASSERT_NE(nullptr, p.entry) << c.file;
        EXPECT_EQ((void*)p.entry, (void*)GetProcAddress(p.module, "QzMain")) << c.file;
        const unsigned char* major = (const unsigned char*)GetProcAddress(p.module, "g_GameVersionMajor");
        const unsigned char* minor = (const unsigned char*)GetProcAddress(p.module, "g_GameVersionMinor");
        ASSERT_TRUE(major != NULL && minor != NULL) << c.file;
        EXPECT_EQ(c.major, *major) << c.file;
        EXPECT_EQ(c.minor, *minor) << c.file;
    }
}

TEST(Kit, FirstCallKeepsTheTableSecondRunsMainThroughTheSlots)
{
    Probe p("kit_probe.k86");
    ASSERT_NE(nullptr, p.entry);

    void* entries[K4X_API_SLOT_COUNT];
    // Filled completely first; the fakes then replace the six slots the probe uses.
    for (void*& e : entries)
        e = (void*)&Unexpected;
    entries[kSlot_k4xTimerGetMs] = (void*)&FakeGetMs;
    entries[kSlot_k4xFileOpen] = (void*)&FakeFileOpen;
    entries[kSlot_glClearColor] = (void*)&FakeClearColor;
    entries[kSlot_glTexImage2D] = (void*)&FakeTexImage2D;
    entries[kSlot_k4xVideoUnRegister] = (void*)&FakeUnRegister;
    entries[kSlot_k4xDebugOutputString] = (void*)&FakeOutput;
    k4xApiTable table{};
    table.count = K4X_API_SLOT_COUNT;
    // Both pointers lead to the same array, so the fakes are reached through either.
    table.entries = entries;
    table.unwrapped = entries;

    // Second call before any table: refused with a text, main not run.
    EXPECT_NE(nullptr, p.entry(nullptr));
    EXPECT_EQ("", g_log);

    k4xApiTable wrong = table;
    // One less than the 511 slots, which is enough for the table to be refused.
    wrong.count = 510;
    EXPECT_NE(nullptr, p.entry(&wrong));

    g_log.clear();
    g_unexpected = 0;
    EXPECT_EQ(nullptr, p.entry(&table));
    EXPECT_EQ("", g_log);  // the first call only keeps the table
    EXPECT_EQ(nullptr, p.entry(nullptr));
    EXPECT_EQ(0, g_unexpected);
    // 3553 is the 0x0DE1 the probe passed, and 78187493530 is 0x123456789A, carried through main
    // from k4xTimerGetMs. The four colour values are exact in binary, so their text is stable.
    EXPECT_EQ(
        "ms;open rom://data.bin 3;clear 0.250000 0.500000 0.750000 1.000000;"
        "tex 3553 1 2 3 4 5 6 7 5;unreg 1 78187493530;out done;",
        g_log);
}

TEST(Kit, HeadersDeclareEveryBuiltSlotFunctionAlikeInCAndCpp)
{
    // The build of kit_headers.k86 is the main check: it takes each address
    // through k4x.h. Here both languages' tables name the same functions.
    Probe p("kit_headers.k86");
    ASSERT_NE((HMODULE)NULL, p.module);
    // These exports are data, so each address found is that of the variable itself and has to be
    // read through.
    const int* countC = (const int*)GetProcAddress(p.module, "g_k4xHeaderSlotsCCount");
    const int* countCpp = (const int*)GetProcAddress(p.module, "g_k4xHeaderSlotsCppCount");
    void* const* c = (void* const*)GetProcAddress(p.module, "g_k4xHeaderSlotsC");
    void* const* cpp = (void* const*)GetProcAddress(p.module, "g_k4xHeaderSlotsCpp");
    ASSERT_TRUE(countC && countCpp && c && cpp);
    ASSERT_EQ(*countC, *countCpp);
    // Keeps an empty or nearly empty list from passing the loop below unnoticed.
    EXPECT_GT(*countC, 100);
    for (int i = 0; i < *countC; ++i) {
        EXPECT_NE(nullptr, c[i]) << i;
        EXPECT_EQ(c[i], cpp[i]) << i;
    }
}

TEST(Kit, SlotListIsInByteOrderWithTheReservedSlotsInPlace)
{
    static const char* const names[] = {
#define K4X_SLOT_NAME(index, name, flags) #name,
        K4X_API_SLOTS(K4X_SLOT_NAME)};
    ASSERT_EQ(511u, sizeof names / sizeof names[0]);
    EXPECT_STREQ("eglBindAPI", names[0]);
    EXPECT_STREQ("eglWaitNative", names[33]);
    EXPECT_STREQ("glActiveTexture", names[34]);
    EXPECT_STREQ("glWeightPointerOES", names[260]);
    EXPECT_STREQ("k4xAccelerometerGetError", names[261]);
    EXPECT_STREQ("k4xKeyboardUpdate", names[403]);
    EXPECT_STREQ("k4xMalloc", names[408]);
    EXPECT_STREQ("k4xVideoUnRegister", names[510]);
    const char* prev = nullptr;
    for (int i = 0; i < 511; ++i) {
        // The four reserved slots are outside the order. prev keeps the name of slot 403, so slot
        // 408 is compared with that one.
        if (i >= 404 && i <= 407)
            continue;
        if (prev != nullptr) {
            EXPECT_LT(strcmp(prev, names[i]), 0) << names[i];
        }
        prev = names[i];
    }
}

TEST(Kit, SlotFlagsMarkGLAndTheLockFreeTimerCalls)
{
    static const u8 flags[] = {
#define K4X_SLOT_FLAGS(index, name, f) f,
        K4X_API_SLOTS(K4X_SLOT_FLAGS)};
    // The two counters look at opposite things: with10 counts slots above 260 that have bit 0x10,
    // gl10 counts slots up to 260 that lack it.
    int with10 = 0, gl10 = 0;
    for (int i = 0; i < 511; ++i) {
        // Bit 0x20 must be set on slots 0 to 260 and clear on all later ones.
        EXPECT_EQ(i <= 260, (flags[i] & 0x20) != 0) << i;
        if (i > 260 && (flags[i] & 0x10))
            ++with10;
        if (i <= 260 && !(flags[i] & 0x10))
            ++gl10;
        EXPECT_EQ(i == kSlot_k4xTimerGetInt || i == kSlot_k4xTimerGetMs || i == kSlot_k4xTimerGetUST,
                  (flags[i] & 0x40) != 0)
            << i;
    }
    EXPECT_EQ(57, with10);
    EXPECT_EQ(24, gl10);
    // The low four bits hold a number of their own, so the flag bits are masked off first.
    EXPECT_EQ(8, flags[kSlot_k4xDeviceYield] & 0xF);
    EXPECT_EQ(2, flags[kSlot_k4xInetHtons] & 0xF);
    EXPECT_EQ(1, flags[kSlot_glIsTexture] & 0xF);
}

}  // namespace
