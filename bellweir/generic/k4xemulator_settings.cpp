// The typed settings store and its settings files.
#include "k4xemulator_settings.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4xconfig_deps.h"
#include "k4xconfig_scan.h"
#include "k4xemulator_internal.h"

// Holds named settings as text with a type, limits, an allowed list and a default, and converts
// the text at each read. A settings file is read into a map from names to command lists, each list
// is parsed into a setting, and k4xEmulatorSettingsApply merges the result: new names are added
// whole, known ones take only the value. Callers' changes pass k4xEmulatorSettingsValidate before
// k4xEmulatorSettingsSet stores them, marks them changed and runs the handler.
// k4xEmulatorSettingsWrite puts the whole store into a form that the same parser reads back.
#define K4X_SETTINGS_LINE_SIZE    2048
#define K4X_SETTINGS_ALLOWED_SIZE 4096

// The position is the type number: the parser stores the index of the matching word and the writer
// looks the word up by it, so the order must not change.
static const char* const s_typeWords[] = {"int", "bool", "string", "float"};

// Gives a pointer into the store itself, so changes through it are changes to the setting. Null
// stands for a null store, a null name or an unknown one.
static k4xEmulatorSetting* k4xEmulatorSettingsFind(k4xEmulatorSettings* store, const char* name)
{
    if (!store || !name)
        return nullptr;
    auto it = store->settings.find(name);
    return it == store->settings.end() ? nullptr : &it->second;
}

static bool k4xEmulatorReadsAsNumber(const char* text)
{
    double d;
    const char* p = text;
    return k4xConfigScanFloat(&p, &d) == 0;
}

static bool k4xEmulatorIsBoolWord(const char* text)
{
    return k4xConfigCompareNoCase(text, "true") == 0 || k4xConfigCompareNoCase(text, "false") == 0;
}

// ------------------------------------------------------------------ getters

const char* k4xEmulatorSettingsGetString(k4xEmulatorSettings* store, const char* name)
{
    k4xEmulatorSetting* s = k4xEmulatorSettingsFind(store, name);
    if (!s) {
        // An empty store is answered without an assert, since it is the normal state when no
        // schema was loaded.
        if (store && !store->settings.empty())
            QZ_ASSERT_AS("K4X_INTERNAL", 369, false, "false", NULL, "Attempt to get invalid setting %s",
                         name);
        return "";
    }
    // Points at the stored text, so a later change of this setting can make the pointer invalid.
    // Copy it to keep it.
    return s->value.c_str();
}

// Converts by type: an int is parsed, a bool gives 1 or 0, and a string gives its position in the
// allowed list, so "b" in the list "a", "b", "c" reads as 1. A failure returns 0, which a caller
// cannot tell from a real 0.
int k4xEmulatorSettingsGetInt(k4xEmulatorSettings* store, const char* name)
{
    if (!store)
        return 0;
    k4xEmulatorSetting* s = k4xEmulatorSettingsFind(store, name);
    if (!s) {
        if (!store->settings.empty())
            QZ_ASSERT_AS("K4X_INTERNAL", 370, false, "false", NULL, "Attempt to get invalid setting %s",
                         name);
        return 0;
    }
    const char* v = s->value.c_str();
    switch (s->type) {
    case K4X_SETTING_INT: {
        s32 n;
        // The scan takes v by address and may move it, so the message prints s->value instead.
        if (k4xConfigScanDecimal(&v, &n) != 0) {
            QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL,
                         "Couldn't parse setting %s (value %s) as int", name, s->value.c_str());
            return 0;
        }
        return n;
    }
    case K4X_SETTING_BOOL:
        if (k4xConfigCompareNoCase(v, "true") == 0)
            return 1;
        if (k4xConfigCompareNoCase(v, "false") == 0)
            return 0;
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Couldn't parse setting %s (value %s) as bool",
                     name, v);
        return 0;
    case K4X_SETTING_STRING:
        // The match is exact, including case, and a repeated item gives its first position.
        for (size_t i = 0; i < s->allowed.size(); ++i) {
            if (s->allowed[i] == s->value)
                return (int)i;
        }
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Attempt to read string setting %s as int",
                     name);
        return 0;
    default:
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Attempt to read float setting %s as int",
                     name);
        return 0;
    }
}

