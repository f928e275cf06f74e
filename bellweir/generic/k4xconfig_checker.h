// The configuration checker: with documentation files named by
// [commandline]config-txt<n>, every setting looked up by group and name and
// every assignment read from a .vfg file must be documented in one of them.
#ifndef K4XCONFIG_CHECKER_H
#define K4XCONFIG_CHECKER_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

void k4xConfigCheckerStart(void);
k4xResult k4xConfigCheckerReadDocFile(const char* path);
k4xResult k4xConfigCheckerCheck(const char* group, const char* name);
void k4xConfigCheckerDisable(void);
void k4xConfigCheckerStop(void);

#ifdef __cplusplus
}
#endif

#endif
