#include "config_fakes.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "k4xemulator_config.h"

static FakeWorld* s_world;

FakeWorld& fake()
{
    if (!s_world)
        s_world = new FakeWorld;
    return *s_world;
}

void fakeReset()
{
    delete s_world;
    s_world = new FakeWorld;
}

bool fakeHasAssert(unsigned id)
{
    return fakeLastAssert(id) != nullptr;
}

const FakeAssert* fakeLastAssert(unsigned id)
{
    for (auto it = fake().asserts.rbegin(); it != fake().asserts.rend(); ++it)
        if (it->id == id)
            return &*it;
    return nullptr;
}

static std::string vformat(const char* fmt, va_list ap)
{
    if (!fmt)
        return std::string();
    char buf[4096];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}

static std::string s_channel;
static unsigned s_id;
static char s_message[2048];
static QzAssertMessageHook s_hook;

extern "C" {

bool QzTraceChannelOn(const char*, bool) { return true; }
void QzTraceSetChannel(const char* c) { s_channel = c ? c : ""; }
void QzTracePrintf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    fake().traces.push_back(vformat(fmt, ap));
    va_end(ap);
}
bool QzAssertChannelOn(const char* channel)
{
    s_channel = channel;
    return true;
}
void QzAssertSetSolution(const char*, ...) {}
void QzAssertSetId(unsigned id) { s_id = id; }
void QzAssertSetMessage(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string m = vformat(fmt, ap);
    va_end(ap);
    snprintf(s_message, sizeof s_message - 400, "%s", m.c_str());
    if (s_hook)
        s_hook(s_message + strlen(s_message), sizeof s_message - strlen(s_message));
}
QzAssertMessageHook QzAssertSetMessageHook(QzAssertMessageHook hook)
{
    QzAssertMessageHook old = s_hook;
    s_hook = hook;
    return old;
}
int QzAssertFailure(const char* expression, const char*, int, bool)
{
    fake().asserts.push_back({s_channel, s_id, expression, s_message});
    s_message[0] = 0;
    return fake().assertAnswer;
}
int QzErrorShow(const char*, ...) { return 0; }
void QzAssertSiteAnswer(int answer, unsigned char* siteIgnored)
{
    if (answer == QZ_ASSERT_IGNORE)
        *siteIgnored = 1;
    s_id = 0;
}
static QzConfigGetIntFn s_reader;
QzConfigGetIntFn QzTraceSetConfigReader(QzConfigGetIntFn reader)
{
    QzConfigGetIntFn old = s_reader;
    s_reader = reader;
    return old;
}

static std::string s_detail;
void k4xErrorSetDetail(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    s_detail = vformat(fmt, ap);
    va_end(ap);
}
int k4xErrorSet(u32 device, k4xErrorCode code, k4xErrorPriority priority)
{
    if (fake().errorsEnabled)
        fake().errors.push_back({device, code, priority, s_detail});
    return 0;
}
static int s_disabled;
void k4xErrorDisable(void)
{
    if (s_disabled++ == 0)
        fake().errorsEnabled = false;
}
void k4xErrorEnable(void)
{
    if (--s_disabled == 0)
        fake().errorsEnabled = true;
}
void k4xInternalCallBegin(void) { k4xErrorDisable(); }
void k4xInternalCallEnd(void) { k4xErrorEnable(); }

bool k4xDeviceIsInitialised(unsigned) { return fake().configUp; }
void k4xInitGlobals(k4xGlobalsId, void* record, unsigned size) { memset(record, 0, size); }
void k4xTerminateGlobals(k4xGlobalsId) {}
s32 k4xDeviceGetInt(s32 property) { return property == 13 ? fake().osVersion : 0; }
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
void k4xFreeLoader(void* p) { free(p); }

void k4xMetricsRemove(const char* name)
{
    std::string n = name;
    for (auto it = fake().metrics.begin(); it != fake().metrics.end();) {
        if (it->first == n || it->first.rfind(n + "/", 0) == 0)
            it = fake().metrics.erase(it);
        else
            ++it;
    }
}
void k4xMetricsSetInt(const char* name, s64 value)
{
    fake().metrics[name] = "i:" + std::to_string(value);
}
void k4xMetricsSetString(const char* name, const char* value) { fake().metrics[name] = value; }

u32 k4xSurfaceQuantiseSize(u32 size)
{
    static const u32 sizes[] = {128, 176, 208, 220, 240, 288, 320, 352, 416, 480, 512, 540,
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
    return (unsigned char)f->text[f->at++];
}
s32 k4xFileEOF(k4xFile* file) { return ((FakeFile*)file)->eof ? 1 : 0; }
s32 k4xFileClose(k4xFile* file)
{
    delete (FakeFile*)file;
    return 0;
}

int k4xEmulatorConfigGetInt(const char* name)
{
    auto it = fake().emulatorInts.find(name);
    return it == fake().emulatorInts.end() ? 0 : it->second;
}

}
