/* The k4x file API. */
#ifndef K4X_FILE_H
#define K4X_FILE_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
