// The shared body of the extensions' front ends.
#include "k4xext_frontend.h"

#include <string.h>

#include "k4xcallback.h"
#include "k4xerror.h"
#include "qztrace.h"

extern "C" {

// Fills a caller's table from an extension's slot array and has the copied entries wrapped, and
// supplies the bodies of slots that extensions have in common. Those bodies find the extension's
// record by its name hash and treat an unknown hash as having no error.
int k4xExtFillTableN(void** table, unsigned size, void* const* slots, unsigned count)
{
    if (table == NULL)
        return 0;
    // With 4-byte pointers and 4 slots this is 16: a size of 10 copies two slots, while 20 is
    // refused before the table is touched.
    const unsigned most = count * (unsigned)sizeof(void*);
    if (size > most) {
        QZ_ASSERT_AS("K4X", 48, false, "false", NULL,
                     "requested extension size (%u) is too large, maximum is %d", size, (int)most);
        return k4xErrorRaise(K4X_DEVICE_EXT, K4X_EXT_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "size %u is too large, maximum is %d", size, (int)most);
    }
    // Whole slots only: a part of a function pointer is of no use.
    const unsigned whole = size / (unsigned)sizeof(void*);
    memcpy(table, slots, whole * sizeof(void*));
    // Every front end's slot flags are 0.
    k4xExtWrapFunctions(table, whole * (unsigned)sizeof(void*), NULL);
    return 0;
}

const char* k4xExtSlotErrorText(u32 id)
{
    k4xExtRecord* r = k4xExtFindByHash(id);
    return r != NULL ? r->error.text : "";
}

s32 k4xExtSlotErrorCode(u32 id)
{
    k4xExtRecord* r = k4xExtFindByHash(id);
    if (r == NULL)
        return 0;
    s32 code = r->error.code;
    // Reading clears the code but leaves the text, so a second call gives 0 until another error is
    // recorded.
    r->error.code = 0;
    return code;
}

k4xResult k4xExtSlotRegister(u32 id, s32 notifications, s32 notification, void* function, void* userData)
{
    return k4xCallbacksRegister((s32)id, notifications, notification, function, userData, false);
}

k4xResult k4xExtSlotUnRegister(u32 id, s32 notifications, s32 notification, void* function)
{
    return k4xCallbacksUnRegister((s32)id, notifications, notification, function, NULL);
}

}  // extern "C"
