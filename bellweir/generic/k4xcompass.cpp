// The compass, the extension "Compass": its data holds the reading the
// Compass Settings window writes while the compass is started; the
// extension itself computes nothing.
#include <string.h>

#include "k4xaccelerometer.h"
#include "k4xemulator_config.h"
#include "k4xext.h"
#include "qztrace.h"

namespace {

u32 Hash()
{
    static const u32 hash = k4xExtHashName("Compass");
    return hash;
}

}  // namespace

extern "C" {

k4xCompassGlobals* k4xCompassData(void)
{
    // One look-up: every call of the application's reads comes here.
    k4xExtRecord* r = k4xExtFindByHash(Hash());
    return r != NULL && r->initialised ? (k4xCompassGlobals*)r->data : NULL;
}

int k4xCompassInit(void)
{
    return k4xEmulatorConfigGetInt("CompassEnabled") == 0 ? 1 : 0;
}

s32 k4xCompassStart(void)
{
    k4xCompassGlobals* c = k4xCompassData();
    if (c == NULL || k4xEmulatorConfigGetInt("CompassEnabled") == 0) {
        QZ_TRACE(COMPASS, ("failed to start compass"));
        return 1;
    }
    c->started = 1;
    c->reading.heading = -1;
    return 0;
}

void k4xCompassStop(void)
{
    k4xCompassGlobals* c = k4xCompassData();
    if (c != NULL)
        c->started = 0;
}

s32 k4xCompassGetDegrees(void)
{
    const k4xCompassGlobals* c = k4xCompassData();
    return c != NULL && c->started ? c->reading.heading : 0;
}

s32 k4xCompassGetReading(k4xCompassReading* out)
{
    const k4xCompassGlobals* c = k4xCompassData();
    if (out == NULL || c == NULL || !c->started || c->reading.heading == -1)
        return 1;
    memcpy(out, &c->reading, sizeof *out);
    return 0;
}

}  // extern "C"
