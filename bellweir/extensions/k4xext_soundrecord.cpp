// The front end of "SoundRecord": the extension's error text and code,
// its properties, start and stop.
#include "k4xext_frontend.h"
#include "k4xsound_record.h"

namespace {

K4X_EXT_COMMON_SLOTS(SoundRecord, K4X_EXT_SOUND_RECORD, 0)

void* const kSlots[] = {K4X_EXT_SLOT(SoundRecordErrorText), K4X_EXT_SLOT(SoundRecordErrorCode),
                        K4X_EXT_SLOT(k4xSoundRecordGetInt), K4X_EXT_SLOT(k4xSoundRecordSetInt),
                        K4X_EXT_SLOT(k4xSoundRecordStart),  K4X_EXT_SLOT(k4xSoundRecordStop)};

}  // namespace

extern "C" int k4xExtGet_SoundRecord(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
