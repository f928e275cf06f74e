// The .vfg reader: groups, condition blocks and assignments, one line at a
// time, into the configuration store.
#include <stdio.h>
#include <string.h>

#include "k4xconfig_internal.h"
#include "k4xconfig_checker.h"
#include "k4xconfig_scan.h"
#include "k4xemulator_config.h"

// Reads configuration text line by line and turns it into stored settings. k4xConfigReadSource
// resets the per-file state, then hands each line to k4xConfigHandleLine, which picks a group
// header, a condition or an assignment. Headers set groupHash and conditions set conditionFlag in
// the shared state; both last until a later line changes them and decide where, and whether, an
// assignment is stored. Conditions and arithmetic assignments look up settings already in the
// store, so the order of lines and of files matters.
#define K4X_CONFIG_LINE_SIZE 1024
#define K4X_CONFIG_DEVICE    18u

// Names and values read from a file hold at most 127 characters; the
// scans read one more so that an overlong text is seen as such.
#define K4X_CONFIG_TEXT_MAX   127u
#define K4X_CONFIG_SCAN_WIDTH 129u
#define K4X_CONFIG_SCAN_SIZE  130u

// Upper case, because condition values are upper-cased before the lookup. The closing 0 ends the
// walk in k4xConfigInList.
static const char* const s_k4xDeviceClasses[] = {"SYMBIAN_GENERIC",   "SYMBIAN_SERIES60", "SYMBIAN_UIQ",
                                                 "BREW_GENERIC",      "BREW_QCIF_3G",     "BREW_QCIF_25G",
                                                 "BREW_SQCIF_25G",    "BREW_QVGA_3G",     "WINDOWS_GENERIC",
                                                 "WINMOBILE_GENERIC", "WINMOBILE_PPC",    "WINMOBILE_SP",
                                                 "LINUX_GENERIC",     "LINUX_DESKTOP",    "LINUX_EMBED",
                                                 "WIPI_GENERIC",      "BADA_GENERIC",     0};

// Used only to report unknown names; whether a condition holds is decided by comparison with the
// osName given for the read.
static const char* const s_k4xOsNames[] = {
    "SYMBIAN", "BREW",     "WINDOWS", "WINMOBILE", "LINUX",  "WIPI", "NDS",     "ARM_SEMIH", "NUCLEUS", "NGI",
    "WINCE",   "SHARPEMP", "OSX",     "BADA",      "IPHONE", "UIQ",  "ANDROID", "WEBOS",     "PSP",     0};

static bool k4xConfigInList(const char* const* list, const char* text)
{
    for (; *list; ++list) {
        if (strcmp(*list, text) == 0)
            return true;
    }
    return false;
}

// Null counts as empty text, so an osName or className left null can still be compared.
static bool k4xConfigSameNoCase(const char* a, const char* b)
{
    return k4xConfigCompareNoCase(a ? a : "", b ? b : "") == 0;
}

// Changes only a-z; other bytes, accented letters included, stay as they are.
static void k4xConfigUpper(char* t)
{
    for (; *t; ++t) {
        if (*t >= 'a' && *t <= 'z')
            *t = (char)(*t - 32);
    }
}

// The cast keeps bytes above 127 from reaching the blank test as negative numbers.
static void k4xConfigTrimEnd(char* t)
{
    size_t n = strlen(t);
    while (n > 0 && k4xConfigScanIsBlank((unsigned char)t[n - 1]))
        t[--n] = 0;
}

// Appends the place of the line being read to every assertion message.
static void k4xConfigContextHook(char* messageEnd, size_t room)
{
    // Read directly from the globals, since k4xConfigGetState asserts on a missing state and this
    // runs while an assertion is being reported.
    k4xConfigState* s = g_k4xConfigGlobals.configState;
    if (!s || !messageEnd || room == 0)
        return;
    if (s->fileName)
        snprintf(messageEnd, room, "In vfg file: %s\nLine: %d", s->fileName, (int)s->lineCount);
    else
        snprintf(messageEnd, room, "Parsing vfg file Line %d", (int)s->lineCount);
}

// ---------------------------------------------------------------- conditions

