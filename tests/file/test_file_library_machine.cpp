// The machine type read from the head of a library file, which the load
// failure of a library of another architecture is traced with: only a
// well-formed header gives one, whatever the file's bytes say.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "k4xfile_library.h"

namespace {

// A header of size bytes: "MZ", the offset of the PE signature at 0x3c,
// "PE\0\0" and the machine there when they fit.
std::vector<unsigned char> Head(unsigned size, unsigned long long peAt, unsigned machine)
{
    std::vector<unsigned char> head(size, 0);
    if (size >= 2)
        head[0] = 'M', head[1] = 'Z';
    if (size >= 0x40)
        for (int i = 0; i < 4; ++i)
            head[0x3c + i] = (unsigned char)(peAt >> (8 * i));
    if (peAt + 6 <= size) {
        memcpy(&head[peAt], "PE\0\0", 4);
        head[peAt + 4] = (unsigned char)machine;
        head[peAt + 5] = (unsigned char)(machine >> 8);
    }
    return head;
}

TEST(FileLibraryMachine, OnlyAWellFormedHeaderGivesAMachineType)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> head;
        unsigned machine;
    };
    std::vector<unsigned char> noSignature = Head(0x200, 0x80, 0x014c);
    noSignature[0x81] = 'X';
    std::vector<unsigned char> notMz = Head(0x200, 0x80, 0x8664);
    notMz[0] = 'Z';
    const Case cases[] = {
        {"i386", Head(0x200, 0x80, 0x014c), 0x014c},
        {"x86-64", Head(0x200, 0x80, 0x8664), 0x8664},
        {"machine in the last two bytes", Head(0x86, 0x80, 0xaa64), 0xaa64},
        {"machine cut off", Head(0x85, 0x80, 0x014c), 0},
        {"signature past the end", Head(0x200, 0x1000, 0x014c), 0},
        {"offset near 4 GB", Head(0x200, 0xfffffffcul, 0x014c), 0},
        {"no PE signature", noSignature, 0},
        {"not MZ", notMz, 0},
        {"shorter than the DOS header", Head(0x3f, 0, 0), 0},
        {"empty", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.machine,
                  k4xLibraryPeMachine(c.head.empty() ? nullptr : c.head.data(), (unsigned)c.head.size()))
            << c.what;
    EXPECT_STREQ("i386", k4xLibraryMachineName(0x014c));
    EXPECT_STREQ("x86-64", k4xLibraryMachineName(0x8664));
    EXPECT_STREQ("unknown", k4xLibraryMachineName(0x1234));
}

}  // namespace
