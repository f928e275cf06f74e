/*
 * Backs the configuration tests with a single heap-allocated FakeWorld. The assert, error and
 * trace callbacks append to its lists, and the extern "C" functions answer calls for files, device
 * properties, folders and loader memory from its fields. A test runs fakeReset, fills in the
 * world, exercises the code and then inspects what was captured.
 */
#include "config_fakes.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xemulator_internal.h"
#include "k4xerror.h"
#include "k4xmetrics.h"
#include "qztrace.h"

static FakeWorld* s_world;

FakeWorld& fake()
{
    if (!s_world)
        s_world = new FakeWorld;
    return *s_world;
}

// "QzAssert failure (CHANNEL, ID).\nMessage: ...\n" or the long form.
static int AssertBox(int, const char* report)
{
    FakeAssert a;
    a.id = 0;
    std::string r = report;
    std::string first = r.substr(0, r.find('\n'));
    if (first.rfind("QzAssert failure (", 0) == 0) {
        // The 18 skips the opening text. For "QzAssert failure (K4X, 36)." the last ", " is at 21,
        // so the channel is the 3 characters from 18, and atoi stops at the bracket to give 36.
        size_t comma = first.rfind(", ");
        a.channel = first.substr(18, comma - 18);
        a.id = (unsigned)atoi(first.c_str() + comma + 2);
    } else {
        size_t c = r.find("Channel: ");
        if (c != std::string::npos)
            a.channel = r.substr(c + 9, r.find('\n', c) - c - 9);
        size_t e = r.find("Expression: ");
        if (e != std::string::npos)
            a.expression = r.substr(e + 12, r.find('\n', e) - e - 12);
    }
    size_t m = r.find("Message: ");
    if (m != std::string::npos) {
        // Takes everything to the end of the report, so a message may span lines. Only one closing
        // newline is dropped; a newline belonging to the message itself stays.
        a.message = r.substr(m + 9);
        if (!a.message.empty() && a.message.back() == '\n')
            a.message.pop_back();
    }
    fake().asserts.push_back(a);
    return QZ_ASSERT_CONTINUE;
}

static int ErrorBox(int, const char* text)
{
    fake().errorBoxes.push_back(text);
    return QZ_ASSERT_CONTINUE;
}

static void Sink(const char* line)
{
    fake().traces.push_back(line);
}

void fakeReset()
{
    // Replacing the world invalidates every reference or pointer a test still holds from fake() or
    // fakeLastAssert.
    delete s_world;
    s_world = new FakeWorld;
    QzTraceStateInit();
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, ErrorBox);
    k4xDeviceResetGlobals();
    k4xErrorInit();
    k4xErrorEnable();
    fakeSetConfigUp(true);
    k4xMetricsDestroyStore();
    k4xMetricsCreateStore();
}

void fakeSetConfigUp(bool up)
{
    if (up)
        g_k4xDeviceGlobals.initialised |= K4X_DEVICE_INIT_CONFIG;
    else
        g_k4xDeviceGlobals.initialised &= ~K4X_DEVICE_INIT_CONFIG;
}

bool fakeHasAssert(unsigned id)
{
    return fakeLastAssert(id) != nullptr;
}

// Searches from the newest report back. The pointer refers into the asserts vector, so use it
// before another assert is recorded or the list is cleared.
const FakeAssert* fakeLastAssert(unsigned id)
{
    for (auto it = fake().asserts.rbegin(); it != fake().asserts.rend(); ++it)
        if (it->id == id)
            return &*it;
    return nullptr;
}

FakeError fakeTakeError()
{
    k4xErrorInfo& e = g_k4xDeviceGlobals.errors[18];
    FakeError out{e.code, e.priority, ""};
    const char* dash = strstr(e.text, " - ");
    if (dash)
        out.detail = dash + 3;
    // The detail is already copied into out, so wiping the record loses nothing and makes a second
    // call return code 0.
    memset(&e, 0, sizeof e);
    return out;
}

extern "C" {

s32 k4xDeviceGetInt(s32 property)
{
    return property == 13 ? fake().osVersion : 0;
}
const char* k4xDeviceGetString(s32 property)
{
    return property == 2 ? fake().idString.c_str() : "";
}

void* k4xMallocLoader(s32 size)
{
    if (fake().mallocFails)
        return nullptr;
    return calloc(1, (size_t)size);
}
void k4xFreeLoader(void* p)
{
    free(p);
}

u32 k4xSurfaceQuantiseSize(u32 size)
{
    // Must stay ascending, because the first entry not below size wins: 300 gives 320, 320 stays
    // 320, and 5000, beyond the table, comes back unchanged.
    static const u32 sizes[] = {128, 176, 208, 220, 240, 288,  320,  352,  416,  480,  512, 540,
                                600, 640, 768, 800, 960, 1024, 1152, 1280, 1600, 2048, 4096};
    for (u32 s : sizes)
        if (s >= size)
            return s;
    return size;
}

// Files: an open file is its text and a position; EOF is seen after a
// read hits the end, as the file service reports it.
struct FakeFile {
    std::string text;
    size_t at = 0;
    bool eof = false;
};

k4xFile* k4xFileOpen(const char* path, const char*)
{
    auto it = fake().files.find(path);
    if (it == fake().files.end())
        return nullptr;
    FakeFile* f = new FakeFile;
    f->text = it->second;
    return (k4xFile*)f;
}
s32 k4xFileGetChar(k4xFile* file)
{
    FakeFile* f = (FakeFile*)file;
    if (f->at >= f->text.size()) {
        f->eof = true;
        return -1;
    }
    // The unsigned cast keeps a 0xFF byte as 255, distinct from the -1 that marks the end.
    return (unsigned char)f->text[f->at++];
}
s32 k4xFileEOF(k4xFile* file)
{
    return ((FakeFile*)file)->eof ? 1 : 0;
}
s32 k4xFileClose(k4xFile* file)
{
    delete (FakeFile*)file;
    return 0;
}

const char* k4xFileGetDrivePrefix(int drive)
{
    const std::string& f = drive == 0 ? fake().romFolder : fake().ramFolder;
    return drive > 1 || f.empty() ? nullptr : f.c_str();
}
int k4xDesktopGetK4XDir_platform(char* out, s32 size)
{
    if (fake().kitDir.empty())
        return 1;
    snprintf(out, (size_t)size, "%s", fake().kitDir.c_str());
    return 0;
}
#ifndef _WIN32
// The box itself is the host's; natively the test decides the answer.
bool k4xEmulatorAskRestart_platform(void)
{
    // Restart answers are 1 for yes and 0 for no; the default of -1 ends the whole test process.
    if (fake().restartAnswer < 0)
        abort();  // a question no test expects
    return fake().restartAnswer == 1;
}
#endif
}