static k4xResult k4xConfigConditionClass(k4xConfigState* s, const char* value)
{
    if (strcmp(value, "ANY") == 0) {
        s->conditionFlag = true;
        return K4X_RESULT_SUCCESS;
    }
    // An unknown class is only reported; the comparison below still decides the flag.
    if (!k4xConfigInList(s_k4xDeviceClasses, value))
        QZ_ASSERT_AS("K4X", 23, false, "false", NULL, "Unknown device class %s", value);
    QZ_TRACE(CONFIG_VERBOSE, ("ReadDeviceClass %s", value));
    s->conditionFlag = k4xConfigSameNoCase(value, s->className);
    return K4X_RESULT_SUCCESS;
}

static int k4xConfigCompareVersion(int aMajor, int aMinor, int bMajor, int bMinor)
{
    if (aMajor != bMajor)
        return aMajor < bMajor ? -1 : 1;
    if (aMinor != bMinor)
        return aMinor < bMinor ? -1 : 1;
    return 0;
}

static k4xResult k4xConfigConditionOs(k4xConfigState* s, const char* value)
{
    if (strcmp(value, "ANY") == 0) {
        s->conditionFlag = true;
        return K4X_RESULT_SUCCESS;
    }
    s32 version = k4xDeviceGetInt(13);
    // The major version sits in the upper 16 bits and the minor in the lower: 0x00050003 is 5.3.
    int deviceMajor = (int)(version >> 16);
    int deviceMinor = (int)(version & 0xFFFF);
    // The position of each operator is the case number in the switch below; reordering one means
    // reordering the other.
    static const char* const ops[] = {"==", ">=", "<=", ">", "<"};
    char osName[33];
    const char* name = value;
    // Stays true for a plain OS name, so that the name alone decides.
    bool flag = true;
    for (int i = 0; i < 5; ++i) {
        const char* q = value;
        s32 major, minor;
        if (k4xConfigScanWord(&q, 32, osName, sizeof osName) && k4xConfigScanLiteral(&q, ops[i]) &&
            k4xConfigScanDecimal(&q, &major) == 0 && k4xConfigScanChar(&q, '.') &&
            k4xConfigScanDecimal(&q, &minor) == 0) {
            // On a device at 5.3, "LINUX >= 5.1" matches at i = 1 with c = 1, so the flag is true
            // and only the name LINUX remains to be compared.
            int c = k4xConfigCompareVersion(deviceMajor, deviceMinor, major, minor);
            switch (i) {
            case 0: flag = c == 0; break;
            case 1: flag = c >= 0; break;
            case 2: flag = c <= 0; break;
            case 3: flag = c > 0; break;
            default: flag = c < 0; break;
            }
            name = osName;
            break;
        }
    }
    // When no comparison form matched, name is still the whole value, so a malformed comparison is
    // reported here as an unknown OS.
    if (!k4xConfigInList(s_k4xOsNames, name))
        QZ_ASSERT_AS("K4X", 26, false, "false", NULL, "Unknown OS %s", name);
    s->conditionFlag = flag && k4xConfigSameNoCase(name, s->osName);
    return K4X_RESULT_SUCCESS;
}

