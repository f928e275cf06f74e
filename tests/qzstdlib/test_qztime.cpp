// Trace time stamps: calendar arithmetic from 1970 and the field set.
#include "qz_test_hooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

namespace {

const char* kStamp = "%d/%m/%y %H:%M:%S.%f ";

std::string Fmt(u64 ms, const char* fmt = kStamp)
{
    char buf[64];
    QzFormatTime(buf, sizeof buf, fmt, ms);
    return buf;
}

TEST(QzTime, CalendarFrom1970)
{
    struct {
        u64 ms;
        const char* expected;
    } cases[] = {
        {1, "01/01/70 00:00:00.001 "},
        {86400000ull - 1, "01/01/70 23:59:59.999 "},
        {951782400000ull, "29/02/00 00:00:00.000 "},   // 2000 is a leap year
        {4107542400000ull, "01/03/00 00:00:00.000 "},  // 2100 is not
        {1709208000123ull, "29/02/24 12:00:00.123 "},
        {1798761599999ull, "31/12/26 23:59:59.999 "},
        {1798761600000ull, "01/01/27 00:00:00.000 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Fmt(c.ms)) << c.ms;
}

TEST(QzTime, NowIsTheLocalTime)
{
    time_t before = time(nullptr);
    std::string stamp = Fmt(0);
    time_t after = time(nullptr);
    ASSERT_TRUE(std::regex_match(stamp, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d\.\d\d\d )"))) << stamp;
    // time() and the precise clock may round a second apart.
    std::string s = stamp.substr(0, 17), seen;
    bool match = false;
    for (time_t t = before - 1; t <= after + 1 && !match; ++t) {
        char text[32];
        strftime(text, sizeof text, "%d/%m/%y %H:%M:%S", localtime(&t));
        match = s == text;
        seen += std::string(text) + "; ";
    }
    EXPECT_TRUE(match) << stamp << " vs " << seen;
}

TEST(QzTime, StrftimeFieldsAndLimits)
{
    QzHookCapture cap;
    QzTm tm = {5, 4, 3, 2, 1, 2009};
    char buf[32];
    EXPECT_EQ(19, QzStrftime(buf, sizeof buf, "%H:%M:%S %d.%m.%y %%", &tm, 7));
    EXPECT_STREQ("03:04:05 02.01.09 %", buf);
    EXPECT_EQ(3, QzStrftime(buf, sizeof buf, "%f", &tm, 42));
    EXPECT_STREQ("042", buf);

    // An unknown field asserts and prints nothing.
    EXPECT_EQ(2, QzStrftime(buf, sizeof buf, "<%Q>", &tm, 0));
    EXPECT_STREQ("<>", buf);
    ASSERT_EQ(1u, cap.asserts.size());
    EXPECT_EQ(297u, cap.asserts[0].id);
    EXPECT_EQ("strftime not implemented (don't know how to format 'Q' in time string)",
              cap.asserts[0].message);

    // Output that reaches size - 1 before the format ends gives 0 and
    // stays inside the buffer.
    char small[8];
    memset(small, '#', sizeof small);
    EXPECT_EQ(0, QzStrftime(small, 6, "%H:%M:%S", &tm, 0));
    EXPECT_STREQ("03:04", small);
    EXPECT_EQ('#', small[6]);
    EXPECT_EQ(5, QzStrftime(small, 6, "%H:%M", &tm, 0));  // exactly fits
    EXPECT_EQ(0, QzStrftime(small, 2, "%H", &tm, 0));     // cut inside a field
    EXPECT_STREQ("0", small);
}

}  // namespace
