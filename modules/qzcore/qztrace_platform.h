// The host half of the trace and assert core: the debugger output and the
// debugger itself.
#ifndef QZTRACE_PLATFORM_H
#define QZTRACE_PLATFORM_H

#ifdef __cplusplus
extern "C" {
#endif

// Writes the text to the debugger output as it is.
void QzTraceToDebugger_platform(const char* text);
bool QzTraceIsDebuggerPresent_platform(void);
void QzTraceBreak_platform(void);

#ifdef __cplusplus
}
#endif

#endif
