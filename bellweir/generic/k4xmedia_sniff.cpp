// The video sniffer and the MP4 box walk, and the extension check of the
// media engines. The walk trusts no size it reads: every box must lie
// inside its parent, so a crafted file neither loops nor reads past a box.
// The file's own boxes are walked up to its size: a last one that runs past
// it (a clip cut in its media data) ends the walk with what was found.
#include "k4xmedia_sniff.h"

#include <string.h>

#include "qztrace.h"

namespace {

// An MP4 file nests moov/trak/mdia/minf/stbl/stsd; deeper is no MP4 file
// (and would take the application's small stack).
const int MAX_DEPTH = 16;

// The casts to u32 come before the shifts, because a byte of 0x80 or more shifted by 24 as a plain
// int would run into the sign bit. Bytes 00 00 01 02 give 258.
u32 Be32(const u8* p)
{
    return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | (u32)p[3];
}

bool Is(const u8* p, const char* fourcc)
{
    return memcmp(p, fourcc, 4) == 0;
}

// Boxes steps through sibling boxes and hands each payload to Box, which recurses into containers
// or reads the two leaf boxes, ftyp and stsd. Findings go straight into the caller's record, so a
// failed walk leaves what it had found.
class Walk {
public:
    Walk(const k4xMediaReader* reader, k4xMediaTypes* types) : reader_(reader), types_(types) {}

    // The boxes in [from, to).
    bool Boxes(s64 from, s64 to, int depth)
    {
        if (depth > MAX_DEPTH)
            return false;
        for (s64 at = from; at < to;) {
            u8 head[8];
            // Only the file's own level may end in a stub too short for a header. Inside a parent,
            // a short remainder goes on to the size checks below, and no size can pass them.
            if (depth == 0 && to - at < 8)
                return true;
            if (!Read(at, head, 8))
                return false;
            s64 size = Be32(head);
            s64 header = 8;
            if (size == 1) {
                u8 large[8];
                if (depth == 0 && to - at < 16)
                    return true;
                if (!Read(at + 8, large, 8))
                    return false;
                u64 big = (u64)Be32(large) << 32 | Be32(large + 4);
                // An oversized 64-bit value becomes one more than the bytes left, so the check
                // below still sees it as too large and the cast can't turn it negative. With 100
                // bytes left, a size of 2^63 becomes 101.
                size = big > (u64)(to - at) ? to - at + 1 : (s64)big;
                header = 16;
            } else if (size == 0) {
                size = to - at;
            }
            // This also guarantees progress: a size that passes is at least 8, so the loop moves
            // forward on every turn.
            if (size < header)
                return false;
            // The box is not entered, so a moov that is itself cut off at the end of the file
            // contributes nothing.
            if (size > to - at) {
                if (depth > 0)
                    return false;
                QZ_TRACE(VIDEO_VERBOSE, ("Box %.4s runs past the end of the file", (const char*)head + 4));
                return true;
            }
            QZ_TRACE(VIDEO_VERBOSE, ("Got box type %.4s", (const char*)head + 4));
            // The payload excludes the header: a 24-byte box at 0 with a short header is passed on
            // as [8, 24).
            if (!Box(head + 4, at + header, at + size, depth))
                return false;
            at += size;
            // Once both codecs are known, each nested level returns without reading its remaining
            // boxes. The top level carries on, so a bad box header later in the file can still
            // fail the walk.
            if (Complete() && depth > 0)
                return true;
        }
        return true;
    }

private:
    bool Complete() const { return types_->video != 0 && types_->audio != 0; }

    bool Read(s64 at, u8* out, u32 n)
    {
        if (reader_->read(reader_->user, at, out, n) != n) {
            QZ_TRACE(VIDEO, ("Error parsing mp4 format file"));
            return false;
        }
        return true;
    }

    bool Box(const u8* type, s64 from, s64 to, int depth)
    {
        if (Is(type, "ftyp"))
            return FileType(from, to);
        if (Is(type, "moov") || Is(type, "trak") || Is(type, "mdia") || Is(type, "minf") || Is(type, "stbl"))
            return Boxes(from, to, depth + 1);
        if (Is(type, "stsd"))
            return SampleDescription(from, to);
        // Other types, mdat among them, are stepped over without reading their payload.
        return true;
    }

