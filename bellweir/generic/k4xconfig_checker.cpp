// The configuration checker: documentation files list every setting the
// runtime and the .vfg files may use; anything else is reported.
#include <stdio.h>
#include <string.h>

#include "k4xconfig_checker.h"
#include "k4xconfig_internal.h"
#include "k4xconfig_scan.h"

// Collects the hashes of the settings named in documentation files and asserts on a setting that
// is checked without being among them. k4xConfigCheckerStart reads the files named on the command
// line, their lines add hashes to one shared list, and k4xConfigCheckerCheck searches that list.
// The flags s_busy and s_off silence the check while files are read, while a report is being made
// and after a stop. Recorded file names survive a stop; the hash list does not.
#define K4X_CHECKER_MAX_FILES   20
#define K4X_CHECKER_NAME_SIZE   256
#define K4X_CHECKER_LINE_SIZE   1024
#define K4X_CHECKER_REPORT_SIZE 1024

// Lives for the whole process.
static char s_docNames[K4X_CHECKER_MAX_FILES][K4X_CHECKER_NAME_SIZE];
// True for a file that could not be opened; one such entry is enough to switch the report to
// listing missing files.
static bool s_docMissing[K4X_CHECKER_MAX_FILES];
static u32 s_docCount;
// Set while documentation is read and while a check runs, so that a lookup made from inside either
// is not reported in turn.
static bool s_busy;
static bool s_off;
static k4xConfigArray<u32>* s_hashes;
static u32 s_docGroupHash;

// Creates the list on first use, and by doing so switches checking on again. A file opened after
// k4xConfigCheckerStop therefore re-enables the checker, while one read after
// k4xConfigCheckerDisable with the list still present does not. Null when the allocation fails.
static k4xConfigArray<u32>* k4xConfigCheckerHashes(void)
{
    if (!s_hashes) {
        s_hashes = (k4xConfigArray<u32>*)k4xMallocLoader((s32)sizeof(k4xConfigArray<u32>));
        if (s_hashes)
            memset(s_hashes, 0, sizeof *s_hashes);
        s_off = false;
    }
    return s_hashes;
}

// The name as recorded: the path without its "raw://" prefix.
static const char* k4xConfigCheckerShownName(const char* path)
{
    return strncmp(path, "raw://", 6) == 0 ? path + 6 : path;
}

// Gives the slot of a path, adding it only once. With all 20 slots taken it returns -1: the file
// is still read, but reports do not name it.
static int k4xConfigCheckerRecord(const char* path)
{
    const char* shown = k4xConfigCheckerShownName(path);
    for (u32 i = 0; i < s_docCount; ++i) {
        if (strcmp(s_docNames[i], shown) == 0)
            return (int)i;
    }
    if (s_docCount >= K4X_CHECKER_MAX_FILES)
        return -1;
    snprintf(s_docNames[s_docCount], K4X_CHECKER_NAME_SIZE, "%s", shown);
    s_docMissing[s_docCount] = false;
    return (int)s_docCount++;
}

// One documentation line: comment, group header or "name more...".
static void k4xConfigCheckerLine(const char* line)
{
    const char* p = line;
    k4xConfigScanBlanks(&p);
    if (!*p || *p == '#' || (p[0] == '/' && p[1] == '/'))
        return;
    if (*p == '[') {
        const char* q = p + 1;
        char group[128];
        if (k4xConfigScanSet(&q, "]", 127, group, sizeof group)) {
            // Only the group part of the hash; each name under this header continues it, which
            // gives the value k4xConfigHash computes for the pair.
            s_docGroupHash = k4xConfigHashText(K4X_CONFIG_HASH_START, group);
            return;
        }
        // A header that can't be scanned clears the group and is then tried as a name line.
        s_docGroupHash = 0;
    }
    const char* q = p;
    char name[128], second[128];
    // A name must be followed by a second word; a name alone is traced as a parse error and not
    // recorded.
    if (!k4xConfigScanWord(&q, 127, name, sizeof name) ||
        !k4xConfigScanWord(&q, 127, second, sizeof second)) {
        QZ_TRACE(CONFIG, ("Warning: parse error reading config file %d %x", (int)strlen(line),
                          (unsigned)(unsigned char)line[0]));
        QZ_TRACE(CONFIG, ("%s", line));
        return;
    }
    u32 hash = s_docGroupHash;
    if (hash == 0) {
        QZ_TRACE(CONFIG, ("Warning: Variable assignment with no group set reading config settings file"));
        hash = K4X_CONFIG_HASH_START;
    }
    hash = k4xConfigHashText(hash, name);
    if (k4xConfigArray<u32>* list = k4xConfigCheckerHashes())
        list->Append(hash);
}

