// What the headless environment's sound sink plays (scripts/headless: a
// clock-paced PulseAudio pipe sink, 44100 Hz, stereo, 16 bits), recorded
// between two moments of a test. Tests that play sound carry the SOUND
// option of k4x_add_gtest, so that only one of them plays at a time.
#ifndef K4X_SOUND_CAPTURE_H
#define K4X_SOUND_CAPTURE_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace k4xtest {

class SoundCapture {
public:
    SoundCapture();
    // The capture of a tap that answers in folder, waiting answerMs for
    // each answer (a test's own stand-in environment).
    SoundCapture(const std::string& folder, unsigned long answerMs) : dir_(folder), answerMs_(answerMs) {}
    ~SoundCapture();  // ends a recording left running
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // False outside the headless environment (no sink to record).
    bool Available() const { return !dir_.empty(); }
    // Asks scripts/sound-tap to keep what the sink plays and waits until
    // it does: what plays after a true return is in the recording. False,
    // with a test failure and Failure() saying so, when the tap never
    // answers.
    bool Start();
    // What the sink played since Start, as interleaved left/right samples,
    // once the tap has closed the recording (empty, with a test failure,
    // when it never does).
    std::vector<int16_t> Stop();
    // What the recording holds so far, while it runs.
    std::vector<int16_t> SoFar() const;
    // Waits until heard(SoFar()) holds, for what the test listens for in
    // the stream's own time; false after timeoutMs (scaled, k4x_wait.h).
    bool WaitFor(const std::function<bool(const std::vector<int16_t>&)>& heard,
                 unsigned long timeoutMs) const;
    const std::string& Failure() const { return failure_; }
    // Times, during the recordings since this object was made, that a
    // stream ran dry before the sink or the sink dropped what it played
    // (a loaded machine; PulseAudio's log says so).
    int Underruns() const { return underruns_; }

private:
    bool Answered(const std::string& state, unsigned long timeoutMs);

    std::string dir_;
    // The tap answers at its next read of the sink, every few tens of ms;
    // a loaded machine may hold it back for seconds.
    unsigned long answerMs_ = 20000;
    std::string token_;
    std::string failure_;
    size_t logFrom_ = 0;
    int underruns_ = 0;
    bool recording_ = false;
};

// Runs body, which records with capture. A run that failed and saw
// underruns says so and runs once more, whose failures stand; the failures
// of a run without underruns stand at once.
void RetriedOnceOnUnderrun(SoundCapture& capture, const std::function<void()>& body);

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
