// What a medium is, read from its first bytes: the video sniffer (SWF,
// JPEG, the MP4 box walk) that gives a container, a video and an audio
// codec; and the check a media engine makes of a temporary file against
// the extension it carries, as an importer of that extension would. The
// medium is read through a reader, so a file, a memory file and a test's
// bytes sniff alike.
#ifndef K4XMEDIA_SNIFF_H
#define K4XMEDIA_SNIFF_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_video.h"

#ifdef __cplusplus
extern "C" {
#endif

// Container, video codec and audio codec (K4X_VIDEO_TYPE_*, 0 = none).
typedef struct k4xMediaTypes {
    s32 container;
    s32 video;
    s32 audio;
} k4xMediaTypes;

// Reads up to n bytes at offset at into out: the number read.
typedef u32 (*k4xMediaReadFn)(void* user, s64 at, void* out, u32 n);
typedef struct k4xMediaReader {
    k4xMediaReadFn read;
    void* user;
    s64 size;  // bytes of the medium
} k4xMediaReader;

// The MP4 box walk over the whole medium. A box of size 1
// carries a 64-bit size, size 0 runs to the end of its parent; a size below
// its header, a box beyond its parent, boxes nested deeper than any MP4
// file nests them or a short read fail the walk. False when it failed or
// no container brand was found; *types holds what was found either way.
bool k4xMediaWalkMp4(const k4xMediaReader* reader, k4xMediaTypes* types);

// The video sniffer: SWF, JPEG (JFIF or Exif), else the MP4 walk. True
// when the medium is recognised (a container and a video codec known).
bool k4xVideoSniff(const k4xMediaReader* reader, k4xMediaTypes* types);

// Whether an importer of the extension (without its dot: "mp3", "aac",
// "mid", "3gp", "mp4", "jpg", "qcp") takes a file that starts with these
// bytes: mp3 takes MPEG audio, WAV and AMR; aac takes ADTS, ADIF and MP4
// boxes; mid takes MIDI; 3gp and mp4 take MP4 boxes; jpg takes JPEG; qcp
// takes RIFF QLCM.
bool k4xMediaExtensionTakes(const char* extension, const u8* head, u32 length);

#ifdef __cplusplus
}
#endif

#endif
