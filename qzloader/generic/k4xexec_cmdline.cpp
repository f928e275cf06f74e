#include "k4xexec_cmdline.h"

#include <stdio.h>
#include <string.h>

#include "k4xconfig.h"
#include "k4xdebug.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xfile.h"
#include "k4xloader_platform.h"
#include "qztrace.h"

namespace {

// Group, name and value of one argument: at most 511 characters each. They
// are converted whole (the text never exceeds 4095 characters) and an
// argument with a longer one is skipped, so no piece of it is ever taken
// for a further argument.
#define ITEM "4095"
const int kScanSize = 4096;
const size_t kItemMax = 511;

struct Item {
    char group[kScanSize];
    char key[kScanSize];
    char value[kScanSize];
};

bool TooLong(const Item& item)
{
    return strlen(item.group) > kItemMax || strlen(item.key) > kItemMax || strlen(item.value) > kItemMax;
}

void TraceSkipped(void)
{
    QZ_TRACE(LOADER, ("ParseCommandLineData: skipping an argument longer than 511 characters\n"));
}

// Tries the forms in order on text; the first that converts all its items
// decides. Returns the consumed length, or -1 when none matches.
int TryForms(const char* text, const char* const* forms, int count, int items, Item* item)
{
    for (int i = 0; i < count; ++i) {
        int n = -1;
        int r;
        if (items == 2)
            r = sscanf(text, forms[i], item->key, item->value, &n);
        else
            r = sscanf(text, forms[i], item->group, item->key, item->value, &n);
        if (r == items && n >= 0)
            return n;
    }
    return -1;
}

const char* const kDoubleDashForms[] = {
    " --%" ITEM "[^=]=\"%" ITEM "[^\"]\"%n",
    " --%" ITEM "[^=]=%" ITEM "s%n",
    " \" --%" ITEM "[^=]=%" ITEM "[^\"] \"%n",
};
const char* const kGroupForms[] = {
    " --%" ITEM "[^:]:%" ITEM "[^=]=%" ITEM "s%n",
    " \" --%" ITEM "[^:]:%" ITEM "[^=]=%" ITEM "[^\"] \"%n",
};
const char* const kSingleDashForms[] = {
    " -%" ITEM "[^:]:\"%" ITEM "[^\"]\"%n",   " -%" ITEM "[^:]: \"%" ITEM "[^\"]\"%n",
    " -%" ITEM "[^:]:%" ITEM "s%n",           " -%" ITEM "[^:]: %" ITEM "s%n",
    " \" -%" ITEM "[^:]:%" ITEM "[^\"] \"%n", " \" -%" ITEM "[^:]: %" ITEM "[^\"] \"%n",
};

// The two passes over the text: every argument into the configuration
// store, then the device-configuration and preference stores. In between
// the box settings the text gives (ErrorDontStop, AutoStop) take effect, so
// that nothing those stores report can wait on a box the run ruled out.
enum Pass { kConfigStore, kSettingsStores };

void Store(const Item& item, int overwrite, Pass pass)
{
    if (pass == kConfigStore) {
        QZ_TRACE(LOADER, ("setting [%s]  %s=%s\n", item.group, item.key, item.value));
        k4xConfigSetString(item.group, item.key, item.value, overwrite);
        return;
    }
    if (strcmp(item.group, "commandline") == 0) {
        // The two settings stores take every occurrence in text order.
        if (k4xEmulatorConfigExists(item.key))
            k4xEmulatorConfigSet(item.key, item.value, false);
        if (k4xEmulatorPrefExists(item.key))
            k4xEmulatorPrefSet(item.key, item.value, false);
    }
}

void ParsePass(const char* text, int overwrite, Pass pass)
{
    int counter = 1;
    const char* pos = text;
    static Item item;  // three 4096-byte texts: kept off the stack
    static char token[kScanSize];
    for (;;) {
        int n = -1;
        bool quoted = false;
        if (sscanf(pos, " \"%4095[^\"]%n", token, &n) == 1 && n >= 0) {
            quoted = true;
        } else {
            n = -1;
            if (sscanf(pos, " %4095s%n", token, &n) != 1 || n < 0)
                break;
        }
        if (quoted && pos[n] == '"')
            ++n;  // the closing quote belongs to the token

        const char* eq = strchr(token, '=');
        const char* colon = strchr(token, ':');
        bool dashDash = strncmp(token, "--", 2) == 0;
        int used = -2;  // -2: positional
        if (n >= 7 && dashDash && eq != NULL && (colon == NULL || colon > eq)) {
            strcpy(item.group, "commandline");
            used = TryForms(pos, kDoubleDashForms, 3, 2, &item);
        } else if (n >= 7 && dashDash && eq != NULL) {
            used = TryForms(pos, kGroupForms, 2, 3, &item);
        } else if (n >= 5 && token[0] == '-' && colon != NULL) {
            strcpy(item.group, "commandline");
            used = TryForms(pos, kSingleDashForms, 6, 2, &item);
        }
        if (used == -2) {
            if (strlen(token) > kItemMax) {
                if (pass == kConfigStore)
                    TraceSkipped();
            } else {
                strcpy(item.group, "commandline");
                snprintf(item.key, sizeof item.key, "argv[%d]", counter++);
                snprintf(item.value, sizeof item.value, "%s", token);
                Store(item, overwrite, pass);
            }
            pos += n;
        } else if (used < 0) {
            pos += n;  // a key form that matches none of its forms: skipped
        } else {
            if (!TooLong(item))
                Store(item, overwrite, pass);
            else if (pass == kConfigStore)
                TraceSkipped();
            pos += used > 0 ? used : n;
        }
    }
}

}  // namespace

