// Small bounded scanners for the configuration readers, in place of sscanf
// (whose corner cases differ between C runtimes). Each takes a cursor,
// advances it only on success and never writes past the buffer it is
// given.
#ifndef K4XCONFIG_SCAN_H
#define K4XCONFIG_SCAN_H

#include <stddef.h>

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Space and tab to CR.
bool k4xConfigScanIsBlank(int c);
void k4xConfigScanBlanks(const char** p);
// A literal character (after nothing skipped).
bool k4xConfigScanChar(const char** p, char c);
// Blanks, then the literal text.
bool k4xConfigScanLiteral(const char** p, const char* text);
// Like "%<width>[^<exclude>]": 1 to width characters none of which is in
// exclude (NUL always ends). out (outSize > width) receives them. Returns
// the count read, 0 when nothing matched.
u32 k4xConfigScanSet(const char** p, const char* exclude, u32 width, char* out, u32 outSize);
// Like "%<width>s": skips blanks, then 1 to width non-blank characters.
u32 k4xConfigScanWord(const char** p, u32 width, char* out, u32 outSize);
// Like "%i": blanks, sign, then 0x hexadecimal, leading-0 octal or decimal;
// wraps modulo 2^32. 0 on success.
k4xResult k4xConfigScanInt(const char** p, s32* out);
// Like "%d" (decimal only) and "%u".
k4xResult k4xConfigScanDecimal(const char** p, s32* out);
k4xResult k4xConfigScanUnsigned(const char** p, u32* out);
// Like "%f": blanks, sign, digits with an optional point and exponent, or
// inf/nan. 0 on success.
k4xResult k4xConfigScanFloat(const char** p, double* out);
// True when only blanks remain.
bool k4xConfigScanAtEnd(const char* p);
// ASCII case-insensitive comparisons.
int k4xConfigCompareNoCase(const char* a, const char* b);
bool k4xConfigPrefixNoCase(const char* text, const char* prefix);

#ifdef __cplusplus
}
#endif

#endif
