// A library named like the runtime that has no Main export.
extern "C" __declspec(dllexport) int NotMain(void)
{
    return 1;
}
