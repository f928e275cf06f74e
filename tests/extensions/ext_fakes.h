// The extensions' surroundings in their native tests: the real trace core,
// errors, lifecycle, callbacks and extension registry (through the native
// services), with stand-ins for the device configuration, the clock and
// every host and user-interface call the extensions make, recording what
// was asked of them.
#ifndef EXT_FAKES_H
#define EXT_FAKES_H

#include <gtest/gtest.h>

#include <stddef.h>

#include <string>
#include <vector>

#include "k4x/k4x_types.h"

struct FakeClipboard {
    bool opens = true;    // OpenClipboard succeeds
    bool accepts = true;  // SetClipboardData succeeds
    bool open = false;
    int openCount = 0;
    int empties = 0;
    bool hasText = false;
    std::vector<char> block;  // the text format's whole block, exactly sized
    int otherFormats = 0;     // formats besides text
    int locked = 0;           // locks not undone
};

struct FakeTextEntry {
    int answer = 0;     // what the dialog returns
    std::string typed;  // written to the buffer on 0
    std::vector<std::string> captions;
    std::vector<unsigned> flags;
    unsigned outSize = 0;
    std::vector<bool> keyboardOn;  // the handset keyboard's switch at each ask
};

struct ExtWorld {
    FakeClipboard clipboard;
    FakeTextEntry textEntry;
    std::vector<std::pair<s32, s32>> windowMoves;
    std::vector<std::string> opened;  // shell targets
    intptr_t shellAnswer = 42;
    std::vector<int> exits;  // k4xDeviceExit codes
    int smsRefreshes = 0;
    bool keyboardInput = true;  // k4xKeyboardSetInputEnabled
};

// The clock k4xTimerGetMsInternal reads (ms); it only moves forward, over
// every test of the run.
u64& Now();

ExtWorld& ext();

// The device configuration: set a value (its handler runs on a change).
void SetConfig(const char* name, const char* value);

// The services up (callbacks, errors and the given ones), an application
// running, the registry knowing this build's front ends.
class ExtTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The extension's table through the registry, size bytes of it, with
    // the plain functions (as the runtime's own use gets it) to call here.
    static int Get(const char* name, void* table, unsigned size);
    virtual unsigned Services() const { return 0; }
};

// The error record of a device id or an extension (by name), not cleared.
struct ExtError {
    s32 code;
    s32 priority;
    std::string text;
};
ExtError ErrorOf(u32 device);
ExtError ErrorOfExtension(const char* name);

#endif
