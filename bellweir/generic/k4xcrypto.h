// The CRYPTO service: random numbers from the host's provider, SHA-1 digests
// (one call, or streamed through four handles) and RSA signature checks
// computed with the big-integer library.
#ifndef K4XCRYPTO_H
#define K4XCRYPTO_H

#include "k4x/k4x_crypto.h"
#include "k4x/k4x_types.h"
#include "k4xhandle_allocator.h"
#include "k4xsha1.h"

// Globals id 24.
struct k4xCryptoGlobals {
    k4xHandleAllocator<k4xSHA1, K4X_CRYPTO_MAX_SHA1> sha1;
};

extern k4xCryptoGlobals g_k4xCryptoGlobals;

extern "C" {

k4xResult k4xCryptoInit(void);
void k4xCryptoTerminate(void);
}

#endif