// Reads float settings only: an int setting is not converted but reported, and gives 0.0.
double k4xEmulatorSettingsGetFloat(k4xEmulatorSettings* store, const char* name)
{
    k4xEmulatorSetting* s = k4xEmulatorSettingsFind(store, name);
    if (!s) {
        if (store && !store->settings.empty())
            QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Attempt to get invalid setting %s", name);
        return 0.0;
    }
    if (s->type != K4X_SETTING_FLOAT) {
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Attempt to read non-float setting %s as float",
                     name);
        return 0.0;
    }
    const char* v = s->value.c_str();
    double d;
    if (k4xConfigScanFloat(&v, &d) != 0) {
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Couldn't parse setting %s (value %s) as float",
                     name, s->value.c_str());
        return 0.0;
    }
    return d;
}

const char* k4xEmulatorSettingsGetDefault(k4xEmulatorSettings* store, const char* name)
{
    k4xEmulatorSetting* s = k4xEmulatorSettingsFind(store, name);
    if (!s) {
        if (store && !store->settings.empty())
            QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Attempt to get invalid setting %s", name);
        return "";
    }
    return s->def.c_str();
}

int k4xEmulatorSettingsGetType(k4xEmulatorSettings* store, const char* name)
{
    k4xEmulatorSetting* s = k4xEmulatorSettingsFind(store, name);
    if (!s) {
        if (store && !store->settings.empty())
            QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Attempt to get invalid setting %s", name);
        // 0 is also the number of the int type, so use k4xEmulatorSettingsExists to tell an
        // unknown name from an int setting.
        return 0;
    }
    return s->type;
}

// Shortens what "%f" prints: "1.500000" becomes "1.5", and "10.000000" loses its zeros and then
// the point to become "10". Text without a point is left alone, or "100" would turn into "1".
void k4xEmulatorSettingsTrimNumber(char* text)
{
    if (!text || !strchr(text, '.'))
        return;
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == '0')
        text[--n] = 0;
    if (n > 0 && text[n - 1] == '.')
        text[--n] = 0;
}

// The text returned is a literal or the one static buffer, which the next call overwrites, so a
// caller that needs two lists must copy the first.
const char* k4xEmulatorSettingsGetAllowed(k4xEmulatorSettings* store, const char* name)
{
    static char s_allowed[K4X_SETTINGS_ALLOWED_SIZE];
    k4xEmulatorSetting* s = k4xEmulatorSettingsFind(store, name);
    if (!s) {
        if (store && !store->settings.empty())
            QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Attempt to get invalid setting %s", name);
        return "";
    }
    if (s->type == K4X_SETTING_BOOL)
        return "true, false";
    // Equal limits mean that no range was set, so such a number goes on to the allowed list.
    // Limits 0 and 10 give "0 - 10".
    if ((s->type == K4X_SETTING_INT || s->type == K4X_SETTING_FLOAT) && s->min != s->max) {
        char lo[64], hi[64];
        snprintf(lo, sizeof lo, "%f", (double)s->min);
        snprintf(hi, sizeof hi, "%f", (double)s->max);
        k4xEmulatorSettingsTrimNumber(lo);
        k4xEmulatorSettingsTrimNumber(hi);
        snprintf(s_allowed, sizeof s_allowed, "%s - %s", lo, hi);
        return s_allowed;
    }
    if (s->allowed.empty())
        return "Any";
    // Joined by ", "; a list longer than the buffer is cut.
    std::string joined;
    for (size_t i = 0; i < s->allowed.size(); ++i) {
        if (i)
            joined += ", ";
        joined += s->allowed[i];
    }
    snprintf(s_allowed, sizeof s_allowed, "%s", joined.c_str());
    return s_allowed;
}

bool k4xEmulatorSettingsExists(k4xEmulatorSettings* store, const char* name)
{
    return k4xEmulatorSettingsFind(store, name) != nullptr;
}

// ---------------------------------------------------------------- changes

