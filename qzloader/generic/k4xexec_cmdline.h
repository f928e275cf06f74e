// The command line (and the "via" file of further arguments) parsed into
// settings of the configuration store.
#ifndef K4XEXEC_CMDLINE_H
#define K4XEXEC_CMDLINE_H

#ifdef __cplusplus
extern "C" {
#endif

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
