/* The k4x securestorage API. */
#ifndef K4X_SECURESTORAGE_H
#define K4X_SECURESTORAGE_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
