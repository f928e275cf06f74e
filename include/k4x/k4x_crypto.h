/* The k4x crypto API: random numbers from the host's cryptographic
   provider, SHA-1 digests (in one call, or streamed through up to four
   handles) and RSA signature checks (PKCS#1 v1.5 over a SHA-1 digest). */
#ifndef K4X_CRYPTO_H
#define K4X_CRYPTO_H

#include "k4x_types.h"
#include "k4x_errors.h" /* K4X_CRYPTO_ERR_* */

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_CRYPTO_SHA1_DIGEST_SIZE 20
#define K4X_CRYPTO_MAX_SHA1         4

/* A SHA-1 context (one of four the service holds). */
typedef struct k4xSHA1 k4xSHA1;

/* Four random bytes. */
s32 k4xCryptoRand(void);

/* The digest of len bytes of data (NULL data: the empty input). */
k4xResult k4xCryptoSha1(const void* data, s32 len, u8 digest[20]);
/* A fresh context, or NULL when all four are in use. */
k4xSHA1* k4xCryptoSha1Init(void);
/* Adds len bytes; NULL data or len 0 adds nothing. */
k4xResult k4xCryptoSha1Update(k4xSHA1* handle, const void* data, s32 len);
/* Writes the digest (unless digest is NULL) and frees the handle. */
k4xResult k4xCryptoSha1Final(k4xSHA1* handle, u8 digest[20]);

/* 0 when signature is a valid PKCS#1 v1.5 signature of the SHA-1 digest
   hash (20 bytes) under the public key (modulus, exponent), with or
   without the DigestInfo prefix; 1 otherwise. Every byte string is a
   big-endian unsigned number. A mismatch records no error. */
k4xResult k4xCryptoVerifyRsa(const u8* signature, s32 signatureLen, const u8* hash, s32 hashLen,
                             const u8* modulus, s32 modulusLen, const u8* exponent, s32 exponentLen);

#ifdef __cplusplus
}
#endif

#endif
