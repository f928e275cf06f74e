// One fuzz input through the mDNS parser or core; shared by the libFuzzer
// targets and the native test that replays their corpora and regressions.
#ifndef K4XMDNS_FUZZ_H
#define K4XMDNS_FUZZ_H

#include <stddef.h>
#include <stdint.h>

// The input is one packet: parsed, its records decoded, and what parsed
// written back and parsed again (which must succeed).
void k4xFuzzMdnsParse(const uint8_t* data, size_t size);
// The input is a run of steps [ms/10][length: 2 bytes][packet] fed to a
// core that has a service registered and a browse, resolve and address
// query running; the clock advances between packets.
void k4xFuzzMdnsCore(const uint8_t* data, size_t size);

#endif
