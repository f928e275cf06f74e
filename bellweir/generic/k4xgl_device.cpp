// The GL device's answer to the API table. The GL service itself (the
// vendor libraries, the entry thunks, the EGL wrapper) is not part of this
// build, so GL is never present and every GL slot reports its call.
#include "k4xgl_device.h"

#include "qztrace.h"

extern "C" {

bool k4xGLIsPresent(void)
{
    QZ_TRACE(LOADER, ("GL not present, resolving all GL symbols to unavailable"));
    return false;
}

int k4xGLUnavailable(void)
{
    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "Unavailable GLES function called");
    return 0;
}

}  // extern "C"