// Why a value would not read back from a settings file, or null. The file
// has no escapes: a leading double quote ends at the next one, the line is
// cut at "#" and "//", and a command's argument ends at a comma, after
// which the rest of the line no longer parses and the whole load fails. A
// value holding a double quote is written without quotes, where the reader
// drops blanks at its start and at the end of the line.
static const char* k4xEmulatorUnwritable(const char* text)
{
    if (text[0] == '"')
        return "start with a double quote";
    if (strchr(text, ','))
        return "hold a comma";
    if (strchr(text, '#') || strstr(text, "//"))
        return "hold \"#\" or \"//\"";
    size_t n = strlen(text);
    // Reading text[n - 1] relies on the strchr before it: an empty text holds no quote, so the
    // index is not used when n is 0.
    if (strchr(text, '"') &&
        (k4xConfigScanIsBlank((unsigned char)text[0]) || k4xConfigScanIsBlank((unsigned char)text[n - 1])))
        return "hold a double quote and start or end with a blank";
    return nullptr;
}

// Equal limits, such as 0 and 0 when neither was given a value, switch the check off. Otherwise
// both ends belong to the range: with 0 and 10, both 0 and 10 pass.
static bool k4xEmulatorInRange(const k4xEmulatorSetting* s, double v)
{
    return s->min == s->max || (v >= (double)s->min && v <= (double)s->max);
}

// Returns 0 when the text may be stored, and changes nothing. The quiet flag silences the reports
// about a bad value, but not the one for an unknown name or a null text. It also leaves out the
// allowed list, so a quiet call can accept a value that a normal call refuses.
int k4xEmulatorSettingsValidate(k4xEmulatorSettings* store, const char* name, const char* text, bool quiet)
{
    k4xEmulatorSetting* s = k4xEmulatorSettingsFind(store, name);
    if (!s || !text) {
        QZ_ASSERT_AS("K4X_INTERNAL", 378, false, "false", NULL, "%s is not a valid setting",
                     name ? name : "");
        return 1;
    }
    const char* p = text;
    switch (s->type) {
    case K4X_SETTING_INT: {
        s32 n;
        if (k4xConfigScanDecimal(&p, &n) != 0) {
            if (!quiet)
                QZ_ASSERT_AS("K4X_INTERNAL", 379, false, "quiet", NULL,
                             "%s is not a valid integer for setting %s", text, name);
            return 1;
        }
        // The number is rounded to float like the parsed limits, so that a large integer equal to
        // a limit is not refused over a rounding difference.
        if (!k4xEmulatorInRange(s, (double)(float)n)) {
            if (!quiet)
                QZ_ASSERT_AS("K4X_INTERNAL", 380, false, "quiet", NULL,
                             "%s is out of range for setting %s [min=%f, max=%f]", text, name, (double)s->min,
                             (double)s->max);
            return 1;
        }
        break;
    }
    case K4X_SETTING_BOOL:
        if (!k4xEmulatorIsBoolWord(text)) {
            if (!quiet)
                QZ_ASSERT_AS("K4X_INTERNAL", 381, false, "quiet", NULL,
                             "%s is not a valid value for boolean setting %s (should be true or false)", text,
                             name);
            return 1;
        }
        break;
    case K4X_SETTING_FLOAT: {
        double d;
        if (k4xConfigScanFloat(&p, &d) != 0) {
            if (!quiet)
                QZ_ASSERT_AS("K4X_INTERNAL", 382, false, "quiet", NULL,
                             "%s is not a float integer for setting %s", text, name);
            return 1;
        }
        // Rounded to float because the limits are floats: a Min of 0.1 is held as about
        // 0.1000000015, and an unrounded 0.1 would fall just below it.
        if (!k4xEmulatorInRange(s, (double)(float)d)) {
            if (!quiet)
                QZ_ASSERT_AS("K4X_INTERNAL", 383, false, "quiet", NULL,
                             "%s is out of range for setting %s [min=%f, max=%f]", text, name, (double)s->min,
                             (double)s->max);
            return 1;
        }
        break;
    }
    default: break;
    }
    // What the settings file cannot carry back is refused now rather than
    // lost at the next load.
    if (const char* why = k4xEmulatorUnwritable(text)) {
        if (!quiet)
            QZ_ASSERT_AS("K4X_INTERNAL", 385, false, "quiet", NULL,
                         "%s is not a valid value for setting %s (a value cannot %s)", text, name, why);
        return 1;
    }
    if (!s->allowed.empty() && !quiet) {
        // Items are compared as exact text for every type, so "1.0" does not match an allowed "1".
        for (const std::string& a : s->allowed) {
            if (a == text)
                return 0;
        }
        QZ_ASSERT_AS("K4X_INTERNAL", 384, false, "quiet", NULL, "%s is not an allowed value for setting %s",
                     text, name);
        return 1;
    }
    return 0;
}

