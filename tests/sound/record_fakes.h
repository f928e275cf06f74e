// Sound recording's surroundings for its tests: a fake wave-in device
// behind the recording's platform seam (the test fills the queued
// buffers), events and threads of the C++ library, and the extension's
// record (its global data and error record) in place of the registry.
// Settings, traces and errors are the sound world's (sound_fakes.h).
#ifndef RECORD_FAKES_H
#define RECORD_FAKES_H

#include <deque>
#include <mutex>

#include <k4x/k4x_types.h>

#include "k4xerror.h"
#include "k4xsound_record.h"
#include "k4xsound_record_platform.h"

struct FakeWaveIn {
    bool openOk = true;
    bool addOk = true;
    bool startOk = true;
    s32 frequency = 0;  // of the last open
    void* wake = nullptr;
    std::deque<k4xWaveInBuffer*> queue;  // added, not yet filled
    int opens = 0, starts = 0, resets = 0, unprepares = 0, closes = 0;
    bool open = false;
};

struct RecordWorld {
    k4xSoundRecordData data = {};
    bool initialised = false;
    k4xErrorInfo error = {};  // the extension's error record
    FakeWaveIn device;
    int threadsStarted = 0;
    int threadsClosed = 0;  // handles let go (the capture freed)
};

// Everything but data and error is changed and read under recordLock().
RecordWorld& recordWorld();
std::mutex& recordLock();
// Under the lock: the capture threads started so far all let go.
bool CapturesFreed();

// A fresh sound world (sound_fakes.h) and recording: the extension
// initialised as the registry does (zeroed data, then init): its result.
int RecordWorldReset();
void RecordWorldEnd();

// The device fills the oldest queued buffer from samples (as many as fit)
// and marks it done; signal: its callback wakes the capture thread. The
// samples used, or -1 when nothing is queued.
long FakeCapture(const s16* samples, size_t count, bool signal = true);
void FakeWake();

#endif
