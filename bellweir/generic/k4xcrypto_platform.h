// What the CRYPTO service needs from its platform half: random bytes.
#ifndef K4XCRYPTO_PLATFORM_H
#define K4XCRYPTO_PLATFORM_H

#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// n bytes from the host's cryptographic provider (acquired on the first
// call and kept for the process); false when it could not be acquired or
// gave nothing.
bool k4xCryptoProviderRandom_platform(void* out, u32 n);
// n bytes from the host's other source of random bytes; false on failure.
bool k4xCryptoFallbackRandom_platform(void* out, u32 n);

#ifdef __cplusplus
}
#endif

#endif