// Numbers are compared by value, so setting a float from "1" to "1.0" is no change: the old text
// stays and no handler runs. Bools and strings are compared as text, so "True" over "true" does
// count as a change.
static bool k4xEmulatorSameValue(const k4xEmulatorSetting* s, const char* text)
{
    switch (s->type) {
    case K4X_SETTING_FLOAT: return atof(s->value.c_str()) == atof(text);
    case K4X_SETTING_INT: return atoi(s->value.c_str()) == atoi(text);
    default: return s->value == text;
    }
}

int k4xEmulatorSettingsSet(k4xEmulatorSettings* store, const char* name, const char* text, bool quiet)
{
    if (k4xEmulatorSettingsValidate(store, name, text, quiet) != 0)
        return 1;
    // Cannot be null here, because the validation above refuses an unknown name.
    k4xEmulatorSetting* s = k4xEmulatorSettingsFind(store, name);
    if (k4xEmulatorSameValue(s, text))
        return 0;
    s->value = text;
    // The value and the mark are in place before the handler runs. It receives only the name, so
    // it has to read the new value back from the store.
    s->changed = true;
    if (s->handler)
        s->handler(s->name.c_str());
    return 0;
}

void k4xEmulatorSettingsSetHandler(k4xEmulatorSettings* store, const char* name,
                                   k4xEmulatorSettingHandler handler)
{
    k4xEmulatorSetting* s = k4xEmulatorSettingsFind(store, name);
    if (!s) {
        QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Attempt to set handler for invalid setting %s",
                     name ? name : "");
        return;
    }
    // A setting has one handler: a new one replaces the old, and null ends the calls. The current
    // value is not reported on registration.
    s->handler = handler;
}

void k4xEmulatorSettingsListNames(k4xEmulatorSettings* store, QzArray<QzString<160>>* names)
{
    if (!store || !names)
        return;
    for (const auto& kv : store->settings) {
        QzString<160> name;
        name.Assign(kv.first.c_str());
        names->Append(name);
    }
}

bool k4xEmulatorSettingsAnyChanged(k4xEmulatorSettings* store)
{
    if (!store)
        return false;
    for (const auto& kv : store->settings) {
        if (kv.second.changed)
            return true;
    }
    return false;
}

void k4xEmulatorSettingsClearChanged(k4xEmulatorSettings* store)
{
    if (!store)
        return;
    for (auto& kv : store->settings)
        kv.second.changed = false;
}

// Adds to out instead of replacing it: a key that is also a setting is overwritten with the
// default, and other keys stay.
void k4xEmulatorSettingsCopyDefaults(k4xEmulatorSettings* store, k4xEmulatorSettingsText* out)
{
    if (!store || !out)
        return;
    for (const auto& kv : store->settings)
        (*out)[kv.first] = kv.second.def;
}

// Stops at the first value that is refused and returns 1; the values set before it stay set and
// their handlers have run.
int k4xEmulatorSettingsApplyValues(k4xEmulatorSettings* store, const k4xEmulatorSettingsText& values)
{
    for (const auto& kv : values) {
        if (k4xEmulatorSettingsSet(store, kv.first.c_str(), kv.second.c_str(), false) != 0)
            return 1;
    }
    return 0;
}

// Goes through k4xEmulatorSettingsSet like a caller's change, so handlers run and marks are set
// only for settings that differ from their default. A null store gives an empty map and nothing
// happens.
void k4xEmulatorSettingsResetToDefaults(k4xEmulatorSettings* store)
{
    k4xEmulatorSettingsText defaults;
    k4xEmulatorSettingsCopyDefaults(store, &defaults);
    k4xEmulatorSettingsApplyValues(store, defaults);
}

// ------------------------------------------------------------------ files

static void k4xEmulatorTrimEnd(std::string* t)
{
    while (!t->empty() && k4xConfigScanIsBlank((unsigned char)t->back()))
        t->pop_back();
}

