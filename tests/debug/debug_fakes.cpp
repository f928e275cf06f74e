#include "debug_fakes.h"

#include <stdarg.h>
#include <stdio.h>

#include "k4xdebug_deps.h"
#include "qztrace.h"

namespace fakes {

std::vector<AssertReport> asserts;
int assertAnswer;
std::map<std::string, int> prefs;
std::map<std::string, void (*)(const char*)> prefHandlers;

namespace {
std::string g_channel;
std::string g_message;
}  // namespace

void Reset()
{
    asserts.clear();
    assertAnswer = 0;
    prefs.clear();
    prefHandlers.clear();
}

}  // namespace fakes

extern "C" {

bool QzAssertChannelOn(const char* channel)
{
    fakes::g_channel = channel;
    return true;
}

void QzAssertSetSolution(const char*, ...) {}

void QzAssertSetId(unsigned) {}

void QzAssertSetMessage(const char* fmt, ...)
{
    fakes::g_message.clear();
    if (fmt == NULL)
        return;
    char buf[2048];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    fakes::g_message = buf;
}

int QzAssertFailure(const char* expression, const char*, int, bool)
{
    fakes::asserts.push_back({fakes::g_channel, expression, fakes::g_message});
    return fakes::assertAnswer;
}

void QzAssertSiteAnswer(int answer, unsigned char* siteIgnored)
{
    if (answer == QZ_ASSERT_IGNORE)
        *siteIgnored = 1;
}

int k4xEmulatorPrefGetInt(const char* name)
{
    auto it = fakes::prefs.find(name);
    return it != fakes::prefs.end() ? it->second : 0;
}

void k4xEmulatorPrefSetHandler(const char* name, void (*handler)(const char*))
{
    fakes::prefHandlers[name] = handler;
}

}  // extern "C"
