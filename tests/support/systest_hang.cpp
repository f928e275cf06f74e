// A program that never ends by itself: a second thread waits on an event
// that is never set, and the main thread signals the event its argument
// names once both run, then sleeps forever; for the tests of how a stopped
// run is reported.
#include <windows.h>

static HANDLE g_never;
static HANDLE g_waiting;

static DWORD WINAPI WaitForever(LPVOID)
{
    SetEvent(g_waiting);
    WaitForSingleObject(g_never, INFINITE);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    if (ready == NULL)
        return 2;
    g_never = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_waiting = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE other = CreateThread(NULL, 0, WaitForever, NULL, 0, NULL);
    if (other == NULL || WaitForSingleObject(g_waiting, INFINITE) != WAIT_OBJECT_0)
        return 3;
    SetEvent(ready);
    Sleep(INFINITE);
    return 0;
}
