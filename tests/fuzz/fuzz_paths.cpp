// libFuzzer target: the path helpers. The first byte gives a buffer size;
// the rest is the path (up to its first 0), and after a 0 a second text to
// join. Properties: normalising never lengthens a path and leaves it lower
// case with '/' separators, no "/./" and no run of '/' after the scheme;
// join, leaf, dirname and extension never write past their buffers and
// give parts of their input.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz_check.h"
#include "fuzz_quiet.h"
#include "qzpath.h"

namespace {

char* Copy(const std::string& s)
{
    char* p = (char*)malloc(s.size() + 1);
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

void CheckNormalise(const std::string& path)
{
    char* p = Copy(path);
    QzPathNormalise(p);
    std::string out = p;
    free(p);
    FUZZ_CHECK(out.size() <= path.size() || (path.empty() && out.empty()) || out == "." || out == "/",
               "\"%s\" grew to \"%s\"", path.c_str(), out.c_str());
    for (char c : out)
        FUZZ_CHECK(c != '\\' && !(c >= 'A' && c <= 'Z'), "\"%s\" normalised to \"%s\"", path.c_str(),
                   out.c_str());
    size_t scheme = out.find("://");
    std::string part = scheme == std::string::npos ? out : out.substr(scheme + 3);
    FUZZ_CHECK(part.find("//") == std::string::npos, "a run of '/' in \"%s\"", out.c_str());
    FUZZ_CHECK(part.find("/./") == std::string::npos && part.compare(0, 2, "./") != 0,
               "a '.' element in \"%s\"", out.c_str());
    FUZZ_CHECK(QzPathHasScheme(out.c_str()) == (scheme != std::string::npos), "scheme of \"%s\"",
               out.c_str());
}

void CheckParts(const std::string& path, const std::string& part, unsigned sizeByte)
{
    // Join into a buffer of exactly size bytes holding the path.
    int size = 1 + (int)(sizeByte % 200);
    char* buf = (char*)malloc((size_t)size);
    size_t start = path.size() < (size_t)size ? path.size() : (size_t)size - 1;
    memcpy(buf, path.data(), start);
    buf[start] = 0;
    QzPathJoin(buf, part.c_str(), size);
    size_t joined = strlen(buf);  // ASan stops a read past the buffer
    FUZZ_CHECK(joined < (size_t)size, "join gave %zu characters in %d bytes", joined, size);
    FUZZ_CHECK(strncmp(buf, path.c_str(), joined < start ? joined : start) == 0, "join changed the path");
    free(buf);

    char* leaf = (char*)malloc(256);
    QzPathGetLeaf(path.c_str(), leaf, true);
    FUZZ_CHECK(strlen(leaf) <= 255 && path.find(leaf) != std::string::npos, "leaf \"%s\"", leaf);
    QzPathGetLeaf(path.c_str(), leaf, false);
    FUZZ_CHECK(strchr(leaf, '.') == nullptr && path.find(leaf) != std::string::npos, "leaf \"%s\"", leaf);
    free(leaf);

    char* dir = (char*)malloc(path.size() + 1);
    QzPathGetDirname(path.c_str(), dir);
    FUZZ_CHECK(path.compare(0, strlen(dir), dir) == 0, "dirname \"%s\" of \"%s\"", dir, path.c_str());
    char* same = Copy(path);
    QzPathGetDirname(same, same);
    FUZZ_CHECK(strcmp(same, dir) == 0, "dirname in place \"%s\", apart \"%s\"", same, dir);
    free(same);
    free(dir);

    char* ext = (char*)malloc(path.size() + 1);
    QzPathGetExtension(path.c_str(), ext);
    size_t dot = path.rfind('.');
    FUZZ_CHECK(strcmp(ext, dot == std::string::npos ? "" : path.c_str() + dot + 1) == 0, "extension \"%s\"",
               ext);
    free(ext);

    char* stripped = Copy(path);
    QzPathStripScheme(stripped);
    size_t scheme = path.find("://");
    FUZZ_CHECK(strcmp(stripped, scheme == std::string::npos ? path.c_str() : path.c_str() + scheme + 3) == 0,
               "stripped \"%s\"", stripped);
    free(stripped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (FuzzQuiet(), true);
    (void)quiet;
    if (size < 1)
        return 0;
    std::string rest((const char*)data + 1, size - 1);
    size_t zero = rest.find('\0');
    std::string path = rest.substr(0, zero);
    std::string part = zero == std::string::npos ? "" : std::string(rest.c_str() + zero + 1);
    CheckNormalise(path);
    CheckParts(path, part, data[0]);
    return 0;
}
