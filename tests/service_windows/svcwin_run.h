// One run of the service windows' test application (svcwin_app.cpp): the
// case started through the real launcher, what its driver reports, the
// gates at which the test acts, and what the run left.
#ifndef SVCWIN_RUN_H
#define SVCWIN_RUN_H

#include <functional>
#include <string>
#include <vector>

#include "e2e_run.h"

namespace svcwin {

typedef std::vector<std::string> Lines;

struct CaseRun {
    e2e::AppRun app;
    Lines driver, own;
    std::string trace, config, prefs;

    // The driver's first line that begins with head, without head; waited
    // for up to ms ("" when it did not come).
    std::string WaitLine(const std::string& head, unsigned ms = 60000);
    // Lets the driver go on past its gate NAME.
    void Go(const std::string& name);
    // The driver's line that begins with head, after the run.
    std::string Line(const std::string& head) const;
    // Serves the driver's gates in the order it reaches them: act(name,
    // view) for each, then Go(name); view is the last "view ..." line's
    // screen point before the gate ("x y"). Returns when the driver is
    // done, or after ms.
    void ServeGates(const std::function<void(const std::string& gate, const std::string& view)>& act,
                    unsigned ms = 240000);
};

// Runs the case to its end (the driver ends it by Exit) with the extra
// settings; during, when given, acts at the driver's gates meanwhile. A
// preferences.vfg in the data folder makes the run save its preferences
// there.
void RunCase(CaseRun& run, const std::string& which, const char* stackSwitch, const std::string& extra = "",
             const std::function<void(CaseRun&)>& during = nullptr);

bool Has(const std::string& text, const std::string& part);

}  // namespace svcwin

#endif
