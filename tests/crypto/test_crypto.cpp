// The CRYPTO service: SHA-1 against the standard's vectors and openssl,
// on both compressors; the handles; RSA signatures made by openssl; the
// random sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "crypto_tools.h"
#include "k4xcrypto.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "native_services.h"

using crypto_tools::Bytes;

namespace {

// TearDown allows the SHA instructions again, because some tests end with the portable compressor
// selected, and the host block count is read only after the service has stopped and given up
// handles left open.
class Crypto : public ::testing::Test {
protected:
    void SetUp() override
    {
        nsvc::Start(K4X_DEVICE_INIT_CRYPTO, false);
        crypto_tools::ForgetReports();
    }
    void TearDown() override
    {
        k4xSha1AllowShaInstructions(true);
        nsvc::Stop();
        EXPECT_EQ(0, nsvc::HostBlocksLive());
    }
    static nsvc::Error Last() { return nsvc::LastError(K4X_DEVICE_CRYPTO); }
    // Both block compressors: the SHA instructions (where the processor
    // has them) and portable C.
    static std::vector<bool> Compressors() { return {true, false}; }
};

std::string HexOf(const u8* d, size_t n)
{
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

TEST_F(Crypto, Sha1StandardVectors)
{
    // The lengths reach different padding paths: 3 bytes fit one block, 56 bytes leave no room for
    // the end bit and the 8-byte length in a 64-byte block and need a second one, and 1000000
    // bytes are exactly 15625 blocks with the padding in a block of its own.
    struct Case {
        std::string data;
        const char* digest;
    } cases[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (bool sha : Compressors()) {
        // True only permits the instructions; on a processor without them both rounds run the
        // portable code, so the trace asks which one is in use.
        k4xSha1AllowShaInstructions(sha);
        SCOPED_TRACE(k4xSha1UsesShaInstructions() ? "SHA instructions" : "portable");
        for (const Case& c : cases) {
            u8 d[20];
            ASSERT_EQ(0, k4xCryptoSha1(c.data.data(), (s32)c.data.size(), d));
            EXPECT_EQ(c.digest, HexOf(d, 20));
        }
        u8 d[20];
        // A null pointer counts as empty input whatever the length says, so 99 bytes are not read.
        ASSERT_EQ(0, k4xCryptoSha1(nullptr, 99, d));
        EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", HexOf(d, 20));  // the empty input
    }
}

TEST_F(Crypto, Sha1MatchesOpensslForEveryLengthAndSplit)
{
    std::mt19937 rng(9);
    std::vector<std::string> messages;
    // Up to 300 bytes cover several block ends: 55 bytes are the most that still share a block
    // with the 9 bytes of padding, and 119, 183 and 247 are the same point in later blocks.
    for (int len = 0; len <= 300; ++len) {
        std::string m((size_t)len, '\0');
        for (char& c : m)
            c = (char)rng();
        messages.push_back(m);
    }
    std::vector<Bytes> expected = crypto_tools::OpensslSha1All(messages);
    ASSERT_EQ(messages.size(), expected.size());
    for (bool sha : Compressors()) {
        k4xSha1AllowShaInstructions(sha);
        for (size_t i = 0; i < messages.size(); ++i) {
            const std::string& m = messages[i];
            SCOPED_TRACE(std::to_string(m.size()) + (sha ? " sha" : " portable"));
            u8 d[20];
            ASSERT_EQ(0, k4xCryptoSha1(m.data(), (s32)m.size(), d));
            EXPECT_EQ(HexOf(expected[i].data(), 20), HexOf(d, 20));
            // Streamed: a first piece of every length, then pieces of 1, 63
            // and 64 in turn.
            for (size_t first : {(size_t)0, (size_t)1, m.size() / 3, m.size()}) {
                k4xSHA1* h = k4xCryptoSha1Init();
                ASSERT_NE(nullptr, h);
                size_t at = 0;
                const size_t pieces[] = {first, 1, 63, 64};
                // The pieces repeat until the message is used up, the last one cut to what is
                // left: 100 bytes with first = 33 go in as 33, 1, 63 and 3. A first of 0 makes an
                // update without data, and an empty message gets no update at all.
                for (int p = 0; at < m.size(); p = (p + 1) % 4) {
                    size_t n = std::min(pieces[p], m.size() - at);
                    ASSERT_EQ(0, k4xCryptoSha1Update(h, m.data() + at, (s32)n));
                    at += n;
                }
                // Final gives the handle back. Only four can be open at once, and each compressor
                // goes through 301 * 4 = 1204 of them.
                ASSERT_EQ(0, k4xCryptoSha1Final(h, d));
                EXPECT_EQ(HexOf(expected[i].data(), 20), HexOf(d, 20));
            }
        }
    }
}

TEST_F(Crypto, Sha1Handles)
{
    // "a", "b", "c" through one handle.
    k4xSHA1* h = k4xCryptoSha1Init();
    for (const char* piece : {"a", "b", "c"})
        EXPECT_EQ(0, k4xCryptoSha1Update(h, piece, 1));
    u8 d[20];
    EXPECT_EQ(0, k4xCryptoSha1Final(h, d));
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", HexOf(d, 20));

    k4xSHA1* four[4];
    // The handle above was freed by its Final, so all four slots are open; the fifth request must
    // fail.
    for (k4xSHA1*& f : four)
        ASSERT_NE(nullptr, f = k4xCryptoSha1Init());
    EXPECT_EQ(nullptr, k4xCryptoSha1Init());
    EXPECT_EQ(K4X_CRYPTO_ERR_TOO_MANY, Last().code);
    EXPECT_EQ(K4X_ERROR_PRIORITY_MAJOR, Last().priority);
    EXPECT_EQ("Too many k4xSHA1 handles", Last().detail);
    // The one-shot call needs a handle too.
    EXPECT_EQ(1, k4xCryptoSha1("abc", 3, d));
    // The failed Init has recorded TOO_MANY by then; the one-shot call records its own DEVICE
    // error over it.
    EXPECT_EQ(K4X_CRYPTO_ERR_DEVICE, Last().code);
    EXPECT_EQ("k4xCryptoSha1Init failure", Last().detail);

    // Final with no digest frees the handle; it is then invalid.
    EXPECT_EQ(0, k4xCryptoSha1Final(four[1], nullptr));
    k4xSHA1* stray = (k4xSHA1*)((char*)four[0] + 4);
    // A released handle, an address inside a slot and null must each be refused by both Update and
    // Final, with the pointer named in the error.
    for (k4xSHA1* bad : {four[1], stray, (k4xSHA1*)nullptr}) {
        char expected[64];
        snprintf(expected, sizeof expected, "Invalid k4xSHA1 handle %p", (void*)bad);
        for (int final = 0; final < 2; ++final) {
            nsvc::ClearErrors();
            EXPECT_EQ(1, final ? k4xCryptoSha1Final(bad, d) : k4xCryptoSha1Update(bad, "x", 1));
            EXPECT_EQ(K4X_CRYPTO_ERR_PARAM, Last().code);
            EXPECT_EQ(K4X_ERROR_PRIORITY_MAJOR, Last().priority);
            EXPECT_EQ(expected, Last().detail);
        }
    }
    EXPECT_NE(nullptr, k4xCryptoSha1Init());  // its slot again
    // Nothing to add: nothing checked.
    EXPECT_EQ(0, k4xCryptoSha1Update(stray, nullptr, 5));
    EXPECT_EQ(0, k4xCryptoSha1Update(stray, "x", 0));

    EXPECT_EQ(1, k4xCryptoSha1("abc", 3, nullptr));
    EXPECT_EQ(K4X_CRYPTO_ERR_PARAM, Last().code);
    EXPECT_EQ("k4xCryptoSha1 hash0", Last().detail);
    // Zero bytes are nothing to add, but a negative length is a parameter error even on an open
    // handle.
    EXPECT_EQ(1, k4xCryptoSha1Update(four[0], "abc", -3));
    EXPECT_EQ(K4X_CRYPTO_ERR_PARAM, Last().code);
    // Handles still open when the service stops are discarded by it.
}

// One key with a message, its SHA-1 and two signatures of it: one over the DigestInfo, one over
// the bare 20 bytes. The service accepts both forms.
struct Signed {
    crypto_tools::RsaKey key;
    std::string message;
    Bytes digest;
    Bytes withDigestInfo;
    Bytes bare;
};

const std::vector<Signed>& Signatures()
{
    // Filled on the first call and kept, because making keys with openssl takes long. Other tests
    // pick entries by index, so the loop order matters: 0 and 1 are 1000 bits, 2 and 3 are 1024, 4
    // and 5 are 2048, with e = 3 at the even places.
    static std::vector<Signed> all;
    if (all.empty()) {
        for (int bits : {1000, 1024, 2048}) {
            for (int e : {3, 65537}) {
                Signed s;
                s.key = crypto_tools::GenRsa(bits, e);
                s.message = "signed message " + std::to_string(bits) + " " + std::to_string(e);
                s.digest = crypto_tools::OpensslSha1(s.message);
                s.withDigestInfo = crypto_tools::SignWithDigestInfo(s.key, s.message);
                s.bare = crypto_tools::SignBareDigest(s.key, s.digest);
                all.push_back(s);
            }
        }
    }
    return all;
}

k4xResult Verify(const Bytes& sig, const Bytes& digest, const crypto_tools::RsaKey& key)
{
    return k4xCryptoVerifyRsa(sig.data(), (s32)sig.size(), digest.data(), (s32)digest.size(),
                              key.modulus.data(), (s32)key.modulus.size(), key.exponent.data(),
                              (s32)key.exponent.size());
}

TEST_F(Crypto, RsaSignaturesOfOpensslVerify)
{
    for (const Signed& s : Signatures()) {
        SCOPED_TRACE(std::to_string(s.key.modulus.size() * 8) + " bits, e " +
                     std::to_string(s.key.exponent.back()));
        ASSERT_EQ(20u, s.digest.size());
        ASSERT_EQ(s.key.modulus.size(), s.withDigestInfo.size());
        nsvc::Asserts().clear();
        EXPECT_EQ(0, Verify(s.withDigestInfo, s.digest, s.key));
        EXPECT_EQ(0, Verify(s.bare, s.digest, s.key));
        EXPECT_EQ(K4X_CRYPTO_ERR_NONE, Last().code);
        // A 1000-bit key has odd lengths: asserted, and verified all the same.
        const bool odd = s.key.modulus.size() % 2 != 0;
        EXPECT_EQ(odd, nsvc::HasAssert("(modulusBytesLen & 0x01) == 0"));
        EXPECT_EQ(odd, nsvc::HasAssert("(signatureBytesLen & 0x01) == 0"));

        // One bit is flipped in the first byte, near the middle and in the last byte: for 128
        // bytes bits 0, 512 and 1023, in bytes 0, 64 and 127.
        for (size_t bit : {(size_t)0, s.withDigestInfo.size() * 4, s.withDigestInfo.size() * 8 - 1}) {
            Bytes flipped = s.withDigestInfo;
            flipped[bit / 8] ^= (u8)(1u << (bit % 8));
            EXPECT_EQ(1, Verify(flipped, s.digest, s.key));
        }
        Bytes otherDigest = s.digest;
        otherDigest[19] ^= 1;
        EXPECT_EQ(1, Verify(s.withDigestInfo, otherDigest, s.key));
        EXPECT_EQ(K4X_CRYPTO_ERR_NONE, Last().code);  // a mismatch is no error
    }
    EXPECT_TRUE(crypto_tools::CryptoReports().empty());
}

TEST_F(Crypto, RsaOddShapesOnlyFailToMatch)
{
    const Signed& s = Signatures()[2];  // 1024 bits, e 3
    Bytes shortModulus(s.key.modulus.begin(), s.key.modulus.begin() + 16);
    // The digest with a zero added and the digest cut by a byte both agree with the signed one
    // over the shorter length, so the lengths must count too.
    Bytes longHash = s.digest;
    longHash.push_back(0);
    Bytes shortHash(s.digest.begin(), s.digest.end() - 1);
    struct Case {
        const char* name;
        Bytes sig, hash, modulus;
    } cases[] = {
        {"modulus of 16 bytes", s.withDigestInfo, s.digest, shortModulus},
        {"modulus of 1 byte", s.withDigestInfo, s.digest, Bytes{0xC5}},
        {"hash of 21 bytes", s.withDigestInfo, longHash, s.key.modulus},
        {"hash of 19 bytes", s.withDigestInfo, shortHash, s.key.modulus},
        {"hash longer than the modulus", s.withDigestInfo, Bytes(300, 0xAB), s.key.modulus},
        {"zero modulus", s.withDigestInfo, s.digest, Bytes(128, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nsvc::ClearErrors();
        EXPECT_EQ(1, k4xCryptoVerifyRsa(c.sig.data(), (s32)c.sig.size(), c.hash.data(), (s32)c.hash.size(),
                                        c.modulus.data(), (s32)c.modulus.size(), s.key.exponent.data(),
                                        (s32)s.key.exponent.size()));
    }
}

// a + b, big-endian, one byte longer.
Bytes AddBigEndian(const Bytes& a, const Bytes& b)
{
    // The extra byte takes the last carry: FF + 01 gives v = 256, so 00 is stored and 1 carried,
    // and the result is 01 00. Adding an empty b only puts a zero byte in front, the form the DER
    // cases use.
    Bytes sum(std::max(a.size(), b.size()) + 1, 0);
    unsigned carry = 0;
    for (size_t i = 0; i < sum.size(); ++i) {
        unsigned v = carry;
        if (i < a.size())
            v += a[a.size() - 1 - i];
        if (i < b.size())
            v += b[b.size() - 1 - i];
        sum[sum.size() - 1 - i] = (u8)v;
        carry = v >> 8;
    }
    return sum;
}

// What must not verify although the arithmetic alone would let it, and the
// key forms that must: a signature as large as the modulus or larger, a
// "digest" of another length signed as such, a modulus in its DER form.
TEST_F(Crypto, RsaRefusesWhatNoSha1SignatureIs)
{
    const Signed& s = Signatures()[3];  // 1024 bits, e 65537
    // s + n leaves the same remainder as s modulo n, so the power comes out right and only a check
    // that the signature is below the modulus refuses it. The zero byte of the DER forms must be
    // passed over instead, and the exponent 00 00 01 00 01 counts as its three significant bytes.
    struct Case {
        const char* name;
        Bytes sig, hash, modulus, exponent;
        k4xResult result;
        s32 code;
    } cases[] = {
        {"s + n", AddBigEndian(s.withDigestInfo, s.key.modulus), s.digest, s.key.modulus, s.key.exponent, 1,
         K4X_CRYPTO_ERR_NONE},
        {"bare s + n", AddBigEndian(s.bare, s.key.modulus), s.digest, s.key.modulus, s.key.exponent, 1,
         K4X_CRYPTO_ERR_NONE},
        {"s = n", s.key.modulus, s.digest, s.key.modulus, s.key.exponent, 1, K4X_CRYPTO_ERR_NONE},
        {"DER modulus", s.withDigestInfo, s.digest, AddBigEndian(s.key.modulus, {}), s.key.exponent, 0,
         K4X_CRYPTO_ERR_NONE},
        {"DER modulus, bare", s.bare, s.digest, AddBigEndian(s.key.modulus, {}), s.key.exponent, 0,
         K4X_CRYPTO_ERR_NONE},
        {"exponent with zeros before", s.withDigestInfo, s.digest, s.key.modulus,
         AddBigEndian(AddBigEndian(s.key.exponent, {}), {}), 0, K4X_CRYPTO_ERR_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nsvc::ClearErrors();
        nsvc::Asserts().clear();
        EXPECT_EQ(c.result, k4xCryptoVerifyRsa(c.sig.data(), (s32)c.sig.size(), c.hash.data(),
                                               (s32)c.hash.size(), c.modulus.data(), (s32)c.modulus.size(),
                                               c.exponent.data(), (s32)c.exponent.size()));
        EXPECT_EQ(c.code, Last().code);
        // The DER modulus has 129 bytes, yet the even-length assert must stay quiet: its leading
        // zero does not count.
        EXPECT_FALSE(nsvc::HasAssert("(modulusBytesLen & 0x01) == 0"));
    }
    // Values of 19, 21 and 32 bytes signed bare, exactly as a digest is.
    for (size_t length : {19u, 21u, 32u}) {
        SCOPED_TRACE(length);
        Bytes value(s.digest.begin(), s.digest.end());
        // 19 cuts the digest, while 21 and 32 extend it with 5A bytes. The signature is valid for
        // that value, so the length alone is the reason for refusal, and it is reported as a
        // parameter error, unlike a mismatch.
        value.resize(length, 0x5A);
        const Bytes sig = crypto_tools::SignBareDigest(s.key, value);
        nsvc::ClearErrors();
        EXPECT_EQ(1, Verify(sig, value, s.key));
        EXPECT_EQ(K4X_CRYPTO_ERR_PARAM, Last().code);
    }
}

// Public exponents are small: a long one is refused at once instead of
// holding the device for seconds.
TEST_F(Crypto, RsaRefusesALongExponentAtOnce)
{
    // The 2048-bit key is taken here, as the cost of a power grows with the modulus.
    const Signed& s = Signatures()[4];  // 2048 bits, e 3
    Bytes longExponent(512, 0xFF);      // 4096 bits
    Bytes fiveBytes = {0x01, 0x00, 0x00, 0x00, 0x01};
    Bytes aboveModulus = {0x01, 0x01};  // 257 against a modulus of one byte
    const Bytes oneByteModulus = {0xC5};
    struct Case {
        const char* name;
        Bytes modulus, exponent;
    } cases[] = {
        {"4096 bits", s.key.modulus, longExponent},
        {"33 bits", s.key.modulus, fiveBytes},
        {"longer than the modulus", oneByteModulus, aboveModulus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nsvc::ClearErrors();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(1, k4xCryptoVerifyRsa(s.withDigestInfo.data(), (s32)s.withDigestInfo.size(),
                                        s.digest.data(), (s32)s.digest.size(), c.modulus.data(),
                                        (s32)c.modulus.size(), c.exponent.data(), (s32)c.exponent.size()));
        // The result 1 could also follow a full computation; the time limit and the PARAM code
        // show the early refusal.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(K4X_CRYPTO_ERR_PARAM, Last().code);
    }
}

TEST_F(Crypto, RsaArgumentsAreChecked)
{
    const Signed& s = Signatures()[2];
    const u8* sig = s.withDigestInfo.data();
    const u8* h = s.digest.data();
    const u8* n = s.key.modulus.data();
    const u8* e = s.key.exponent.data();
    // The lengths that fit this key are 128 for signature and modulus, 20 for the hash and 1 for
    // the exponent 3. Each case makes one argument unusable: first the four pointers as null, then
    // the four lengths as 0, then as negative numbers.
    struct Case {
        const u8 *sig, *h, *n, *e;
        s32 sigLen, hLen, nLen, eLen;
    } cases[] = {
        {nullptr, h, n, e, 128, 20, 128, 1},   {sig, nullptr, n, e, 128, 20, 128, 1},
        {sig, h, nullptr, e, 128, 20, 128, 1}, {sig, h, n, nullptr, 128, 20, 128, 1},
        {sig, h, n, e, 0, 20, 128, 1},         {sig, h, n, e, 128, 0, 128, 1},
        {sig, h, n, e, 128, 20, 0, 1},         {sig, h, n, e, 128, 20, 128, 0},
        {sig, h, n, e, -128, 20, 128, 1},      {sig, h, n, e, 128, -20, 128, 1},
        {sig, h, n, e, 128, 20, -128, 1},      {sig, h, n, e, 128, 20, 128, -1},
    };
    for (const Case& c : cases) {
        nsvc::ClearErrors();
        EXPECT_EQ(1, k4xCryptoVerifyRsa(c.sig, c.sigLen, c.h, c.hLen, c.n, c.nLen, c.e, c.eLen));
        EXPECT_EQ(K4X_CRYPTO_ERR_PARAM, Last().code);
        EXPECT_EQ(K4X_ERROR_PRIORITY_NORMAL, Last().priority);
    }
}

TEST_F(Crypto, RandomComesFromTheProviderElseTheFallback)
{
    nsvc::Stop();
    nsvc::Start(K4X_DEVICE_INIT_CRYPTO, true);
    EXPECT_EQ((s32)0x11223344, k4xCryptoRand());
    EXPECT_EQ(0, nsvc::Random().fallbackCalls);

    nsvc::Random().providerWorks = false;
    EXPECT_EQ((s32)0x55667788, k4xCryptoRand());
    EXPECT_TRUE(nsvc::HasLine("using the fallback source"));
    // Falling back leaves a trace line but no error; only the loss of both sources is one.
    EXPECT_EQ(K4X_CRYPTO_ERR_NONE, Last().code);

    nsvc::Random().fallbackWorks = false;
    // 0 may also be a random number, so the error code is what tells a caller of the failure.
    EXPECT_EQ(0, k4xCryptoRand());
    EXPECT_EQ(K4X_CRYPTO_ERR_DEVICE, Last().code);
    EXPECT_EQ("No source of random bytes", Last().detail);
}

TEST_F(Crypto, CallsFailWhileTheServiceIsDown)
{
    nsvc::Stop();
    // Without the CRYPTO flag the device runs but this service does not. Calls answer with their
    // failure values and the random provider is not asked.
    nsvc::Start(0, false);
    u8 d[20];
    EXPECT_EQ(1, k4xCryptoSha1("abc", 3, d));
    EXPECT_EQ(nullptr, k4xCryptoSha1Init());
    EXPECT_EQ(0, k4xCryptoRand());
    EXPECT_EQ(0, nsvc::Random().providerCalls);
}

}  // namespace
