/*
 * Gets expected values from python3 and openssl, run through nsvc::RunTool, and turns their output
 * into strings and Bytes for the tests to compare with. Scripts, keys and messages to be signed go
 * into files under nsvc::ScratchDir, while operands and bare digests travel on standard input.
 * Numbers pass between bint and python3 as signed hexadecimal text, with Hex and FromHex at the
 * two ends. CryptoReports and ForgetReports share one position in the service's trace lines, which
 * fits those lines only if ForgetReports runs after the service has started.
 */
#include "crypto_tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "native_services.h"

namespace crypto_tools {
namespace {

int HexDigit(char c)
{
    // Setting bit 0x20 lower-cases a letter: 'B' gives 'b' - 'a' + 10 = 11. Only hexadecimal
    // digits may come in.
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

Bytes FromHexBytes(std::string hex)
{
    // An odd digit count gets a zero in front so that the pairs line up from the low end: "10001"
    // becomes 01 00 01.
    if (hex.size() % 2)
        hex = "0" + hex;
    Bytes b;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        b.push_back((u8)(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])));
    return b;
}

// The stream closes on return, so the data is in the file before a tool opens it.
std::string WriteScratch(const std::string& name, const std::string& data)
{
    std::string path = nsvc::ScratchDir() + "/" + name;
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), (std::streamsize)data.size());
    return path;
}

size_t s_reportsSeen = 0;

}  // namespace

std::string Hex(bint* n)
{
    if (n == nullptr)
        return "<null>";
    // The 31-bit components as a bit string, least significant first.
    std::vector<int> bits;
    for (s32 i = 0; i < n->num_comps; ++i)
        for (int b = 0; b < 31; ++b)
            bits.push_back((int)((n->comps[i] >> b) & 1));
    std::string hex;
    // 31 is no multiple of 4, so a digit may take bits from two components. Components {0, 2} set
    // bit 32, the lowest bit of digit 8, and give 100000000.
    for (size_t i = 0; i < bits.size(); i += 4) {
        int d = 0;
        for (int b = 0; b < 4 && i + b < bits.size(); ++b)
            d |= bits[i + b] << b;
        hex.insert(hex.begin(), "0123456789abcdef"[d]);
    }
    size_t first = hex.find_first_not_of('0');
    hex = first == std::string::npos ? "0" : hex.substr(first);
    std::string r = (n->sign < 0 && hex != "0" ? "-" : "") + hex;
    bint_free(n);
    return r;
}

bint* FromHex(const std::string& hex)
{
    bool negative = !hex.empty() && hex[0] == '-';
    Bytes b = FromHexBytes(negative ? hex.substr(1) : hex);
    bint* n = bint_from_bytes(b.data(), (s32)b.size());
    return negative ? bint_negate(n) : n;
}

std::vector<std::string> Python(const std::vector<Op>& ops)
{
    std::ostringstream in;
    for (const Op& op : ops) {
        in << op.name;
        for (const std::string& a : op.args)
            in << ' ' << a;
        in << '\n';
    }
    // Python's // rounds down, so div works on magnitudes and sets the sign afterwards: -7 by 2
    // gives -3, where // gives -4.
    const char* script =
        "import sys\n"
        "h = lambda n: '-%x' % -n if n < 0 else '%x' % n\n"
        "for line in sys.stdin:\n"
        "    op, *v = line.split()\n"
        "    v = [int(x, 16) for x in v]\n"
        "    if op == 'div':\n"
        "        q = abs(v[0]) // abs(v[1])\n"
        "        print(h(q if (v[0] < 0) == (v[1] < 0) else -q))\n"
        "    elif op == 'mod':\n"
        "        print(h(v[0] % v[1]))\n"
        "    elif op in ('add', 'iadd'):\n"
        "        print(h(v[0] + v[1]))\n"
        "    elif op == 'sub':\n"
        "        print(h(v[0] - v[1]))\n"
        "    elif op in ('mul', 'imul'):\n"
        "        print(h(v[0] * v[1]))\n"
        "    elif op == 'half':\n"
        "        print(h(abs(v[0]) >> 1 if v[0] >= 0 else -(abs(v[0]) >> 1)))\n"
        "    else:\n"
        "        print(h(pow(v[0], v[1], v[2])))\n";
    std::string path = WriteScratch("oracle.py", script);
    std::istringstream out(nsvc::RunTool("python3 " + path, in.str()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> CryptoReports()
{
    const std::string prefix = "ERROR: K4X_CRYPTO_ERR_DEVICE in ";
    std::vector<std::string> r;
    std::vector<std::string>& lines = nsvc::Lines();
    for (; s_reportsSeen < lines.size(); ++s_reportsSeen) {
        const std::string& l = lines[s_reportsSeen];
        // The first " - " ends the function name; a later one belongs to the detail and is kept.
        size_t dash = l.find(" - ");
        if (l.compare(0, prefix.size(), prefix) == 0 && dash != std::string::npos)
            r.push_back(l.substr(dash + 3));
    }
    return r;
}

void ForgetReports()
{
    s_reportsSeen = nsvc::Lines().size();
}

Bytes ToBytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

RsaKey GenRsa(int bits, int exponent)
{
    RsaKey k;
    k.pemPath = nsvc::ScratchDir() + "/key" + std::to_string(bits) + "-" + std::to_string(exponent) + ".pem";
    nsvc::RunTool("openssl genrsa " + std::string(exponent == 3 ? "-3" : "-f4") + " -out " + k.pemPath + " " +
                      std::to_string(bits) + " 2>/dev/null",
                  "");
    std::string modulus = nsvc::RunTool("openssl rsa -in " + k.pemPath + " -noout -modulus", "");
    size_t eq = modulus.find('=');
    EXPECT_NE(std::string::npos, eq) << modulus;
    // For "Modulus=C5" and a line end, the = is at 7 and the last digit at 9, so 2 characters are
    // taken from 8 on.
    k.modulus = FromHexBytes(modulus.substr(eq + 1, modulus.find_last_not_of("\r\n") - eq));
    char e[16];
    snprintf(e, sizeof e, "%x", exponent);
    k.exponent = FromHexBytes(e);
    return k;
}

Bytes SignWithDigestInfo(const RsaKey& key, const std::string& message)
{
    std::string msg = WriteScratch("message", message);
    return ToBytes(nsvc::RunTool("openssl dgst -sha1 -sign " + key.pemPath + " " + msg, ""));
}

Bytes SignBareDigest(const RsaKey& key, const Bytes& digest)
{
    std::string in(digest.begin(), digest.end());
    // pkeyutl is given no digest name, so it pads the input as it stands, without a DigestInfo.
    return ToBytes(nsvc::RunTool(
        "openssl pkeyutl -sign -inkey " + key.pemPath + " -pkeyopt rsa_padding_mode:pkcs1", in));
}

Bytes OpensslSha1(const std::string& message)
{
    return ToBytes(nsvc::RunTool("openssl dgst -sha1 -binary", message));
}

std::vector<Bytes> OpensslSha1All(const std::vector<std::string>& messages)
{
    std::string files;
    for (size_t i = 0; i < messages.size(); ++i)
        files += " " + WriteScratch("m" + std::to_string(i), messages[i]);
    std::istringstream out(nsvc::RunTool("openssl dgst -sha1 -r" + files, ""));
    std::vector<Bytes> digests;
    // With -r a line starts with the digest, 40 hexadecimal digits for 20 bytes, and the file name
    // follows.
    for (std::string line; std::getline(out, line);)
        digests.push_back(FromHexBytes(line.substr(0, 40)));
    return digests;
}

}  // namespace crypto_tools
