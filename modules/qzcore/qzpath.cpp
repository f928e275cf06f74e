// Path helpers. Everything works in place on zero-terminated text and
// never writes beyond the text it was given (or the stated buffer size).
#include "qzpath.h"

#include "qzassert.h"
#include "qzstdlib.h"

namespace {

// Join, GetLeaf and GetDirname test both separators because their input need not have been
// normalised first.
inline bool IsSep(char c)
{
    return c == '/' || c == '\\';
}

inline bool IsTrailingSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ' || c == '/';
}

// Deletes n characters at p (len is the length of the text from p on).
inline void Cut(char* p, size_t n, size_t len)
{
    // The regions overlap, so this has to be a memmove; the + 1 carries the terminator along.
    QzMemmove(p, p + n, len - n + 1);
}

// Resolves "<component>/.." pairs in the path part p; a leading ".." and
// a drive root ("c:/..") stay, so a climbing path keeps its "../" front.
void FoldDotDot(char* p, bool hasDrive)
{
    size_t len = QzStrlen(p);
    size_t i = 0;
    while (i < len) {
        if (!(p[i] == '/' && p[i + 1] == '.' && p[i + 2] == '.' && (p[i + 3] == '/' || p[i + 3] == 0))) {
            ++i;
            continue;
        }
        size_t start = i;
        while (start > 0 && p[start - 1] != '/')
            --start;
        const char* comp = p + start;
        bool isDotDot = (i - start) == 2 && comp[0] == '.' && comp[1] == '.';
        bool isDrive = hasDrive && (i - start) >= 2 && comp[1] == ':';
        if (isDotDot || isDrive) {
            // Nothing can be folded here, so step over "/.." to the next '/' or the end; in
            // "../../x" that moves i from 2 to 5.
            i += 3;
            continue;
        }
        size_t end = p[i + 3] == '/' ? i + 4 : i + 3;
        Cut(p + start, end - start, len - start);
        len -= end - start;
        // A cut can bring an earlier component up against a later "..", so the scan starts over:
        // "a/b/../../c" becomes "a/../c", then "c".
        i = 0;
    }
}

}  // namespace

char* QzPathNormalise(char* path)
{
    if (!path || !*path)
        return path;

    for (char* c = path; *c; ++c) {
        if (*c == '\\')
            *c = '/';
        else if (*c >= 'A' && *c <= 'Z')
            *c = (char)(*c + ('a' - 'A'));
    }

    // Noted before the folding steps, since they can delete the slash: "/." shrinks to "" and must
    // come back as "/".
    const bool leadingSlash = path[0] == '/';
    char* scheme = QzStrstr(path, "://");
    // All later steps work behind the scheme, so its "//" is neither collapsed nor trimmed.
    char* p = scheme ? scheme + 3 : path;

    // "/." before a '/' or the end.
    size_t len = QzStrlen(p);
    for (size_t i = 0; i < len;) {
        if (p[i] == '/' && p[i + 1] == '.' && (p[i + 2] == '/' || p[i + 2] == 0)) {
            // i stays put after a cut because another "/." may have moved up to it, as in
            // "/././a".
            Cut(p + i, 2, len - i);
            len -= 2;
        } else {
            ++i;
        }
    }

    if (p[0] == '.' && p[1] == '/') {
        Cut(p, 2, len);
        len -= 2;
    } else if (p[0] == '.' && p[1] == 0) {
        p[0] = 0;
        len = 0;
    }

    const bool hasDrive = p[0] != 0 && p[1] == ':';

    // Runs of '/' to one.
    size_t kept = 0;
    // Runs must be collapsed after the "/." removal, which can create them ("a/.//b" gives
    // "a//b"), and before FoldDotDot, which would otherwise take the gap in "a//../b" for an empty
    // component and yield "a/b" instead of "b".
    for (size_t i = 0; i < len; ++i) {
        if (p[i] == '/' && kept > 0 && p[kept - 1] == '/')
            continue;
        p[kept++] = p[i];
    }
    p[kept] = 0;
    if ((u32)kept != QzStrlen(p))
        QZ_ASSERT_AS("CORE", 0, false, "(uint32)len == QzStrlen(path)", NULL, NULL);

    FoldDotDot(p, hasDrive);

    len = QzStrlen(p);
    while (len > 0 && IsTrailingSpace(p[len - 1]))
        p[--len] = 0;

    if (len == 0 && !scheme) {
        // The path was not empty on entry, so it has room for one character and the terminator.
        path[0] = leadingSlash ? '/' : '.';
        path[1] = 0;
    }
    return path;
}