static k4xResult k4xConfigConditionId(k4xConfigState* s, const char* value)
{
    if (strcmp(value, "ANY") == 0) {
        s->conditionFlag = true;
        return K4X_RESULT_SUCCESS;
    }
    const char* q = value;
    char osName[K4X_CONFIG_TEXT_MAX + 2];
    u32 n = k4xConfigScanWord(&q, K4X_CONFIG_TEXT_MAX + 1, osName, sizeof osName);
    if (n == 0) {
        QZ_ASSERT_AS("K4X", 25, false, "false", NULL, "Can't read OS");
        s->conditionFlag = false;
        return K4X_RESULT_ERROR;
    }
    // The scan above takes up to 128 characters, one over the limit, so that a long name is
    // refused instead of being silently cut.
    if (n > K4X_CONFIG_TEXT_MAX) {
        QZ_TRACE(CONFIG, ("Error parsing ID line: OS name too long"));
        s->conditionFlag = false;
        return K4X_RESULT_ERROR;
    }
    k4xConfigScanBlanks(&q);
    if (!k4xConfigInList(s_k4xOsNames, osName))
        QZ_ASSERT_AS("K4X", 26, false, "false", NULL, "Unknown OS %s", osName);
    const bool osMatch = k4xConfigSameNoCase(osName, s->osName);

    const char* r = q;
    u32 low, high;
    // The range goes first: the list loop would read "10-20" as the single number 10 and stop at
    // the dash. Scanning through r leaves q at the start for the list. Both ends are included, so
    // 10 and 20 match.
    if (k4xConfigScanUnsigned(&r, &low) == 0 && k4xConfigScanLiteral(&r, "-") &&
        k4xConfigScanUnsigned(&r, &high) == 0) {
        s->conditionFlag = osMatch && low <= s->deviceId && s->deviceId <= high;
        return K4X_RESULT_SUCCESS;
    }

    // The list mixes numbers, tested against deviceId, with quoted texts, tested against a device
    // string. One match is enough, but the rest of the list is still parsed.
    bool flag = false;
    for (bool first = true;; first = false) {
        const char* e = q;
        s32 number;
        char text[K4X_CONFIG_TEXT_MAX + 1];
        if (k4xConfigScanInt(&e, &number) == 0) {
            if (osMatch && (u32)number == s->deviceId)
                flag = true;
        } else {
            // Back to the start of this item, as the failed number scan may have moved e.
            e = q;
            k4xConfigScanBlanks(&e);
            if (k4xConfigScanChar(&e, '"') &&
                k4xConfigScanSet(&e, "\"", K4X_CONFIG_TEXT_MAX, text, sizeof text) &&
                k4xConfigScanChar(&e, '"')) {
                if (osMatch && k4xConfigSameNoCase(text, k4xDeviceGetString(2)))
                    flag = true;
            } else {
                // Only an unreadable first item is an error. A later one, as after a trailing
                // comma, ends the list and keeps the result so far.
                if (first) {
                    QZ_ASSERT_AS("K4X", 27, false, "res == K4X_RESULT_SUCCESS", NULL,
                                 "Error parsing ID line");
                    s->conditionFlag = false;
                    return K4X_RESULT_ERROR;
                }
                break;
            }
        }
        q = e;
        if (!k4xConfigScanLiteral(&q, ","))
            break;
    }
    s->conditionFlag = flag;
    return K4X_RESULT_SUCCESS;
}

static k4xResult k4xConfigConditionScreenSize(k4xConfigState* s, const char* value)
{
    if (strcmp(value, "ANY") == 0) {
        s->conditionFlag = true;
        return K4X_RESULT_SUCCESS;
    }
    // Must stay in ascending order, because the first class large enough for the screen is taken
    // as its class.
    static const struct {
        const char* name;
        s64 largest;
    } classes[] = {{"QCIF", 38720}, {"QVGA", 76800},  {"CIF", 146432},
                   {"VGA", 307200}, {"SVGA", 786432}, {"XGA", 1310720}};
    // Multiplied in 64 bits so that large sides can't overflow.
    s64 size = (s64)k4xEmulatorConfigGetInt("SurfaceWidth") * (s64)k4xEmulatorConfigGetInt("SurfaceHeight");
    for (const auto& c : classes) {
        // 240 x 320 is 76800 and still QVGA; one pixel more falls to CIF. The flag is true only if
        // the line names exactly that class, so a larger class does not include the smaller ones.
        if (size <= c.largest) {
            s->conditionFlag = strcmp(value, c.name) == 0;
            return K4X_RESULT_SUCCESS;
        }
    }
    // A screen above the largest class matches no name.
    s->conditionFlag = false;
    return K4X_RESULT_ERROR;
}

static k4xResult k4xConfigConditionParseError(k4xConfigState* s, const char* text)
{
    QZ_ASSERT_AS("K4X", 28, false, "false", NULL, "Error parsing line {%s", text);
    // Cleared because k4xConfigHandleLine retries a failed condition line as an assignment; with
    // the flag false, neither that line nor the block under it is stored.
    s->conditionFlag = false;
    return K4X_RESULT_ERROR;
}

