// UTF-16 <-> UTF-8 conversion for texts exchanged with the host's dialogs.
#ifndef QZUTF_H
#define QZUTF_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// count -1: the whole text including its terminator. Each code unit is
// encoded on its own (surrogates are not paired). A null dst only counts.
// Returns the bytes, or -1 when dst (dstSize bytes) cannot take the next
// character.
int QzUTF16ToUTF8(const u16* src, int count, char* dst, unsigned dstSize);

// count -1: strlen + 1. Malformed, overlong and 4- to 6-byte sequences
// become U+FFFD. A null dst only counts. Returns the code units, or -1
// when dst (dstCount units) is full and input is left, or when the input
// ends one byte into a three-byte sequence.
int QzUTF8ToUTF16(const char* src, int count, u16* dst, unsigned dstCount);

#ifdef __cplusplus
}
#endif

#endif
