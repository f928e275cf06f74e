// What the trace and assert core reports during a test that runs the
// services in its own process: every trace line, and the texts of the
// assert and error boxes, each answered "continue" as a user would.
#ifndef K4X_REPORTS_H
#define K4X_REPORTS_H

#include <string>
#include <vector>

namespace k4xtest {

struct Reports {
    std::vector<std::string> lines;
    std::vector<std::string> asserts;
    std::vector<std::string> errors;
    void Clear();
};

// Installs the trace sink and the boxes and returns what they keep. Lines
// also go to stderr while the environment variable echo names is set.
Reports& CaptureReports(const char* echo);
// Takes the sink and the boxes out again.
void ReleaseReports();

// How many of the texts contain text.
int CountContaining(const std::vector<std::string>& texts, const std::string& text);

}  // namespace k4xtest

#endif
