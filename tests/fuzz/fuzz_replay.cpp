// Replays fuzz inputs through a target's handler: every file of the folders
// given (a missing folder is skipped), each in an exactly sized copy so
// that a read past the input is caught. Exits 1 when there is no input;
// a failure aborts, as it does under the fuzzer.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    bool any = false;
    for (int i = 1; i < argc; ++i) {
        DIR* dir = opendir(argv[i]);
        if (!dir)
            continue;
        std::vector<std::string> files;
        while (struct dirent* e = readdir(dir)) {
            std::string path = std::string(argv[i]) + "/" + e->d_name;
            struct stat st;
            if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                files.push_back(path);
        }
        closedir(dir);
        for (const std::string& path : files) {
            std::string data = FuzzReadFile(path);
            printf("%s\n", path.c_str());
            fflush(stdout);
            uint8_t* copy = (uint8_t*)malloc(data.size() ? data.size() : 1);
            if (!data.empty())
                memcpy(copy, data.data(), data.size());
            LLVMFuzzerTestOneInput(copy, data.size());
            free(copy);
            any = true;
        }
    }
    if (!any) {
        fprintf(stderr, "no fuzz inputs found\n");
        return 1;
    }
    return 0;
}
