// A reference mixer for the sound tests, written sample by sample from the
// mixer's formulas and nothing else: each voice's position is an index and
// a 12-bit fraction, advanced one output sample at a time, with the
// crossing into a repeat and the fade of the last pass. The real mixer
// works in blocks and runs of samples; both must give the same stream.
#ifndef SOUND_REFERENCE_H
#define SOUND_REFERENCE_H

#include <stdint.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace soundref {

inline int32_t Clip(int32_t v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// The step of a rate: unity at the output rate, else rate x (2^20 / output
// rate) >> 8, at most 0xFFFF.
inline int32_t Step(int32_t rate, int32_t outputRate)
{
    if (rate == outputRate)
        return 0x1000;
    int64_t s = ((int64_t)rate * ((1 << 20) / outputRate)) >> 8;
    return s < 0 ? 0 : s > 0xFFFF ? 0xFFFF : (int32_t)s;
}

struct Voice {
    Voice(int32_t channel_, std::vector<int16_t> data_, int32_t rate_, int32_t volume_, int32_t repeat_ = 1,
          int32_t loopFrom_ = 0)
        : channel(channel_), data(std::move(data_)), repeat(repeat_), loopFrom(loopFrom_), rate(rate_),
          volume(volume_)
    {}
    int32_t channel;
    std::vector<int16_t> data;
    int32_t repeat;  // 0 forever
    int32_t loopFrom;
    int32_t rate;  // 0: the output rate
    int32_t volume;
    int64_t pausedFrom = -1;  // output frames [pausedFrom, pausedTo) paused
    int64_t pausedTo = -1;
};

class VoiceState {
public:
    VoiceState(const Voice& v, int32_t outputRate)
        : v_(v), step_(Step(v.rate ? v.rate : outputRate, outputRate)), repeats_(v.repeat),
          forever_(v.repeat == 0)
    {}
    bool Playing() const { return playing_; }

    // The voice's next output sample, volume applied; 0 once stopped.
    int32_t Next()
    {
        if (!playing_)
            return 0;
        return step_ == 0x1000 ? NextDirect() : NextResampled();
    }

private:
    int32_t N() const { return (int32_t)v_.data.size(); }
    int32_t Out(int32_t v) const { return (v_.volume * v) >> 8; }

    // The end-of-sample step at index i: false when the voice stops.
    bool EndOfSample(int64_t overshoot)
    {
        if (repeats_ != 0)
            repeats_--;
        if (forever_)
            repeats_ = -1;
        if (repeats_ == 0) {
            playing_ = false;
            return false;
        }
        i_ = v_.loopFrom + (overshoot > 0 ? overshoot : 0);
        return true;
    }

    int32_t NextDirect()
    {
        int32_t s = v_.data[(size_t)i_];
        int32_t o = Out(s);
        if (++i_ >= N())
            EndOfSample(i_ - N());
        return o;
    }

    int32_t NextResampled()
    {
        for (;;) {
            if (crossing_) {
                int32_t b = v_.data[(size_t)i_];
                int32_t v = cross_ + (((b - cross_) * (int32_t)frac_) >> 12);
                frac_ += step_;
                if (frac_ >= 4096) {
                    crossing_ = false;
                    i_ = i_ + (frac_ >> 12) - 1;
                    frac_ &= 0xFFF;
                }
                return Out(v);
            }
            if (i_ < N() - 1) {
                int32_t a = v_.data[(size_t)i_], b = v_.data[(size_t)i_ + 1];
                int32_t v = a + (((b - a) * (int32_t)frac_) >> 12);
                Advance();
                return Out(v);
            }
            if (i_ == N() - 1) {
                int32_t s = v_.data[(size_t)i_];
                if (repeats_ != 1) {
                    cross_ = s;
                    crossing_ = true;
                    if (!EndOfSample(0)) {
                        crossing_ = false;
                        return 0;
                    }
                    continue;
                }
                int32_t v = s + ((-s * (int32_t)frac_) >> 12);
                Advance();
                return Out(v);
            }
            if (!EndOfSample(i_ - N()))
                return 0;
        }
    }

    void Advance()
    {
        frac_ += step_;
        i_ += frac_ >> 12;
        frac_ &= 0xFFF;
    }

    const Voice& v_;
    int32_t step_;
    int32_t repeats_;
    bool forever_;
    bool playing_ = true;
    int64_t i_ = 0;
    uint32_t frac_ = 0;
    bool crossing_ = false;
    int32_t cross_ = 0;
};

// frames of output (pairs when stereo, both sides the same) of the
// voices: channels are summed from the highest down with clipping at every
// addition, then multiplied by gain >> 8.
inline std::vector<int16_t> Mix(std::vector<Voice> voices, int32_t outputRate, int64_t frames, bool stereo,
                                int32_t gain)
{
    std::sort(voices.begin(), voices.end(),
              [](const Voice& a, const Voice& b) { return a.channel > b.channel; });
    std::vector<VoiceState> states;
    for (const Voice& v : voices)
        states.emplace_back(v, outputRate);
    std::vector<int16_t> out;
    for (int64_t f = 0; f < frames; ++f) {
        int32_t acc = 0;
        for (size_t c = 0; c < voices.size(); ++c) {
            const Voice& v = voices[c];
            if (f >= v.pausedFrom && f < v.pausedTo)
                continue;
            acc = Clip(acc + states[c].Next());
        }
        int16_t s = (int16_t)((acc * gain) >> 8);
        out.push_back(s);
        if (stereo)
            out.push_back(s);
    }
    return out;
}

// A sample that never repeats itself: a linear congruential sequence.
inline std::vector<int16_t> Noise(size_t n, uint32_t seed, int32_t amplitude = 32767)
{
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = (int16_t)((int32_t)(int16_t)(seed >> 16) * amplitude / 32767);
    }
    return s;
}

// A square wave of level, halfPeriod samples up, then as many down.
inline std::vector<int16_t> Square(size_t n, int16_t level, size_t halfPeriod)
{
    std::vector<int16_t> s(n);
    for (size_t i = 0; i < n; ++i)
        s[i] = (i / halfPeriod) % 2 ? level : (int16_t)-level;
    return s;
}

}  // namespace soundref

#endif
