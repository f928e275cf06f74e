// What the headless environment's sound sink plays (scripts/headless: a
// clock-paced PulseAudio pipe sink, 44100 Hz, stereo, 16 bits), recorded
// between two moments of a test. Tests that play sound carry the SOUND
// option of k4x_add_gtest, so that only one of them plays at a time.
#ifndef K4X_SOUND_CAPTURE_H
#define K4X_SOUND_CAPTURE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace k4xtest {

class SoundCapture {
public:
    SoundCapture();
    ~SoundCapture();  // ends a recording left running
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // False outside the headless environment (no sink to record).
    bool Available() const { return !dir_.empty(); }
    // From now on what the sink plays is kept.
    bool Start();
    // What the sink played since Start, as interleaved left/right samples.
    std::vector<int16_t> Stop();

private:
    std::string dir_;
    bool recording_ = false;
};

// Index of the first frame of interleaved stereo samples that is not
// silent at or after frame from, or -1.
long FirstSoundFrame(const std::vector<int16_t>& stereo, long from = 0);

// Frames of want from w0 up to last that got holds in order from g0, bit
// for bit; runs of silent frames the sink inserted in between (an underrun
// downstream when the machine is busy) are stepped over and counted.
long MatchedFrames(const std::vector<int16_t>& got, long g0, const std::vector<int16_t>& want, long w0,
                   long last, long* inserted);

}  // namespace k4xtest

#endif
