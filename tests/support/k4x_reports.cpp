/*
 * Collects what the trace core prints and what its assert and error boxes would show into one
 * record for the whole process. CaptureReports hooks the callbacks that append to it and
 * ReleaseReports unhooks them; the record outlives the release, and a new capture adds to it
 * unless Clear is called.
 */
#include "k4x_reports.h"

#include <stdio.h>
#include <stdlib.h>

#include "qztrace.h"

namespace k4xtest {
namespace {

Reports s_reports;
const char* s_echo;

void Sink(const char* line)
{
    s_reports.lines.push_back(line);
    if (s_echo != nullptr && getenv(s_echo) != nullptr)
        fprintf(stderr, "%s", line);
}

int AssertBox(int, const char* text)
{
    s_reports.asserts.push_back(text ? text : "");
    return QZ_ASSERT_CONTINUE;
}

int ErrorBox(int, const char* text)
{
    // A null text is kept as an empty string, so the box still counts.
    s_reports.errors.push_back(text ? text : "");
    return QZ_ASSERT_CONTINUE;
}

}  // namespace

void Reports::Clear()
{
    lines.clear();
    asserts.clear();
    errors.clear();
}

Reports& CaptureReports(const char* echo)
{
    s_echo = echo;
    QzTraceSetLineSink(Sink);
    QzTraceSetBoxes(AssertBox, ErrorBox);
    return s_reports;
}

void ReleaseReports()
{
    QzTraceSetBoxes(nullptr, nullptr);
    QzTraceSetLineSink(nullptr);
}

int CountContaining(const std::vector<std::string>& texts, const std::string& text)
{
    int n = 0;
    for (const std::string& t : texts)
        if (t.find(text) != std::string::npos)
            ++n;
    return n;
}

}  // namespace k4xtest
