// The CRYPTO service's Windows half: random bytes from CryptoAPI (a
// verify-only context, acquired once and kept for the process), and from
// RtlGenRandom where the provider fails.
#include <windows.h>
#include <wincrypt.h>
#include <ntsecapi.h>

#include "k4xcrypto_platform.h"

namespace {

HCRYPTPROV s_provider = 0;

}  // namespace

extern "C" bool k4xCryptoProviderRandom_platform(void* out, u32 n)
{
    if (s_provider == 0) {
        HCRYPTPROV provider = 0;
        if (!CryptAcquireContextA(&provider, NULL, NULL, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
            return false;
        s_provider = provider;
    }
    return CryptGenRandom(s_provider, n, (BYTE*)out) != FALSE;
}

extern "C" bool k4xCryptoFallbackRandom_platform(void* out, u32 n)
{
    return RtlGenRandom(out, n) != FALSE;
}
