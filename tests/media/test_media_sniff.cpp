// The video sniffer, the MP4 box walk and the importers' extension check,
// on media built box by box here: what each kind of file is found to be,
// and that a crafted box (sizes 0, 1, 7, a child beyond its parent, a cut
// file, deep nesting, a hundred thousand empty boxes) ends the walk at once
// without reading past a box.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "k4xmedia_sniff.h"

namespace {

typedef std::vector<u8> Bytes;

// Writes the high byte first, the order MP4 uses for its sizes: 16 becomes 00 00 00 10.
void Put32(Bytes& b, u32 v)
{
    for (int s = 24; s >= 0; s -= 8)
        b.push_back((u8)(v >> s));
}

// The size field counts its own 8 byte header, so an empty body gives 8 and a body of 24 gives 32.
// The type must have at least four characters, as four are copied without a check.
Bytes Box(const char* type, const Bytes& body)
{
    Bytes b;
    Put32(b, (u32)(8 + body.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Stops at the first zero byte, so data with zeros inside has to go through Lit instead.
Bytes Text(const char* s)
{
    return Bytes(s, s + strlen(s));
}

// A literal with its zero bytes.
template <size_t N>
Bytes Lit(const char (&s)[N])
{
    // Leaves out just the terminator the compiler adds; zeros written inside the literal are kept.
    return Bytes(s, s + N - 1);
}

// The major brand is isom in every file built here, and the brands under test go into the list
// after it. The "qt  " case shows the difference: it is not recognised although its major brand
// would be. With one brand the box is 20 bytes.
Bytes FileType(std::initializer_list<const char*> brands)
{
    Bytes body = Text("isom");  // major brand, skipped
    Put32(body, 0);
    for (const char* brand : brands) {
        Bytes b = Text(brand);
        body.insert(body.end(), b.begin(), b.end());
    }
    return Box("ftyp", body);
}

// A track whose first sample entry has the format.
Bytes Track(const char* format)
{
    Bytes entry;
    // The entry's whole size: 4 for this field, 4 for the format and 8 zero bytes.
    Put32(entry, 16);
    Bytes f = Text(format);
    entry.insert(entry.end(), f.begin(), f.end());
    Put32(entry, 0);
    Put32(entry, 0);
    Bytes stsd;
    // The stsd body starts with a zero version and flags word and then the number of entries, 1.
    // With the 16 byte entry the box is 32 bytes, and the four boxes around it bring the track to
    // 64.
    Put32(stsd, 0);
    Put32(stsd, 1);
    stsd.insert(stsd.end(), entry.begin(), entry.end());
    return Box("trak", Box("mdia", Box("minf", Box("stbl", Box("stsd", stsd)))));
}

// Puts one track per format into a single moov, so a video and a sound track are found in the same
// walk. The mdat at the end is 72 bytes with its header, a number the cut file in the crafted
// cases relies on.
Bytes Movie(std::initializer_list<const char*> brands, std::initializer_list<const char*> formats)
{
    Bytes tracks;
    for (const char* f : formats) {
        Bytes t = Track(f);
        tracks.insert(tracks.end(), t.begin(), t.end());
    }
    return Cat({FileType(brands), Box("moov", tracks), Box("mdat", Bytes(64, 0))});
}

// Reads from the bytes; the furthest byte asked for is kept.
struct Reader {
    // Keeps a reference to the bytes and hands its own address to the callback. The bytes must
    // therefore outlive the Reader, and a copied Reader would still call back into the first one.
    explicit Reader(const Bytes& b) : bytes(b)
    {
        reader.read = &Read;
        reader.user = this;
        reader.size = (s64)b.size();
    }
    static u32 Read(void* user, s64 at, void* out, u32 n)
    {
        Reader* r = static_cast<Reader*>(user);
        // Counted before the range check, so a walk that keeps asking beyond the end is caught by
        // the limits on reads as well.
        r->reads++;
        if (at < 0 || at >= (s64)r->bytes.size())
            return 0;
        // Gives a short count at the end of the data, as a file would: 16 bytes asked for at 90 of
        // 100 yield 10.
        u32 got = (u32)std::min<s64>(n, (s64)r->bytes.size() - at);
        memcpy(out, r->bytes.data() + at, got);
        return got;
    }
    const Bytes& bytes;
    k4xMediaReader reader;
    long reads = 0;
};

struct SniffCase {
    const char* name;
    Bytes data;
    bool recognised;
    s32 container, video, audio;
};

TEST(MediaSniff, FindsContainerAndCodecsOfEachKindOfMedium)
{
    Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1};
    Bytes exif = {0xFF, 0xD8, 0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f', 0, 0, 0};
    // Differs from the JFIF header in its fourth byte. The text JFIF alone must not be enough for
    // the file to pass as a picture.
    Bytes noMarker = {0xFF, 0xD8, 0xFF, 0xDB, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1};
    // The same codec gets a different number in each container: avc1 is 9 under isom and 5 under
    // 3gp4, mp4a is 10 and 7. A false answer can still carry findings: the file with sound alone
    // reports its container and its audio.
    const SniffCase cases[] = {
        {"SWF (FWS)", Text("FWS\x09 swf body"), true, 11, 11, 11},
        {"SWF (CWS)", Text("CWS\x09 swf body"), true, 11, 11, 11},
        {"JFIF", jfif, true, 3, 3, 3},
        {"Exif", exif, true, 3, 3, 3},
        {"JPEG without JFIF or Exif", noMarker, false, 0, 0, 0},
        {"isom H.264 AAC", Movie({"isom", "avc1"}, {"avc1", "mp4a"}), true, 1, 9, 10},
        {"mp42 MPEG-4 video", Movie({"mp42"}, {"mp4v"}), true, 1, 8, 0},
        {"mp41", Movie({"mp41"}, {"mp4v"}), true, 1, 8, 0},
        {"iso2", Movie({"iso2"}, {"avc1"}), true, 1, 9, 0},
        {"3GPP H.263 AMR", Movie({"3gp4"}, {"s263", "samr"}), true, 2, 4, 6},
        {"3GPP H.264 AAC", Movie({"3gp5"}, {"avc1", "mp4a"}), true, 2, 5, 7},
        {"3GPP encrypted", Movie({"3g2a"}, {"encv", "enca"}), true, 2, 4, 7},
        {"AMR wide band", Movie({"3gp6"}, {"s263", "sawb"}), true, 2, 4, 6},
        {"the later brand wins", Movie({"3gp4", "isom"}, {"avc1", "mp4a"}), true, 1, 9, 10},
        {"and the other way", Movie({"isom", "3gp4"}, {"avc1", "mp4a"}), true, 2, 5, 7},
        {"sound only", Movie({"isom"}, {"mp4a"}), false, 1, 0, 10},
        {"unknown brand", Movie({"qt  "}, {"avc1"}), false, 0, 0, 0},
        {"shorter than 12 bytes", Text("FWS\x09"), false, 0, 0, 0},
        {"no boxes", Text("just some text here"), false, 0, 0, 0},
    };
    for (const SniffCase& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.data);
        // Starts at -1, a value no case expects, so the sniffer has to write all three fields even
        // when it recognises nothing.
        k4xMediaTypes t = {-1, -1, -1};
        EXPECT_EQ(c.recognised, k4xVideoSniff(&r.reader, &t));
        EXPECT_EQ(c.container, t.container);
        EXPECT_EQ(c.video, t.video);
        EXPECT_EQ(c.audio, t.audio);
    }
}

// A box header of the size and type.
Bytes Header(u32 size, const char* type)
{
    Bytes b;
    Put32(b, size);
    b.insert(b.end(), type, type + 4);
    return b;
}

TEST(MediaSniff, CraftedBoxSizesEndTheWalkWithoutPassingABox)
{
    const Bytes good = Movie({"isom"}, {"avc1", "mp4a"});
    // A size of 1 means the real size follows the type as 64 bits, here 24: a 16 byte header and 8
    // bytes of body. The moov behind it is found only if all 24 are stepped over.
    Bytes large = Header(1, "free");
    Put32(large, 0);
    Put32(large, 24);
    large.resize(24, 0);
    // Read as a signed 64-bit number this size is -16, so a walk that just added it would step
    // backwards.
    Bytes hugeLarge = Header(1, "free");
    Put32(hugeLarge, 0xFFFFFFFF);
    Put32(hugeLarge, 0xFFFFFFF0);
    // 12 is more than a plain 8 byte header but less than the 16 bytes a header with a 64-bit size
    // takes.
    Bytes smallLarge = Header(1, "free");
    Put32(smallLarge, 0);
    Put32(smallLarge, 12);
    // The trak claims 4096 bytes inside a moov that is 32 bytes long in all.
    Bytes beyond = Box("moov", Cat({Header(4096, "trak"), Bytes(16, 0)}));
    // Each turn wraps the last result in one more moov, which adds 8 bytes, so 40 levels make just
    // 320 bytes. The case is about depth, not size.
    Bytes nested = Bytes();
    for (int i = 0; i < 40; ++i)
        nested = Box("moov", nested);
    // Takes off the 72 byte mdat and the last 20 bytes of moov. The moov header still states its
    // full size, so the file is refused although its first track is complete.
    Bytes truncated(good.begin(), good.begin() + (long)good.size() - 72 - 20);
    // Size 0 is judged by its place: at the top level the box runs to the end of the file and its
    // track is found, while inside another box it ends the walk.
    struct Case {
        const char* name;
        Bytes data;
        bool recognised;
    } cases[] = {
        {"64-bit size read", Cat({FileType({"isom"}), large, Box("moov", Track("avc1"))}), true},
        {"64-bit size beyond the file", Cat({FileType({"isom"}), hugeLarge}), false},
        {"64-bit size below its header", Cat({FileType({"isom"}), smallLarge}), false},
        {"size 0 runs to the end", Cat({FileType({"isom"}), Header(0, "moov"), Track("avc1")}), true},
        {"size 7", Cat({FileType({"isom"}), Header(7, "moov"), Bytes(16, 0)}), false},
        {"size 0 inside a box", Cat({FileType({"isom"}), Box("moov", Cat({Header(0, "trak"), Bytes(8, 0)}))}),
         false},
        {"a child beyond its parent", Cat({FileType({"isom"}), beyond}), false},
        {"a cut moov", truncated, false},
        {"40 levels deep", Cat({FileType({"isom"}), nested}), false},
        {"a sample entry beyond stsd",
         Cat({FileType({"isom"}),
              Box("moov", Box("stbl", Box("stsd", Cat({Bytes(8, 0), Header(900, "avc1")}))))}),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reader r(c.data);
        k4xMediaTypes t = {0, 0, 0};
        EXPECT_EQ(c.recognised, k4xVideoSniff(&r.reader, &t));
        // These files are a few hundred bytes at most and need few reads, so a count of 64 would
        // mean that the walk repeats itself or does not move forward.
        EXPECT_LT(r.reads, 64) << "the walk went on";
    }
}

// The file type takes 20 bytes and the moov 136, in a clip of 4164. Even the shortest cut, 416
// bytes, has the whole moov, so each cut falls into the mdat. A box that runs past the end is
// harmful in moov but not in the media data behind it.
TEST(MediaSniff, AFastStartClipCutInItsMediaDataKeepsWhatItsMovieBoxSays)
{
    Bytes clip = Cat({FileType({"3gp4"}), Box("moov", Cat({Track("s263"), Track("samr")})),
                      Box("mdat", Bytes(4000, 0x55))});
    for (int percent = 10; percent <= 90; percent += 10) {
        SCOPED_TRACE(percent);
        const Bytes cut(clip.begin(), clip.begin() + (long)clip.size() * percent / 100);
        Reader r(cut);
        k4xMediaTypes t = {0, 0, 0};
        EXPECT_TRUE(k4xVideoSniff(&r.reader, &t));
        EXPECT_EQ(K4X_VIDEO_TYPE_3GPP, t.container);
        EXPECT_EQ(K4X_VIDEO_TYPE_H263, t.video);
        EXPECT_EQ(K4X_VIDEO_TYPE_AMR, t.audio);
    }
    // Cut inside the media data's own header, too.
    const Bytes header(clip.begin(), clip.end() - 4000 - 4);
    // The 160 bytes left are the file type, the moov and the size field of mdat, without its type.
    Reader r(header);
    k4xMediaTypes t = {0, 0, 0};
    EXPECT_TRUE(k4xVideoSniff(&r.reader, &t));
}

TEST(MediaSniff, AHundredThousandEmptyBoxesAreWalkedOnceEach)
{
    Bytes data = FileType({"isom"});
    for (int i = 0; i < 100000; ++i) {
        Bytes b = Header(8, "free");
        data.insert(data.end(), b.begin(), b.end());
    }
    Reader r(data);
    k4xMediaTypes t = {0, 0, 0};
    EXPECT_FALSE(k4xVideoSniff(&r.reader, &t));
    EXPECT_EQ(1, t.container);
    // One read for each box header, with 16 to spare for the file type and the end. A walk that
    // started over for each box, or read the bodies separately, would go far beyond this.
    EXPECT_LE(r.reads, 100000 + 16);
}

// The check compares content with extension, and one extension may take several kinds: mp3 also
// takes the WAVE and AMR heads, aac also takes an MP4 file. The extension wav takes nothing, not
// even a WAVE head.
TEST(MediaSniff, ImportersTakeTheContentOfTheirExtension)
{
    const Bytes movie = Movie({"isom"}, {"avc1"});
    const Bytes wav = Lit("RIFF\x24\0\0\0WAVEfmt ");
    // The same as the WAVE head but for the four letters after the size, so RIFF alone can't
    // decide.
    const Bytes qcp = Lit("RIFF\x24\0\0\0QLCMfmt ");
    const Bytes mp3 = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
    const Bytes adts = {0xFF, 0xF1, 0x50, 0x80, 0, 0, 0, 0};
    const Bytes midi = Lit("MThd\0\0\0\x06");
    const Bytes amr = Lit("#!AMR\n\x3c\0");
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F'};
    struct Case {
        const char* extension;
        Bytes head;
        bool takes;
    } cases[] = {
        {"mp3", mp3, true},
        {"mp3", wav, true},
        {"mp3", amr, true},
        {"mp3", adts, false},
        {"mp3", movie, false},
        {"aac", adts, true},
        {"aac", Text("ADIF...."), true},
        {"aac", movie, true},
        {"aac", mp3, false},
        {"mid", midi, true},
        {"mid", wav, false},
        {"3gp", movie, true},
        {"mp4", movie, true},
        {"mp4", mp3, false},
        {"jpg", jpeg, true},
        {"qcp", qcp, true},
        {"qcp", wav, false},
        {"wav", wav, false},
    };
    for (const Case& c : cases) {
        // The same extension appears in several rows, so the first byte of the content is added,
        // as a number, to tell them apart in a failure.
        SCOPED_TRACE(std::string(c.extension) + " " + std::to_string(c.head[0]));
        EXPECT_EQ(c.takes, k4xMediaExtensionTakes(c.extension, c.head.data(), (u32)c.head.size()));
    }
}

}  // namespace
