// The CRYPTO service: random numbers, SHA-1 handles and RSA signature checks.
#include "k4xcrypto.h"

#include <stdint.h>
#include <string.h>

#include "k4xbigint.h"
#include "k4xcrypto_platform.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "qzassert.h"
#include "qztrace.h"

k4xCryptoGlobals g_k4xCryptoGlobals;

namespace {

// The SHA-1 DigestInfo prefix of a PKCS#1 v1.5 signature.
const u8 kDigestInfo[15] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                            0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
const s32 kSha1Size = K4X_CRYPTO_SHA1_DIGEST_SIZE;

k4xCryptoGlobals* G()
{
    return &g_k4xCryptoGlobals;
}

// The service names no UNAVAIL code: a call while it is down just fails.
bool Up()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_CRYPTO);
}

bool ValidSha1(k4xSHA1* handle)
{
    if (G()->sha1.IsValid(handle))
        return true;
    k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                  "Invalid k4xSHA1 handle %p", (void*)handle);
    return false;
}

// A modulusLen-byte big-endian number: 00 01, 0xFF up to index lastFF, then
// zeros.
bint* PaddingBlock(s32 modulusLen, s64 lastFF)
{
    u8* bytes = (u8*)k4xMallocOS((u32)modulusLen, false);
    if (bytes == NULL)
        return NULL;
    memset(bytes, 0, (size_t)modulusLen);
    if (modulusLen > 1)
        bytes[1] = 0x01;
    for (s64 i = 2; i <= lastFF && i < modulusLen; ++i)
        bytes[i] = 0xFF;
    bint* n = bint_from_bytes(bytes, modulusLen);
    k4xFreeOS(bytes);
    return n;
}

// m equals the encoding (consumed).
// Leading zero bytes (the sign byte of a DER integer) are no part of a
// number's length; one byte stays of a number that is zero.
void StripLeadingZeros(const u8** bytes, s32* len)
{
    while (*len > 1 && **bytes == 0) {
        ++*bytes;
        --*len;
    }
}

// Public exponents are small (3, 65537): a longer one is refused rather than
// spent seconds on.
const s32 kMaxExponentBytes = 4;

bool Matches(bint* m, bint* encoding)
{
    if (m == NULL || encoding == NULL) {
        bint_free(m);
        bint_free(encoding);
        return false;
    }
    return bint_compare(m, encoding) == 0;
}

}  // namespace

extern "C" {

k4xResult k4xCryptoInit(void)
{
    k4xInitGlobals(K4X_GLOBALS_CRYPTO, &g_k4xCryptoGlobals, sizeof g_k4xCryptoGlobals);
    return 0;
}

void k4xCryptoTerminate(void)
{
    k4xCryptoGlobals* g = G();
    for (int i = 0; i < K4X_CRYPTO_MAX_SHA1; ++i)
        if (g->sha1.inUse[i])
            g->sha1.Free(g->sha1.ItemAt(i));
    g->sha1.Reset();
    k4xTerminateGlobals(K4X_GLOBALS_CRYPTO);
}

s32 k4xCryptoRand(void)
{
    if (!Up())
        return 0;
    u32 value = 0;
    if (!k4xCryptoProviderRandom_platform(&value, sizeof value)) {
        QZ_TRACE(CRYPTO, ("The cryptographic provider gave no random bytes, using the fallback source"));
        value = 0;
        if (!k4xCryptoFallbackRandom_platform(&value, sizeof value)) {
            value = 0;
            k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_DEVICE, K4X_ERROR_PRIORITY_NORMAL,
                          "No source of random bytes");
        }
    }
    return (s32)value;
}

k4xSHA1* k4xCryptoSha1Init(void)
{
    if (!Up())
        return NULL;
    k4xSHA1* c = G()->sha1.Alloc();
    if (c == NULL) {
        k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_TOO_MANY, K4X_ERROR_PRIORITY_MAJOR,
                      "Too many k4xSHA1 handles");
        return NULL;
    }
    k4xSha1Start(c);
    return c;
}

k4xResult k4xCryptoSha1Update(k4xSHA1* handle, const void* data, s32 len)
{
    if (!Up())
        return 1;
    if (data == NULL || len == 0)
        return 0;
    if (!ValidSha1(handle))
        return 1;
    if (len < 0)
        return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "negative length %d", (int)len);
    k4xSha1Add(handle, data, (size_t)len);
    return 0;
}

