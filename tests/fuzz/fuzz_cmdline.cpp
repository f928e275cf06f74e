// libFuzzer target: the command-line parser and the via file. The first
// byte chooses: bit 0 clear, the rest is the command line after the program
// path; set, the command line names a via file and the rest is its text.
// The stores are the kit's. Properties: what is stored is cut from the
// text (group, key and value each a piece of it, at most 511 characters;
// apart from the group "commandline" and the keys "argv[n]"), and the
// positional arguments are numbered 1, 2, 3, ... without a gap.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>

#include "config_fakes.h"
#include "fuzz_check.h"
#include "fuzz_quiet.h"
#include "fuzz_files.h"
#include "fuzz_kit.h"
#include "k4xconfig.h"
#include "k4xdebug.h"
#include "k4xexec_cmdline.h"
#include "k4xloader_platform.h"
#include "k4xmetrics.h"

namespace {

std::string g_commandLine;

bool ContainsNoCase(const std::string& text, const std::string& piece)
{
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = (char)(c - 'A' + 'a');
        return s;
    };
    return lower(text).find(lower(piece)) != std::string::npos;
}

void CheckStored(const std::string& text)
{
    static const char prefix[] = "Quorvex System/Configuration/";
    std::set<int> argv, anyArgv;
    for (k4xMetric* m = k4xMetricsGetList()->head; m; m = m->listNext) {
        if (m->name.compare(0, sizeof prefix - 1, prefix) != 0)
            continue;
        std::string rest = m->name.substr(sizeof prefix - 1);
        std::string value = m->type == METRIC_INT ? std::to_string((long long)m->current) : m->text;
        if (rest.compare(0, 4, "K4X/") == 0 && rest.compare(4, std::string::npos, "SCREENSIZE") == 0)
            continue;
        // Group and key are joined by a '/' that either may hold too: any
        // split will do for pieces of the text.
        bool found = false;
        for (size_t slash = rest.find('/'); slash != std::string::npos && !found;
             slash = rest.find('/', slash + 1)) {
            std::string group = rest.substr(0, slash), key = rest.substr(slash + 1);
            bool groupOk = group == "COMMANDLINE" || ContainsNoCase(text, group);
            int n = 0;
            char tail = 0;
            // "argv[n]" not in the text: a positional argument's key.
            bool keyInText = text.find(key) != std::string::npos;
            bool argvKey = group == "COMMANDLINE" && sscanf(key.c_str(), "argv[%d%c", &n, &tail) == 2 &&
                           tail == ']' && key == "argv[" + std::to_string(n) + "]";
            bool positional = argvKey && !keyInText;
            bool keyOk = positional || keyInText;
            if (argvKey)
                anyArgv.insert(n);
            if (groupOk && keyOk && group.size() <= 511 && key.size() <= 511) {
                found = true;
                if (positional)
                    argv.insert(n);
            }
        }
        FUZZ_CHECK(found, "stored %s = \"%s\" is not cut from the text", rest.c_str(), value.c_str());
        FUZZ_CHECK(value.size() <= 511 && (value.empty() || text.find(value) != std::string::npos),
                   "%s: value of %zu characters \"%s\" is not cut from the text", rest.c_str(), value.size(),
                   value.c_str());
    }
    // A key form may name "argv[n]" itself; a positional one follows one.
    for (int n : argv)
        FUZZ_CHECK(n == 1 || anyArgv.count(n - 1), "positional arguments numbered with a gap before argv[%d]",
                   n);
}

}  // namespace

// The stop modes the command line may set are read by the debug service,
// which the reader alone does not need.
void k4xDebugReadSettings(bool)
{}

extern "C" {
const char* k4xExecGetFullCommandLine_platform(void)
{
    return g_commandLine.c_str();
}
bool k4xExecFullCommandLineCut_platform(void)
{
    return false;
}
int k4xExecMessageBox_platform(void*, const char*, const char*, unsigned)
{
    return 0;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fakeReset();
    FuzzQuiet();
    FuzzKitStores();
    k4xConfigInit();
    std::string text((const char*)data + 1, size - 1);
    text = text.c_str();
    std::string all = text;
    if (data[0] & 1) {
        std::string via = FuzzWriteFile("via.txt", text.data(), text.size());
        g_commandLine = "\"C:\\k4x\\launcher.exe\" --via=" + via;
        all = "--via=" + via + " " + text;
    } else {
        if (text.size() > 4095)
            text.resize(4095);
        g_commandLine = "\"C:\\k4x\\launcher.exe\" " + text;
        all = text;
    }
    k4xExecReadCommandLine();
    CheckStored(all);
    k4xConfigTerminate();
    return 0;
}
