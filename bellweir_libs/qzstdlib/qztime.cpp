// Time formatting for trace stamps and file dates.
#include "qzstdlib.h"
#include "qzassert.h"

#include <chrono>
#include <time.h>

namespace {

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Splits the time into whole days and a rest, then takes off year and month lengths until the days
// fit. For 5184000000 ms, days is 60; January leaves 29 and February leaves 1, which gives 2 March
// 1970.
void TimeFromMs(u64 msSince1970, QzTm* tm, unsigned* ms)
{
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const u64 msPerDay = 1000ull * 60 * 60 * 24;
    u64 days = msSince1970 / msPerDay;
    u64 rest = msSince1970 % msPerDay;

    int year = 1970;
    for (;;) {
        unsigned len = IsLeap(year) ? 366 : 365;
        if (days < len)
            break;
        days -= len;
        ++year;
    }
    int mon = 0;
    // Stops at index 11 without testing December, as the days left over always fit in it.
    for (; mon < 11; ++mon) {
        unsigned len = kMonthDays[mon] + (mon == 1 && IsLeap(year) ? 1 : 0);
        if (days < len)
            break;
        days -= len;
    }
    tm->year = year;
    tm->mon = mon + 1;
    tm->mday = (int)days + 1;
    tm->hour = (int)(rest / 3600000);
    tm->min = (int)(rest / 60000 % 60);
    tm->sec = (int)(rest / 1000 % 60);
    *ms = (unsigned)(rest % 1000);
}

// Seconds between this host's local time and UTC now, from the C library.
long long HostLocalOffsetSeconds(time_t now)
{
    const struct tm* lp = localtime(&now);
    if (!lp)
        return 0;
    // Copied at once because localtime and gmtime may share one static result, which the next call
    // would overwrite.
    struct tm local = *lp;
    const struct tm* up = gmtime(&now);
    if (!up)
        return 0;
    struct tm utc = *up;
    // The two are less than a day apart.
    long long days =
        local.tm_year != utc.tm_year ? (local.tm_year > utc.tm_year ? 1 : -1) : local.tm_yday - utc.tm_yday;
    // Example: local 01:00 on 1 January against UTC 23:00 on 31 December gives days 1, then 24 +
    // (1 - 23) = 2 hours, or 7200 seconds.
    return ((days * 24 + (local.tm_hour - utc.tm_hour)) * 60 + (local.tm_min - utc.tm_min)) * 60 +
           (local.tm_sec - utc.tm_sec);
}

// Local wall-clock time now, in ms since 1970.
u64 LocalNowMs()
{
    using namespace std::chrono;
    // The offset is added to the UTC count itself, so TimeFromMs can split the sum without knowing
    // about time zones.
    long long utcMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    long long local = utcMs + HostLocalOffsetSeconds((time_t)(utcMs / 1000)) * 1000;
    return local > 0 ? (u64)local : 1;
}

// Two decimal digits (or three with width 3) of v.
int PutDigits(char* out, unsigned v, int width)
{
    // Digits are collected lowest first, padded with zeros and then reversed: 7 with width 3
    // becomes "007". A value wider than width keeps all its digits, and the 10 digits of a 32-bit
    // value fit in tmp.
    char tmp[12];
    int n = 0;
    do {
        tmp[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v && n < (int)sizeof tmp);
    while (n < width)
        tmp[n++] = '0';
    for (int i = 0; i < n; ++i)
        out[i] = tmp[n - 1 - i];
    return n;
}

}  // namespace

extern "C" int QzStrftime(char* buf, unsigned size, const char* fmt, const QzTm* tm, unsigned ms)
{
    if (!buf || size == 0)
        return 0;
    const unsigned limit = size - 1;
    unsigned n = 0;
    const char* f = fmt;
    while (*f) {
        // Reached only while format text remains, so output that ends exactly at the limit still
        // succeeds. The cut text stays in buf, terminated, although the result is 0.
        if (n >= limit) {
            buf[limit] = 0;
            return 0;
        }
        if (*f != '%') {
            buf[n++] = *f++;
            continue;
        }
        char field[12];
        int len = 0;
        char c = f[1];
        switch (c) {
        case 'H': len = PutDigits(field, (unsigned)tm->hour, 2); break;
        case 'M': len = PutDigits(field, (unsigned)tm->min, 2); break;
        case 'S': len = PutDigits(field, (unsigned)tm->sec, 2); break;
        case 'd': len = PutDigits(field, (unsigned)tm->mday, 2); break;
        case 'm': len = PutDigits(field, (unsigned)tm->mon, 2); break;
        // Adding 100 before the second modulo keeps the value non-negative for years below 0 too;
        // 2026 gives 26.
        case 'y': len = PutDigits(field, (unsigned)(tm->year % 100 + 100) % 100, 2); break;
        case 'f': len = PutDigits(field, ms, 3); break;
        case '%':
            field[0] = '%';
            len = 1;
            break;
        case 0: break;
        default:
            QZ_ASSERT_AS("CORE", 297, false, "0", NULL,
                         "strftime not implemented (don't know how to format '%c' in time string)", c);
            break;
        }
        // A '%' that ends the format advances by one, so the loop stops on the terminator and does
        // not step over it. That '%' prints nothing.
        f += c ? 2 : 1;
        // The room is checked for each character, so a field can be cut in the middle.
        for (int i = 0; i < len; ++i) {
            if (n >= limit) {
                buf[limit] = 0;
                return 0;
            }
            buf[n++] = field[i];
        }
    }
    buf[n] = 0;
    return (int)n;
}

extern "C" int QzFormatTime(char* buf, int size, const char* fmt, u64 msSince1970)
{
    if (!buf || size < 1)
        return 0;
    // Only the current time is shifted to local time; a time passed in is formatted as it stands.
    if (msSince1970 == 0)
        msSince1970 = LocalNowMs();
    QzTm tm;
    unsigned ms;
    TimeFromMs(msSince1970, &tm, &ms);
    return QzStrftime(buf, (unsigned)size, fmt, &tm, ms);
}
