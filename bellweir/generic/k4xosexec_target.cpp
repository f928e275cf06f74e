// The check of an OS exec target before the shell sees it. A path must name
// a file that exists, with an extension that opens a document: the shell
// is then given that file's full path, which it neither searches for nor
// splits into a program and its arguments.
#include "k4xosexec_target.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "k4xosexec_platform.h"

namespace {

// What runs code when the shell opens it, beside the host's PATHEXT:
// programs, scripts, shortcuts, installers, control-panel items and the
// like.
const char* const kRuns[] = {
    ".exe",
    ".com",
    ".bat",
    ".cmd",
    ".pif",
    ".scr",
    ".cpl",
    ".msc",
    ".msi",
    ".msp",
    ".mst",
    ".lnk",
    ".url",
    ".vbs",
    ".vbe",
    ".js",
    ".jse",
    ".wsf",
    ".wsh",
    ".wsc",
    ".hta",
    ".ps1",
    ".psm1",
    ".psd1",
    ".reg",
    ".inf",
    ".scf",
    ".sct",
    ".shb",
    ".shs",
    ".jar",
    ".application",
    ".appref-ms",
    ".gadget",
    ".msix",
    ".appx",
    ".appinstaller",
    ".diagcab",
    ".library-ms",
    ".search-ms",
    ".searchconnector-ms",
    ".settingcontent-ms",
    ".website",
    ".xbap",
    ".ins",
    ".isp",
    ".job",
    ".dll",
    ".ocx",
    ".sys",
    ".drv",
};

const char* const kUrlSchemes[] = {"http", "https", "mailto"};

bool SameText(const char* a, size_t n, const char* b)
{
    if (strlen(b) != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i]))
            return false;
    return true;
}

// The ';'-separated list holds ext (n bytes), case aside.
bool InList(const char* list, const char* ext, size_t n)
{
    while (list != NULL && *list != 0) {
        const char* end = strchr(list, ';');
        const size_t len = end != NULL ? (size_t)(end - list) : strlen(list);
        if (len == n && SameText(list, len, std::string(ext, n).c_str()))
            return true;
        list = end != NULL ? end + 1 : NULL;
    }
    return false;
}

bool Runs(const char* ext, size_t n)
{
    for (const char* r : kRuns)
        if (SameText(ext, n, r))
            return true;
    return InList(getenv("PATHEXT"), ext, n);
}

// The length of a URL scheme at the start of target (letters, digits, +-.
// after a letter, then ':'), 0 when there is none. One letter is a drive.
size_t SchemeLength(const char* target)
{
    if (!isalpha((unsigned char)target[0]))
        return 0;
    size_t n = 1;
    while (isalnum((unsigned char)target[n]) || target[n] == '+' || target[n] == '-' || target[n] == '.')
        ++n;
    return target[n] == ':' && n > 1 ? n : 0;
}

bool Copy(const char* from, char* out, size_t size)
{
    const size_t n = strlen(from);
    if (n >= size)
        return false;
    memcpy(out, from, n + 1);
    return true;
}

}  // namespace

const char* k4xOSExecRefusal(const char* target, char* out, size_t size)
{
    if (const size_t scheme = SchemeLength(target)) {
        for (const char* allowed : kUrlSchemes)
            if (SameText(target, scheme, allowed))
                return Copy(target, out, size) ? NULL : "the URL is too long";
        return "only http, https and mailto URLs are opened";
    }
    // A colon past the drive names a stream of a file, or is no path.
    if (strchr(target[0] != 0 && target[1] == ':' ? target + 2 : target, ':') != NULL)
        return "the path holds a colon";
    const int kind = k4xOSExecTargetKind_platform(target, out, (unsigned)size);
    if (kind == K4X_OSEXEC_MISSING)
        return "no such file";
    if (kind != K4X_OSEXEC_FILE)
        return "not a file";
    // The host drops trailing dots and blanks of a name: "x.exe." is x.exe.
    size_t end = strlen(out);
    while (end > 0 && (out[end - 1] == '.' || out[end - 1] == ' '))
        --end;
    size_t dot = end;
    while (dot > 0 && out[dot - 1] != '.' && out[dot - 1] != '\\' && out[dot - 1] != '/')
        --dot;
    if (dot == 0 || out[dot - 1] != '.')
        return "a file without an extension may be run as a program";
    if (Runs(out + dot - 1, end - dot + 1))
        return "the file would be run as a program";
    return NULL;
}