    bool FileType(s64 from, s64 to)
    {
        // The first 8 payload bytes are the major brand and minor version; the loop looks only at
        // the compatible brands after them. In a 24-byte box at 0 these sit at 16 and 20. The last
        // recognised brand wins, so 3gp4 followed by isom gives MPEG4.
        for (s64 at = from + 8; at + 4 <= to; at += 4) {
            u8 brand[4];
            if (!Read(at, brand, 4))
                return false;
            QZ_TRACE(VIDEO_VERBOSE, ("Got tech used: %.4s", (const char*)brand));
            if (brand[0] == '3' && brand[1] == 'g') {
                types_->container = K4X_VIDEO_TYPE_3GPP;
                QZ_TRACE(VIDEO_VERBOSE, ("Got mp4 container using 3GPP"));
            } else if (Is(brand, "mp42")) {
                types_->container = K4X_VIDEO_TYPE_MPEG4;
                QZ_TRACE(VIDEO_VERBOSE, ("Got mp4 container using MPEG4 v2"));
            } else if (Is(brand, "mp41")) {
                types_->container = K4X_VIDEO_TYPE_MPEG4;
                QZ_TRACE(VIDEO_VERBOSE, ("Got mp4 container using MPEG4 v1"));
            } else if (Is(brand, "isom")) {
                types_->container = K4X_VIDEO_TYPE_MPEG4;
                QZ_TRACE(VIDEO_VERBOSE, ("Got mp4 container using ISOM"));
            } else if (Is(brand, "iso2")) {
                types_->container = K4X_VIDEO_TYPE_MPEG4;
                QZ_TRACE(VIDEO_VERBOSE, ("Got mp4 container using ISO2"));
            }
        }
        if (types_->container == 0) {
            QZ_TRACE(VIDEO, ("Unknown video tech used in mp4 container"));
            return false;
        }
        return true;
    }

    bool SampleDescription(s64 from, s64 to)
    {
        u8 entry[8];
        // 8 bytes of version, flags and entry count, then the 8-byte size and format of the first
        // entry, the only one examined.
        if (to - from < 16)
            return false;
        if (!Read(from + 8, entry, 8))
            return false;
        // The first sample entry must lie inside the box.
        u32 size = Be32(entry);
        if (size < 8 || (s64)size > to - from - 8)
            return false;
        const u8* format = entry + 4;
        // The H.264 and AAC variants depend on the container found so far, so the result relies on
        // ftyp being walked before moov.
        const bool mpeg4 = types_->container == K4X_VIDEO_TYPE_MPEG4;
        if (Is(format, "mp4v")) {
            types_->video = K4X_VIDEO_TYPE_MPEG4_VIDEO;
            QZ_TRACE(VIDEO_VERBOSE, ("Found MPEG4 video stream data type"));
        } else if (Is(format, "avc1")) {
            types_->video = mpeg4 ? K4X_VIDEO_TYPE_H264_MPEG4 : K4X_VIDEO_TYPE_H264_3GPP;
            QZ_TRACE(VIDEO_VERBOSE, ("Found H.264 video stream data type"));
        } else if (Is(format, "s263") || Is(format, "encv")) {
            types_->video = K4X_VIDEO_TYPE_H263;
            QZ_TRACE(VIDEO_VERBOSE, ("Found H.263 video stream data type"));
        } else if (Is(format, "mp4a") || Is(format, "enca")) {
            types_->audio = mpeg4 ? K4X_VIDEO_TYPE_AAC_MPEG4 : K4X_VIDEO_TYPE_AAC_3GPP;
            QZ_TRACE(VIDEO_VERBOSE, ("Found aac audio stream data type"));
        } else if (Is(format, "samr") || Is(format, "sawb")) {
            types_->audio = K4X_VIDEO_TYPE_AMR;
            QZ_TRACE(VIDEO_VERBOSE, ("Found amr audio stream data type"));
        }
        // An unlisted format is no error: a text track, say, leaves both codecs as they were.
        return true;
    }

