// The null platform half: the least host forms of what the generic halves
// need from their platform halves, for the native build (tests, fuzzers,
// tools) where there is no Windows half. No window, no debugger, no
// DirectInput; pages, files, clock and locks are the host's own.
//
// Every function is replaceable: a test that observes a platform call
// defines its own, which takes the place of this one.
#ifndef K4XNULL_H
#define K4XNULL_H

#define K4X_NULL_REPLACEABLE __attribute__((weak))

#endif
