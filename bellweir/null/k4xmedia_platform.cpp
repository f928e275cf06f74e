// The players' and the video service's null half: the host's temporary
// folder and files, but no media engine, no windows and no picture
// decoder, so every open fails as on a host without them.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "k4xmedia.h"
#include "k4xmedia_platform.h"
#include "k4xvideo_platform.h"

// Gives the media players working temporary-file helpers but no playback: the engine, the windows
// and the picture decoder answer with null, false or a no-picture code, and the remaining window
// calls do nothing. The functions keep no state between calls.
k4xMediaEngine* k4xMediaPlatformEngine_platform(void)
{
    return nullptr;
}

bool k4xMediaTempFolder_platform(char* out, u32 size)
{
    const char* tmp = getenv("TMPDIR");
    // snprintf returns the full length needed, so a result of size or more means the path was cut.
    // "/tmp/" needs 6 bytes with its terminator; a size of 5 fails.
    int n = snprintf(out, size, "%s/", tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp");
    return n > 0 && (u32)n < size;
}

bool k4xMediaRename_platform(const char* from, const char* to)
{
    return rename(from, to) == 0;
}

void k4xMediaDeleteFile_platform(const char* path)
{
    remove(path);
}

void k4xMediaDeleteMatching_platform(const char* base)
{
    std::string b(base);
    size_t slash = b.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : b.substr(0, slash);
    // The added dot keeps similar names apart: base "/tmp/clip" searches "/tmp" for "clip.", which
    // matches "clip.1" but neither "clip" nor "clip2.1".
    std::string prefix = (slash == std::string::npos ? b : b.substr(slash + 1)) + ".";
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return;
    while (dirent* e = readdir(d))
        if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0)
            remove((folder + "/" + e->d_name).c_str());
    closedir(d);
}

bool k4xMediaRegisterClass_platform(bool)
{
    return false;
}

void k4xMediaUnregisterClass_platform(void)
{}

void* k4xMediaCreateAudioWindow_platform(void*)
{
    return nullptr;
}

void* k4xMediaCreateVideoWindow_platform(void*, CK4XWinMediaVideo*, s32, s32, s32, s32)
{
    return nullptr;
}

void k4xMediaDestroyWindow_platform(void*)
{}
void k4xMediaMoveWindow_platform(void*, s32, s32, s32, s32)
{}
void k4xMediaShowWindow_platform(void*)
{}
void k4xMediaUpdateWindow_platform(void*)
{}

bool k4xMediaClientSize_platform(void*, s32*, s32*)
{
    return false;
}

int k4xVideoDecodePicture_platform(const void*, u32, u32** pixels, s32* width, s32* height)
{
    *pixels = nullptr;
    *width = *height = 0;
    // The outputs above are cleared first, so a caller finds no pixels and a zero size.
    return K4X_VIDEO_DECODE_NO_PICTURE;
}