// One line: "name = "list"" or "name = list"; false when neither form fits.
static bool k4xEmulatorSettingsLine(const char* line, std::string* name, std::string* list)
{
    char n[258];
    const char* q = line;
    k4xConfigScanBlanks(&q);
    u32 nameLength = k4xConfigScanSet(&q, "= ", 256, n, sizeof n);
    if (!nameLength || !k4xConfigScanLiteral(&q, "="))
        return false;
    k4xConfigScanBlanks(&q);
    *name = n;
    k4xEmulatorTrimEnd(name);
    // The quoted form is tried on a copy of the position, so that when it does not fit, the
    // unquoted form below can start again from q.
    const char* v = q;
    char quoted[1026];
    if (k4xConfigScanChar(&v, '"')) {
        u32 listLength = k4xConfigScanSet(&v, "\"", 1024, quoted, sizeof quoted);
        // The quoted form is taken only when the name and the list have at most 127 characters
        // each and the list is not empty. Anything else falls through to the unquoted form, where
        // the quotes stay part of the list.
        if (listLength && nameLength <= 127 && listLength <= 127) {
            *list = quoted;
            return true;
        }
    }
    size_t rest = strlen(q);
    // A name with nothing after its "=" is a parse error, not an empty setting.
    if (rest == 0)
        return false;
    if (rest > 1024)
        rest = 1024;
    list->assign(q, rest);
    // Comments are cut without regard to quotes, which is why k4xEmulatorUnwritable refuses "#"
    // and "//" in a value. For example, "Type=int, Default=3 # three" becomes "Type=int,
    // Default=3" once the end is trimmed.
    size_t hash = list->find('#');
    if (hash != std::string::npos)
        list->resize(hash);
    size_t slashes = list->find("//");
    if (slashes != std::string::npos)
        list->resize(slashes);
    k4xEmulatorTrimEnd(list);
    return true;
}

// Adds each line's list to specs under its name; when a name appears twice, the later line wins.
// After a parse error the entries already read stay in specs, so a caller has to go by the result
// before using them.
int k4xEmulatorSettingsReadFile(const char* hostPath, k4xEmulatorSettingsText* specs)
{
    if (!hostPath || !specs)
        return 1;
    FILE* f = fopen(hostPath, "r");
    if (!f)
        return 1;
    char line[K4X_SETTINGS_LINE_SIZE];
    int lines = 0;
    int result = 0;
    while (fgets(line, sizeof line, f)) {
        size_t n = strlen(line);
        if (n && line[n - 1] == '\n')
            line[--n] = 0;
        // Removed after the newline, so that a file with "\r\n" line ends reads the same on a host
        // that does not convert them.
        if (n && line[n - 1] == '\r')
            line[--n] = 0;
        const char* p = line;
        k4xConfigScanBlanks(&p);
        // Blank lines and lines that begin with "#" or "//" are skipped here, since
        // k4xEmulatorSettingsLine would refuse them as errors.
        if (*p && *p != '#' && !(p[0] == '/' && p[1] == '/')) {
            std::string name, list;
            if (!k4xEmulatorSettingsLine(p, &name, &list)) {
                QzErrorShow("Parse error reading %s at line %d", hostPath, lines);
                result = 1;
                break;
            }
            (*specs)[name] = list;
        }
        ++lines;
    }
    fclose(f);
    return result;
}

