// The queue of applications to run: at most three, last in, first out.
#ifndef K4XEXEC_STACK_H
#define K4XEXEC_STACK_H

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

bool k4xExecStackPush(const char* path, const char* root, const char* append, const char* prepend);
bool k4xExecStackPop(void);
// "" (with an assertion) when the stack is empty.
const char* k4xExecStackTopPath(void);
const char* k4xExecStackTopRoot(void);
int k4xExecStackCount(void);
// The top entry's texts (not copies); false when the stack is empty.
bool k4xExecStackGetConfigTexts(char** prepend, char** append);
void k4xExecStackDump(void);

#ifdef __cplusplus
}
#endif

#endif
