// Big integers: allocation and the free list, normalisation, arithmetic,
// division and modular powers, and the consistency checks.
#include "k4xbigint.h"

#include <string.h>

#include "k4xerror.h"
#include "k4xmemory.h"

namespace {

// Does signed arithmetic on numbers of any length, stored as a sign and a row of base-2^31
// components. An operation takes its arguments' references, gets a number it may change from Own
// or Alloc, works on the raw components, and lets Normalise settle carries, sign and length.
// Comparison, zero tests and division rely on that settled form. One static State holds the
// constants and the lists, with no locking here, so calls must not overlap. bint_initialize has to
// run before anything else and bint_terminate last. Dropped numbers go to the free list, from
// which Alloc takes first.
const s64 kBase = (s64)1 << 31;
const s32 kDigitBits = 31;
// Divisors whose top component is this or less are scaled up first, so
// that the quotient estimate from the top component is close.
const s64 kSmallTop = 46339;
// Scaling adds no component: a top of 46339 times 46340 is 2147349260, and with the largest carry
// from below, 46339, it gives 2147395599, still under 2^31. Even a top of 1 becomes at least
// 46340.
const s32 kScale = 46340;

// A number has a single next link, so it can be on the active list or the free list but not on
// both. The active list is kept only at level 3, while activeCount is kept at each level.
struct State {
    s32 level;
    bint* active;
    s32 activeCount;
    bint* freeList;
    s32 freeCount;
    bint* zero;
    bint* one;
    bint* minusOne;
    bint* c256;
};

State s;

// Inconsistencies and out-of-memory go to CRYPTO as DEVICE errors; the
// operation goes on.
#define BINT_REPORT(...) \
    k4xErrorRaise(K4X_DEVICE_CRYPTO, K4X_CRYPTO_ERR_DEVICE, K4X_ERROR_PRIORITY_NORMAL, __VA_ARGS__)

// Walks the whole list in the worst case, so at level 3 each Check costs time in proportion to the
// numbers alive.
bool OnList(const bint* list, const bint* a)
{
    for (const bint* p = list; p != NULL; p = p->next)
        if (p == a)
            return true;
    return false;
}

void DoubleCheck()
{
    s32 n = 0;
    for (const bint* p = s.freeList; p != NULL; p = p->next) {
        if (p->refs != 0)
            BINT_REPORT("double_check: found a non-zero ref on the free list");
        ++n;
    }
    if (n != s.freeCount)
        BINT_REPORT("double_check: free_count is %d but the free list has %d items", (int)s.freeCount,
                    (int)n);
}

void TripleCheck()
{
    s32 n = 0;
    for (const bint* p = s.active; p != NULL; p = p->next) {
        if (p->refs == 0)
            BINT_REPORT("triple_check: found a zero ref on the active list");
        ++n;
    }
    if (n != s.activeCount)
        BINT_REPORT("triple_check: active_count is %d but active_list has %d items", (int)s.activeCount,
                    (int)n);
}

// Reports and returns, so callers carry on with the number whatever was found. NULL passes
// silently because it stands for an earlier failure that was already reported.
void Check(const bint* a)
{
    if (a == NULL)
        return;
    if (a->refs == 0)
        BINT_REPORT("check: zero refs in bigint");
    else if (a->refs < 0)
        BINT_REPORT("check: negative refs in bigint");
    // At level 3 a number must be on the active list, which also catches pointers that were never
    // allocated here. Below that the active list is empty, so only the free list can be searched.
    if (s.level >= 3) {
        if (!OnList(s.active, a))
            BINT_REPORT("check: attempt to use a bigint not on the active list");
    } else if (OnList(s.freeList, a)) {
        BINT_REPORT("check: attempt to use a bigint from the free list");
    }
    if (s.level >= 2)
        DoubleCheck();
    if (s.level >= 3)
        TripleCheck();
}

// n components in use, new ones zero.
bool SetComps(bint* a, s32 n, const char* failure)
{
    if (n > a->max_comps) {
        // Doubles the room so that repeated growth by one component seldom reallocates: from 4, a
        // need of 5 gives 8, and a need of 10 gives 10.
        s32 want = 2 * a->max_comps > n ? 2 * a->max_comps : n;
        s64* c = (s64*)k4xReallocOS(a->comps, (u32)want * sizeof(s64), false);
        if (c == NULL) {
            BINT_REPORT("%s", failure);
            return false;
        }
        a->comps = c;
        a->max_comps = want;
    }
    // Shrinking only lowers num_comps, so old digits may remain above it. They must be cleared
    // before they count again.
    if (n > a->num_comps)
        memset(a->comps + a->num_comps, 0, (size_t)(n - a->num_comps) * sizeof(s64));
    a->num_comps = n;
    return true;
}

// A zero number of n components with one reference.
bint* Alloc(s32 n)
{
    if (n < 1)
        n = 1;
    bint* a = s.freeList;
    if (a != NULL) {
        s.freeList = a->next;
        --s.freeCount;
        if (a->refs != 0)
            BINT_REPORT("alloc: refs was not 0");
        // With no components in use, SetComps clears all n, including what the previous owner of
        // this memory left.
        a->num_comps = 0;
        // On failure the number returns to the free list with its count, so the list and freeCount
        // still agree.
        if (!SetComps(a, n, "more_comps: out of memory")) {
            a->next = s.freeList;
            s.freeList = a;
            ++s.freeCount;
            return NULL;
        }
    } else {
        a = (bint*)k4xMallocOS(sizeof(bint), false);
        s64* c = a ? (s64*)k4xMallocOS((u32)n * sizeof(s64), false) : NULL;
        if (c == NULL) {
            k4xFreeOS(a);
            BINT_REPORT("out of memory");
            return NULL;
        }
        memset(c, 0, (size_t)n * sizeof(s64));
        a->comps = c;
        a->max_comps = n;
        a->num_comps = n;
    }
    a->refs = 1;
    a->sign = 1;
    a->next = NULL;
    if (s.level >= 3) {
        a->next = s.active;
        s.active = a;
    }
    ++s.activeCount;
    return a;
}

void Release(bint* a)
{
    k4xFreeOS(a->comps);
    k4xFreeOS(a);
}

// One pass over components from..to-1: each into 0..2^31-1, what it held
// beyond that moved into the next (to at most the top).
void CarryRange(bint* a, s32 from, s32 to)
{
    s64* c = a->comps;
    if (to > a->num_comps - 1)
        to = a->num_comps - 1;
    for (s32 i = from; i < to; ++i) {
        // With -1 in c[i], q is -1, c[i] becomes 2147483647 and the next component loses 1.
        // Division would round to 0 here and leave the digit negative.
        s64 q = c[i] >> kDigitBits;  // floor, also for negative values
        c[i] -= q * kBase;
        c[i + 1] += q;
    }
}

void CarryBelowTop(bint* a)
{
    CarryRange(a, 0, a->num_comps - 1);
}

// Every component in 0..2^31-1, no leading zero components, zero positive.
// NULL (a released) when a component could not be added.
bint* Normalise(bint* a)
{
    if (a == NULL)
        return NULL;
    CarryBelowTop(a);
    // The lower components are now in range, so the top alone shows the sign of the whole. For {3,
    // -1}, that is 3 - 2^31, negating gives {-3, 1}, the second carry gives {2147483645, 0}, and
    // the sign flips.
    if (a->comps[a->num_comps - 1] < 0) {
        for (s32 i = 0; i < a->num_comps; ++i)
            a->comps[i] = -a->comps[i];
        CarryBelowTop(a);
        a->sign = -a->sign;
    }
    // The top may hold several digits' worth after a multiplication, so it is split until what is
    // left is below 2^31. Each round adds one component.
    while (a->comps[a->num_comps - 1] >= kBase) {
        s32 top = a->num_comps - 1;
        s64 q = a->comps[top] >> kDigitBits;
        a->comps[top] -= q * kBase;
        if (!SetComps(a, top + 2, "more_comps: out of memory")) {
            bint_free(a);
            return NULL;
        }
        a->comps[top + 1] = q;
    }
    while (a->num_comps > 1 && a->comps[a->num_comps - 1] == 0)
        --a->num_comps;
    // Zero has one form only, because bint_compare looks at the signs first and would otherwise
    // put -0 below 0.
    if (a->num_comps == 1 && a->comps[0] == 0)
        a->sign = 1;
    return a;
}

// a itself when it holds the only reference, else a duplicate (and a's
// reference released).
bint* Own(bint* a)
{
    // This is what makes sharing references work: a number is changed in place only if nobody else
    // holds it. Permanent constants have a count other than 1, so they are always duplicated and
    // keep their value.
    if (a == NULL || a->refs == 1)
        return a;
    bint* b = Alloc(a->num_comps);
    if (b != NULL) {
        memcpy(b->comps, a->comps, (size_t)a->num_comps * sizeof(s64));
        b->sign = a->sign;
    }
    bint_free(a);
    return b;
}

bool IsZero(const bint* a)
{
    return a->num_comps == 1 && a->comps[0] == 0;
}

// Magnitudes compared, the numbers kept.
int CompareMagnitude(const bint* a, const bint* b)
{
    // More components means a larger magnitude only because normalised numbers have no leading
    // zeros. Both arguments must therefore be normalised.
    if (a->num_comps != b->num_comps)
        return a->num_comps > b->num_comps ? 1 : -1;
    for (s32 i = a->num_comps - 1; i >= 0; --i)
        if (a->comps[i] != b->comps[i])
            return a->comps[i] > b->comps[i] ? 1 : -1;
    return 0;
}

bint* Constant(bint* c)
{
    return bint_copy(c);
}

// The result of an operation: checked, and NULL passed on.
bint* Result(bint* r)
{
    Check(r);
    return r;
}

bint* AddSigned(bint* a, bint* b, bool subtract)
{
    Check(a);
    Check(b);
    if (a == NULL || b == NULL) {
        bint_free(a);
        bint_free(b);
        return NULL;
    }
    // If a and b are the same number with two references, Own duplicates it here, so b's digits
    // are still intact when they are read below.
    bint* r = Own(a);
    s32 n = r && r->num_comps > b->num_comps ? r->num_comps : b->num_comps;
    if (r == NULL || !SetComps(r, n, "more_comps: out of memory")) {
        bint_free(r);
        bint_free(b);
        return NULL;
    }
    // Digits are added when the effective signs agree and subtracted otherwise, without first
    // finding the larger number. For 5 - 7 the component becomes -2 under a plus sign, and
    // Normalise turns that into 2 with a minus sign.
    s32 sb = subtract ? -b->sign : b->sign;
    for (s32 i = 0; i < b->num_comps; ++i)
        r->comps[i] += sb == r->sign ? b->comps[i] : -b->comps[i];
    bint_free(b);
    return Result(Normalise(r));
}

// The magnitude of count components of a from index from, positive.
bint* Slice(const bint* a, s32 from, s32 count)
{
    if (from >= a->num_comps || count <= 0)
        return Constant(s.zero);
    // The count may reach past the end, so callers can ask for everything above an index by
    // passing the full length.
    if (from + count > a->num_comps)
        count = a->num_comps - from;
    bint* r = Alloc(count);
    if (r == NULL)
        return NULL;
    memcpy(r->comps, a->comps + from, (size_t)count * sizeof(s64));
    return Normalise(r);
}

// Adds the magnitude of part into r's components from index at.
void AddInto(bint* r, const bint* part, s32 at)
{
    // No carrying is done here, so components may go past 2^31 until the caller normalises r.
    for (s32 i = 0; i < part->num_comps && at + i < r->num_comps; ++i)
        r->comps[at + i] += part->comps[i];
}

bint* Karatsuba(bint* a, bint* b)
{
    s32 longest = a->num_comps > b->num_comps ? a->num_comps : b->num_comps;
    // Rounded up, so 13 components split into a low part of 7 and a high part of 6. If the shorter
    // operand has no more than half components, its high part is zero.
    s32 half = (longest + 1) / 2;
    bint* aLow = Slice(a, 0, half);
    bint* aHigh = Slice(a, half, a->num_comps);
    bint* bLow = Slice(b, 0, half);
    bint* bHigh = Slice(b, half, b->num_comps);
    // Copies are passed here and on the next line because the additions for the middle product use
    // up the original references of all four parts.
    bint* high = bint_multiply(bint_copy(aHigh), bint_copy(bHigh));
    bint* low = bint_multiply(bint_copy(aLow), bint_copy(bLow));
    // Three products replace four: (aHigh + aLow)(bHigh + bLow) less high and low leaves the two
    // cross terms. In decimal, 12 x 34 has high 3, low 8 and middle 3 x 7 - 3 - 8 = 10, giving 300
    // + 100 + 8 = 408.
    bint* middle = bint_multiply(bint_add(aHigh, aLow), bint_add(bHigh, bLow));
    middle = bint_subtract(bint_subtract(middle, bint_copy(high)), bint_copy(low));

    bint* r = NULL;
    if (high != NULL && low != NULL && middle != NULL) {
        r = Alloc(a->num_comps + b->num_comps + 1);
        if (r != NULL) {
            AddInto(r, low, 0);
            AddInto(r, middle, half);
            AddInto(r, high, 2 * half);
            r->sign = a->sign * b->sign;
            r = Normalise(r);
        }
    }
    bint_free(high);
    bint_free(low);
    bint_free(middle);
    bint_free(a);
    bint_free(b);
    return r;
}

// q with its k lowest components dropped.
bint* DropLowComps(bint* q, s32 k)
{
    q = Own(q);
    if (q == NULL || k <= 0)
        return q;
    // Dropping components is a floor division by 2^(31k) on the magnitude, so a number of k
    // components or fewer becomes zero. One component has to remain.
    if (q->num_comps <= k) {
        q->num_comps = 1;
        q->comps[0] = 0;
    } else {
        memmove(q->comps, q->comps + k, (size_t)(q->num_comps - k) * sizeof(s64));
        q->num_comps -= k;
    }
    return Normalise(q);
}

// |a| with sign +1.
bint* Magnitude(bint* a)
{
    if (a == NULL || a->sign > 0)
        return a;
    a = Own(a);
    if (a != NULL)
        a->sign = 1;
    return a;
}

}  // namespace

