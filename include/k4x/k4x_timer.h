/* The k4x timer API. */
#ifndef K4X_TIMER_H
#define K4X_TIMER_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
