// SHA-1 (FIPS 180-1) over a k4xSHA1 context. The blocks are compressed with
// the processor's SHA instructions where it has them (found at run time),
// else in portable C; both give the same digest.
#ifndef K4XSHA1_H
#define K4XSHA1_H

#include <stddef.h>

#include "k4x/k4x_crypto.h"
#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct k4xSHA1 {
    u32 state[5];
    u32 length[2];  // message length in bits, low word first
    u8 block[64];   // the partial block
};

void k4xSha1Start(k4xSHA1* c);
void k4xSha1Add(k4xSHA1* c, const void* data, size_t len);
// The digest is the state in big-endian byte order.
void k4xSha1Finish(k4xSHA1* c, u8 digest[20]);

// Whether the SHA instructions are used; tests switch them off to check
// the portable path against them.
bool k4xSha1UsesShaInstructions(void);
void k4xSha1AllowShaInstructions(bool allow);

#ifdef __cplusplus
}
#endif

#endif
