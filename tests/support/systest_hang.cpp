// A program that never ends by itself: it signals the event its argument
// names once it runs, then waits forever, for the tests of how a stopped
// run is reported.
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    if (ready == NULL)
        return 2;
    SetEvent(ready);
    Sleep(INFINITE);
    return 0;
}
