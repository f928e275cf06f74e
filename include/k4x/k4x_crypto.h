/* The k4x crypto API. */
#ifndef K4X_CRYPTO_H
#define K4X_CRYPTO_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
