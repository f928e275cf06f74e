// k4xConfigReadFile: the .vfg reader over an open file of the file service.
#include "k4xconfig_internal.h"

static s32 k4xConfigFileGetChar(void* context)
{
    return k4xFileGetChar((k4xFile*)context);
}

static bool k4xConfigFileAtEnd(void* context)
{
    return k4xFileEOF((k4xFile*)context) != 0;
}

k4xResult k4xConfigReadFile(k4xFile* file, const char* osName, const char* className, u32 deviceId,
                            const char* fileName)
{
    k4xConfigSource source = {k4xConfigFileGetChar, k4xConfigFileAtEnd, file};
    return k4xConfigReadSource(&source, osName, className, deviceId, fileName);
}