// [group]name == value, quoted or not. 1 when the line has that form
// (the flag is then set), 0 when it has not, -1 for an overlong name.
static int k4xConfigSettingTest(k4xConfigState* s, const char* text)
{
    const char* q = text;
    char group[K4X_CONFIG_TEXT_MAX + 1];
    char name[K4X_CONFIG_TEXT_MAX + 2];
    char value[K4X_CONFIG_SCAN_SIZE];
    k4xConfigScanBlanks(&q);
    if (!k4xConfigScanChar(&q, '[') || !k4xConfigScanSet(&q, "]", K4X_CONFIG_TEXT_MAX, group, sizeof group) ||
        !k4xConfigScanChar(&q, ']'))
        return 0;
    k4xConfigScanBlanks(&q);
    // Reads one character more than allowed, so that an overlong name gives -1 and not a match on
    // a cut name.
    u32 n = k4xConfigScanSet(&q, " \t=", K4X_CONFIG_TEXT_MAX + 1, name, sizeof name);
    if (n > K4X_CONFIG_TEXT_MAX)
        return -1;
    if (n == 0 || !k4xConfigScanLiteral(&q, "=="))
        return 0;
    k4xConfigScanBlanks(&q);
    // The quoted form is tried on a copy, so that the unquoted form can start again from the same
    // place. Unquoted values end at a blank or the closing brace.
    const char* v = q;
    if (!(k4xConfigScanChar(&v, '"') &&
          k4xConfigScanSet(&v, "\"", K4X_CONFIG_SCAN_WIDTH, value, sizeof value))) {
        v = q;
        if (!k4xConfigScanSet(&v, " \t}", K4X_CONFIG_SCAN_WIDTH, value, sizeof value))
            return 0;
    }
    char stored[K4X_CONFIG_VALUE_SIZE];
    // An absent setting is an ordinary outcome here, so errors are disabled around the lookup and
    // must be enabled again straight after it.
    k4xErrorDisable();
    bool found = k4xConfigGetString(group, name, stored) == 0;
    k4xErrorEnable();
    // False for a setting that is absent as well as for one that differs. The line was understood
    // in both cases, hence the result 1.
    s->conditionFlag = found && k4xConfigSameNoCase(stored, value);
    return 1;
}

static k4xResult k4xConfigCondition(k4xConfigState* s, const char* text)
{
    const char* q = text;
    k4xConfigScanBlanks(&q);
    // An empty condition, "{}", ends a conditional block: assignments are stored again from here
    // on.
    if (*q == '}') {
        s->conditionFlag = true;
        return K4X_RESULT_SUCCESS;
    }
    int test = k4xConfigSettingTest(s, q);
    if (test == 1)
        return K4X_RESULT_SUCCESS;
    if (test < 0) {
        QZ_TRACE(CONFIG, ("Setting name too long in condition line"));
        return k4xConfigConditionParseError(s, text);
    }
    char key[K4X_CONFIG_TEXT_MAX + 1];
    char value[894];
    if (k4xConfigScanSet(&q, "= ", K4X_CONFIG_TEXT_MAX, key, sizeof key) && k4xConfigScanLiteral(&q, "=")) {
        k4xConfigScanBlanks(&q);
        if (k4xConfigScanSet(&q, "}", 893, value, sizeof value)) {
            // The key and the known names are compared case by case, so "{os = linux}" works only
            // because both parts are upper-cased first.
            k4xConfigUpper(key);
            k4xConfigUpper(value);
            // The key scan stops at a space but not at a tab, so a tab before the equals sign ends
            // up in the key and is removed here.
            k4xConfigTrimEnd(key);
            if (strcmp(key, "CLASS") == 0)
                return k4xConfigConditionClass(s, value);
            if (strcmp(key, "OS") == 0)
                return k4xConfigConditionOs(s, value);
            if (strcmp(key, "ID") == 0)
                return k4xConfigConditionId(s, value);
            if (strcmp(key, "SCREENSIZE") == 0)
                return k4xConfigConditionScreenSize(s, value);
        }
    }
    return k4xConfigConditionParseError(s, text);
}

// ------------------------------------------------------------------- headers

