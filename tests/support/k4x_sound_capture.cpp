#include "k4x_sound_capture.h"

#include <windows.h>

#include <stdio.h>

#include "k4x_systest.h"

namespace k4xtest {

// scripts/sound-tap appends the sink's stream to capture.raw while
// capture.on exists in the pulse folder of the headless environment.
SoundCapture::SoundCapture()
{
    std::string run = FolderFromEnv("K4X_HEADLESS_DIR");
    if (!run.empty() && FileExists(JoinPath(run, "pulse")))
        dir_ = JoinPath(run, "pulse");
}

SoundCapture::~SoundCapture()
{
    if (recording_)
        Stop();
}

bool SoundCapture::Start()
{
    if (dir_.empty())
        return false;
    DeleteFileA(JoinPath(dir_, "capture.raw").c_str());
    recording_ = WriteFile(JoinPath(dir_, "capture.on"), "");
    return recording_;
}

std::vector<int16_t> SoundCapture::Stop()
{
    std::vector<int16_t> samples;
    if (!recording_)
        return samples;
    recording_ = false;
    DeleteFileA(JoinPath(dir_, "capture.on").c_str());
    // The tap may be writing the piece it read just before.
    Sleep(100);
    std::string raw;
    if (ReadFile(JoinPath(dir_, "capture.raw"), &raw)) {
        samples.resize(raw.size() / 4 * 2);
        memcpy(samples.data(), raw.data(), samples.size() * sizeof(int16_t));
    }
    DeleteFileA(JoinPath(dir_, "capture.raw").c_str());
    return samples;
}

long FirstSoundFrame(const std::vector<int16_t>& stereo, long from)
{
    for (size_t f = (size_t)from; 2 * f + 1 < stereo.size(); ++f)
        if (stereo[2 * f] != 0 || stereo[2 * f + 1] != 0)
            return (long)f;
    return -1;
}

long MatchedFrames(const std::vector<int16_t>& got, long g0, const std::vector<int16_t>& want, long w0,
                   long last, long* inserted)
{
    long g = g0, w = w0;
    *inserted = 0;
    while (w < last && 2 * g + 1 < (long)got.size()) {
        if (got[2 * g] == want[2 * w] && got[2 * g + 1] == want[2 * w + 1]) {
            ++g;
            ++w;
            continue;
        }
        if (got[2 * g] != 0 || got[2 * g + 1] != 0)
            break;
        long z = g;
        while (2 * z + 1 < (long)got.size() && got[2 * z] == 0 && got[2 * z + 1] == 0)
            ++z;
        *inserted += z - g;
        g = z;
    }
    return w - w0;
}

}  // namespace k4xtest
