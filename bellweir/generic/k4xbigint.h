// Big integers for the RSA check of the CRYPTO service: reference-counted
// numbers of base-2^31 digits held in 64-bit components, recycled through
// a free list and checked for consistency on every operation (reported as
// CRYPTO errors).
//
// Every operation takes over one reference of each number it is given and
// returns a number with one reference of its own, so expressions nest:
//     bint* m = bint_mod(bint_multiply(bint_copy(a), b), bint_copy(n));
// A caller that needs an argument afterwards passes bint_copy(x). After an
// out-of-memory report an operation gives NULL, which every operation
// takes and passes on.
#ifndef K4XBIGINT_H
#define K4XBIGINT_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BINT_PERMANENT       123456789  // refs of a number that is never released
#define BINT_KARATSUBA_COMPS 12         // products of operands this long split

typedef struct bint {
    s32 refs;
    struct bint* next;  // active or free list
    s32 num_comps;      // in use, at least 1
    s32 max_comps;      // allocated
    s32 sign;           // +1 or -1
    s64* comps;         // least significant first
} bint;

// Resets the library (debug level 3) and makes the permanent constants.
void bint_initialize(void);
// Releases every number, reporting the ones the caller left.
void bint_terminate(void);

bint* bint_from_int(s32 v);
// From big-endian bytes.
bint* bint_from_bytes(const u8* bytes, s32 len);
bint* bint_copy(bint* a);
void bint_free(bint* a);
void bint_permanent(bint* a);
void bint_depermanent(bint* a);

bint* bint_add(bint* a, bint* b);
bint* bint_subtract(bint* a, bint* b);
bint* bint_int_add(bint* a, u32 u);
bint* bint_multiply(bint* a, bint* b);
bint* bint_int_multiply(bint* a, s32 i);
// Quotients truncate toward zero; a division by zero reports and gives 0.
bint* bint_int_divide(bint* a, s64 d);
bint* bint_divide(bint* a, bint* b);
bint* bint_rem(bint* a, bint* b);
// In 0..m-1.
bint* bint_mod(bint* a, bint* m);
bint* bint_mod_power(bint* base, bint* exp, bint* m);
int bint_compare(bint* a, bint* b);
int bint_is_zero(bint* a);
int bint_is_odd(bint* a);
int bint_is_negative(bint* a);
bint* bint_half(bint* a);
bint* bint_negate(bint* a);

// The schoolbook product, whatever the lengths (the Karatsuba split is
// checked against it).
bint* bint_multiply_schoolbook(bint* a, bint* b);
// Numbers on the active list (the constants included).
s32 bint_active_count(void);

#ifdef __cplusplus
}
#endif

#endif