static k4xResult k4xConfigHeader(k4xConfigState* s, const char* text)
{
    const char* close = strchr(text, ']');
    // Without a closing bracket the rest of the line is the group name.
    size_t length = close ? (size_t)(close - text) : strlen(text);
    if (length < 1 || length > K4X_CONFIG_TEXT_MAX) {
        // Assignments after a bad header are reported and not stored, rather than landing in the
        // previous group.
        s->groupHash = 0;
        return K4X_RESULT_ERROR;
    }
    char group[K4X_CONFIG_TEXT_MAX + 1];
    memcpy(group, text, length);
    group[length] = 0;
    // Covers the group only; k4xConfigAssignment continues it over each name. The text copy set
    // below is what the checker is given.
    s->groupHash = k4xConfigHashText(K4X_CONFIG_HASH_START, group);
    k4xConfigSetGroupName(s, group, length);
    return K4X_RESULT_SUCCESS;
}

// --------------------------------------------------------------- assignments

enum k4xConfigArithmetic { K4X_ARITH_NONE, K4X_ARITH_MATCHED };

// The pieces of one arithmetic line. The value is always setting * factor + addend, whichever form
// filled it. The lengths may exceed 127, which is how the caller notices overlong names. rest
// points at the first character not parsed.
struct k4xConfigArithmeticForm {
    char name[K4X_CONFIG_SCAN_SIZE];
    char group[K4X_CONFIG_TEXT_MAX + 1];
    char setting[K4X_CONFIG_SCAN_SIZE];
    u32 nameLength, settingLength;
    s32 addend, factor;
    const char* rest;
};

// name = [group]setting + addend
static bool k4xConfigFormAdd(const char* line, k4xConfigArithmeticForm* f)
{
    const char* q = line;
    k4xConfigScanBlanks(&q);
    // One chain that stops at the first piece that doesn't fit. The comma expressions let steps
    // without a result take part in it.
    return (f->nameLength = k4xConfigScanSet(&q, "= ", K4X_CONFIG_SCAN_WIDTH, f->name, sizeof f->name)) &&
           k4xConfigScanLiteral(&q, "=") && k4xConfigScanLiteral(&q, "[") &&
           k4xConfigScanSet(&q, "]", K4X_CONFIG_TEXT_MAX, f->group, sizeof f->group) &&
           k4xConfigScanChar(&q, ']') && (k4xConfigScanBlanks(&q), true) &&
           (f->settingLength =
                k4xConfigScanSet(&q, "+ \t", K4X_CONFIG_SCAN_WIDTH, f->setting, sizeof f->setting)) &&
           k4xConfigScanLiteral(&q, "+") && k4xConfigScanInt(&q, &f->addend) == 0 && (f->rest = q, true);
}

// name = [group]setting * factor [+ addend]
static bool k4xConfigFormMultiply(const char* line, k4xConfigArithmeticForm* f)
{
    const char* q = line;
    k4xConfigScanBlanks(&q);
    if (!((f->nameLength = k4xConfigScanSet(&q, "= ", K4X_CONFIG_SCAN_WIDTH, f->name, sizeof f->name)) &&
          k4xConfigScanLiteral(&q, "=") && k4xConfigScanLiteral(&q, "[") &&
          k4xConfigScanSet(&q, "]", K4X_CONFIG_TEXT_MAX, f->group, sizeof f->group) &&
          k4xConfigScanChar(&q, ']') && (k4xConfigScanBlanks(&q), true) &&
          (f->settingLength =
               k4xConfigScanSet(&q, "* \t", K4X_CONFIG_SCAN_WIDTH, f->setting, sizeof f->setting)) &&
          k4xConfigScanLiteral(&q, "*") && k4xConfigScanInt(&q, &f->factor) == 0))
        return false;
    f->rest = q;
    // The addend is optional and scanned on a copy: a "+" with no number after it leaves rest at
    // the "+", which the caller then reports as unexpected text.
    const char* r = q;
    s32 addend;
    if (k4xConfigScanLiteral(&r, "+") && k4xConfigScanInt(&r, &addend) == 0) {
        f->addend = addend;
        f->rest = r;
    }
    return true;
}

