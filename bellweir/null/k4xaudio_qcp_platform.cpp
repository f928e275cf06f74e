// QCP playback's null half: no conversion library.
#include "k4xaudio_qcp_platform.h"

void* k4xQcpLoadLibrary_platform(const char*)
{
    return nullptr;
}

void* k4xQcpGetSymbol_platform(void*, const char*)
{
    return nullptr;
}

void k4xQcpFreeLibrary_platform(void*)
{}
