// Expected results for the crypto tests from the real tools: python3's
// integers for the big-integer library, openssl for keys, signatures and
// digests made from data the tests write.
#ifndef CRYPTO_TOOLS_H
#define CRYPTO_TOOLS_H

#include <string>
#include <vector>

#include "k4x/k4x_types.h"
#include "k4xbigint.h"

namespace crypto_tools {

// Lower-case hexadecimal, "-" in front when negative; a consumes n.
std::string Hex(bint* n);
bint* FromHex(const std::string& hex);

// "div" (quotient toward zero), "mod" (in 0..m-1), "pow" (base, exponent,
// modulus), "add", "sub", "mul", "iadd", "imul" (a machine integer second)
// or "half" (magnitude halved) over hexadecimal arguments; python3's
// answers, one per op.
struct Op {
    std::string name;
    std::vector<std::string> args;
};
std::vector<std::string> Python(const std::vector<Op>& ops);

// The details of the CRYPTO errors traced since the last call.
std::vector<std::string> CryptoReports();
// From now on (after nsvc::Start).
void ForgetReports();

typedef std::vector<u8> Bytes;
Bytes ToBytes(const std::string& s);

struct RsaKey {
    std::string pemPath;
    Bytes modulus;   // big-endian
    Bytes exponent;  // big-endian
};
// openssl genrsa of the size, with public exponent 3 or 65537.
RsaKey GenRsa(int bits, int exponent);
// openssl dgst -sha1 -sign: PKCS#1 v1.5 over the DigestInfo of the SHA-1.
Bytes SignWithDigestInfo(const RsaKey& key, const std::string& message);
// openssl pkeyutl with PKCS#1 padding over the bare 20-byte digest.
Bytes SignBareDigest(const RsaKey& key, const Bytes& digest);
// openssl dgst -sha1 -binary.
Bytes OpensslSha1(const std::string& message);
// openssl dgst -sha1 of every message, in one run.
std::vector<Bytes> OpensslSha1All(const std::vector<std::string>& messages);

}  // namespace crypto_tools

#endif
