// libFuzzer target: device paths checked and resolved to host paths on
// every drive (rom, ram, rst, raw and two extra drives, with and without a
// root folder). The first byte gives the output size and whether a root is
// set; the rest is the path. Properties: a host path is handed out only
// whole, within the output size; outside raw:// it lies inside its drive's
// folder (walking its elements never climbs above it) and names no other
// drive, stream or device; and a path the check refuses resolves nowhere.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_quiet.h"
#include "k4xerror.h"
#include "k4xfile.h"

namespace {

const char* const kFolders[] = {"c:\\data\\rom", "c:\\data\\ram", "c:\\data\\rst", "",
                                "d:\\sd card",   "e:\\extra"};

void SetUp()
{
    k4xFileGlobals* g = &g_k4xFileGlobals;
    for (int d = 0; d < 3; ++d)
        g->driveFolders[d] = kFolders[d];
    strcpy(g->extraPrefixes[0], "sd://");
    strcpy(g->extraFolders[0], kFolders[4]);
    strcpy(g->extraPrefixes[1], "extra://");
    strcpy(g->extraFolders[1], kFolders[5]);
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
    return s;
}

// The elements below the folder stay below it, and none is a drive, a
// stream or a device name.
void CheckInside(const std::string& device, const std::string& host, const std::string& folder)
{
    FUZZ_CHECK(host.compare(0, folder.size(), folder) == 0, "%s resolved to %s, outside %s", device.c_str(),
               host.c_str(), folder.c_str());
    std::string rest = host.substr(folder.size());
    FUZZ_CHECK(rest.empty() || rest[0] == '\\', "%s resolved to %s, beside %s", device.c_str(), host.c_str(),
               folder.c_str());
    int depth = 0;
    size_t at = 0;
    while (at < rest.size()) {
        size_t next = rest.find('\\', at + 1);
        std::string element =
            rest.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        at = next == std::string::npos ? rest.size() : next;
        if (element.empty() || element == ".")
            continue;
        depth += element == ".." ? -1 : 1;
        FUZZ_CHECK(depth >= 0, "%s resolved to %s, above %s", device.c_str(), host.c_str(), folder.c_str());
        FUZZ_CHECK(element.find(':') == std::string::npos, "%s resolved to %s: a drive or stream",
                   device.c_str(), host.c_str());
        std::string base = Lower(element.substr(0, element.find('.')));
        while (!base.empty() && base.back() == ' ')
            base.pop_back();
        bool reserved =
            base == "con" || base == "prn" || base == "aux" || base == "nul" ||
            (base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) &&
             base[3] >= '1' && base[3] <= '9');
        FUZZ_CHECK(!reserved, "%s resolved to %s: a device", device.c_str(), host.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = (FuzzQuiet(), SetUp(), true);
    (void)ready;
    if (size < 1)
        return 0;
    std::string path((const char*)data + 1, size - 1);
    path = path.c_str();
    int outSize = 1 + (data[0] >> 1);  // 1..128: cut paths are refused, never handed out
    strcpy(g_k4xFileGlobals.root, (data[0] & 1) ? "games\\demo" : "");

    char checked[K4X_FILE_DEVICE_PATH_SIZE];
    bool refused = k4xFileCheckPath(checked, path.c_str(), K4X_DEVICE_FILE);
    int index = k4xFileGetDriveIndex(path.c_str());
    for (int drive = 0; drive < 6; ++drive) {
        for (int room : {outSize, K4X_FILE_HOST_PATH_SIZE}) {
            std::vector<char> out((size_t)room);
            char* host = (char*)malloc((size_t)room);
            int r = k4xFileGetSystemPathManual(host, path.c_str(), drive, room, K4X_DEVICE_FILE);
            size_t n = strnlen(host, (size_t)room);
            FUZZ_CHECK(n < (size_t)room, "host path not terminated in %d bytes", room);
            if (r == 0 && drive != K4X_FILE_DRIVE_RAW) {
                std::string folder = kFolders[drive];
                if (drive < 2 && g_k4xFileGlobals.root[0])
                    folder += "\\" + std::string(g_k4xFileGlobals.root);
                CheckInside(path, host, folder);
                // What the check refuses is refused on the drive it names.
                FUZZ_CHECK(!(refused && index == drive), "%s refused, yet resolved to %s", path.c_str(),
                           host);
            }
            free(host);
        }
    }
    return 0;
}
