/* The k4x device API as an application sees it. */
#ifndef K4X_H
#define K4X_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_slots.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Provided by the application: runs on its own stack after the kit has
   received the API table. Returning ends the application. */
void k4xAppMain(void);

#ifdef __cplusplus
}
#endif

#endif