k4xResult k4xConfigCheckerReadDocFile(const char* path)
{
    if (!path)
        return K4X_RESULT_ERROR;
    k4xInternalCallBegin();
    k4xFile* file = k4xFileOpen(path, "r");
    k4xInternalCallEnd();
    s_busy = true;
    int record = k4xConfigCheckerRecord(path);
    if (!file) {
        if (record >= 0)
            s_docMissing[record] = true;
        QZ_TRACE(CONFIG, ("Can't open config settings file %s", path));
        s_busy = false;
        return K4X_RESULT_ERROR;
    }
    k4xConfigCheckerHashes();
    s_docGroupHash = 0;
    char line[K4X_CHECKER_LINE_SIZE];
    bool end = false;
    while (!end) {
        u32 n = 0;
        for (;;) {
            s32 c = k4xFileGetChar(file);
            if (c < 0) {
                end = true;
                break;
            }
            if (c == '\n')
                break;
            if (c == '\r')
                continue;
            if (n < K4X_CHECKER_LINE_SIZE - 1)
                line[n++] = (char)c;  // the rest of a longer line is skipped
        }
        line[n] = 0;
        // A last line without a newline is still parsed; only the empty piece after a final
        // newline is dropped.
        if (n || !end)
            k4xConfigCheckerLine(line);
    }
    s_busy = false;
    k4xFileClose(file);
    return K4X_RESULT_SUCCESS;
}

void k4xConfigCheckerStart(void)
{
    // Each run checks afresh: the last run's stop or its application folder
    // switched the checker off, which must not hide this run's reports.
    s_off = false;
    s_busy = true;
    // Numbering starts at 1 and ends at the first gap: with config-txt1 and config-txt3 given,
    // only the first is read.
    for (int n = 1;; ++n) {
        char key[32];
        char value[K4X_CONFIG_VALUE_SIZE];
        snprintf(key, sizeof key, "config-txt%d", n);
        if (k4xConfigGetString("commandline", key, value) != 0)
            break;
        char path[K4X_CONFIG_VALUE_SIZE + 8];
        snprintf(path, sizeof path, "raw://%s", value);
        k4xConfigCheckerReadDocFile(path);
        // k4xConfigCheckerReadDocFile clears the flag on its way out, so it is set again for the
        // next lookup.
        s_busy = true;
    }
    s_busy = false;
}

void k4xConfigCheckerDisable(void)
{
    // The hash list is kept, so k4xConfigCheckerStart can switch checking back on without losing
    // it.
    s_off = true;
}

void k4xConfigCheckerStop(void)
{
    if (s_hashes) {
        s_hashes->Free();
        k4xFreeLoader(s_hashes);
        s_hashes = 0;
    }
    s_off = true;
}

// Cuts text to the room left. With 1000 characters used, 23 of a 50-character text are copied, and
// later calls add nothing.
static void k4xConfigCheckerAppend(char* report, size_t* used, const char* text)
{
    size_t n = strlen(text);
    size_t room = K4X_CHECKER_REPORT_SIZE - 1 - *used;
    if (n > room)
        n = room;
    memcpy(report + *used, text, n);
    *used += n;
    report[*used] = 0;
}

k4xResult k4xConfigCheckerCheck(const char* group, const char* name)
{
    if (!group || !name)
        return K4X_RESULT_ERROR;
    // These exemptions come before the state tests, so they succeed even while the checker is busy
    // or off.
    if (k4xConfigCompareNoCase(group, "commandline") == 0 || k4xConfigCompareNoCase(group, "trace") == 0 ||
        k4xConfigCompareNoCase(group, "assert") == 0)
        return K4X_RESULT_SUCCESS;
    if (k4xConfigCompareNoCase(group, "k4x") == 0 &&
        (k4xConfigPrefixNoCase(name, "BREWAsciiKeyMap") || k4xConfigPrefixNoCase(name, "BREWKeyMap") ||
         k4xConfigPrefixNoCase(name, "Disable")))
        return K4X_RESULT_SUCCESS;
    // Documentation scans hold at most 127 characters, so a longer group or name could never match
    // and is not reported.
    if (s_busy || s_docCount == 0 || s_off || strlen(group) >= 128 || strlen(name) >= 128)
        return K4X_RESULT_ERROR;
    s_busy = true;
    u32 hash = k4xConfigHash(group, name);
    // The list is null when no documentation file could be opened; the report then names the
    // missing files.
    if (s_hashes) {
        for (u32 i = 0; i < s_hashes->num_p; ++i) {
            if (s_hashes->p[i] == hash) {
                s_busy = false;
                return K4X_RESULT_SUCCESS;
            }
        }
    }
    char report[K4X_CHECKER_REPORT_SIZE];
    size_t used = 0;
    report[0] = 0;
    bool anyMissing = false;
    for (u32 i = 0; i < s_docCount; ++i)
        anyMissing = anyMissing || s_docMissing[i];
    if (anyMissing) {
        k4xConfigCheckerAppend(report, &used, "\nOne or more documention files appear to be missing:");
        for (u32 i = 0; i < s_docCount; ++i) {
            if (s_docMissing[i]) {
                k4xConfigCheckerAppend(report, &used, "\n");
                k4xConfigCheckerAppend(report, &used, s_docNames[i]);
            }
        }
    } else {
        char head[128];
        snprintf(head, sizeof head,
                 "Please ensure this setting is documented in one of the following %u files:",
                 (unsigned)s_docCount);
        k4xConfigCheckerAppend(report, &used, head);
        for (u32 i = 0; i < s_docCount; ++i) {
            k4xConfigCheckerAppend(report, &used, "\n");
            k4xConfigCheckerAppend(report, &used, s_docNames[i]);
        }
    }
    QZ_ASSERT_AS("K4X", 36, false, "false", NULL,
                 "Config setting [%s] %s is not documented\nThe debug loader requires that all configuration "
                 "settings are documented in .config.txt files\n%s\n",
                 group, name, report);
    // Cleared only after the assertion, which may itself cause lookups.
    s_busy = false;
    return K4X_RESULT_ERROR;
}
