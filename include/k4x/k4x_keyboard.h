/* The k4x keyboard API. */
#ifndef K4X_KEYBOARD_H
#define K4X_KEYBOARD_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
