// Replays every committed input of a fuzz target (its corpus folder and
// the crashers found, in regressions/) through its handler, each in an
// exactly sized copy so that a read past the input is a sanitizer report.
#ifndef K4XFUZZ_REPLAY_H
#define K4XFUZZ_REPLAY_H

#include <stddef.h>
#include <stdint.h>

// A GoogleTest check: fails when the target has no inputs at all.
void k4xFuzzReplay(const char* target, void (*run)(const uint8_t*, size_t));

#endif
