// Captures what assert sites and the base library's trace lines report
// through their handlers, for the duration of one test.
#pragma once

#include "qzassert.h"
#include "qzstdlib.h"

#include <string>
#include <vector>

struct QzCapturedAssert {
    std::string channel;
    unsigned id;
    std::string expression;
    std::string message;
};

struct QzCapturedTrace {
    std::string channel;
    bool defaultOn;
    std::string text;
};

// Keep one live instance at a time: the handlers find it through a single pointer, which the
// destructor sets to null rather than back to an earlier instance.
class QzHookCapture {
public:
    QzHookCapture()
    {
        // Comes before the handlers go in, since they use the pointer unchecked; the destructor
        // takes the steps the other way round, handlers first.
        Current() = this;
        oldAssert_ = QzAssertSetHandler(&OnAssert);
        oldTrace_ = QzBaseSetTraceHandler(&OnTrace);
    }
    ~QzHookCapture()
    {
        QzAssertSetHandler(oldAssert_);
        QzBaseSetTraceHandler(oldTrace_);
        Current() = nullptr;
    }
    QzHookCapture(const QzHookCapture&) = delete;
    QzHookCapture& operator=(const QzHookCapture&) = delete;

    std::vector<QzCapturedAssert> asserts;
    std::vector<QzCapturedTrace> traces;
    int answer = 0;  // what the "user" answers: 0 continue, 2 ignore

private:
    static QzHookCapture*& Current()
    {
        static QzHookCapture* current;
        return current;
    }
    static int OnAssert(const char* channel, unsigned id, const char* expression, const char*, const char*,
                        int, const char* fmt, va_list args)
    {
        // Starts empty because an assertion may come without a format; longer messages are cut to
        // 511 characters.
        char msg[512] = "";
        if (fmt)
            QzVsnprintf(msg, sizeof msg, fmt, args);
        // Copies into strings, so the record does not depend on how long the arguments live.
        Current()->asserts.push_back({channel, id, expression, msg});
        return Current()->answer;
    }
    static void OnTrace(const char* channel, int defaultOn, const char* fmt, va_list args)
    {
        char line[512];
        QzVsnprintf(line, sizeof line, fmt, args);
        Current()->traces.push_back({channel, defaultOn != 0, line});
    }

    QzAssertHandler oldAssert_;
    QzBaseTraceHandler oldTrace_;
};
