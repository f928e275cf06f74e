// High-resolution counts to milliseconds, floor(counts * 1000 / frequency),
// exact over the whole 64-bit range. The general form takes three 64-bit
// divisions; with a frequency in whole kHz (10 MHz under Wine and on most
// Windows machines) it is counts / (frequency / 1000), which x86-64 does as
// a multiply by the reciprocal and one correction step.
#ifndef K4XTIMER_COUNTER_H
#define K4XTIMER_COUNTER_H

#include "k4x/k4x_types.h"

struct k4xCounterScale {
    u64 frequency;
    u64 perMs;       // counts per ms, 0 when the frequency is not whole kHz
    u64 reciprocal;  // floor((2^64 - 1) / perMs)
};

inline k4xCounterScale k4xCounterScaleMake(u64 frequency)
{
    k4xCounterScale s = {frequency, 0, 0};
    if (frequency >= 1000 && frequency % 1000 == 0) {
        s.perMs = frequency / 1000;
        s.reciprocal = ~(u64)0 / s.perMs;
    }
    return s;
}

inline u64 k4xCounterToMs(const k4xCounterScale* s, u64 counts)
{
    if (s->perMs) {
#if defined(__x86_64__)
        // At most one below counts / perMs: counts * (2^64 / perMs - reciprocal)
        // stays under 2^64.
        u64 q = (u64)(((unsigned __int128)counts * s->reciprocal) >> 64);
        if (counts - q * s->perMs >= s->perMs)
            ++q;
        return q;
#else
        return counts / s->perMs;
#endif
    }
    u64 f = s->frequency;
    // counts * 1000 / frequency without the overflow of the product
    return (counts / f) * 1000 + (counts % f) * 1000 / f;
}

#endif
