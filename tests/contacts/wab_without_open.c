/* A library in the address book's place that has no WABOpen. */
__declspec(dllexport) int WABOpenMissing(void)
{
    return 0;
}
