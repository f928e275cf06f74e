/* A qscl.dll without the converter's export: the library the audio
   service must refuse. */
__declspec(dllexport) int QsclVersion(void)
{
    return 1;
}
