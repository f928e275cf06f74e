// Two one-slot extensions over the host: "k4xExtOSExec" opens a document
// or URL with the host's shell, "k4xOSReadString" asks the user for a line
// of text.
#ifndef K4XOSEXT_H
#define K4XOSEXT_H

#include "k4x/k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Opens target (a file or URL, handed to the shell as the file to open,
// with the verb "open" and no parameters); 0 opened, 1 failed or target
// NULL or empty. exitAfter ends the application afterwards, whatever the
// result.
k4xResult k4xExt_OSExecExecute(const char* target, bool exitAfter);
// The text-entry dialog with prompt as caption; the answer (UTF-8) in a
// buffer of 1024 bytes that the next call overwrites, or NULL after
// Cancel.
char* k4xExt_OSReadString(const char* prompt, int flags);

#define K4X_READ_STRING_ANSWER_SIZE 1024

#ifdef __cplusplus
}
#endif

#endif
