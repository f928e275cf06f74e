// Loading of host shared libraries: the portable front half; each call
// forwards to its platform half.
#include "k4xfile_library.h"

#include <string.h>

void* k4xLibraryLoad(const char* path)
{
    return k4xLibraryLoad_platform(path);
}

void* k4xLibraryGetSymbol(void* module, const char* name)
{
    return k4xLibraryGetSymbol_platform(module, name);
}

int k4xLibraryUnload(void* module)
{
    return k4xLibraryUnload_platform(module);
}

const char* k4xLibraryGetError(void)
{
    return k4xLibraryGetError_platform();
}

namespace {
unsigned Read16(const unsigned char* p)
{
    return (unsigned)p[0] | (unsigned)p[1] << 8;
}
}  // namespace

unsigned k4xLibraryPeMachine(const unsigned char* head, unsigned size)
{
    // "MZ", the offset of "PE\0\0" at 0x3c, the machine right behind it.
    if (head == nullptr || size < 0x40 || head[0] != 'M' || head[1] != 'Z')
        return 0;
    unsigned long at = (unsigned long)Read16(head + 0x3c) | (unsigned long)Read16(head + 0x3e) << 16;
    if (at > size - 6u || memcmp(head + at, "PE\0\0", 4) != 0)
        return 0;
    return Read16(head + at + 4);
}

const char* k4xLibraryMachineName(unsigned machine)
{
    switch (machine) {
    case 0x014c: return "i386";
    case 0x8664: return "x86-64";
    case 0x01c0: return "ARM";
    case 0x01c4: return "ARM Thumb-2";
    case 0xaa64: return "ARM64";
    default: return "unknown";
    }
}
