// Every front end of this build over the shared body: the slots in their
// fixed order, only whole slots and never past the size, the too-large
// size refused, wrapping only while the application runs; the common
// slots on each extension's own record and device id.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ext_fakes.h"
#include "k4xcallback.h"
#include "k4xclipboard.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xext.h"
#include "k4xlocation.h"
#include "k4xosext.h"
#include "k4xsms.h"
#include "k4xsurface.h"
#include "native_services.h"

namespace {

#define FN(f) reinterpret_cast<void*>(&(f))
// A slot of the extension's own (error text or code, register,
// unregister): checked by what it does, not by its address.
void* const kOwn = nullptr;

struct FrontEnd {
    const char* name;
    k4xExtGetFunctionsFn get;
    std::vector<void*> slots;
};

const std::vector<FrontEnd>& FrontEnds()
{
    static const std::vector<FrontEnd> all = {
        {"Clipboard", k4xExtGet_Clipboard, {kOwn, kOwn, FN(k4xClipboardSetText), FN(k4xClipboardGetText)}},
        {"Location",
         k4xExtGet_Location,
         {kOwn, kOwn, FN(k4xLocationStart), FN(k4xLocationStop), FN(k4xLocationGet)}},
        {"k4xNDSSimulator", k4xExtGet_NDSSimulator, {FN(k4xNDSSimulatorSelectDisplay)}},
        {"k4xExtOSExec", k4xExtGet_OSExec, {FN(k4xExt_OSExecExecute)}},
        {"k4xOSReadString", k4xExtGet_OSReadString, {FN(k4xExt_OSReadString)}},
        {"k4xSMS",
         k4xExtGet_SMS,
         {kOwn, kOwn, FN(k4xSMSSendMessage), FN(k4xSMSReceiveStart), FN(k4xSMSReceiveStop)}},
    };
    return all;
}

const unsigned kSlot = sizeof(void*);
// What a slot the front end must not touch holds.
void* const kUntouched = reinterpret_cast<void*>(0x5a5a5a5a);

class FrontEndTest : public ExtTest {};

TEST_F(FrontEndTest, CopiesWholeSlotsInOrderUpToTheSizeAndRefusesMore)
{
    g_k4xDeviceGlobals.appRunning = 0;  // plain functions: no thunks
    for (const FrontEnd& f : FrontEnds()) {
        const unsigned n = (unsigned)f.slots.size();
        struct Case {
            unsigned size;
            int result;
            unsigned filled;
        };
        const Case cases[] = {
            {0, 0, 0},
            {kSlot, 0, 1},
            {n * kSlot, 0, n},
            {(n - 1) * kSlot + 3, 0, n - 1},  // a part of a slot is left alone
            {n * kSlot + 1, 1, 0},
            {(n + 1) * kSlot, 1, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(f.name) + " size " + std::to_string(c.size));
            std::vector<void*> table(n + 2, kUntouched);
            nsvc::Asserts().clear();
            memset(&g_k4xDeviceGlobals.errors[K4X_DEVICE_EXT], 0, sizeof(k4xErrorInfo));
            EXPECT_EQ(c.result, f.get(table.data(), c.size));
            for (unsigned i = 0; i < n + 2; ++i) {
                if (i >= c.filled) {
                    EXPECT_EQ(kUntouched, table[i]) << "slot " << i;
                } else if (f.slots[i] != kOwn) {
                    EXPECT_EQ(f.slots[i], table[i]) << "slot " << i;
                } else {
                    EXPECT_NE(kUntouched, table[i]) << "slot " << i;
                }
            }
            const ExtError e = ErrorOf(K4X_DEVICE_EXT);
            if (c.result == 0) {
                EXPECT_TRUE(nsvc::Asserts().empty());
                EXPECT_EQ(0, e.code);
                continue;
            }
            const std::string detail =
                "size " + std::to_string(c.size) + " is too large, maximum is " + std::to_string(n * kSlot);
            EXPECT_EQ(K4X_EXT_ERR_PARAM, e.code);
            EXPECT_EQ(K4X_ERROR_PRIORITY_NORMAL, e.priority);
            EXPECT_NE(std::string::npos, e.text.find(" - " + detail)) << e.text;
            ASSERT_EQ(1u, nsvc::Asserts().size());
            EXPECT_NE(std::string::npos,
                      nsvc::Asserts()[0].find("requested extension size (" + std::to_string(c.size) +
                                              ") is too large, maximum is " + std::to_string(n * kSlot)))
                << nsvc::Asserts()[0];
        }
        // No table: nothing recorded.
        memset(&g_k4xDeviceGlobals.errors[K4X_DEVICE_EXT], 0, sizeof(k4xErrorInfo));
        EXPECT_EQ(0, f.get(nullptr, 1000)) << f.name;
        EXPECT_EQ(0, ErrorOf(K4X_DEVICE_EXT).code) << f.name;
    }
}

TEST_F(FrontEndTest, TheRegistryFindsEveryOneByAnyCaseAndWrapsOnlyForTheApplication)
{
    for (const FrontEnd& f : FrontEnds()) {
        SCOPED_TRACE(f.name);
        std::string upper = f.name, lower = f.name;
        for (char& ch : upper)
            ch = (char)toupper((unsigned char)ch);
        for (char& ch : lower)
            ch = (char)tolower((unsigned char)ch);
        const unsigned n = (unsigned)f.slots.size();
        std::vector<void*> plain(n), wrapped(n), other(n);
        g_k4xDeviceGlobals.appRunning = 0;
        ASSERT_EQ(0, k4xExtGet(upper.c_str(), plain.data(), n * kSlot));
        g_k4xDeviceGlobals.appRunning = 1;
        ASSERT_EQ(0, k4xExtGet(lower.c_str(), wrapped.data(), n * kSlot));
        k4xInternalCallBegin();
        ASSERT_EQ(0, k4xExtGet(f.name, other.data(), n * kSlot));
        k4xInternalCallEnd();
        for (unsigned i = 0; i < n; ++i) {
            EXPECT_EQ((char*)plain[i] + 1, wrapped[i]) << "slot " << i;  // the stand-in thunk
            EXPECT_EQ(plain[i], other[i]) << "slot " << i;               // the runtime's own use
        }
    }
}

// A registered name whose front end this test did not enter (as a build
// without that extension leaves it) is as absent as an unknown one.
TEST_F(FrontEndTest, NamesWithoutAFrontEndAreNotFound)
{
    for (const char* name : {"k4xExtZeroConf", "NoSuchThing"}) {
        void* table[16];
        EXPECT_EQ(1, Get(name, table, sizeof table)) << name;
        const ExtError e = ErrorOf(K4X_DEVICE_EXT);
        EXPECT_EQ(K4X_EXT_ERR_NOT_FOUND, e.code);
        EXPECT_NE(std::string::npos, e.text.find(std::string(" - can't find extension: ") + name)) << e.text;
    }
}

TEST_F(FrontEndTest, TheWindowSlotIsStoredOnlyWhereItFits)
{
    void* table[2] = {kUntouched, kUntouched};
    EXPECT_EQ(0, k4xExtGet_Win32Surface(table, kSlot - 1));
    EXPECT_EQ(kUntouched, table[0]);
    EXPECT_EQ(0, k4xExtGet_Win32Surface(table, 2 * kSlot));
    EXPECT_EQ(FN(k4xExtSetWindow), table[0]);
    EXPECT_EQ(kUntouched, table[1]);
    EXPECT_EQ(0, k4xExtGet_Win32Surface(nullptr, kSlot));
}

s32 Called(void*, void*)
{
    return 0;
}

// Each common slot reads and writes its own extension's record and
// registers on its own device id, with its notification count.
TEST_F(FrontEndTest, CommonSlotsActOnTheirOwnExtension)
{
    struct Case {
        const char* name;
        int errorText, errorCode, reg, unreg;  // slot indices, -1 none
        s32 notifications;
    };
    const Case cases[] = {
        {"Clipboard", 0, 1, -1, -1, 1},
        {"Location", -1, -1, 0, 1, 1},
        {"k4xSMS", -1, -1, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* t[16];
        ASSERT_EQ(0, Get(c.name, t, 4 * kSlot));
        const u32 id = k4xExtHashName(c.name);
        k4xExtRecord* r = k4xExtFindByHash(id);
        ASSERT_NE(nullptr, r);
        if (c.errorText >= 0) {
            r->error.code = 1000;
            strcpy(r->error.text, "the extension's own");
            EXPECT_STREQ("the extension's own", ((const char* (*)(void))t[c.errorText])());
            EXPECT_EQ(1000, ((s32(*)(void))t[c.errorCode])());
            EXPECT_EQ(0, ((s32(*)(void))t[c.errorCode])());  // read, then cleared
            EXPECT_STREQ("the extension's own", ((const char* (*)(void))t[c.errorText])());
        }
        if (c.reg >= 0) {
            auto reg = (k4xExtRegisterFn)t[c.reg];
            auto unreg = (k4xExtUnRegisterFn)t[c.unreg];
            const s32 last = c.notifications - 1;
            EXPECT_EQ(0, reg(last, (void*)Called, NULL));
            EXPECT_TRUE(k4xCallbacksIsRegistered((s32)id, last, NULL));
            EXPECT_EQ(1, reg(c.notifications, (void*)Called, NULL));
            EXPECT_EQ(K4X_ERR_PARAM, ErrorOfExtension(c.name).code);
            EXPECT_EQ(0, unreg(last, (void*)Called));
            EXPECT_FALSE(k4xCallbacksIsRegistered((s32)id, last, NULL));
        }
    }
}

}  // namespace
