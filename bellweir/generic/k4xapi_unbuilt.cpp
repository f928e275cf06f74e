// The API functions of services that are not part of this build. A service
// that is not there is never initialised, so each would answer as its
// service does when it is not running: the error UNAVAIL on its device and
// the failure value. Every service is built now: the list is empty, and a
// function disappears from here when its service is built.
#include "k4xapi_unbuilt.h"
