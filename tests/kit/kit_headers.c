/* The address of every built service's slot function, taken through the
   application headers alone, in C: a function the headers do not declare
   (or declare under another name) fails this file's build. */
#include "k4x.h"

void* const g_k4xHeaderSlotsC[] = {
#include "kit_header_slots.inc"
};
const int g_k4xHeaderSlotsCCount = (int)(sizeof g_k4xHeaderSlotsC / sizeof g_k4xHeaderSlotsC[0]);

void k4xAppMain(void)
{}
