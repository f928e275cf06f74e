/* A library a test application links against and that is not installed
   with it. */
__declspec(dllexport) int SysDepAnswer(void)
{
    return 7;
}
