// A host library for the library-loading tests.
extern "C" __declspec(dllexport) int FileProbeAnswer(void)
{
    return 42;
}