// name = addend + [group]setting [* factor]
static bool k4xConfigFormAddFirst(const char* line, k4xConfigArithmeticForm* f)
{
    const char* q = line;
    k4xConfigScanBlanks(&q);
    if (!((f->nameLength = k4xConfigScanSet(&q, "= ", K4X_CONFIG_SCAN_WIDTH, f->name, sizeof f->name)) &&
          k4xConfigScanLiteral(&q, "=") && k4xConfigScanInt(&q, &f->addend) == 0 &&
          k4xConfigScanLiteral(&q, "+") && k4xConfigScanLiteral(&q, "[") &&
          k4xConfigScanSet(&q, "]", K4X_CONFIG_TEXT_MAX, f->group, sizeof f->group) &&
          k4xConfigScanChar(&q, ']') && (k4xConfigScanBlanks(&q), true) &&
          (f->settingLength =
               k4xConfigScanSet(&q, "* \t", K4X_CONFIG_SCAN_WIDTH, f->setting, sizeof f->setting))))
        return false;
    f->rest = q;
    // The factor is optional in the same way; without it the caller's preset of 1 applies.
    const char* r = q;
    s32 factor;
    if (k4xConfigScanLiteral(&r, "*") && k4xConfigScanInt(&r, &factor) == 0) {
        f->factor = factor;
        f->rest = r;
    }
    return true;
}

// Tries the arithmetic forms; true when one matched (stored or reported).
static bool k4xConfigArithmeticAssignment(const char* cut, const char* line, char* name, char* value)
{
    // The result has three cases. False with name still empty means no form matched, and the
    // caller tries a plain assignment. False with name filled means the value was computed and the
    // caller goes on to store it. True means an error was reported and the line is dropped.
    k4xConfigArithmeticForm f;
    bool matched = false;
    bool (*const forms[])(const char*, k4xConfigArithmeticForm*) = {k4xConfigFormAdd, k4xConfigFormMultiply,
                                                                    k4xConfigFormAddFirst};
    for (auto form : forms) {
        // Cleared before every form, since one that fails part-way has already written some
        // fields. The factor starts at 1 so that forms without one leave the setting unscaled.
        memset(&f, 0, sizeof f);
        f.factor = 1;
        if (form(cut, &f)) {
            matched = true;
            break;
        }
    }
    if (!matched)
        return false;
    if (!k4xConfigScanAtEnd(f.rest)) {
        QZ_ASSERT_AS(
            "K4X", 29, false, "false", NULL,
            "Parse error in config file: Unexpected text after arithmetic assignment parsing:\n%128s", line);
        return true;
    }
    if (f.nameLength > K4X_CONFIG_TEXT_MAX) {
        QZ_ASSERT_AS("K4X", 32, false, "false", NULL,
                     "Parse error in config file: setting name is too long parsing:\n%128s", line);
        return true;
    }
    if (f.settingLength > K4X_CONFIG_TEXT_MAX) {
        QZ_ASSERT_AS("K4X", 33, false, "false", NULL,
                     "Parse error in config file: value name is too long parsing:\n%128s", line);
        return true;
    }
    int referenced = 0;
    // The setting must already be in the store, from an earlier line, file or call.
    if (k4xConfigGetInt(f.group, f.setting, &referenced) != 0) {
        QZ_ASSERT_AS("K4X", 30, false, "false", NULL,
                     "Parse error in config file: Couldn't get value for [%s]%s in arithmetic expression",
                     f.group, f.setting);
        return true;
    }
    // Unsigned arithmetic wraps on overflow, where signed arithmetic would be undefined. With [G]B
    // holding 5, "A = [G]B * 3 + 4" gives 19 and "A = 2 + [G]B * 3" gives 17.
    s32 result = (s32)((u32)f.addend + (u32)referenced * (u32)f.factor);
    // Fits, as the name was checked above to be at most 127 characters. The filled name is the
    // caller's sign of success.
    strcpy(name, f.name);
    snprintf(value, K4X_CONFIG_SCAN_SIZE, "%d", (int)result);
    return false;
}

// Shortens the text in place: each backslash pair becomes one character and the tail, terminator
// included, moves down by one. A backslash before any other character stays, so two backslashes
// and an n become a backslash and a newline.
static void k4xConfigUnescape(char* v)
{
    for (size_t i = 0; v[i] && v[i + 1]; ++i) {
        if (v[i] == '\\' && (v[i + 1] == 't' || v[i + 1] == 'n')) {
            v[i] = v[i + 1] == 't' ? '\t' : '\n';
            memmove(v + i + 1, v + i + 2, strlen(v + i + 2) + 1);
        }
    }
}

