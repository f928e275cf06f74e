/*
 * Turns raw fuzz bytes into single runs of the decompression, crypto, big-integer and
 * secure-storage services. In most handlers the leading bytes pick parameters and the rest is
 * payload, and an input too short for its layout returns before any service starts. A World object
 * then brings up the needed service and tears it down at scope exit, where leaked host memory
 * aborts the run. Results are held against a reference worked out here (128-bit arithmetic,
 * adler32) or against rules such as lengths that fit and a heap left empty.
 */
#include "k4xservices_fuzz.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "k4x/k4x_compression.h"
#include "k4x/k4x_crypto.h"
#include "k4x/k4x_securestorage.h"
#include "k4xbigint.h"
#include "k4xcompression.h"
#include "k4xdevice_lifecycle.h"
#include "k4xmemory.h"
#include "k4xsecurestorage.h"
#include "native_services.h"

namespace {

// Aborts rather than using assert, so the check also holds in builds that define NDEBUG. The
// do/while makes it one statement, usable as the unbraced body of an if or a for.
#define FUZZ_CHECK(cond) \
    do {                 \
        if (!(cond))     \
            abort();     \
    } while (0)

// Output beyond this is not read: a small input may expand a lot.
const size_t kMaxOutput = 4u << 20;

// The services started for one input; stopping them leaves no host memory.
// The application's heap goes with the application (as the loader's go).
struct World {
    explicit World(unsigned services) { nsvc::Start(services, false); }
    ~World()
    {
        // The order matters: Stop releases what a handler left open, such as an unfinished stream,
        // and only after the application's heap is gone too must the count of host blocks be zero.
        nsvc::Stop();
        nsvc::DestroyAppHeap();
        FUZZ_CHECK(nsvc::HostBlocksLive() == 0);
    }
};

// The callback hands out exactly the input, never more than asked.
struct Source {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

s32 SourceRead(k4xCompressionReadInfo* info, void* user)
{
    Source* s = (Source*)user;
    // Checked before the casts below, where a negative size would turn into a huge size_t.
    FUZZ_CHECK(info->size > 0);
    // The smaller of what is left and what is asked. With 10 bytes, pos 8 and a request for 4 it
    // gives 2, and the next call gives 0, the end of the input.
    size_t n = s->size - s->pos < (size_t)info->size ? s->size - s->pos : (size_t)info->size;
    memcpy(info->buffer, s->data + s->pos, n);
    s->pos += n;
    return (s32)n;
}

// Reads a stream to its end; an exactly sized buffer per read, so that a
// byte written past *lenOut is a sanitizer report.
void Drain(k4xDecompressionHandle h, const u32* rooms, size_t roomCount)
{
    size_t total = 0;
    bool failed = false;
    // Ends on a successful empty read, on the second failure, or once 4 MiB have been read. Every
    // other pass adds at least one byte, so the loop cannot spin. The rooms must be nonzero, or an
    // empty read would not mean the end.
    for (size_t i = 0; total < kMaxOutput; ++i) {
        u32 room = rooms[i % roomCount];
        std::vector<u8> out(room);
        u32 len = room;
        k4xResult r = k4xCompressionDecompRead(h, out.data(), &len);
        if (failed)
            FUZZ_CHECK(r == 1);  // a failed stream keeps failing
        // A failing read must report no bytes and leave an error code. The first failure goes
        // round once more, to see that the next read fails as well, and the second one leaves the
        // loop.
        if (r != 0) {
            FUZZ_CHECK(len == 0);
            FUZZ_CHECK(nsvc::LastError(K4X_DEVICE_COMPRESSION).code != 0);
            if (failed)
                break;
            failed = true;
            continue;
        }
        FUZZ_CHECK(len <= room);
        if (len == 0)
            break;
        total += len;
    }
}

k4xCompressionAlg AlgOf(uint8_t b)
{
    // The whole byte is reduced, including the two top bits k4xFuzzDecompStream also uses as
    // flags: 0xC2 is 194, so it gives algorithm 4 with both flags set.
    return (k4xCompressionAlg)(b % 5);
}

}  // namespace

void k4xFuzzDecompStream(const uint8_t* data, size_t size)
{
    if (size < 5)
        return;
    World w(K4X_DEVICE_INIT_COMPRESSION);
    g_k4xDeviceGlobals.appRunning = data[0] & 0x80 ? 1 : 0;
    // The added 1 keeps every room above zero, as Drain needs. The factors spread the sizes: a
    // byte of 255 gives 256, 1786, 16321 or 261121 depending on its position.
    const u32 rooms[4] = {1u + data[1], 1u + data[2] * 7u, 1u + data[3] * 64u, 1u + data[4] * 1024u};
    Source src{data + 5, size - 5, 0};
    k4xDecompressionHandle h = k4xCompressionDecompInit(AlgOf(data[0]), SourceRead, &src);
    if (h == nullptr)
        return;
    Drain(h, rooms, 4);
    // Every second input leaves its stream for the service's stop.
    if (data[0] & 0x40) {
        // Closing must succeed even if Drain ended on a failed stream, and must give back
        // everything the stream took from the heap.
        FUZZ_CHECK(k4xCompressionDecompFinal(h) == 0);
        FUZZ_CHECK(nsvc::Heap().live == 0);
    }
}

void k4xFuzzGzip(const uint8_t* data, size_t size)
{
    // The header parser alone: what it consumes lies in the input.
    {
        // A heap copy of the exact size, so that a read past the input is a sanitizer report.
        std::vector<u8> copy(data, data + size);
        z_stream s;
        memset(&s, 0, sizeof s);
        s.next_in = copy.data();
        s.avail_in = (uInt)copy.size();
        if (k4xCompressionGzipHeader(&s) == Z_OK) {
            // The fixed part of a gzip header is 10 bytes, so success consumes at least that many.
            // The next check ties next_in and avail_in together: they must move by the same amount
            // and still meet at the end of the input.
            FUZZ_CHECK(s.next_in >= copy.data() + 10);
            FUZZ_CHECK(s.next_in + s.avail_in == copy.data() + copy.size());
        } else {
            // A refused header must leave the stream where it was, with nothing consumed.
            FUZZ_CHECK(s.next_in == copy.data() && s.avail_in == copy.size());
        }
    }
    World w(K4X_DEVICE_INIT_COMPRESSION);
    Source src{data, size, 0};
    k4xDecompressionHandle h = k4xCompressionDecompInit(K4X_COMPRESSION_ALG_GZIP, SourceRead, &src);
    if (h == nullptr)
        return;
    const u32 rooms[] = {4096};
    Drain(h, rooms, 1);
    FUZZ_CHECK(k4xCompressionDecompFinal(h) == 0);
}

void k4xFuzzDecomp(const uint8_t* data, size_t size)
{
    if (size < 3)
        return;
    World w(K4X_DEVICE_INIT_COMPRESSION);
    g_k4xDeviceGlobals.appRunning = 1;  // the own buffer is the application's heap
    // Big-endian, so bytes 1 and 0 give 256. Zero passes a null out pointer, which asks the
    // service to allocate the output itself.
    const u32 room = (u32)data[1] << 8 | data[2];
    std::vector<u8> caller(room ? room : 1);
    void* out = room ? caller.data() : nullptr;
    u32 len = room;
    // The input copied to a block of its own size: reading past it is a
    // sanitizer report.
    std::vector<u8> in(data + 3, data + size);
    // The data() of an empty vector may be null, so an input with no payload passes the original
    // pointer with length 0 instead.
    k4xResult r = k4xCompressionDecomp(in.empty() ? data : in.data(), (u32)in.size(), &out, &len,
                                       (k4xCompressionAlg)(data[0] % 6));
    if (r != 0) {
        // On failure the out pointer is either null or still the caller's buffer; a block the
        // service allocated must be neither handed out nor left on the heap.
        FUZZ_CHECK(out == nullptr || (room && out == caller.data()));
        FUZZ_CHECK(nsvc::Heap().live == 0);
        return;
    }
    if (room) {
        FUZZ_CHECK(out == caller.data() && len <= room);
    } else {
        // A null result is accepted only for empty output. The block belongs to the caller and is
        // freed before the heap is checked below.
        FUZZ_CHECK(out != nullptr || len == 0);
        k4xFree(out);
    }
    FUZZ_CHECK(nsvc::Heap().live == 0);
}

void k4xFuzzRsa(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    World w(K4X_DEVICE_INIT_CRYPTO);
    // Length bytes from 250 give zero and negative lengths; the modulus
    // (up to 1024 bits) and the exponent stay short so that one check is
    // quick.
    const u8* p = data + 4;
    size_t left = size - 4;
    const u8* parts[4];
    s32 lens[4];
    for (int i = 0; i < 4; ++i) {
        int b = data[i];
        // Bytes 250 to 255 give 0 to -5. Others are cut per part: 200 stays 200 for the signature
        // and hash, becomes 71 for the modulus (200 % 129) and 0 for the exponent (200 % 4).
        s32 want = b >= 250 ? 250 - b : (i == 3 ? b % 4 : i == 2 ? b % 129 : b);
        // The parts are taken in order from the same bytes, so a short input shortens the later
        // ones or leaves them empty.
        size_t take = want > 0 ? ((size_t)want < left ? (size_t)want : left) : 0;
        parts[i] = p;
        lens[i] = want > 0 ? (s32)take : want;
        if (want > 0 && take == 0)
            lens[i] = 0;
        p += take;
        left -= take;
    }
    // Each part gets a block of its own size, so that reading past one is a sanitizer report
    // instead of running into the next part.
    std::vector<std::vector<u8>> copies;
    for (int i = 0; i < 4; ++i)
        copies.emplace_back(parts[i], parts[i] + (lens[i] > 0 ? lens[i] : 0));
    // Empty parts point at the input rather than at null, so a zero or negative length is tested
    // by itself.
    const u8* ptr[4];
    for (int i = 0; i < 4; ++i)
        ptr[i] = copies[i].empty() ? data : copies[i].data();
    k4xResult r = k4xCryptoVerifyRsa(ptr[0], lens[0], ptr[1], lens[1], ptr[2], lens[2], ptr[3], lens[3]);
    FUZZ_CHECK(r == 0 || r == 1);
    // The library's own consistency never breaks.
    for (const std::string& line : nsvc::Lines())
        FUZZ_CHECK(line.find("check") == std::string::npos && line.find("un-freed") == std::string::npos &&
                   line.find("refs") == std::string::npos);
}

namespace {

typedef unsigned __int128 u128;

// Sign and magnitude apart, so that a negative number can use all 128 bits. Zero may carry either
// sign; Same treats both as equal.
struct Signed128 {
    bool negative;
    u128 magnitude;
};

Signed128 Read128(const uint8_t* p)
{
    // Takes 17 bytes, which the caller must have: the low bit of the first is the sign, the other
    // 16 are the magnitude, big-endian. k4xFuzzBigintArith takes the next bit of that first byte
    // as the sign of a long number.
    Signed128 v{(p[0] & 1) != 0, 0};
    for (int i = 1; i <= 16; ++i)
        v.magnitude = v.magnitude << 8 | p[i];
    return v;
}

bint* ToBint(const Signed128& v)
{
    u8 bytes[16];
    for (int i = 0; i < 16; ++i)
        bytes[i] = (u8)(v.magnitude >> (8 * (15 - i)));
    bint* n = bint_from_bytes(bytes, sizeof bytes);
    // The result belongs to the caller. The bint calls in these handlers consume their operands,
    // which is why the temporaries made here are never freed by hand.
    return v.negative ? bint_negate(n) : n;
}

// The value of n (consumed), which must fit in 128 bits.
Signed128 FromBint(bint* n)
{
    FUZZ_CHECK(n != nullptr);
    Signed128 v{n->sign < 0, 0};
    // Components hold 31 bits each, the lowest first, so the value is built from the top one down.
    for (s32 i = n->num_comps - 1; i >= 0; --i) {
        FUZZ_CHECK(n->comps[i] >= 0 && n->comps[i] < ((s64)1 << 31));
        // The top 31 bits must be clear before the shift (128 - 31 = 97), or a number too long for
        // the reference would lose bits and might still compare equal.
        FUZZ_CHECK(v.magnitude >> 97 == 0);
        v.magnitude = v.magnitude << 31 | (u128)n->comps[i];
    }
    bint_free(n);
    return v;
}

bool Same(const Signed128& a, const Signed128& b)
{
    return a.magnitude == b.magnitude && (a.magnitude == 0 || a.negative == b.negative);
}

}  // namespace

void k4xFuzzBigintDivide(const uint8_t* data, size_t size)
{
    if (size < 34)
        return;
    Signed128 a = Read128(data), b = Read128(data + 17);
    // The reference has no result for a zero divisor.
    if (b.magnitude == 0)
        return;
    World w(K4X_DEVICE_INIT_CRYPTO);
    bint_initialize();
    {
        // Quotients and remainders toward zero, the remainder with a's sign.
        Signed128 q{a.negative != b.negative, a.magnitude / b.magnitude};
        // For -7 and 2 the quotient is -3 and the remainder -1.
        Signed128 r{a.negative, a.magnitude % b.magnitude};
        FUZZ_CHECK(Same(q, FromBint(bint_divide(ToBint(a), ToBint(b)))));
        FUZZ_CHECK(Same(r, FromBint(bint_rem(ToBint(a), ToBint(b)))));
        // The modulus in 0..m-1 for m = |b|.
        Signed128 m{false, b.magnitude};
        // A negative a is turned round into the range: -7 modulo 3 has 7 % 3 = 1, so 3 - 1 = 2. A
        // remainder of 0 stays 0 and does not become m.
        u128 mod = a.magnitude % m.magnitude;
        if (a.negative && mod != 0)
            mod = m.magnitude - mod;
        FUZZ_CHECK(Same(Signed128{false, mod}, FromBint(bint_mod(ToBint(a), ToBint(m)))));
        // By a machine integer.
        s64 d = (s64)(u64)b.magnitude;
        // The low 64 bits of b can be zero although b is not, as with 2^64. INT64_MIN is left out
        // because negating it overflows. The sign of d is its own top bit, not b's.
        if (d != 0 && d != INT64_MIN) {
            u64 dm = d < 0 ? (u64)-d : (u64)d;
            Signed128 qi{a.negative != (d < 0), a.magnitude / dm};
            FUZZ_CHECK(Same(qi, FromBint(bint_int_divide(ToBint(a), d))));
        }
    }
    bint_terminate();
    for (const std::string& line : nsvc::Lines())
        FUZZ_CHECK(line.find("ERROR: K4X_") == std::string::npos);
}

namespace {

typedef __int128 s128;

s128 Value(const Signed128& v)
{
    // The magnitude must be below 2^127 for the cast and the negation to hold; the callers mask
    // their operands to 125 or 62 bits.
    return v.negative ? -(s128)v.magnitude : (s128)v.magnitude;
}

Signed128 FromValue(s128 v)
{
    return Signed128{v < 0, v < 0 ? (u128)-v : (u128)v};
}

// Big-endian bytes as a number, negative when asked.
bint* FromBytes(const uint8_t* p, size_t n, bool negative)
{
    bint* b = bint_from_bytes(p, (s32)n);
    return negative ? bint_negate(b) : b;
}

u128 MulMod(u128 x, u128 y, u128 m)
{
    // The product must fit in 128 bits: with m below 2^62 and both factors already reduced, it
    // stays below 2^124.
    return x * y % m;
}

}  // namespace

void k4xFuzzBigintArith(const uint8_t* data, size_t size)
{
    if (size < 42)
        return;
    Signed128 a = Read128(data), b = Read128(data + 17);
    // Room for sums and products in the reference's 128 bits.
    a.magnitude &= ((u128)1 << 125) - 1;
    b.magnitude &= ((u128)1 << 125) - 1;
    const u32 u = (u32)data[34] << 24 | (u32)data[35] << 16 | (u32)data[36] << 8 | data[37];
    const s32 i = (s32)((u32)data[38] << 24 | (u32)data[39] << 16 | (u32)data[40] << 8 | data[41]);
    World w(K4X_DEVICE_INIT_CRYPTO);
    bint_initialize();
    // The numbers bint_initialize keeps for itself, the baseline for the leak check at the end.
    const s32 constants = bint_active_count();
    {
        const s128 x = Value(a), y = Value(b);
        FUZZ_CHECK(Same(FromValue(x + y), FromBint(bint_add(ToBint(a), ToBint(b)))));
        FUZZ_CHECK(Same(FromValue(x - y), FromBint(bint_subtract(ToBint(a), ToBint(b)))));
        FUZZ_CHECK(Same(FromValue(x + (s128)u), FromBint(bint_int_add(ToBint(a), u))));
        FUZZ_CHECK(Same(FromValue(-x), FromBint(bint_negate(ToBint(a)))));
        // Shifting the magnitude rounds toward zero: half of -7 is -3, where an arithmetic shift
        // of the signed value would give -4.
        Signed128 half{a.negative, a.magnitude >> 1};
        FUZZ_CHECK(Same(half, FromBint(bint_half(ToBint(a)))));
        const int order = x < y ? -1 : x > y ? 1 : 0;
        FUZZ_CHECK(bint_compare(ToBint(a), ToBint(b)) == order);
        FUZZ_CHECK(bint_is_zero(ToBint(a)) == (x == 0));
        FUZZ_CHECK(bint_is_odd(ToBint(a)) == (int)(a.magnitude & 1));
        FUZZ_CHECK(bint_is_negative(ToBint(a)) == (x < 0));

        // Products of operands cut to 62 bits.
        Signed128 sa{a.negative, a.magnitude & (((u128)1 << 62) - 1)};
        Signed128 sb{b.negative, b.magnitude & (((u128)1 << 62) - 1)};
        FUZZ_CHECK(Same(FromValue(Value(sa) * Value(sb)), FromBint(bint_multiply(ToBint(sa), ToBint(sb)))));
        FUZZ_CHECK(Same(FromValue(Value(sa) * i), FromBint(bint_int_multiply(ToBint(sa), i))));

        // Modular powers with a modulus below 2^62 by square and multiply.
        const u128 m = b.magnitude >> 63 & (((u128)1 << 62) - 1);
        // The modulus comes from the bits of b above those in sb. Zero has no modulus and 1 makes
        // every power 0, so both are skipped.
        if (m >= 2) {
            const u128 e = u;
            u128 want = 1, base = sa.magnitude % m;
            // For exponent 5, binary 101, the first and third passes multiply in base and base^4,
            // giving base^5.
            for (u128 k = e; k != 0; k >>= 1) {
                if (k & 1)
                    want = MulMod(want, base, m);
                base = MulMod(base, base, m);
            }
            bint* got = bint_mod_power(ToBint(Signed128{false, sa.magnitude}), ToBint(Signed128{false, e}),
                                       ToBint(Signed128{false, m}));
            FUZZ_CHECK(Same(Signed128{false, want % m}, FromBint(got)));
        }

        // The rest as two long numbers: the split product against the
        // schoolbook one, and division undoing multiplication. 64 bytes
        // each are 17 components, enough for the Karatsuba split.
        const uint8_t* rest = data + 42;
        // At most 128 bytes are used, and an odd count gives B the extra one: 3 bytes split into 1
        // and 2. With none left both numbers are empty.
        const size_t n = size - 42 < 128 ? size - 42 : 128, h = n / 2;
        bint* A = FromBytes(rest, h, (data[0] & 2) != 0);
        bint* B = FromBytes(rest + h, n - h, (data[17] & 2) != 0);
        // A and B are needed again below, so each call is given copies to consume.
        bint* product = bint_multiply(bint_copy(A), bint_copy(B));
        FUZZ_CHECK(bint_compare(bint_copy(product), bint_multiply_schoolbook(bint_copy(A), bint_copy(B))) ==
                   0);
        FUZZ_CHECK(bint_compare(bint_subtract(bint_add(bint_copy(A), bint_copy(B)), bint_copy(B)),
                                bint_copy(A)) == 0);
        if (!bint_is_zero(bint_copy(B))) {
            FUZZ_CHECK(bint_compare(bint_divide(bint_copy(product), bint_copy(B)), bint_copy(A)) == 0);
            FUZZ_CHECK(bint_is_zero(bint_rem(bint_copy(product), bint_copy(B))));
            // The identity A = q * B + r for operands of any sign and length; q and r are handed
            // over without copies, as this is their last use.
            bint* q = bint_divide(bint_copy(A), bint_copy(B));
            bint* r = bint_rem(bint_copy(A), bint_copy(B));
            FUZZ_CHECK(bint_compare(bint_add(bint_multiply(q, bint_copy(B)), r), bint_copy(A)) == 0);
        }
        bint_free(product);
        bint_free(A);
        bint_free(B);
    }
    // Every number taken back.
    FUZZ_CHECK(bint_active_count() == constants);
    bint_terminate();
    for (const std::string& line : nsvc::Lines())
        FUZZ_CHECK(line.find("ERROR: K4X_") == std::string::npos);
}

void k4xFuzzStorageGet(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    World w(K4X_DEVICE_INIT_STORAGE);
    const u16 room = (u16)(data[0] << 8 | data[1]);
    const std::string file((const char*)data + 2, size - 2);
    nsvc::FileSystem().data[K4X_SECURESTORAGE_FILE] = file;
    std::vector<u8> out(room ? room : 1);
    k4xResult r = k4xSecureStorageGet(out.data(), room);
    const s32 code = nsvc::LastError(K4X_DEVICE_SECURESTORAGE).code;
    // The branches follow the order in which the errors take precedence. With room 8, a file of 3
    // bytes is corrupt, one of 13 does not fit, and for one of 12 the checksum decides.
    if (room == 0) {
        FUZZ_CHECK(r == 1 && code == K4X_SECURESTORAGE_ERR_PARAM);
    } else if (file.size() < 4) {
        FUZZ_CHECK(r == 1 && code == K4X_SECURESTORAGE_ERR_CORRUPT);
    } else if (file.size() > (size_t)room + 4) {
        FUZZ_CHECK(r == 1 && code == K4X_SECURESTORAGE_ERR_INSUFF);
    } else {
        // The record starts with its checksum, little-endian. The casts through u8 keep a signed
        // char from spreading its sign into the upper bytes.
        u32 stored =
            (u32)(u8)file[0] | (u32)(u8)file[1] << 8 | (u32)(u8)file[2] << 16 | (u32)(u8)file[3] << 24;
        u32 sum = (u32)adler32(1, (const Bytef*)file.data() + 4, (uInt)(file.size() - 4));
        // Checked both ways: a matching checksum must be accepted and a wrong one refused. An
        // empty payload has the sum 1, so the file 01 00 00 00 reads back as an empty record.
        FUZZ_CHECK((r == 0) == (stored == sum));
        FUZZ_CHECK(r == 0 || code == K4X_SECURESTORAGE_ERR_CORRUPT);
        if (r == 0)
            FUZZ_CHECK(memcmp(out.data(), file.data() + 4, file.size() - 4) == 0);
    }
    // The file must be closed on every path, the refused ones included.
    FUZZ_CHECK(nsvc::FileSystem().open == 0);
}
