// The location extension. Its one piece of state, the started flag, lives
// in the extension's global data, so every application starts stopped.
#include "k4xlocation.h"

#include "k4xemulator_config.h"
#include "k4xext.h"
#include "qztrace.h"

static_assert(sizeof(k4xLocation) == 48, "the location record of the kit");

namespace {

// The extension's global data block (zeroed at its first use).
struct LocationData {
    u8 started;
};

LocationData* Data()
{
    return static_cast<LocationData*>(k4xExtGetGlobalData(k4xExtHashName(K4X_LOCATION_NAME)));
}

bool Started()
{
    LocationData* d = Data();
    return d != NULL && d->started;
}

// The setting is read at init only; a change applies to the next run.
void AvailableChanged(const char*)
{}

}  // namespace

extern "C" {

int k4xLocationInit(void)
{
    k4xEmulatorConfigSetHandler("LocationAvailable", AvailableChanged);
    return k4xEmulatorConfigGetInt("LocationAvailable") != 0 ? 0 : 1;
}

k4xResult k4xLocationStart(void)
{
    LocationData* d = Data();
    if (d == NULL || d->started)
        return 1;
    d->started = 1;
    QZ_TRACE(LOCATION, ("k4xLocationStart done"));
    return 0;
}

k4xResult k4xLocationStop(void)
{
    QZ_TRACE(LOCATION, ("k4xLocationStop"));
    if (!Started())
        return 1;
    Data()->started = 0;
    return 0;
}

k4xResult k4xLocationGet(k4xLocation* location)
{
    if (location == NULL || !Started())
        return 1;
    location->latitude = k4xEmulatorConfigGetFloat("LocationLatitude");
    location->longitude = k4xEmulatorConfigGetFloat("LocationLongitude");
    location->altitude = k4xEmulatorConfigGetFloat("LocationAltitude");
    location->horizontalAccuracy = k4xEmulatorConfigGetFloat("LocationHorizontalAccuracy");
    location->verticalAccuracy = k4xEmulatorConfigGetFloat("LocationVerticalAccuracy");
    return 0;
}

}  // extern "C"
