// Stand-in for the base library's path helpers until they are in the
// module libraries; the same rules, kept to what the file service uses.
#include "k4xfile_deps.h"

#ifndef K4X_FILE_HAVE_QZPATH
#include <string.h>

extern "C" {

static bool IsSep(char c) { return c == '/' || c == '\\'; }

char* QzPathNormalise(char* path)
{
    if (path[0] == 0)
        return path;
    for (char* p = path; *p; ++p) {
        if (*p == '\\')
            *p = '/';
        else if (*p >= 'A' && *p <= 'Z')
            *p = (char)(*p - 'A' + 'a');
    }
    bool lead = path[0] == '/';
    char* sch = strstr(path, "://");
    // The steps that shorten the path start behind the scheme, so its double slash is not
    // collapsed and ".." cannot remove it.
    char* s = sch ? sch + 3 : path;
    for (size_t i = 0; s[i];) {
        if (s[i] == '/' && s[i + 1] == '.' && (s[i + 2] == '/' || s[i + 2] == 0))
            memmove(s + i, s + i + 2, strlen(s + i + 2) + 1);
        else
            ++i;
    }
    if (s[0] == '.' && s[1] == '/')
        memmove(s, s + 2, strlen(s + 2) + 1);
    else if (strcmp(s, ".") == 0)
        s[0] = 0;
    bool drive = s[0] && s[1] == ':';
    size_t w = 0;
    for (size_t r = 0; s[r]; ++r)
        if (!(s[r] == '/' && w > 0 && s[w - 1] == '/'))
            s[w++] = s[r];
    s[w] = 0;
restart:
    for (size_t i = 0; s[i]; ++i) {
        if (!(s[i] == '/' && s[i + 1] == '.' && s[i + 2] == '.' && (s[i + 3] == '/' || s[i + 3] == 0)))
            continue;
        size_t st = i;
        while (st > 0 && s[st - 1] != '/')
            --st;
        size_t len = i - st;
        // A ".." that had nothing to cancel stays and is not cancelled by the next one, so
        // "../../x" keeps both.
        if (len == 2 && s[st] == '.' && s[st + 1] == '.')
            continue;
        // A drive is not removed either: "c:/../x" stays as it is.
        if (drive && len >= 2 && s[st + 1] == ':')
            continue;
        size_t end = s[i + 3] == '/' ? i + 4 : i + 3;
        memmove(s + st, s + end, strlen(s + end) + 1);
        // The removal shifts the rest of the text, so the scan begins again; "a/b/../../c" takes
        // two passes to become "c".
        goto restart;
    }
    size_t n = strlen(s);
    while (n > 0 && strchr("\t\n\v\f\r /", s[n - 1]))
        s[--n] = 0;
    if (path[0] == 0 && !sch)
        strcpy(path, lead ? "/" : ".");
    return path;
}

char* QzPathJoin(char* buf, const char* part, int size)
{
    size_t n = strlen(buf);
    // No room for even one more character: the buffer is only made sure to be terminated.
    if (n + 1 >= (size_t)size) {
        buf[size - 1] = 0;
        return buf;
    }
    if (n > 0 && part[0]) {
        bool a = IsSep(buf[n - 1]), b = IsSep(part[0]);
        // Exactly one separator ends up between the parts: "a/" with "/b" and "a" with "b" both
        // give "a/b". If either side is empty, none is added.
        if (a && b)
            ++part;
        else if (!a && !b) {
            buf[n++] = '/';
            buf[n] = 0;
        }
    }
    size_t m = strlen(part);
    if (n + m >= (size_t)size)
        m = (size_t)size - 1 - n;
    memcpy(buf + n, part, m);
    buf[n + m] = 0;
    return buf;
}

char* QzPathGetDirname(const char* filename, char* dirname)
{
    const char* last = nullptr;
    for (const char* p = filename; *p; ++p)
        if (IsSep(*p))
            last = p;
    if (last == nullptr) {
        dirname[0] = 0;
        return dirname;
    }
    size_t end = (size_t)(last - filename);
    // A run of separators counts as one, so "a//b" gives "a". For "/b" the result is empty.
    while (end > 1 && IsSep(filename[end - 1]))
        --end;
    // memmove allows dirname and filename to be the same buffer.
    memmove(dirname, filename, end);
    dirname[end] = 0;
    return dirname;
}

}  // extern "C"
#endif