    const k4xMediaReader* reader_;
    k4xMediaTypes* types_;
};

// Reads up to h[10], so the caller must supply at least 11 bytes. Comparing 5 bytes includes the
// zero that ends the JFIF or Exif tag.
bool IsJpeg(const u8* h)
{
    if (h[0] != 0xFF || h[1] != 0xD8 || h[2] != 0xFF)
        return false;
    if (h[3] == 0xE0 && memcmp(h + 6, "JFIF", 5) == 0) {
        QZ_TRACE(VIDEO_VERBOSE, ("data is in JPG format"));
        return true;
    }
    if (h[3] == 0xE1 && memcmp(h + 6, "Exif", 5) == 0) {
        QZ_TRACE(VIDEO_VERBOSE, ("data in in JPG (EXIF) format"));
        return true;
    }
    return false;
}

bool IsMpegAudio(const u8* h, u32 n)
{
    if (n >= 3 && memcmp(h, "ID3", 3) == 0)
        return true;
    // Layer III frame headers of MPEG-1 (FA, FB) and MPEG-2 (F2, F3), each with or without a CRC.
    return n >= 2 && h[0] == 0xFF && (h[1] == 0xF2 || h[1] == 0xF3 || h[1] == 0xFA || h[1] == 0xFB);
}

bool IsAdts(const u8* h, u32 n)
{
    // The mask ignores the MPEG version and CRC bits but requires layer 0. The third byte must not
    // have profile 3 or sampling index 0. FF F1 50 passes: 0x50 is below 0xC0 and 0x50 & 0x3C is
    // 0x10.
    return n >= 3 && h[0] == 0xFF && (h[1] & 0xF6) == 0xF0 && h[2] < 0xC0 && (h[2] & 0x3C) != 0;
}

bool IsRiff(const u8* h, u32 n, const char* form)
{
    return n >= 12 && memcmp(h, "RIFF", 4) == 0 && memcmp(h + 8, form, 4) == 0;
}

bool IsBoxes(const u8* h, u32 n)
{
    // Judges by the type of the first box alone; its size is not checked.
    return n >= 8 && (Is(h + 4, "ftyp") || Is(h + 4, "moov") || Is(h + 4, "mdat") || Is(h + 4, "free") ||
                      Is(h + 4, "skip") || Is(h + 4, "wide"));
}

}  // namespace

extern "C" {

// Does not clear the record, so a direct caller must pass it zeroed: an old container value would
// hide a missing ftyp.
bool k4xMediaWalkMp4(const k4xMediaReader* reader, k4xMediaTypes* types)
{
    Walk walk(reader, types);
    if (!walk.Boxes(0, reader->size, 0) || types->container == 0) {
        QZ_TRACE(VIDEO, ("unable to parse MP4 data"));
        return false;
    }
    return true;
}

bool k4xVideoSniff(const k4xMediaReader* reader, k4xMediaTypes* types)
{
    types->container = types->video = types->audio = 0;
    u8 h[12];
    // A medium shorter than 12 bytes is refused here, which lets the signature tests below index h
    // freely.
    if (reader->read(reader->user, 0, h, sizeof h) != sizeof h)
        return false;
    if ((h[0] == 'C' || h[0] == 'F') && h[1] == 'W' && h[2] == 'S') {
        QZ_TRACE(VIDEO_VERBOSE, ("Data in Buffer is of SWF format"));
        types->container = types->video = types->audio = K4X_VIDEO_TYPE_SWF;
        return true;
    }
    if (IsJpeg(h)) {
        types->container = types->video = types->audio = K4X_VIDEO_TYPE_JPEG;
        return true;
    }
    QZ_TRACE(VIDEO_VERBOSE, ("dats is not in JPG format"));
    QZ_TRACE(VIDEO_VERBOSE, ("%x %x %x %x %x %x %x %x %x %x %x", h[0], h[1], h[2], h[3], h[4], h[5], h[6],
                             h[7], h[8], h[9], h[10]));
    // Audio is optional but video is not: an MP4 with sound only returns false, with its container
    // and audio codec still filled in.
    if (k4xMediaWalkMp4(reader, types) && types->video != 0)
        return true;
    QZ_TRACE(VIDEO,
             ("failed to fully determine file type %d %d %d", types->container, types->video, types->audio));
    return false;
}

// The extension must be lower case to match. Each test checks the length first, so a short head is
// refused rather than overread; the RIFF forms need 12 bytes.
bool k4xMediaExtensionTakes(const char* extension, const u8* head, u32 length)
{
    if (strcmp(extension, "mp3") == 0)
        return IsMpegAudio(head, length) || IsRiff(head, length, "WAVE") ||
               (length >= 6 && memcmp(head, "#!AMR\n", 6) == 0);
    if (strcmp(extension, "aac") == 0)
        return IsAdts(head, length) || (length >= 4 && memcmp(head, "ADIF", 4) == 0) || IsBoxes(head, length);
    if (strcmp(extension, "mid") == 0)
        return length >= 4 && memcmp(head, "MThd", 4) == 0;
    if (strcmp(extension, "3gp") == 0 || strcmp(extension, "mp4") == 0)
        return IsBoxes(head, length);
    // Looser than the sniffer's JPEG test: any marker may follow the start of image, not just JFIF
    // or Exif.
    if (strcmp(extension, "jpg") == 0)
        return length >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
    if (strcmp(extension, "qcp") == 0)
        return IsRiff(head, length, "QLCM");
    return false;
}

}  // extern "C"
