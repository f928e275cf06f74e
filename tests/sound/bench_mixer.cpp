// Mixer figures: the fill of 441-frame blocks at 44100 Hz (10 ms) with 1, 8
// and 24 channels playing, direct (44100 Hz) and resampled (8000, 11025,
// 22050 Hz), mono and stereo output, against a plain loop doing the same
// interpolation, volume, addition and clipping on the same samples in the
// same run. Prints ns per channel-sample (one channel's share of one
// output frame) of both and their ratio.
// Then the recording's volume path (volume 128) on 640-sample blocks in
// pieces of 256 against a plain multiply, shift and saturate loop, in ns
// per sample; and us per k4xSoundUpdate with the metrics on and off (into
// the test world's metrics stand-in).
// Run a release build: bench_mixer [seconds per case]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "k4xsound.h"
#include "k4xsound_mixer.h"
#include "sound_fakes.h"
#include "sound_reference.h"

namespace {

typedef std::chrono::steady_clock Clock;

const s32 OUTPUT_RATE = 44100;
const s32 BLOCK = 441;
const s32 VOLUME = 200;
const size_t SAMPLE_LENGTH = 1 << 16;

inline s32 Clip(s32 v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// A plain resampling mixer: per channel a position in 4.12 fixed point,
// linear interpolation (none at the output rate), volume, added into the
// block with clipping (both sides of a stereo block).
struct PlainMixer {
    struct Voice {
        const s16* data;
        u32 pos;  // 4.12 fixed point
        u32 step;
    };
    std::vector<Voice> voices;
    bool stereo;

    void Fill(s16* block)
    {
        memset(block, 0, sizeof(s16) * BLOCK * (stereo ? 2 : 1));
        for (Voice& v : voices) {
            // Data long enough for one block from any position below the wrap.
            if ((v.pos >> 12) + (u32)BLOCK * 16 + 2 >= SAMPLE_LENGTH)
                v.pos &= 0xFFF;
            const s16* s = v.data;
            u32 pos = v.pos;
            if (v.step == 0x1000) {
                const s16* q = s + (pos >> 12);
                for (s32 k = 0; k < BLOCK; ++k) {
                    s32 o = (VOLUME * q[k]) >> 8;
                    if (stereo) {
                        block[2 * k] = (s16)Clip(block[2 * k] + o);
                        block[2 * k + 1] = (s16)Clip(block[2 * k + 1] + o);
                    } else {
                        block[k] = (s16)Clip(block[k] + o);
                    }
                }
                v.pos = pos + (u32)BLOCK * 0x1000;
                continue;
            }
            if (stereo) {
                for (s32 k = 0; k < BLOCK; ++k) {
                    const s16* q = s + (pos >> 12);
                    s32 val = q[0] + (((q[1] - q[0]) * (s32)(pos & 0xFFF)) >> 12);
                    s32 o = (VOLUME * val) >> 8;
                    block[2 * k] = (s16)Clip(block[2 * k] + o);
                    block[2 * k + 1] = (s16)Clip(block[2 * k + 1] + o);
                    pos += v.step;
                }
            } else {
                for (s32 k = 0; k < BLOCK; ++k) {
                    const s16* q = s + (pos >> 12);
                    s32 val = q[0] + (((q[1] - q[0]) * (s32)(pos & 0xFFF)) >> 12);
                    s32 o = (VOLUME * val) >> 8;
                    block[k] = (s16)Clip(block[k] + o);
                    pos += v.step;
                }
            }
            v.pos = pos;
        }
    }
};

template <typename F>
double NsPerBlock(F f, double seconds)
{
    u64 blocks = 0;
    Clock::time_point start = Clock::now();
    double elapsed;
    do {
        for (int i = 0; i < 16; ++i)
            f();
        blocks += 16;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < seconds);
    return elapsed * 1e9 / (double)blocks;
}

// The two in turn, a few rounds each; the fastest round of each counts,
// so that other load on the machine weighs on both alike and little.
template <typename A, typename B>
void Compare(A a, B b, double seconds, double* nsA, double* nsB)
{
    const int rounds = 5;
    for (int i = 0; i < 50; ++i) {
        a();
        b();
    }
    *nsA = *nsB = 1e30;
    for (int r = 0; r < rounds; ++r) {
        double x = NsPerBlock(a, seconds / rounds), y = NsPerBlock(b, seconds / rounds);
        *nsA = x < *nsA ? x : *nsA;
        *nsB = y < *nsB ? y : *nsB;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    double seconds = argc > 1 ? atof(argv[1]) : 1.0;
    std::vector<std::vector<s16>> samples;
    for (int c = 0; c < K4X_SOUND_CHANNEL_COUNT; ++c)
        samples.push_back(soundref::Noise(SAMPLE_LENGTH, 1000u + (u32)c));
    const s32 rates[] = {44100, 8000, 11025, 22050};
    const int counts[] = {1, 8, 24};
    printf("%-7s %-6s %-8s %12s %12s %7s\n", "output", "rate", "channels", "mixer ns", "plain ns", "ratio");
    volatile s16 sink = 0;
    for (int stereo = 0; stereo < 2; ++stereo) {
        for (s32 rate : rates) {
            for (int n : counts) {
                WorldReset(OUTPUT_RATE, stereo != 0);
                CAudioMixer* m = StartMixer();
                PlainMixer plain;
                plain.stereo = stereo != 0;
                for (int c = 0; c < n; ++c) {
                    m->SetVolume(VOLUME, c);
                    m->SetRate(rate, c);
                    m->PlaySample(samples[c].data(), samples[c].data() + SAMPLE_LENGTH, 0, c, 0);
                    m->ExecuteCommands();  // no output thread here takes them
                    plain.voices.push_back({samples[c].data(), 0, (u32)m->StepForRate(rate)});
                }
                std::vector<s16> block((size_t)BLOCK * 2);
                double mixer, ref;
                Compare(
                    [&] {
                        CAudioMixer::FillEntry(m, block.data(), BLOCK);
                        sink = block[7];
                    },
                    [&] {
                        plain.Fill(block.data());
                        sink = block[7];
                    },
                    seconds, &mixer, &ref);
                const double per = (double)BLOCK * n;
                printf("%-7s %-6d %-8d %12.3f %12.3f %7.2f\n", stereo ? "stereo" : "mono", rate, n,
                       mixer / per, ref / per, mixer / ref);
                WorldEnd();
            }
        }
    }

    // The recording's volume path.
    {
        const u32 n = 640;
        std::vector<s16> captured = soundref::Noise(n, 77);
        s16 piece[256];
        // Read at run time, so that the plain loop multiplies as the path does.
        volatile s32 volumeSetting = 128;
        const s32 volume = volumeSetting;
        k4xSoundResampler r = {};
        r.step = K4X_SOUND_STEP_UNITY;
        r.volume = volume;
        double path, plain;
        Compare(
            [&] {
                r.current = captured.data();
                r.end = captured.data() + n;
                for (;;) {
                    bool ended = false;
                    const s32 got = k4xSoundResample(&r, piece, 256, false, &ended);
                    sink = piece[got > 0 ? got - 1 : 0];
                    if (ended)
                        break;
                }
            },
            [&] {
                for (u32 at = 0; at < n; at += 256) {
                    const u32 len = n - at < 256 ? n - at : 256;
                    for (u32 k = 0; k < len; ++k)
                        piece[k] = (s16)Clip((captured[at + k] * volume) >> 8);
                    sink = piece[len - 1];
                }
            },
            seconds, &path, &plain);
        printf("\nrecording volume path: %.3f ns/sample, plain loop %.3f ns/sample, ratio %.2f\n", path / n,
               plain / n, path / plain);
    }

    // The per-yield update, the output stopped (the paused step runs).
    for (int metrics = 0; metrics < 2; ++metrics) {
        WorldReset(OUTPUT_RATE, true);
        world().config["SoundEnabled"] = "0";
        CAudioMixer* m = StartMixer();
        m->PlaySample(samples[0].data(), samples[0].data() + SAMPLE_LENGTH, 0, 0, 0);
        world().metricsOn = metrics != 0;
        u64 now = 1000;
        double ns = NsPerBlock(
            [&] {
                now += 20;
                k4xSoundUpdate(now);
            },
            seconds);
        printf("k4xSoundUpdate, metrics %s: %.2f us\n", metrics ? "on" : "off", ns / 1000.0);
        WorldEnd();
    }
    (void)sink;
    return 0;
}
