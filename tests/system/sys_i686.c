/* A well-formed application library built for i386: a 64-bit runtime
   cannot load it. */
__declspec(dllexport) unsigned char g_GameVersionMajor = 4;
__declspec(dllexport) unsigned char g_GameVersionMinor = 25;

__declspec(dllexport) const char* QzMain(const void* table)
{
    (void)table;
    return 0;
}
