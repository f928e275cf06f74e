// The declared trace channels' name strings, in a file of their own so that
// naming a channel links in nothing else.
#include "qztrace.h"

#define QZ_TRACE_CHANNEL_NAME_DEF(name, defaultOn) const char qzTraceChannel_##name[] = #name;
QZ_TRACE_CHANNELS(QZ_TRACE_CHANNEL_NAME_DEF)
#undef QZ_TRACE_CHANNEL_NAME_DEF
