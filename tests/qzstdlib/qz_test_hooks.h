// Captures what the base library reports through its assertion and trace
// hooks, for the duration of one test.
#pragma once

#include "qzbase_hooks.h"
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

class QzHookCapture {
public:
    QzHookCapture()
    {
        Current() = this;
        oldAssert_ = QzBaseSetAssertHandler(&OnAssert);
        oldTrace_ = QzBaseSetTraceHandler(&OnTrace);
    }
    ~QzHookCapture()
    {
        QzBaseSetAssertHandler(oldAssert_);
        QzBaseSetTraceHandler(oldTrace_);
        Current() = nullptr;
    }
    QzHookCapture(const QzHookCapture&) = delete;
    QzHookCapture& operator=(const QzHookCapture&) = delete;

    std::vector<QzCapturedAssert> asserts;
    std::vector<QzCapturedTrace> traces;
    int answer = 0; // what the "user" answers: 0 continue, 2 ignore

private:
    static QzHookCapture*& Current()
    {
        static QzHookCapture* current;
        return current;
    }
    static int OnAssert(const char* channel, unsigned id, const char* expression, const char*, int,
                        const char* fmt, va_list args)
    {
        char msg[512] = "";
        if (fmt)
            QzVsnprintf(msg, sizeof msg, fmt, args);
        Current()->asserts.push_back({channel, id, expression, msg});
        return Current()->answer;
    }
    static void OnTrace(const char* channel, int defaultOn, const char* fmt, va_list args)
    {
        char line[512];
        QzVsnprintf(line, sizeof line, fmt, args);
        Current()->traces.push_back({channel, defaultOn != 0, line});
    }

    QzBaseAssertHandler oldAssert_;
    QzBaseTraceHandler oldTrace_;
};
