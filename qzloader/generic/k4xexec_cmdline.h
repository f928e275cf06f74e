// The command line (and the "via" file of further arguments) parsed into
// settings of the configuration store.
#ifndef K4XEXEC_CMDLINE_H
#define K4XEXEC_CMDLINE_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The full command line as Main builds it into out (size bytes, 1024 for
// the runtime's): a double quote, the program path (at most 1021
// characters), a double quote and a blank, then the arguments; the whole
// is cut at size - 1 characters. True when anything was cut.
bool k4xExecBuildFullCommandLine(char* out, size_t size, const char* program, const char* arguments);

// The command line without its first token (the program path).
int k4xExecCopyCommandLine(char* buf, int size);
// Parses every argument of text into settings; overwrite is handed to
// k4xConfigSetString.
void ParseCommandLineData(char* text, int overwrite);
// The command line, then the via file it names, into the store.
void k4xExecReadCommandLine(void);

#ifdef __cplusplus
}
#endif

#endif
