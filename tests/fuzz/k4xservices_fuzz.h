// Fuzz input handlers for the decompression, big-integer, crypto and
// secure-storage services; shared by the libFuzzer targets and the native
// test that replays their corpora and regressions. Any crash, sanitizer
// report or failed invariant (abort) is a finding.
#ifndef K4XSERVICES_FUZZ_H
#define K4XSERVICES_FUZZ_H

#include <stddef.h>
#include <stdint.h>

// [algorithm][four read sizes][data]: a stream over the data, read with
// the sizes in turn until it ends or fails.
void k4xFuzzDecompStream(const uint8_t* data, size_t size);
// The input as a gzip member (header parser, raw inflate, trailer).
void k4xFuzzGzip(const uint8_t* data, size_t size);
// [algorithm][room: 2 bytes, 0 = own buffer][data]: one k4xCompressionDecomp.
void k4xFuzzDecomp(const uint8_t* data, size_t size);
// [four lengths][signature, hash, modulus, exponent bytes]: one RSA check.
void k4xFuzzRsa(const uint8_t* data, size_t size);
// [two signed 128-bit numbers]: divide, remainder and modulus against
// unsigned __int128 arithmetic.
void k4xFuzzBigintDivide(const uint8_t* data, size_t size);
// [two signed numbers of 125 bits][u32][s32][two long numbers]: sums,
// differences, products, comparisons, halves and modular powers against
// __int128 arithmetic; the long numbers' split product against the
// schoolbook one, and division undoing multiplication.
void k4xFuzzBigintArith(const uint8_t* data, size_t size);
// [room: 2 bytes][file]: the file as the stored record, read back.
void k4xFuzzStorageGet(const uint8_t* data, size_t size);

#endif
