// In-place helpers for device paths ("rom://dir/file") and host paths.
#ifndef QZPATH_H
#define QZPATH_H

#include "k4x/k4x_types.h"
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Canonical form, in place: '\' to '/', A-Z to lower case (the scheme
// too), "." and ".." folded, runs of '/' collapsed, trailing blanks and
// '/' removed; an emptied path without a scheme becomes "/" or ".". The
// result is never longer than the input. A path that climbs above its
// start keeps its climb at the front ("..", "../x"), where callers refuse it.
char* QzPathNormalise(char* path);

// Appends part to the path in buf (size bytes) with exactly one
// separator between them; the result is cut to fit.
char* QzPathJoin(char* buf, const char* part, int size);

// The text after the last '/' or '\', at most 255 characters (leaf holds
// 256 bytes); without the extension it is cut at its first '.'.
char* QzPathGetLeaf(const char* filename, char* leaf, bool withExtension);

// The text before the last separator and the separators directly in front
// of it (never the first character); "" without a separator. dirname may
// be filename itself.
char* QzPathGetDirname(const char* filename, char* dirname);

// The text after the last '.' anywhere in the name, or "". ext may be
// filename itself.
char* QzPathGetExtension(const char* filename, char* ext);

// Whether "://" occurs in path.
bool QzPathHasScheme(const char* path);

// Removes everything up to and including the first "://".
char* QzPathStripScheme(char* path);

#ifdef __cplusplus
}
#endif

#endif
