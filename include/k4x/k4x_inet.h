/* The k4x inet API. */
#ifndef K4X_INET_H
#define K4X_INET_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
