// Which targets OS exec hands to the host's shell: a document, named by its
// path, and http, https and mailto URLs. Anything the shell would run as a
// program (by its extension, through a file: URL, found through PATHEXT, or
// by splitting a path at its spaces) is refused, so a target an application
// passes on cannot choose a command.
#ifndef K4XOSEXEC_TARGET_H
#define K4XOSEXEC_TARGET_H

#include <stddef.h>

// NULL when target may be opened, with what to open in out (size bytes):
// the URL as it is, or the document's full path. Otherwise why not.
const char* k4xOSExecRefusal(const char* target, char* out, size_t size);

#endif