k4xResult k4xCryptoSha1Final(k4xSHA1* handle, u8 digest[20])
{
    if (!Up())
        return 1;
    if (!ValidSha1(handle))
        return 1;
    u8 d[kSha1Size];
    k4xSha1Finish(handle, d);
    if (digest != NULL)
        memcpy(digest, d, sizeof d);
    G()->sha1.Free(handle);
    return 0;
}

k4xResult k4xCryptoSha1(const void* data, s32 len, u8 digest[20])
{
    if (!Up())
        return 1;
    if (digest == NULL)
        return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "k4xCryptoSha1 hash%i", (int)(intptr_t)digest);
    if (data != NULL && len < 0)
        return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "negative length %d", (int)len);
    k4xSHA1* c = k4xCryptoSha1Init();
    if (c == NULL)
        return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_DEVICE, K4X_ERROR_PRIORITY_NORMAL,
                             "k4xCryptoSha1Init failure");
    if (data != NULL && len != 0)
        k4xCryptoSha1Update(c, data, len);
    return k4xCryptoSha1Final(c, digest);
}

k4xResult k4xCryptoVerifyRsa(const u8* signature, s32 signatureLen, const u8* hash, s32 hashLen,
                             const u8* modulus, s32 modulusLen, const u8* exponent, s32 exponentLen)
{
    if (!Up())
        return 1;
    QZ_TRACE(CRYPTO_VERBOSE, ("k4xCryptoVerifyRsa_platform: mod:%p[%d] exp:%p[%d]", (const void*)modulus,
                              modulusLen, (const void*)exponent, exponentLen));
    if (signature == NULL || hash == NULL || modulus == NULL || exponent == NULL || signatureLen <= 0 ||
        hashLen <= 0 || modulusLen <= 0 || exponentLen <= 0)
        return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    // Both encodings end in a SHA-1 digest: another length matches nothing
    // that was signed as one.
    if (hashLen != kSha1Size)
        return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "hash of %d bytes is no SHA-1 digest", (int)hashLen);
    StripLeadingZeros(&modulus, &modulusLen);
    StripLeadingZeros(&exponent, &exponentLen);
    if (exponentLen > kMaxExponentBytes || exponentLen > modulusLen)
        return k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "exponent of %d bytes is too long", (int)exponentLen);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, (signatureLen & 0x01) == 0, "(signatureBytesLen & 0x01) == 0", NULL,
                 NULL);
    QZ_ASSERT_AS("K4X_INTERNAL", 0, (modulusLen & 0x01) == 0, "(modulusBytesLen & 0x01) == 0", NULL, NULL);

    bint_initialize();
    bint* s = bint_from_bytes(signature, signatureLen);
    bint* e = bint_from_bytes(exponent, exponentLen);
    bint* n = bint_from_bytes(modulus, modulusLen);
    // A signature is a number below the modulus: s + n would otherwise
    // verify as s does. An exponent above the modulus is no key's.
    if (s == NULL || e == NULL || n == NULL || bint_compare(bint_copy(s), bint_copy(n)) >= 0 ||
        bint_compare(bint_copy(e), bint_copy(n)) > 0) {
        bint_free(s);
        bint_free(e);
        bint_free(n);
        bint_terminate();
        return 1;
    }
    bint* h = bint_from_bytes(hash, hashLen);
    bint* m = bint_mod_power(s, e, n);

    // 00 01 FF..FF 00, the DigestInfo prefix, the digest: the sum of the
    // padding block, the prefix placed above a SHA-1 digest, and h.
    const s64 k = modulusLen, hl = hashLen;
    u8 prefix[sizeof kDigestInfo + kSha1Size] = {0};
    memcpy(prefix, kDigestInfo, sizeof kDigestInfo);
    bint* encoding =
        bint_add(bint_add(PaddingBlock(modulusLen, k - hl - 17), bint_from_bytes(prefix, (s32)sizeof prefix)),
                 bint_copy(h));
    bool valid = Matches(bint_copy(m), encoding);
    if (!valid) {
        // 00 01 FF..FF 00, the digest.
        encoding = bint_add(PaddingBlock(modulusLen, k - hl - 2), bint_copy(h));
        valid = Matches(bint_copy(m), encoding);
    }
    bint_free(m);
    bint_free(h);
    bint_terminate();
    return valid ? 0 : 1;
}

}  // extern "C"
