/* The k4x socket API. */
#ifndef K4X_SOCKET_H
#define K4X_SOCKET_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
