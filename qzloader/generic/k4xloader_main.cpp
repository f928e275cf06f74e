// The loader's top level. Start-up, the application search and the exec
// loop are not in place yet: the run ends as a failed start-up.
#include "k4xloader_main.h"

extern "C" int k4xLoaderMain(void)
{
    return 1;
}