char* QzPathJoin(char* buf, const char* part, int size)
{
    if (!buf || size <= 0)
        return buf;
    size_t len = QzStrlen(buf);
    // Past this check at least one character still fits, so the separator and terminator written
    // below stay inside buf.
    if (len + 1 >= (size_t)size) {
        buf[size - 1] = 0;
        return buf;
    }
    if (!part)
        return buf;
    // With either side empty no separator is added, so a part joined to an empty buf keeps its own
    // leading separator or lack of one.
    if (len > 0 && part[0] != 0) {
        bool bufSep = IsSep(buf[len - 1]);
        bool partSep = IsSep(part[0]);
        if (bufSep && partSep) {
            ++part;
        } else if (!bufSep && !partSep) {
            buf[len] = '/';
            buf[len + 1] = 0;
        }
    }
    QzStrlcat(buf, part, (size_t)size);
    return buf;
}

char* QzPathGetLeaf(const char* filename, char* leaf, bool withExtension)
{
    if (!filename)
        QZ_ASSERT_AS("CORE", 0, false, "filename", NULL, NULL);
    if (!leaf) {
        QZ_ASSERT_AS("CORE", 0, false, "leaf", NULL, NULL);
        return leaf;
    }
    // The assertion handler can return, so a null filename still has to produce an empty result.
    if (!filename) {
        leaf[0] = 0;
        return leaf;
    }
    const char* start = filename;
    for (const char* c = filename; *c; ++c) {
        if (IsSep(*c))
            start = c + 1;
    }
    size_t n = 0;
    // Without the extension "a.tar.gz" gives "a" and ".cfg" gives "".
    while (n < 255 && start[n] && (withExtension || start[n] != '.'))
        ++n;
    QzMemmove(leaf, start, n);
    leaf[n] = 0;
    return leaf;
}

char* QzPathGetDirname(const char* filename, char* dirname)
{
    if (!filename)
        QZ_ASSERT_AS("CORE", 0, false, "filename", NULL, "QzPathGetDirname pass NULL input");
    if (!dirname) {
        QZ_ASSERT_AS("CORE", 0, false, "dirname", NULL, "QzPathGetDirname pass NULL input");
        return dirname;
    }
    if (!filename) {
        dirname[0] = 0;
        return dirname;
    }
    const char* last = nullptr;
    for (const char* c = filename; *c; ++c) {
        if (IsSep(*c))
            last = c;
    }
    size_t end = last ? (size_t)(last - filename) : 0;
    // For "a//b" end goes from 2 to 1, giving "a"; for "/a" it is already 0, giving "".
    while (end > 1 && IsSep(filename[end - 1]))
        --end;
    QzMemmove(dirname, filename, end);
    dirname[end] = 0;
    return dirname;
}

char* QzPathGetExtension(const char* filename, char* ext)
{
    if (!filename)
        QZ_ASSERT_AS("CORE", 0, false, "filename", NULL, NULL);
    if (!ext) {
        QZ_ASSERT_AS("CORE", 0, false, "ext", NULL, NULL);
        return ext;
    }
    if (!filename) {
        ext[0] = 0;
        return ext;
    }
    // Separators do not reset the search, so "a.b/c" yields "b/c".
    const char* dot = nullptr;
    for (const char* c = filename; *c; ++c) {
        if (*c == '.')
            dot = c;
    }
    if (!dot) {
        ext[0] = 0;
        return ext;
    }
    size_t n = QzStrlen(dot + 1);
    // No limit is applied: ext must hold everything behind the dot plus the terminator.
    QzMemmove(ext, dot + 1, n + 1);
    return ext;
}

bool QzPathHasScheme(const char* path)
{
    return path && QzStrstr(path, "://") != nullptr;
}

char* QzPathStripScheme(char* path)
{
    char* scheme = path ? QzStrstr(path, "://") : nullptr;
    if (scheme) {
        const char* rest = scheme + 3;
        QzMemmove(path, rest, QzStrlen(rest) + 1);
    }
    return path;
}