extern "C" {

void bint_initialize(void)
{
    // The state is cleared, not released, so an earlier run must have been closed with
    // bint_terminate.
    memset(&s, 0, sizeof s);
    // The level has to be set before the constants are made. Otherwise they would be counted as
    // active without being on the active list, and TripleCheck would report a mismatch.
    s.level = 3;
    s.zero = bint_from_int(0);
    s.one = bint_from_int(1);
    s.minusOne = bint_from_int(-1);
    s.c256 = bint_from_int(256);
    bint_permanent(s.zero);
    bint_permanent(s.one);
    bint_permanent(s.minusOne);
    bint_permanent(s.c256);
}

void bint_terminate(void)
{
    bint* constants[] = {s.zero, s.one, s.minusOne, s.c256};
    for (bint* c : constants) {
        // A permanent number ignores bint_free, so it first becomes an ordinary one with a single
        // reference. Once the constants are gone, whatever activeCount still shows was left by the
        // caller.
        bint_depermanent(c);
        bint_free(c);
    }
    if (s.activeCount != 0)
        BINT_REPORT("bint_terminate: there were %d un-freed bigints", (int)s.activeCount);
    if (s.level >= 2)
        DoubleCheck();
    if (s.level >= 3) {
        TripleCheck();
        for (bint* p = s.active; p != NULL;) {
            bint* next = p->next;
            Release(p);
            p = next;
        }
    }
    for (bint* p = s.freeList; p != NULL;) {
        bint* next = p->next;
        Release(p);
        p = next;
    }
    memset(&s, 0, sizeof s);
}

s32 bint_active_count(void)
{
    return s.activeCount;
}

bint* bint_from_int(s32 v)
{
    // Two components leave room for the magnitude of -2^31: 2147483648 sits in component 0 at
    // first, and Normalise makes it {0, 1}. Negating in 64 bits keeps that value from overflowing.
    bint* a = Alloc(2);
    if (a == NULL)
        return NULL;
    s64 m = v < 0 ? -(s64)v : (s64)v;
    a->comps[0] = m;
    a->sign = v < 0 ? -1 : 1;
    return Result(Normalise(a));
}

bint* bint_from_bytes(const u8* bytes, s32 len)
{
    if (bytes == NULL || len <= 0)
        return Constant(s.zero);
    // Rounds up to whole components: 4 bytes are 32 bits and need 2, and 256 bytes are 2048 bits
    // and need 67.
    s32 n = (s32)(((s64)len * 8 + kDigitBits - 1) / kDigitBits);
    bint* a = Alloc(n);
    if (a == NULL)
        return NULL;
    // From the last (least significant) byte up, 31 bits per component.
    s32 bit = 0;
    for (s32 i = len - 1; i >= 0; --i, bit += 8) {
        s32 comp = bit / kDigitBits, shift = bit % kDigitBits;
        a->comps[comp] |= ((s64)bytes[i] << shift) & (kBase - 1);
        // A byte may straddle two components. The fourth from the end starts at bit 24, so its low
        // 7 bits go to component 0 and its top bit to component 1.
        if (shift > kDigitBits - 8 && comp + 1 < n)
            a->comps[comp + 1] |= (s64)bytes[i] >> (kDigitBits - shift);
    }
    return Result(Normalise(a));
}

bint* bint_copy(bint* a)
{
    // Returns the same pointer with one more reference; no digits are copied until an operation
    // has to change a shared number.
    Check(a);
    // A released number gains no reference: it stays on the free list once.
    if (a != NULL && a->refs > 0 && a->refs != BINT_PERMANENT)
        ++a->refs;
    return a;
}

void bint_free(bint* a)
{
    if (a == NULL || a->refs == BINT_PERMANENT)
        return;
    if (a->refs <= 0) {
        // Already on the free list: a second push would tie it in a loop.
        BINT_REPORT("bint_free: active_count went negative - double-freed bigint?");
        return;
    }
    if (--a->refs > 0)
        return;
    // The number must leave the active list before its next link is reused for the free list, or
    // the rest of the active list would be lost.
    if (s.level >= 3) {
        for (bint** p = &s.active; *p != NULL; p = &(*p)->next) {
            if (*p == a) {
                *p = a->next;
                break;
            }
        }
    }
    if (--s.activeCount < 0)
        BINT_REPORT("bint_free: active_count went negative - double-freed bigint?");
    a->next = s.freeList;
    s.freeList = a;
    ++s.freeCount;
}

void bint_permanent(bint* a)
{
    if (a == NULL)
        return;
    // Later copies and frees are not counted, so exactly one reference is required here, and
    // bint_depermanent restores exactly one.
    if (a->refs != 1)
        BINT_REPORT("bint_permanent: refs was not 1");
    else
        a->refs = BINT_PERMANENT;
}

void bint_depermanent(bint* a)
{
    if (a == NULL)
        return;
    if (a->refs != BINT_PERMANENT)
        BINT_REPORT("bint_depermanent: bigint was not permanent");
    else
        a->refs = 1;
}

bint* bint_add(bint* a, bint* b)
{
    return AddSigned(a, b, false);
}

bint* bint_subtract(bint* a, bint* b)
{
    return AddSigned(a, b, true);
}

bint* bint_int_add(bint* a, u32 u)
{
    Check(a);
    bint* r = Own(a);
    if (r == NULL)
        return NULL;
    // Only the lowest component changes, and Normalise settles a borrow or a change of sign. For
    // -3 + 5 it becomes 3 - 5 = -2 under a minus sign, which ends as +2.
    r->comps[0] += r->sign > 0 ? (s64)u : -(s64)u;
    return Result(Normalise(r));
}

bint* bint_int_multiply(bint* a, s32 i)
{
    Check(a);
    bint* r = Own(a);
    if (r == NULL)
        return NULL;
    // The multiplier is at most 2^31 and a component is below 2^31, so each product stays under
    // 2^62 and leaves room for the carry.
    s64 m = i < 0 ? -(s64)i : (s64)i;
    for (s32 k = 0; k < r->num_comps; ++k)
        r->comps[k] *= m;
    if (i < 0)
        r->sign = -r->sign;
    return Result(Normalise(r));
}

bint* bint_multiply_schoolbook(bint* a, bint* b)
{
    Check(a);
    Check(b);
    // The operands are only read, so both may be the same number, as when squaring.
    bint* r = a && b ? Alloc(a->num_comps + b->num_comps) : NULL;
    if (r != NULL) {
        for (s32 i = 0; i < a->num_comps; ++i) {
            for (s32 j = 0; j < b->num_comps; ++j)
                r->comps[i + j] += a->comps[i] * b->comps[j];
            // The row's components; the next row takes the carry on.
            CarryRange(r, i, i + b->num_comps);
        }
        r->sign = a->sign * b->sign;
        r = Normalise(r);
    }
    bint_free(a);
    bint_free(b);
    return Result(r);
}

bint* bint_multiply(bint* a, bint* b)
{
    // Both operands must be long enough, so a long number times a short one stays with the
    // schoolbook method. The halves from Karatsuba come back through here until they fall below
    // the limit.
    if (a == NULL || b == NULL || a->num_comps < BINT_KARATSUBA_COMPS || b->num_comps < BINT_KARATSUBA_COMPS)
        return bint_multiply_schoolbook(a, b);
    Check(a);
    Check(b);
    return Result(Karatsuba(a, b));
}

bint* bint_int_divide(bint* a, s64 d)
{
    Check(a);
    if (a == NULL)
        return NULL;
    if (d == 0) {
        BINT_REPORT("bint_int_divide: divide by zero");
        bint_free(a);
        return Constant(s.zero);
    }
    bint* r = Own(a);
    if (r == NULL)
        return NULL;
    // Negating as unsigned also works for the lowest s64, which gives 2^63. The digits are divided
    // as a magnitude and the sign is set afterwards, so -7 / 2 gives -3.
    const u64 m = d < 0 ? (u64)0 - (u64)d : (u64)d;
    u64 rem = 0;
    for (s32 i = r->num_comps - 1; i >= 0; --i) {
        const u64 comp = (u64)r->comps[i];
        if (m <= ((u64)1 << 32)) {
            // rem < 2^32: rem x 2^31 + comp fits.
            u64 cur = (rem << kDigitBits) + comp;
            r->comps[i] = (s64)(cur / m);
            rem = cur % m;
        } else {
            // Bit by bit: rem < m < 2^64 stays in range.
            u64 q = 0;
            for (s32 bit = kDigitBits - 1; bit >= 0; --bit) {
                bool carry = (rem >> 63) != 0;
                rem = (rem << 1) | ((comp >> bit) & 1);
                q <<= 1;
                // A bit shifted out of rem means the true value is above m, and the unsigned
                // subtraction then wraps to the right remainder.
                if (carry || rem >= m) {
                    rem -= m;
                    q |= 1;
                }
            }
            r->comps[i] = (s64)q;
        }
    }
    if (d < 0)
        r->sign = -r->sign;
    return Result(Normalise(r));
}

bint* bint_divide(bint* a, bint* b)
{
    Check(a);
    Check(b);
    if (a == NULL || b == NULL) {
        bint_free(a);
        bint_free(b);
        return NULL;
    }
    if (IsZero(b)) {
        BINT_REPORT("bint_divide: divide by zero");
        bint_free(a);
        bint_free(b);
        return Constant(s.zero);
    }
    const s32 sign = a->sign * b->sign;
    a = Magnitude(a);
    b = Magnitude(b);
    if (a == NULL || b == NULL) {
        bint_free(a);
        bint_free(b);
        return NULL;
    }
    int cmp = CompareMagnitude(a, b);
    // The cases where the quotient is 0, 1 or -1 end here, so the steps below have a larger than
    // b.
    if (IsZero(a) || cmp < 0) {
        bint_free(a);
        bint_free(b);
        return Constant(s.zero);
    }
    if (cmp == 0) {
        bint_free(a);
        bint_free(b);
        return Constant(sign > 0 ? s.one : s.minusOne);
    }
    bint* q;
    if (b->num_comps == 1) {
        q = bint_int_divide(a, b->comps[0]);
        bint_free(b);
    } else {
        // Both numbers are multiplied by the same factor, so the quotient does not change.
        if (b->comps[b->num_comps - 1] <= kSmallTop) {
            a = bint_int_multiply(a, kScale);
            b = bint_int_multiply(b, kScale);
        }
        // The estimate from b's top component is never below the quotient:
        // floor(a / b) = e - ceil(r / b) with r = e x b - a, and
        // ceil(r / b) = floor((r + b - 1) / b) is found the same way.
        q = a != NULL && b != NULL ? Constant(s.zero) : NULL;
        bool addNext = true;
        bint* cur = a;
        while (q != NULL) {
            const s32 n = b->num_comps;
            // The same steps in decimal for 1234 / 57: 1234 / 5 is 246, less its last digit e =
            // 24, and r = 24 x 57 - 1234 = 134. Then cur = 134 + 57 - 1 = 190 gives e = 3 and r =
            // 171 - 190, which is negative, so q = 24 - 3 = 21.
            bint* e = DropLowComps(bint_int_divide(bint_copy(cur), b->comps[n - 1]), n - 1);
            bint* r = bint_subtract(bint_multiply(bint_copy(e), bint_copy(b)), cur);
            // The subtraction took cur's reference, so the pointer is cleared to keep the free
            // after the loop from releasing it twice.
            cur = NULL;
            q = addNext ? bint_add(q, e) : bint_subtract(q, e);
            if (r == NULL || q == NULL) {
                bint_free(r);
                bint_free(q);
                q = NULL;
                break;
            }
            // The estimate is never too low, so once e x b does not exceed the dividend, e is
            // exact and no further correction is due.
            if (r->sign < 0 || IsZero(r)) {
                bint_free(r);
                break;
            }
            cur = bint_subtract(bint_add(r, bint_copy(b)), Constant(s.one));
            if (cur == NULL) {
                bint_free(q);
                q = NULL;
            }
            addNext = !addNext;
        }
        bint_free(cur);
        bint_free(b);
    }
    if (q != NULL && sign < 0)
        q = bint_negate(q);
    return Result(q);
}

bint* bint_rem(bint* a, bint* b)
{
    // The extra reference keeps a's value for the final subtraction, because the division takes
    // the other one. The result is a - q x b and has the dividend's sign: -7 and 2 give -7 + 6 =
    // -1.
    bint* keep = bint_copy(a);
    bint* q = bint_divide(a, bint_copy(b));
    return bint_subtract(keep, bint_multiply(q, b));
}

bint* bint_mod(bint* a, bint* m)
{
    Check(m);
    if (m != NULL && (IsZero(m) || m->sign < 0))
        BINT_REPORT("bint_mod: zero or negative modulus");
    bint* r = bint_rem(a, bint_copy(m));
    // Adding m once is enough, since the remainder is smaller than m in magnitude: -7 mod 2 goes
    // from -1 to 1. The addition takes m's reference, so m is freed only on the other path.
    if (r != NULL && r->sign < 0)
        return bint_add(r, m);
    bint_free(m);
    return r;
}

bint* bint_mod_power(bint* base, bint* exp, bint* m)
{
    Check(base);
    Check(exp);
    Check(m);
    if (exp != NULL && exp->sign < 0)
        BINT_REPORT("bint_mod_power: does not take negative exponents");
    if (m != NULL && (IsZero(m) || m->sign < 0)) {
        // Nothing would reduce the powers: they would grow without end (a
        // key of zeros would hang the caller).
        BINT_REPORT("bint_mod_power: zero or negative modulus");
        bint_free(base);
        bint_free(exp);
        bint_free(m);
        return Constant(s.zero);
    }
    // Goes through the exponent from its lowest bit, squaring base each round. For 3^5 mod 7,
    // result becomes 3, base goes 2 then 4, and the last odd bit gives 12 mod 7 = 5.
    bint* result = Constant(s.one);
    while (base != NULL && exp != NULL && m != NULL) {
        if (bint_is_odd(bint_copy(exp)))
            result = bint_mod(bint_multiply(result, bint_copy(base)), bint_copy(m));
        exp = bint_half(exp);
        // Leaving before the squaring saves a multiplication whose result would not be used. The
        // test also ends a negative exponent after its first round.
        if (exp == NULL || bint_compare(bint_copy(exp), Constant(s.zero)) <= 0)
            break;
        base = bint_mod(bint_multiply(bint_copy(base), base), bint_copy(m));
    }
    // The outcome is noted before the references are given up.
    bool failed = base == NULL || exp == NULL || m == NULL;
    bint_free(base);
    bint_free(exp);
    bint_free(m);
    if (failed) {
        bint_free(result);
        return NULL;
    }
    return Result(result);
}

int bint_compare(bint* a, bint* b)
{
    Check(a);
    Check(b);
    int r = 0;
    // A NULL argument gives 0, the same answer as equal numbers, so callers that must tell failure
    // apart have to test for NULL themselves.
    if (a != NULL && b != NULL && a != b) {
        if (a->sign != b->sign)
            r = a->sign > b->sign ? 1 : -1;
        else
            r = CompareMagnitude(a, b) * a->sign;
    }
    bint_free(a);
    bint_free(b);
    return r;
}

int bint_is_zero(bint* a)
{
    Check(a);
    int r = a != NULL && IsZero(a);
    bint_free(a);
    return r;
}

int bint_is_odd(bint* a)
{
    Check(a);
    // The lowest component is enough, because the base is even and the higher components add only
    // even amounts. The sign does not matter.
    int r = a != NULL && (a->comps[0] & 1) != 0;
    bint_free(a);
    return r;
}

int bint_is_negative(bint* a)
{
    Check(a);
    int r = a != NULL && a->sign < 0;
    bint_free(a);
    return r;
}

bint* bint_half(bint* a)
{
    Check(a);
    bint* r = Own(a);
    if (r == NULL)
        return NULL;
    // Going upward, the next component is still unshifted when its low bit is taken. For {0, 1},
    // that bit becomes 2^30 in component 0 and the top falls to zero. The sign is left alone, so
    // -3 halves to -1.
    for (s32 i = 0; i < r->num_comps; ++i) {
        s64 next = i + 1 < r->num_comps ? r->comps[i + 1] : 0;
        r->comps[i] = (r->comps[i] >> 1) | ((next & 1) << (kDigitBits - 1));
    }
    return Result(Normalise(r));
}

bint* bint_negate(bint* a)
{
    Check(a);
    bint* r = Own(a);
    if (r == NULL)
        return NULL;
    r->sign = -r->sign;
    // Normalise is needed for zero only, whose sign must go back to plus.
    return Result(Normalise(r));
}

}  // extern "C"
