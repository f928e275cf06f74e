// QzString<N>: a text of at most N - 1 characters in a fixed char[N].
#ifndef QZSTRING_H
#define QZSTRING_H

#include "qzassert.h"
#include "qzstdlib.h"

// The assertion id of each instance's too-long check.
constexpr unsigned QzStringAssertId(unsigned n)
{
    return n == 160 ? 276 : n == 256 ? 283 : 0;
}

template <unsigned N, unsigned AssertId = QzStringAssertId(N)>
struct QzString {
    static_assert(N > 0, "a QzString holds at least its terminator");

    char text[N];

    // Copies pText; a text of N or more characters asserts and is cut to
    // N - 1 characters. A null text assigns "".
    void Assign(const char* pText)
    {
        if (!pText) {
            text[0] = 0;
            return;
        }
        if (QzStrnlen(pText, N) >= N)
            QZ_ASSERT_AS("CORE", AssertId, false, "strlen(pText) < N", NULL,
                         "String too long - maximum size (including terminator character) is %d characters",
                         (int)N);
        QzStrlcpy(text, pText, N);
    }

    const char* c_str() const { return text; }
};

#endif
