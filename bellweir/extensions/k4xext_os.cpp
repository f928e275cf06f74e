// The front ends of "k4xExtOSExec" (open a document or URL with the host's
// shell) and "k4xOSReadString" (ask the user for a line of text).
#include "k4xext_frontend.h"
#include "k4xosext.h"

namespace {

void* const kExecSlots[] = {K4X_EXT_SLOT(k4xExt_OSExecExecute)};
void* const kReadStringSlots[] = {K4X_EXT_SLOT(k4xExt_OSReadString)};

}  // namespace

extern "C" int k4xExtGet_OSExec(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kExecSlots);
}

extern "C" int k4xExtGet_OSReadString(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kReadStringSlots);
}
