// The big-integer library: its edge cases, random numbers of many
// components against python3's integers, Karatsuba against the schoolbook
// product, and the consistency reports.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto_tools.h"
#include "k4xbigint.h"
#include "k4xdevice_lifecycle.h"
#include "native_services.h"

namespace {

// Each test starts with only the library's constants alive. bint_terminate must run before the
// service stops, because it reports leftover numbers through it; after that no host block may
// remain.
class BigInt : public ::testing::Test {
protected:
    void SetUp() override
    {
        nsvc::Start(K4X_DEVICE_INIT_CRYPTO, false);
        crypto_tools::ForgetReports();
        bint_initialize();
    }
    void TearDown() override
    {
        bint_terminate();
        nsvc::Stop();
        EXPECT_EQ(0, nsvc::HostBlocksLive());
    }
    // The CRYPTO reports (DEVICE errors) since the last call.
    static std::vector<std::string> Reports() { return crypto_tools::CryptoReports(); }
};

TEST_F(BigInt, PartsEdgeCases)
{
    // The bytes are 2^32, which is 2 * 2^31: the low 31-bit component is 0 and the next is 2.
    const u8 bytes[] = {0x01, 0x00, 0x00, 0x00, 0x00};
    bint* a = bint_from_bytes(bytes, sizeof bytes);
    ASSERT_EQ(2, a->num_comps);
    EXPECT_EQ(0, a->comps[0]);
    EXPECT_EQ(2, a->comps[1]);
    bint_free(a);

    EXPECT_EQ(-1, bint_compare(bint_from_int(-5), bint_from_int(3)));
    // The top byte 0x12 has 5 significant bits, so the number has 5 + 64 = 69 bits and needs three
    // components of 31.
    const u8 three[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11};
    bint* x = bint_from_bytes(three, sizeof three);
    bint* y = bint_from_bytes(three, sizeof three);
    EXPECT_EQ(3, x->num_comps);
    // bint_compare releases both operands, so x and y are not freed here; the count of 4 at the
    // end relies on it.
    EXPECT_EQ(0, bint_compare(x, y));

    // Rounding toward zero would leave -1 for -7 by 3; bint_mod answers in 0..m-1, so the result
    // is 2.
    EXPECT_EQ("2", crypto_tools::Hex(bint_mod(bint_from_int(-7), bint_from_int(3))));
    EXPECT_EQ("1bd", crypto_tools::Hex(bint_mod_power(bint_from_int(4), bint_from_int(13),
                                                      bint_from_int(497))));  // 445
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(4, bint_active_count());  // the constants
}

TEST_F(BigInt, OperationsMatchPython)
{
    std::mt19937_64 rng(2024);
    auto number = [&](int maxBytes, bool allowNegative, bool smallTop) {
        int n = 1 + (int)(rng() % (u64)maxBytes);
        std::string hex;
        for (int i = 0; i < n; ++i) {
            char b[3];
            snprintf(b, sizeof b, "%02x", (unsigned)(rng() & 0xFF));
            hex += b;
        }
        if (smallTop)
            hex = "1" + hex;  // a top component far below 46340
        // Leading zeros go, but one digit stays: "0000" has no other digit, find_first_not_of
        // gives npos and min cuts the erase to 3.
        hex.erase(0, std::min(hex.find_first_not_of('0'), hex.size() - 1));
        if (allowNegative && (rng() & 1) && hex != "0")
            hex = "-" + hex;
        return hex;
    };
    std::vector<crypto_tools::Op> ops;
    for (int i = 0; i < 400; ++i) {
        // Divisors have up to 60 bytes and dividends up to 120, so quotients run from 0 to many
        // components. Zero is replaced, since python3 would raise an error and leave the later
        // answers out.
        std::string b = number(1 + (int)(rng() % 60), true, i % 3 == 0);
        if (b == "0" || b == "-0")
            b = "7";
        ops.push_back({"div", {number(120, true, false), b}});
        std::string m = number(60, false, i % 3 == 1);
        if (m == "0")
            m = "3";
        ops.push_back({"mod", {number(120, true, false), m}});
    }
    for (int i = 0; i < 40; ++i) {
        std::string m = number(64, false, false);
        if (m == "0")
            m = "5";
        ops.push_back({"pow", {number(64, false, false), number(8, false, false), m}});
    }
    // The other operations, also across carries, borrows and sign changes.
    for (int i = 0; i < 100; ++i) {
        ops.push_back({"add", {number(80, true, false), number(80, true, false)}});
        ops.push_back({"sub", {number(80, true, false), number(80, true, false)}});
        ops.push_back({"mul", {number(120, true, false), number(120, true, false)}});
        // The second operand must fit the machine type: 4 unsigned bytes fill a u32, while 3 bytes
        // with a sign stay within 2^24 - 1 either way and fit an s32.
        ops.push_back({"iadd", {number(20, true, false), number(4, false, false)}});
        ops.push_back({"imul", {number(40, true, false), number(3, true, false)}});
        ops.push_back({"half", {number(40, true, false)}});
    }
    std::vector<std::string> expected = crypto_tools::Python(ops);
    // A script that stopped early gives fewer lines; the loop indexes both lists by i and needs
    // them equally long.
    ASSERT_EQ(ops.size(), expected.size());
    for (size_t i = 0; i < ops.size(); ++i) {
        const crypto_tools::Op& op = ops[i];
        const bool machineSecond = op.name == "iadd" || op.name == "imul";
        std::vector<bint*> v;
        std::string all;
        for (size_t k = 0; k < op.args.size(); ++k) {
            all += " " + op.args[k];
            // A machine operand goes to the call as an integer; a bint made for it would stay
            // unfreed and spoil the count of 4.
            if (!(machineSecond && k == 1))
                v.push_back(crypto_tools::FromHex(op.args[k]));
        }
        auto machine = [](const std::string& hex) { return (s64)std::stoll(hex, nullptr, 16); };
        bint* r = nullptr;
        if (op.name == "div")
            r = bint_divide(v[0], v[1]);
        else if (op.name == "mod")
            r = bint_mod(v[0], v[1]);
        else if (op.name == "pow")
            r = bint_mod_power(v[0], v[1], v[2]);
        else if (op.name == "add")
            r = bint_add(v[0], v[1]);
        else if (op.name == "sub")
            r = bint_subtract(v[0], v[1]);
        else if (op.name == "mul")
            r = bint_multiply(v[0], v[1]);
        else if (op.name == "iadd")
            r = bint_int_add(v[0], (u32)machine(op.args[1]));
        else if (op.name == "imul")
            r = bint_int_multiply(v[0], (s32)machine(op.args[1]));
        else if (op.name == "half")
            r = bint_half(v[0]);
        EXPECT_EQ(expected[i], crypto_tools::Hex(r)) << op.name << all;
    }
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(4, bint_active_count());
}

TEST_F(BigInt, KaratsubaEqualsSchoolbookAroundTheThreshold)
{
    std::mt19937 rng(5);
    auto number = [&](int comps) {
        // Rounding down to whole bytes and setting the top bit gives exactly comps components: 12
        // * 31 = 372 bits make 46 bytes or 368 bits, above the 341 that 11 components hold.
        std::vector<u8> bytes((size_t)comps * 31 / 8);
        for (u8& b : bytes)
            b = (u8)rng();
        bytes[0] |= 0x80;
        bint* n = bint_from_bytes(bytes.data(), (s32)bytes.size());
        EXPECT_EQ(comps, n->num_comps);
        return (rng() & 1) ? bint_negate(n) : n;
    };
    // Lengths of 11 to 13 step across the threshold; unequal pairs and odd lengths such as 13 and
    // 67 make the halves uneven.
    const int sizes[][2] = {{11, 11}, {12, 12}, {13, 13}, {11, 13}, {12, 13}, {12, 40}, {40, 67}, {67, 67}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]));
        bint* a = number(s[0]);
        bint* b = number(s[1]);
        // Multiplication consumes its operands, so the first product gets copies and the second
        // takes a and b.
        bint* split = bint_multiply(bint_copy(a), bint_copy(b));
        bint* school = bint_multiply_schoolbook(a, b);
        EXPECT_EQ(crypto_tools::Hex(school), crypto_tools::Hex(split));
    }
    EXPECT_TRUE(Reports().empty());
}