static void k4xConfigAssignment(k4xConfigState* s, const char* line)
{
    char name[K4X_CONFIG_SCAN_SIZE] = {0};
    char value[K4X_CONFIG_SCAN_SIZE] = {0};
    bool parsed = false;

    // Quoted: name = "value
    {
        // Tried first and on the uncut line, so that # and // inside quotes belong to the value.
        // Text after the closing quote is ignored.
        const char* q = line;
        k4xConfigScanBlanks(&q);
        u32 nameLength = k4xConfigScanSet(&q, "= ", K4X_CONFIG_SCAN_WIDTH, name, sizeof name);
        if (nameLength && k4xConfigScanLiteral(&q, "=")) {
            k4xConfigScanBlanks(&q);
            u32 valueLength = 0;
            if (k4xConfigScanChar(&q, '"'))
                valueLength = k4xConfigScanSet(&q, "\"", K4X_CONFIG_SCAN_WIDTH, value, sizeof value);
            parsed = valueLength && nameLength <= K4X_CONFIG_TEXT_MAX && valueLength <= K4X_CONFIG_TEXT_MAX;
        }
    }

    if (!parsed) {
        // From here on # and // start a comment, so an unquoted value can contain neither. The
        // copy leaves the full line for messages.
        char cut[K4X_CONFIG_LINE_SIZE];
        snprintf(cut, sizeof cut, "%s", line);
        if (char* hash = strchr(cut, '#'))
            *hash = 0;
        if (char* slashes = strstr(cut, "//"))
            *slashes = 0;
        // The quoted attempt may have left a name behind, which the test after the arithmetic call
        // would take for a computed result.
        memset(name, 0, sizeof name);
        memset(value, 0, sizeof value);
        if (k4xConfigArithmeticAssignment(cut, line, name, value))
            return;
        if (name[0]) {
            parsed = true;
        } else {
            const char* q = cut;
            k4xConfigScanBlanks(&q);
            u32 nameLength = k4xConfigScanSet(&q, "= ", K4X_CONFIG_SCAN_WIDTH, name, sizeof name);
            if (nameLength && k4xConfigScanLiteral(&q, "=")) {
                k4xConfigScanBlanks(&q);
                size_t valueLength = strlen(q);
                // Capped at 129, still above the 127 allowed, so a long value is refused below and
                // never stored cut.
                if (valueLength > K4X_CONFIG_SCAN_WIDTH)
                    valueLength = K4X_CONFIG_SCAN_WIDTH;
                // "name =" with nothing after it is a parse error, not an empty value.
                if (valueLength > 0 && valueLength <= K4X_CONFIG_TEXT_MAX &&
                    nameLength <= K4X_CONFIG_TEXT_MAX) {
                    memcpy(value, q, valueLength);
                    value[valueLength] = 0;
                    parsed = true;
                }
            }
            if (!parsed) {
                QZ_ASSERT_AS("K4X", 31, false, "false", NULL, "Warning: parse error reading config file");
                return;
            }
        }
    }

    // Blanks at the end of a quoted value go too. Trimming comes before unescaping, so that a tab
    // or newline written as an escape at the end survives.
    k4xConfigTrimEnd(name);
    k4xConfigTrimEnd(value);
    k4xConfigUnescape(value);

    // Comes before the condition test, so settings in blocks that don't apply must be documented
    // as well. The result is ignored: an undocumented setting is reported but still stored.
    k4xConfigCheckerCheck(s->groupName, name);
    if (!s->conditionFlag)
        return;
    // Zero until the first good header of the file, and again after a bad one.
    if (s->groupHash == 0) {
        QZ_ASSERT_AS("K4X", 34, false, "false", NULL,
                     "Warning: Variable assignment with no group set reading config file");
        return;
    }
    // Overwrites, so the last assignment that applies wins.
    k4xConfigStoreValue(name, k4xConfigHashText(s->groupHash, name), value, 1);
}

// --------------------------------------------------------------------- lines

