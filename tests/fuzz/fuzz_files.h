// Host files for the handlers that read and write through them: a scratch
// folder per process, in which each handler overwrites its few fixed names.
#ifndef FUZZ_FILES_H
#define FUZZ_FILES_H

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_check.h"

inline const std::string& FuzzFolder()
{
    static const std::string folder = [] {
        // In memory where the host has it: millions of small writes.
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
        std::string f = base + "/k4x_fuzz_" + std::to_string((long)getpid());
        mkdir(f.c_str(), 0700);
        return f;
    }();
    return folder;
}

inline std::string FuzzWriteFile(const std::string& name, const void* data, size_t size)
{
    std::string path = FuzzFolder() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot write %s", path.c_str());
    if (size)
        fwrite(data, 1, size, f);
    fclose(f);
    return path;
}

inline std::string FuzzReadFile(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, n);
    fclose(f);
    return text;
}

#endif
