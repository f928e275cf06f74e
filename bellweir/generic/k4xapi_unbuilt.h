// The API functions of services that are not part of this build, as
// k4xapi_unbuilt.cpp defines them (none now).
#ifndef K4XAPI_UNBUILT_H
#define K4XAPI_UNBUILT_H

#endif