TEST_F(BigInt, DivisionByZeroGivesZero)
{
    EXPECT_EQ("0", crypto_tools::Hex(bint_divide(bint_from_int(9), bint_from_int(0))));
    EXPECT_EQ("0", crypto_tools::Hex(bint_int_divide(bint_from_int(9), 0)));
    std::vector<std::string> r = Reports();
    EXPECT_EQ((std::vector<std::string>{"bint_divide: divide by zero", "bint_int_divide: divide by zero"}),
              r);
}

TEST_F(BigInt, MisuseIsReported)
{
    // bint_mod reports the zero modulus and still divides, hence two reports; bint_mod_power gives
    // only its own.
    struct Case {
        const char* name;
        void (*run)();
        std::vector<std::string> reports;
    } cases[] = {
        {"freeing twice",
         [] {
             bint* a = bint_from_int(5);
             bint_free(a);
             bint_free(a);
         },
         {"bint_free: active_count went negative - double-freed bigint?"}},
        {"using a freed number",
         [] {
             bint* a = bint_from_int(5);
             bint_free(a);
             bint_free(bint_copy(a));
         },
         {"check: zero refs in bigint", "check: attempt to use a bigint not on the active list",
          "bint_free: active_count went negative - double-freed bigint?"}},
        {"permanent twice",
         [] {
             // The copy raises the reference count to 2, so the number is not made permanent and
             // two ordinary frees release it.
             bint* a = bint_from_int(5);
             bint_permanent(bint_copy(a));
             bint_free(a);
             bint_free(a);
         },
         {"bint_permanent: refs was not 1"}},
        {"depermanent of an ordinary number",
         [] {
             bint* a = bint_from_int(5);
             bint_depermanent(a);
             bint_free(a);
         },
         {"bint_depermanent: bigint was not permanent"}},
        {"zero modulus",
         [] { bint_free(bint_mod(bint_from_int(5), bint_from_int(0))); },
         {"bint_mod: zero or negative modulus", "bint_divide: divide by zero"}},
        {"zero modulus of a power: no endless growth",
         [] { bint_free(bint_mod_power(bint_from_int(5), bint_from_int(0x7fffffff), bint_from_int(0))); },
         {"bint_mod_power: zero or negative modulus"}},
        {"negative exponent",
         [] { bint_free(bint_mod_power(bint_from_int(5), bint_from_int(-3), bint_from_int(7))); },
         {"bint_mod_power: does not take negative exponents"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading the reports drops those so far, so the list compared below belongs to this case
        // alone.
        Reports();
        c.run();
        EXPECT_EQ(c.reports, Reports());
        EXPECT_EQ(4, bint_active_count());
    }
}

TEST_F(BigInt, TerminateReportsLeftovers)
{
    // These two stay unfreed so that bint_terminate has something to count; the constants are not
    // in its 2.
    bint_from_int(1);
    bint_from_int(2);
    bint_terminate();
    EXPECT_EQ((std::vector<std::string>{"bint_terminate: there were 2 un-freed bigints"}), Reports());
    // TearDown calls bint_terminate once more, so the library must be running again.
    bint_initialize();
}

}  // namespace