// Text that starts with a quote yields what lies between it and the next quote, or everything
// after it if none follows. For "abc" in quotes the second quote is at index 4, so 3 characters
// are taken from index 1. The pointer returned belongs to out.
static const char* k4xEmulatorUnquote(const std::string& arg, std::string* out)
{
    if (!arg.empty() && arg[0] == '"') {
        size_t close = arg.find('"', 1);
        *out = arg.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else {
        *out = arg;
    }
    return out->c_str();
}

// Items are separated by blanks, because a comma would already have ended the argument. Quotes
// keep blanks inside an item: "small size" in quotes followed by big gives two items. An item
// whose closing quote is missing takes the rest of the text.
static void k4xEmulatorParseAllowed(const std::string& arg, std::vector<std::string>* allowed)
{
    const char* p = arg.c_str();
    for (;;) {
        k4xConfigScanBlanks(&p);
        if (!*p)
            return;
        if (*p == '"') {
            const char* close = strchr(p + 1, '"');
            if (!close) {
                allowed->push_back(p + 1);
                return;
            }
            allowed->push_back(std::string(p + 1, (size_t)(close - p - 1)));
            p = close + 1;
        } else {
            const char* start = p;
            while (*p && !k4xConfigScanIsBlank((unsigned char)*p))
                ++p;
            allowed->push_back(std::string(start, (size_t)(p - start)));
        }
    }
}

// Checks the text against the type parsed so far, so Type has to stand before Default and Value in
// a list. A number that cannot be read is reported but kept as it is, while a bad bool is reported
// and replaced by "false".
static void k4xEmulatorCheckedValue(const char* name, const char* what, const std::string& text,
                                    const k4xEmulatorSetting* s, std::string* out)
{
    *out = text;
    if (s->type == K4X_SETTING_INT || s->type == K4X_SETTING_FLOAT) {
        if (!k4xEmulatorReadsAsNumber(text.c_str()))
            QZ_ASSERT_AS(
                "K4X", 371, false, "false", NULL,
                "Error reading settingsdb.vfg parsing setting %s:\n%s value %s cannot be read as an int",
                name, what, text.c_str());
    } else if (s->type == K4X_SETTING_BOOL) {
        if (!k4xEmulatorIsBoolWord(text.c_str())) {
            QZ_ASSERT_AS(
                "K4X", 374, false, "false", NULL,
                "Error reading settingsdb.vfg parsing setting %s:\n%s value %s cannot be read as a bool",
                name, what, text.c_str());
            *out = "false";
        }
    }
}

// Parses one command per turn, up to its comma. "Type=int, Min=0, Max=10, Default=3" gives an int
// with limits 0 and 10 and "3" as both default and value. The setting is built in a local copy, so
// out is left untouched when 1 is returned.
int k4xEmulatorSettingsParseCommands(const char* name, const char* commands, k4xEmulatorSetting* out,
                                     bool valuesFile)
{
    k4xEmulatorSetting s;
    s.name = name;
    s.value = "0";
    bool valueGiven = false;
    const char* p = commands;
    for (;;) {
        k4xConfigScanBlanks(&p);
        if (!*p)
            break;
        char command[256];
        char argument[1024];
        const char* q = p;
        // Blanks after "=" are skipped, then the argument runs to the next comma, even one inside
        // quotes. An argument without characters is an error, so an empty value has to be written
        // as two quotes.
        if (!k4xConfigScanSet(&q, "=", 255, command, sizeof command) || !k4xConfigScanChar(&q, '=') ||
            (k4xConfigScanBlanks(&q), !k4xConfigScanSet(&q, ",", 1023, argument, sizeof argument))) {
            QzErrorShow("Parse error reading settings database file parsing setting %s", name);
            return 1;
        }
        std::string cmd = command;
        k4xEmulatorTrimEnd(&cmd);
        std::string arg = argument, text;
        if (k4xConfigCompareNoCase(cmd.c_str(), "Type") == 0) {
            k4xEmulatorUnquote(arg, &text);
            int type = -1;
            for (int t = 0; t < 4; ++t) {
                if (k4xConfigCompareNoCase(text.c_str(), s_typeWords[t]) == 0)
                    type = t;
            }
            if (type < 0) {
                QzErrorShow("Unrecognised setting type %s reading settingsdb.vfg parsing setting %s",
                            text.c_str(), name);
                return 1;
            }
            s.type = type;
            // "0" is not a bool word, so a default still at "0" turns into "false" together with
            // the value. A default given as other text before Type stays.
            if (type == K4X_SETTING_BOOL && s.def == "0") {
                s.def = "false";
                s.value = "false";
            }
        } else if (k4xConfigCompareNoCase(cmd.c_str(), "Default") == 0) {
            k4xEmulatorUnquote(arg, &text);
            k4xEmulatorCheckedValue(name, "Default", text, &s, &s.def);
            // Default sets the value too, so a list without Value starts at its default, and a
            // Value must come after Default or it is overwritten here.
            s.value = s.def;
        } else if (k4xConfigCompareNoCase(cmd.c_str(), "Value") == 0) {
            k4xEmulatorUnquote(arg, &text);
            k4xEmulatorCheckedValue(name, "Default", text, &s, &s.value);
            valueGiven = true;
        } else if (k4xConfigCompareNoCase(cmd.c_str(), "Allowed") == 0) {
            k4xEmulatorParseAllowed(arg, &s.allowed);
        } else if (k4xConfigCompareNoCase(cmd.c_str(), "Min") == 0 ||
                   k4xConfigCompareNoCase(cmd.c_str(), "Max") == 0) {
            bool isMin = k4xConfigCompareNoCase(cmd.c_str(), "Min") == 0;
            k4xEmulatorUnquote(arg, &text);
            const char* t = text.c_str();
            double d = 0.0;
            // A limit that cannot be read is reported and counts as 0. If the other limit is 0 as
            // well, the two are equal and the range check is off.
            if (k4xConfigScanFloat(&t, &d) != 0) {
                if (isMin)
                    QZ_ASSERT_AS("K4X", 375, false, "false", NULL,
                                 "Error reading settingsdb.vfg parsing setting %s:\nMin value %s cannot be "
                                 "read as an int",
                                 name, text.c_str());
                else
                    QZ_ASSERT_AS("K4X", 376, false, "false", NULL,
                                 "Error reading settingsdb.vfg parsing setting %s:\nMax value %s cannot be "
                                 "read as an int",
                                 name, text.c_str());
                d = 0.0;
            }
            (isMin ? s.min : s.max) = (float)d;
        } else {
            QzErrorShow("Parse error reading config vfg file parsing setting %s:\nInvalid command %s", name,
                        cmd.c_str());
            return 1;
        }
        p = q;
        k4xConfigScanBlanks(&p);
        // A comma at the end of the list is allowed, because the loop then finds nothing more to
        // read. Other text left here, such as the tail of an argument longer than 1023 characters,
        // is an error.
        if (*p == ',')
            ++p;
        else if (*p) {
            QzErrorShow("Parse error reading settings database file parsing setting %s", name);
            return 1;
        }
    }
    // A schema's default that is still "0" becomes the first allowed item,
    // its value too. A values file's own Value stands: it is what was saved.
    if (!s.allowed.empty() && s.def == "0") {
        s.def = s.allowed[0];
        if (!(valuesFile && valueGiven))
            s.value = s.allowed[0];
    }
    *out = s;
    return 0;
}

// Merges parsed settings into the store. The store's own type, limits, default and allowed list
// win over the file's, and needWrite reports that the file no longer agrees with the store. The
// marks record which settings the file mentioned.
static int k4xEmulatorSettingsApply(k4xEmulatorSettings* store, const k4xEmulatorSettingsText& specs,
                                    bool* needWrite, bool valuesFile)
{
    if (!store)
        return 1;
    bool write = false;
    int result = 0;
    for (const auto& kv : specs) {
        k4xEmulatorSetting parsed;
        if (k4xEmulatorSettingsParseCommands(kv.first.c_str(), kv.second.c_str(), &parsed, valuesFile) != 0) {
            // Ends the merge, but the settings handled before this one keep what they were given.
            result = 1;
            break;
        }
        k4xEmulatorSetting* s = k4xEmulatorSettingsFind(store, kv.first.c_str());
        if (!s) {
            parsed.marked = true;
            // A new name is taken whole, with the limits and lists from the file, and no handler
            // is called since none can be registered yet.
            store->settings[kv.first] = parsed;
            continue;
        }
        s->marked = true;
        if (s->type != parsed.type) {
            QZ_ASSERT_AS("K4X_INTERNAL", 377, false, "false", NULL,
                         "Inconsistent type for setting %s, new setting value ignored", kv.first.c_str());
            continue;
        }
        if (parsed.value != s->value) {
            // The store's allowed list decides, not the one in the file. With an empty list each
            // value passes; a value outside a filled list is dropped and the file is to be
            // rewritten with the store's value.
            bool allowed = s->allowed.empty();
            for (const std::string& a : s->allowed)
                allowed = allowed || a == parsed.value;
            if (allowed) {
                // The changed mark is left alone, as the value came from a file and need not be
                // saved again. The handler runs after the assignment so that it can read the new
                // value.
                s->value = parsed.value;
                if (s->handler)
                    s->handler(s->name.c_str());
            } else {
                write = true;
            }
        }
        if (parsed.allowed != s->allowed || parsed.def != s->def || parsed.min != s->min ||
            parsed.max != s->max)
            write = true;
    }
    // A setting still unmarked was not in the file, so the file has to be written to gain it.
    // After a failed parse this says nothing, as the merge stopped early. The marks are cleared in
    // both cases, ready for the next merge.
    for (auto& kv : store->settings) {
        if (result == 0 && !kv.second.marked)
            write = true;
        kv.second.marked = false;
    }
    if (needWrite)
        *needWrite = write;
    return result;
}

int k4xEmulatorSettingsApplySpecs(k4xEmulatorSettings* store, const k4xEmulatorSettingsText& specs,
                                  bool* needWrite)
{
    return k4xEmulatorSettingsApply(store, specs, needWrite, false);
}

int k4xEmulatorSettingsLoad(k4xEmulatorSettings* store, const char* hostPath)
{
    k4xEmulatorSettingsText specs;
    if (k4xEmulatorSettingsReadFile(hostPath, &specs) != 0)
        return 1;
    bool needWrite = false;
    if (k4xEmulatorSettingsApply(store, specs, &needWrite, true) != 0)
        return 1;
    // After a load nothing counts as changed, including marks from before it, so the next unforced
    // save has nothing to write.
    k4xEmulatorSettingsClearChanged(store);
    // Brings the file in line with the store, for instance after the schema gained a setting. The
    // load succeeds even if this write fails.
    if (needWrite)
        k4xEmulatorSettingsWrite(store, hostPath);
    return 0;
}

// A value is written in quotes, unless it holds a double quote: the reader
// takes an argument that does not start with one as it is, and a quoted
// one only up to its next quote.
static void k4xEmulatorWriteValue(FILE* f, const char* format, const char* quotedFormat, const std::string& v)
{
    // The value size "L" goes out bare; inside quotes the reader would stop at the inner quote and
    // keep only the first word. Looking at v[0] is fine because a quote was found, so v is not
    // empty.
    if (v.find('"') != std::string::npos && v[0] != '"')
        fprintf(f, format, v.c_str());
    else
        fprintf(f, quotedFormat, v.c_str());
}

int k4xEmulatorSettingsWrite(k4xEmulatorSettings* store, const char* hostPath)
{
    if (!store || !hostPath)
        return 1;
    // Written beside the file and renamed over it: a crash or a full disk
    // during the save leaves the previous file whole.
    std::string temp = std::string(hostPath) + ".tmp";
    FILE* f = fopen(temp.c_str(), "w");
    if (!f)
        return 1;
    fprintf(f, "#Settings VFG file automatically generated by K4X development environment\n\n");
    for (const auto& kv : store->settings) {
        const k4xEmulatorSetting& s = kv.second;
        fprintf(f, "%s = \t\t", kv.first.c_str());
        // A type outside 0 to 3 is written as "int", which keeps the index inside the table.
        fprintf(f, "Type=%s, ", s_typeWords[s.type >= 0 && s.type < 4 ? s.type : 0]);
        if (!s.allowed.empty()) {
            fprintf(f, "Allowed=");
            // The items are split by a blank and quoted, as k4xEmulatorParseAllowed expects, so an
            // item may hold blanks.
            for (size_t i = 0; i < s.allowed.size(); ++i)
                fprintf(f, i ? " \"%s\"" : "\"%s\"", s.allowed[i].c_str());
            fprintf(f, ", ");
        }
        // Equal limits mean no range and are left out. Others are written with six decimals, so
        // 0.5 becomes 0.500000.
        if (s.min != s.max && (s.type == K4X_SETTING_INT || s.type == K4X_SETTING_FLOAT))
            fprintf(f, "Min=%f, Max=%f, ", (double)s.min, (double)s.max);
        // Default and Value come last on purpose: the parser checks them against the Type before
        // them, and Default would overwrite an earlier Value.
        k4xEmulatorWriteValue(f, "Default=%s, ", "Default=\"%s\", ", s.def);
        k4xEmulatorWriteValue(f, "Value = %s\n\n", "Value = \"%s\"\n\n", s.value);
    }
    bool ok = ferror(f) == 0;
    // Buffered text may reach the disk only at this close, so a full disk can show up here
    // although ferror reported nothing.
    if (fclose(f) != 0)
        ok = false;
    // The old file is replaced only by a complete new one; after a failure the temporary file is
    // removed and the old one stays.
    if (ok)
        ok = k4xEmulatorReplaceFile_platform(temp.c_str(), hostPath);
    if (!ok)
        remove(temp.c_str());
    k4xEmulatorSettingsClearChanged(store);
    return ok ? 0 : 1;
}
