/*
 * Keeps the applications waiting to run in an array inside the loader's globals, with entry 0 as
 * the top. Pushing shifts the entries up and copies everything it is given: path and root into
 * fixed buffers, the configuration texts into allocated memory. Popping frees those texts and
 * shifts the rest down. The text pointers handed out belong to the entry, so they are valid only
 * until it is popped.
 */
#include "k4xexec_stack.h"

#include <string.h>

#include "k4xerror.h"
#include "k4xloader_globals.h"
#include "k4xmemory.h"
#include "qztrace.h"

namespace {

k4xExecStack& Stack()
{
    return g_k4xLoaderGlobals.execStack;
}

// NULL stands both for no text and for a failed allocation, so a push still succeeds without it.
char* CopyText(const char* text)
{
    if (text == NULL)
        return NULL;
    size_t n = strlen(text) + 1;
    char* copy = (char*)k4xMallocOS((u32)n, true);
    if (copy != NULL) {
        memcpy(copy, text, n);
        QZ_TRACE(LOADER, ("allocated new config text: %p", copy));
    }
    return copy;
}

// size must be at least 1. With size 4, "abcdef" is stored as "abc".
void CopyCut(char* to, size_t size, const char* from)
{
    if (from == NULL)
        from = "";
    size_t n = strlen(from);
    if (n > size - 1)
        n = size - 1;
    memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

extern "C" {

bool k4xExecStackPush(const char* path, const char* root, const char* append, const char* prepend)
{
    k4xExecStack& s = Stack();
    if (s.count >= K4X_EXEC_STACK_SIZE) {
        k4xErrorRaise(K4X_DEVICE_DEVICE, K4X_ERR_TOO_MANY, K4X_ERROR_PRIORITY_NORMAL, "Exec Stack is Full.");
        return false;
    }
    // The ranges overlap, hence memmove. The full-stack test above guarantees a free slot for the
    // last entry.
    memmove(&s.entries[1], &s.entries[0], sizeof s.entries[0] * (size_t)s.count);
    ++s.count;
    k4xExecStackEntry& e = s.entries[0];
    CopyCut(e.path, sizeof e.path, path);
    CopyCut(e.root, sizeof e.root, root);
    e.appendConfigText = CopyText(append);
    e.prependConfigText = CopyText(prepend);
    return true;
}

bool k4xExecStackPop(void)
{
    k4xExecStack& s = Stack();
    if (s.count <= 0)
        return false;
    k4xExecStackEntry& e = s.entries[0];
    if (e.appendConfigText != NULL) {
        QZ_TRACE(LOADER, ("freeing config append: %p", e.appendConfigText));
        k4xFreeOS(e.appendConfigText);
    }
    if (e.prependConfigText != NULL) {
        QZ_TRACE(LOADER, ("freeing config prepend: %p", e.prependConfigText));
        k4xFreeOS(e.prependConfigText);
    }
    --s.count;
    // count is already lowered: going from 3 to 2, entries 1 and 2 move to 0 and 1. Slot 2 is then
    // cleared, so no second copy of the text pointers remains.
    memmove(&s.entries[0], &s.entries[1], sizeof s.entries[0] * (size_t)s.count);
    memset(&s.entries[s.count], 0, sizeof s.entries[0]);
    return true;
}

const char* k4xExecStackTopPath(void)
{
    QZ_ASSERT_AS("K4X_INTERNAL", 0, Stack().count > 0, "Stack().count > 0", NULL, "exec stack is empty");
    return Stack().count > 0 ? Stack().entries[0].path : "";
}

const char* k4xExecStackTopRoot(void)
{
    QZ_ASSERT_AS("K4X_INTERNAL", 0, Stack().count > 0, "Stack().count > 0", NULL, "exec stack is empty");
    return Stack().count > 0 ? Stack().entries[0].root : "";
}

int k4xExecStackCount(void)
{
    return Stack().count;
}

// On an empty stack the two outputs are left unwritten, so callers must preset them.
bool k4xExecStackGetConfigTexts(char** prepend, char** append)
{
    if (Stack().count <= 0)
        return false;
    *prepend = Stack().entries[0].prependConfigText;
    *append = Stack().entries[0].appendConfigText;
    QZ_TRACE(LOADER, ("returning pre/post config: %p %p", *prepend, *append));
    return true;
}

void k4xExecStackDump(void)
{
    const k4xExecStack& s = Stack();
    QZ_TRACE(LOADER_VERBOSE, ("Dumping ExecStack: %d", s.count));
    for (int i = 0; i < s.count; ++i)
        QZ_TRACE(LOADER_VERBOSE, ("  %d: %s [root=%s]", i, s.entries[i].path, s.entries[i].root));
}

}  // extern "C"
