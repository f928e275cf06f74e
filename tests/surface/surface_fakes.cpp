#include "surface_fakes.h"

#include "k4xsurface_imports.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cstdlib>

FakeServices g_fake;

namespace {
thread_local const char* t_channel;
std::string Format(const char* fmt, va_list ap)
{
    if (fmt == NULL)
        return "";
    char buf[1024];
    vsnprintf(buf, sizeof buf, fmt, ap);
    return buf;
}
std::string g_assertMessage;
}  // namespace

bool FakeServices::Traced(const std::string& text) const
{
    for (const std::string& t : traces)
        if (t.find(text) != std::string::npos)
            return true;
    return false;
}

void FakeFreeAll()
{
    for (void* b : g_fake.blocks)
        free(b);
    g_fake.blocks.clear();
}

void FakeReset()
{
    FakeFreeAll();
    g_fake = FakeServices();
}

extern "C" {

bool QzTraceChannelOn(const char* channel, bool defaultOn) { (void)channel; (void)defaultOn; return true; }
void QzTraceSetChannel(const char* channel) { t_channel = channel; }
void QzTracePrintf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    g_fake.traces.push_back(std::string(t_channel ? t_channel : "") + ": " + Format(fmt, ap));
    va_end(ap);
    t_channel = NULL;
}
bool QzAssertChannelOn(const char*) { return true; }
void QzAssertSetSolution(const char*, ...) {}
void QzAssertSetId(unsigned) {}
void QzAssertSetMessage(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    g_assertMessage = Format(fmt, ap);
    va_end(ap);
}
int QzAssertFailure(const char* expression, const char*, int, bool)
{
    g_fake.asserts.push_back(std::string(expression) + "|" + g_assertMessage);
    g_assertMessage.clear();
    return 0;
}
void QzAssertSiteAnswer(int answer, unsigned char* siteIgnored)
{
    if (answer == QZ_ASSERT_IGNORE)
        *siteIgnored = 1;
}
int QzErrorShow(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    g_fake.boxes.push_back(Format(fmt, ap));
    va_end(ap);
    return 0;
}

void k4xErrorSetDetail(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    g_fake.detail = Format(fmt, ap);
    va_end(ap);
}
int k4xErrorSet(u32 id, k4xErrorCode code, k4xErrorPriority priority)
{
    if (g_fake.internalDepth == 0)
        g_fake.errors.push_back(FakeError{(s32)id, code, priority, g_fake.detail});
    return 0;
}
void k4xInternalCallBegin(void) { ++g_fake.internalDepth; }
void k4xInternalCallEnd(void) { --g_fake.internalDepth; }

void k4xInitGlobals(k4xGlobalsId, void* record, unsigned size)
{
    memset(record, 0, size);
    ++g_fake.globalsClaims;
}
void k4xTerminateGlobals(k4xGlobalsId) { ++g_fake.globalsReleases; }

void* k4xMallocOSGuarded(u32 n, const char*, bool, bool)
{
    void* p = calloc(1, n ? n : 1);  // fresh pages come zeroed
    if (p != NULL)
        g_fake.blocks.push_back(p);
    return p;
}
void k4xFreeOSGuarded(void* block)
{
    if (block == NULL)
        return;
    for (size_t i = 0; i < g_fake.blocks.size(); ++i) {
        if (g_fake.blocks[i] == block) {
            free(block);
            g_fake.blocks.erase(g_fake.blocks.begin() + i);
            return;
        }
    }
    abort();  // not ours: a double free
}
s32 k4xMemoryProtect(void* address, s32 size, s32 mode)
{
    if (address == NULL || size == 0)
        return 1;
    g_fake.protects.push_back({address, mode});
    return 0;
}

int k4xConfigGetK4XBool(const char* name, bool defaultValue)
{
    auto it = g_fake.k4xBools.find(name);
    return it == g_fake.k4xBools.end() ? defaultValue : it->second;
}
int k4xEmulatorConfigGetInt(const char* name)
{
    auto it = g_fake.config.find(name);
    return it == g_fake.config.end() ? 0 : it->second;
}
const char* k4xEmulatorConfigGetString(const char* name)
{
    auto it = g_fake.configText.find(name);
    return it == g_fake.configText.end() ? "" : it->second.c_str();
}
void k4xEmulatorConfigSetHandler(const char* name, k4xEmulatorSettingHandler handler)
{
    g_fake.handlers[name] = handler;
}
int k4xEmulatorPrefGetInt(const char* name)
{
    auto it = g_fake.prefs.find(name);
    return it == g_fake.prefs.end() ? 1 : it->second;
}

s32 k4xCallbacksRegister(s32 deviceID, s32 numNotifications, s32 notification, void* func,
                         void* userData, bool)
{
    if (func == NULL || notification >= numNotifications)
        return 1;
    g_fake.callbacks.push_back(FakeRegistration{deviceID, notification, func, userData});
    return 0;
}
s32 k4xCallbacksUnRegister(s32 deviceID, s32, s32 notification, void* func, void*)
{
    auto& c = g_fake.callbacks;
    auto it = std::find_if(c.begin(), c.end(), [&](const FakeRegistration& r) {
        return r.device == deviceID && r.notification == notification && r.func == func;
    });
    if (it == c.end())
        return 1;
    c.erase(it);
    return 0;
}
s32 k4xCallbacksDispatch(s32 deviceID, s32 notification, void* systemData, u32, int* result,
                         void*, bool)
{
    bool called = false;
    std::vector<FakeRegistration> copy = g_fake.callbacks;
    for (const FakeRegistration& r : copy) {
        if (r.device != deviceID || r.notification != notification)
            continue;
        s32 v = ((s32(*)(void*, void*))r.func)(systemData, r.userData);
        if (result)
            *result = v;
        called = true;
    }
    return called ? 0 : 1;
}

u64 k4xTimerGetMsInternal(void) { return g_fake.now; }

}  // extern "C"