static void k4xConfigReadLine(const k4xConfigSource* source, char* buffer)
{
    u32 n = 0;
    // Leaves room for the terminator; the buffer must hold K4X_CONFIG_LINE_SIZE characters.
    // Carriage returns are dropped wherever they stand, so both line-ending styles read alike.
    while (n < K4X_CONFIG_LINE_SIZE - 1) {
        s32 c = source->getChar(source->context);
        if (c < 0 || c == '\n')
            break;
        if (c == '\r')
            continue;
        buffer[n++] = (char)c;
    }
    buffer[n] = 0;
}

static void k4xConfigHandleLine(k4xConfigState* s, const char* line)
{
    const char* p = line;
    k4xConfigScanBlanks(&p);
    if (!*p || *p == '#' || (p[0] == '/' && p[1] == '/'))
        return;
    k4xResult r;
    if (*p == '[')
        r = k4xConfigHeader(s, p + 1);
    else if (*p == '{')
        r = k4xConfigCondition(s, p + 1);
    else
        r = K4X_RESULT_ERROR;
    // Plain lines arrive here through the preset error, and so do headers and conditions that
    // failed. The latter are passed with their opening bracket or brace.
    if (r != K4X_RESULT_SUCCESS)
        k4xConfigAssignment(s, p);
}

// Publishes the current screen area as settings, so that conditions and arithmetic in the file can
// use it: SCREENSIZE from the quantised sides, SCREENSIZE_NQ from the sides as they are. Both are
// overwritten on each read to follow a changed surface size.
static void k4xConfigSetScreenSize(void)
{
    s32 w = k4xEmulatorConfigGetInt("SurfaceWidth");
    s32 h = k4xEmulatorConfigGetInt("SurfaceHeight");
    char text[32];
    snprintf(text, sizeof text, "%d", (int)(k4xSurfaceQuantiseSize((u32)w) * k4xSurfaceQuantiseSize((u32)h)));
    k4xConfigSetString("K4X", "SCREENSIZE", text, 1);
    snprintf(text, sizeof text, "%d", (int)(w * h));
    k4xConfigSetString("K4X", "SCREENSIZE_NQ", text, 1);
}

k4xResult k4xConfigReadSource(const k4xConfigSource* source, const char* osName, const char* className,
                              u32 deviceId, const char* fileName)
{
    // A missing name is only reported; reading goes on, and messages then carry the line number
    // alone.
    if (!fileName) {
        QZ_ASSERT_AS("K4X_INTERNAL", 20, false, "vfgName", NULL,
                     "Please set the vfgName when calling k4xConfigReadFile to make nice error msgs");
    }
    k4xConfigSetScreenSize();
    QZ_TRACE(CONFIG_VERBOSE, ("k4xConfigReadFile: %p", source ? source->context : (void*)0));
    if (!source || !source->context) {
        return k4xErrorRaise(K4X_CONFIG_DEVICE, K4X_CONFIG_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                             "Null pointer for Config file.");
    }
    k4xConfigState* s = k4xConfigGetState();
    if (!s)
        return K4X_RESULT_ERROR;
    // Group and condition don't carry over from the previous file. The flag starts true, so lines
    // ahead of any condition are stored.
    s->groupHash = 0;
    s->conditionFlag = true;
    s->lineCount = 0;
    // Only the pointers are kept, so the caller's texts must stay valid until the read returns.
    s->osName = osName;
    s->className = className;
    s->deviceId = deviceId;
    s->fileName = fileName;

    char* line = (char*)k4xMallocLoader(K4X_CONFIG_LINE_SIZE);
    if (!line) {
        QZ_TRACE(CONFIG, ("k4xConfigReadFile: no memory for the line buffer"));
        s->fileName = 0;
        return K4X_RESULT_ERROR;
    }
    // Installed only around the loop, so that just the assertions raised while reading get the
    // file and line added.
    QzAssertSetMessageHook(k4xConfigContextHook);
    while (!source->atEnd(source->context)) {
        k4xConfigReadLine(source, line);
        // A bad line is reported and skipped; it neither stops the read nor changes the result.
        k4xConfigHandleLine(s, line);
        // Counted after the line is handled, so messages about the first line show 0.
        s->lineCount++;
    }
    QzAssertSetMessageHook((QzAssertMessageHook)0);
    k4xFreeLoader(line);
    // The caller's name may not outlive this call, so the pointer is dropped.
    s->fileName = 0;
    return K4X_RESULT_SUCCESS;
}
