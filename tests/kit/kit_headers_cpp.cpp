// The same addresses through the headers in C++, whose declarations must
// also agree with each other (a second, different declaration of a C
// function is an error here).
#include "k4x.h"

extern "C" void* const g_k4xHeaderSlotsCpp[] = {
#include "kit_header_slots.inc"
};
extern "C" const int g_k4xHeaderSlotsCppCount =
    (int)(sizeof g_k4xHeaderSlotsCpp / sizeof g_k4xHeaderSlotsCpp[0]);
