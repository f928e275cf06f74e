// The front end of "k4xExtSocketOpt": set and get a socket option.
#include "k4xext_frontend.h"
#include "k4xsocket.h"

namespace {

void* const kSlots[] = {K4X_EXT_SLOT(k4xSocketOptSet), K4X_EXT_SLOT(k4xSocketOptGet)};

}  // namespace

extern "C" int k4xExtGet_SocketOpt(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