extern "C" {

bool k4xExecBuildFullCommandLine(char* out, size_t size, const char* program, const char* arguments)
{
    if (size == 0)
        return true;
    size_t len = 0;
    bool cut = false;
    // Appends at most max characters of text within the bound.
    auto append = [&](const char* text, size_t max) {
        size_t n = strlen(text);
        if (n > max) {
            n = max;
            cut = true;
        }
        if (n > size - 1 - len) {
            n = size - 1 - len;
            cut = true;
        }
        memcpy(out + len, text, n);
        len += n;
    };
    const size_t kProgramMax = 1021;
    append("\"", 1);
    append(program != NULL ? program : "", kProgramMax);
    append("\" ", 2);
    if (arguments != NULL)
        append(arguments, (size_t)-1);
    out[len] = '\0';
    return cut;
}

int k4xExecCopyCommandLine(char* buf, int size)
{
    const char* s = k4xExecGetFullCommandLine_platform();
    if (*s == '"') {
        const char* close = strchr(s + 1, '"');
        s = close != NULL ? close + 1 : s + strlen(s);
    } else {
        while (*s != '\0' && *s != ' ')
            ++s;
    }
    while (*s == ' ')
        ++s;
    size_t n = strlen(s);
    if (size <= 0)
        return 0;
    if (n > (size_t)size - 1)
        n = (size_t)size - 1;
    memcpy(buf, s, n);
    buf[n] = '\0';
    return 0;
}

void ParseCommandLineData(char* text, int overwrite)
{
    QZ_TRACE(LOADER, ("ParseCommandLineData [%s]\n", text));
    ParsePass(text, overwrite, kConfigStore);
    k4xDebugReadSettings(true);
    ParsePass(text, overwrite, kSettingsStores);
    QzTraceReset();
}

}  // extern "C"

extern "C" void k4xExecReadCommandLine(void)
{
    if (k4xExecFullCommandLineCut_platform())
        QZ_TRACE(LOADER,
                 ("command line cut to %d characters", (int)strlen(k4xExecGetFullCommandLine_platform())));
    static char text[4096];
    memset(text, 0, sizeof text);
    k4xExecCopyCommandLine(text, 4095);
    ParseCommandLineData(text, 1);

    char via[K4X_FILE_HOST_PATH_SIZE];
    s32 viaLength = k4xConfigGetStringWhole("commandline", "via", via, sizeof via);
    if (viaLength >= 0) {
        // A host path, read directly: not through the drives. One too long
        // for a host path is not opened (a cut one would name another file).
        if (viaLength >= (s32)sizeof via)
            k4xConfigGetString("commandline", "via", via);
        QZ_TRACE(LOADER, ("parsing via file: %s", via));
        long size = -1;
        FILE* f = viaLength < (s32)sizeof via ? fopen(via, "r") : NULL;
        if (f != NULL && fseek(f, 0, SEEK_END) == 0) {
            size = ftell(f);
            fseek(f, 0, SEEK_SET);
        }
        if (f != NULL && size >= 0) {
            QZ_TRACE(LOADER, ("reading %d bytes from via files", (int)size));
            // The command line, one blank and the file's bytes fill at
            // most 4095 characters.
            memset(text, 0, sizeof text);
            k4xExecCopyCommandLine(text, 4095);
            size_t len = strlen(text);
            if (len < 4095) {
                text[len++] = ' ';
                size_t room = 4095 - len;
                size_t want = (size_t)size < room ? (size_t)size : room;
                size_t got = fread(text + len, 1, want, f);
                text[len + got] = '\0';
            }
            fclose(f);
            ParseCommandLineData(text, 0);
        } else {
            if (f != NULL)
                fclose(f);
            char message[K4X_FILE_HOST_PATH_SIZE + 64];
            snprintf(message, sizeof message, "Can't open via file file: '%s'\n", via);
            k4xExecMessageBox_platform(NULL, message, "Tallowind", K4X_MB_ICONWARNING);
        }
    }
    QzTraceReset();
}
