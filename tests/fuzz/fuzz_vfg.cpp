// libFuzzer target: the .vfg reader. The input is one file, read on a
// WINDOWS_GENERIC device (id 42, screen 240 x 320) into a fresh store.
// Properties: the store's entries are one per hash, each value a
// terminated text of the pool of at most 127 characters without trailing
// blanks other than escaped ones; and what was stored, written out again as quoted assignments
// under their headers, reads back into the same values.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "config_fakes.h"
#include "fuzz_check.h"
#include "fuzz_quiet.h"
#include "k4xconfig.h"
#include "k4xconfig_internal.h"
#include "k4xemulator_config.h"
#include "k4xemulator_settings.h"
#include "k4xmetrics.h"

namespace {

struct Text {
    const uint8_t* data;
    size_t size, at;
    bool end;
};

s32 GetChar(void* context)
{
    Text* t = (Text*)context;
    if (t->at >= t->size) {
        t->end = true;
        return -1;
    }
    return t->data[t->at++];
}

bool AtEnd(void* context)
{
    return ((Text*)context)->end;
}

void Read(const uint8_t* data, size_t size)
{
    Text t = {data, size, 0, false};
    k4xConfigSource source = {GetChar, AtEnd, &t};
    FUZZ_CHECK(k4xConfigReadSource(&source, "windows", "windows_generic", 42, "fuzz.vfg") == 0,
               "read failed");
}

void CheckStore()
{
    k4xConfigState* s = g_k4xConfigGlobals.configState;
    std::set<u32> hashes;
    for (u32 i = 0; i < s->entries.num_p; ++i) {
        const k4xConfigEntry& e = s->entries.p[i];
        FUZZ_CHECK(hashes.insert(e.hash).second, "two entries for hash %#x", (unsigned)e.hash);
        FUZZ_CHECK(e.offset >= 0 && (u32)e.offset < s->values.num_p, "offset %d of %u", (int)e.offset,
                   (unsigned)s->values.num_p);
        const char* v = s->values.p + e.offset;
        const void* end = memchr(v, 0, s->values.num_p - (u32)e.offset);
        FUZZ_CHECK(end != nullptr, "value at %d not terminated in the pool", (int)e.offset);
        size_t n = strlen(v);
        FUZZ_CHECK(n <= 127, "a value of %zu characters", n);
        // Trimmed before the escapes: only an escaped tab or line feed ends it.
        FUZZ_CHECK(
            n == 0 || !k4xConfigIsBlank((unsigned char)v[n - 1]) || v[n - 1] == '\t' || v[n - 1] == '\n',
            "value \"%s\" ends in a blank", v);
    }
}

struct Setting {
    std::string group, name, value;
};

// What was stored, by the names the store's metric mirror recorded: the
// group and name of every assignment, and its value.
std::vector<Setting> StoredSettings()
{
    static const char prefix[] = "Quorvex System/Configuration/";
    std::vector<Setting> out;
    for (k4xMetric* m = k4xMetricsGetList()->head; m; m = m->listNext) {
        if (m->name.compare(0, sizeof prefix - 1, prefix) != 0)
            continue;
        std::string rest = m->name.substr(sizeof prefix - 1);
        size_t slash = rest.find('/');
        if (slash == std::string::npos || rest.find('/', slash + 1) != std::string::npos)
            continue;  // a '/' in the group or the name: no one place to split
        Setting st{rest.substr(0, slash), rest.substr(slash + 1), m->text};
        if (m->type == METRIC_INT)
            st.value = std::to_string((long long)m->current);
        out.push_back(st);
    }
    return out;
}

// The value in the reader's quoted form, or false when it has none.
bool Quoted(const std::string& value, std::string* out)
{
    std::string q;
    for (char c : value) {
        if (c == '"')
            return false;
        if (c == '\n')
            q += "\\n";
        else if (c == '\t')
            q += "\\t";
        else
            q += c;
    }
    if (q.empty())
        q = " ";  // trimmed away again: the empty value
    if (q.size() > 127)
        return false;
    *out = "\"" + q + "\"";
    return true;
}

void CheckRoundTrip()
{
    std::vector<Setting> stored = StoredSettings();
    std::map<u32, int> perHash;
    for (const Setting& st : stored)
        perHash[k4xConfigHash(st.group.c_str(), st.name.c_str())]++;
    std::string file;
    std::vector<Setting> written;
    for (const Setting& st : stored) {
        std::string q;
        if (perHash[k4xConfigHash(st.group.c_str(), st.name.c_str())] != 1 || !Quoted(st.value, &q))
            continue;
        file += "[" + st.group + "]\n" + st.name + " = " + q + "\n";
        written.push_back(st);
    }
    k4xConfigTerminate();
    k4xConfigInit();
    Read((const uint8_t*)file.data(), file.size());
    for (const Setting& st : written) {
        char out[K4X_CONFIG_VALUE_SIZE];
        bool found = k4xConfigGetStringHash(k4xConfigHash(st.group.c_str(), st.name.c_str()), out) == 0;
        FUZZ_CHECK(found && st.value == out, "[%s]%s = \"%s\" read back as \"%s\"", st.group.c_str(),
                   st.name.c_str(), st.value.c_str(), found ? out : "<absent>");
    }
}

void SetScreen()
{
    k4xEmulatorConfigInitWithFolder(nullptr);
    k4xEmulatorSettingsText specs = {{"SurfaceWidth", "Type=int, Default=240"},
                                     {"SurfaceHeight", "Type=int, Default=320"}};
    bool needWrite;
    k4xEmulatorSettingsApplySpecs(k4xEmulatorConfigStore(), specs, &needWrite);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool screen = (SetScreen(), true);
    (void)screen;
    fakeReset();
    FuzzQuiet();
    k4xConfigInit();
    Read(data, size);
    CheckStore();
    CheckRoundTrip();
    k4xConfigTerminate();
    return 0;
}
