// The sound mixer: the command ring and its consumer, the block fill, and
// the three render paths of a channel (callback, direct, resampling) with
// the end-of-sample step. Fixed point throughout: 12-bit position
// fractions, 8-bit volumes; nothing in the mixing path allocates except
// the growth of the stereo mode's mono scratch block.
#include "k4xsound_mixer.h"

#include <string.h>

#include "k4xconfig.h"
#include "k4xdevice.h"
#include "k4xmemory.h"
#include "k4xsound.h"
#include "k4xsound_output.h"
#include "k4xstackswitch.h"
#include "k4xtimer.h"
#include "qztrace.h"

namespace {

// Turns queued play, volume and callback commands into finished 16-bit output blocks. API methods
// such as PlaySample write a command into the ring and publish it with Commit; the output device
// calls Fill, which first drains the ring through ExecuteCommands and then lets the playing
// channels render, so most channel state changes between renders and not during them. Each channel
// walks from m_current to m_end, and EndOfSample decides there whether it loops, takes new data or
// stops. Init must run before Fill does any work, and Shutdown stops the output before it deletes
// the channels. The in-use and pending masks tell PlaySample which channels are free.
const CAudioMixerWord HEADER_LIMIT = (CAudioMixerWord)NUM_COMMANDS << 16;
const u64 PUSH_TIMEOUT_MS = 1000;
// Masking replaces a modulo for every ring index, which works only while the ring's word count is
// a power of two.
const u32 RING_MASK = K4X_SOUND_RING_WORDS - 1;
// Output samples per pass of the interpolating loop: keeps the running
// position (fraction + n x step) inside 32 bits.
const s32 RESAMPLE_CHUNK = 8192;

inline s32 Clip(s32 v)
{
    return v < -32768 ? -32768 : v > 32767 ? 32767 : v;
}

// Silence for the rest of a target that is overwritten.
inline void ZeroRest(s16* target, s32 samples, bool mix)
{
    // When mixing, the target already holds other channels' sound, and adding silence to it means
    // leaving it alone.
    if (!mix && samples > 0)
        memset(target, 0, (size_t)samples * sizeof(s16));
}

inline void Put(s16* t, s32 v, s32 vol, bool mix)
{
    // Volume 256 is unity because of the shift by 8: volume 128 turns a sample of 1000 into 500.
    s32 o = (vol * v) >> 8;
    *t = (s16)(mix ? Clip(*t + o) : Clip(o));
}

// Also the recording's volume path: vectorised whatever the build's
// optimisation level (target and source never overlap).
template <bool MIX>
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void MixDirect(s16* __restrict t,
                                                                                      const s16* __restrict s,
                                                                                      s32 n, s32 vol)
{
    for (s32 i = 0; i < n; ++i) {
        s32 o = (s[i] * vol) >> 8;
        t[i] = (s16)Clip(MIX ? t[i] + o : o);
    }
}

// n outputs interpolated between s[pos >> 12] and the sample after it,
// pos starting at frac and advancing by step.
template <bool MIX>
void MixInterpolated(s16* t, const s16* s, u32 frac, u32 step, s32 n, s32 vol)
{
    u32 pos = frac;
    for (s32 k = 0; k < n; ++k) {
        // Both q[0] and q[1] are read, so the caller must limit n to positions that have a
        // following sample. At pos 6144 the index is 1 and the fraction 2048, so samples 100 and
        // 200 give 150.
        const s16* q = s + (pos >> 12);
        s32 a = q[0];
        // The widest difference, 65535, times the largest fraction, 4095, still fits in a signed
        // 32-bit product.
        s32 v = a + (((q[1] - a) * (s32)(pos & 0xFFF)) >> 12);
        s32 o = (vol * v) >> 8;
        t[k] = (s16)Clip(MIX ? t[k] + o : o);
        pos += step;
    }
}

// The master gain over the whole block, unrolled by eight.
void ApplyGain(s16* p, s32 n, s32 gain)
{
    // No clipping follows in this function: Fill derives the gain from a volume that
    // SetMasterVolume caps at 256 and a scale that Init caps at 100, so a sample can only shrink
    // or stay.
    if (gain == 256)
        return;  // (x * 256) >> 8 is x
    if (gain <= 0) {
        memset(p, 0, (size_t)n * sizeof(s16));
        return;
    }
    s32 i = 0;
    for (; i + 8 <= n; i += 8) {
        p[i + 0] = (s16)((p[i + 0] * gain) >> 8);
        p[i + 1] = (s16)((p[i + 1] * gain) >> 8);
        p[i + 2] = (s16)((p[i + 2] * gain) >> 8);
        p[i + 3] = (s16)((p[i + 3] * gain) >> 8);
        p[i + 4] = (s16)((p[i + 4] * gain) >> 8);
        p[i + 5] = (s16)((p[i + 5] * gain) >> 8);
        p[i + 6] = (s16)((p[i + 6] * gain) >> 8);
        p[i + 7] = (s16)((p[i + 7] * gain) >> 8);
    }
    for (; i < n; ++i)
        p[i] = (s16)((p[i] * gain) >> 8);
}

template <typename T>
inline T Word(CAudioMixerWord w)
{
    return (T)w;
}

}  // namespace

// ---------------------------------------------------------------- channel

CAudioChannel::CAudioChannel(s32 index)
    : m_EndOfSampleUser(this), m_GenerateUser(this), m_GenerateStereoUser(this), m_index(index)
{}

// The stop callback runs before m_current is cleared, and it runs even if the channel was not
// playing. EndOfSample uses the opposite order when a sample runs out by itself.
void CAudioChannel::Stop()
{
    if (m_StopCB) {
        k4xSoundChannelStopData d = {m_index, {0, 0, 0}};
        m_StopCB(&d, m_StopUser);
    }
    m_current.store(nullptr, std::memory_order_relaxed);
}

// Called by the render paths when the data is used up. It counts the pass, works out how far the
// position ran past the end, and picks the next data. PLAY_ON promises that m_current lies before
// m_end; callers must reload m_current, because their own copy is stale.
CAudioChannel::Next CAudioChannel::EndOfSample(const s16* current, bool callbackPath)
{
    // The count is the number of passes, the current one included. With 2, the first end leaves 1
    // and loops, the second leaves 0 and stops. A forever channel is pinned at -1 so that it never
    // reaches 0.
    if (m_repeatsRemaining != 0)
        m_repeatsRemaining--;
    if (m_forever)
        m_repeatsRemaining = -1;
    // A generate callback keeps its own position and m_current is not advanced for it, so the end
    // is taken as reached exactly, with no overshoot.
    if (callbackPath)
        current = m_end;
    // Samples by which a resampling step jumped past the end; they are skipped in the next pass to
    // keep the timing. A value of -1 is normal: the resampler reports the end while standing on
    // the last sample, which it carries across.
    ptrdiff_t overshoot = current - m_end;
    QZ_ASSERT_AS("K4X", 0, overshoot >= -1, "offset_into_new_buf >= -1", NULL, NULL);
    if (overshoot < 0)
        overshoot = 0;
    if (m_EndOfSampleCB) {
        k4xSoundChannelEndOfSampleData d = {m_index, m_repeatsRemaining, nullptr, 0};
        // A result of 0 ends the channel. With any other result the channel continues even when no
        // repeats remain, so a registered callback overrides the repeat count.
        if (m_EndOfSampleCB(&d, m_EndOfSampleUser) == 0) {
            Stop();
            return STOPPED;
        }
        // newData starts out null, so a callback that leaves it untouched gets the old data
        // replayed from the loop point.
        if (d.newData != nullptr && d.newCount > 0) {
            // The new data ends where the callback said, whatever part of
            // it the overshoot skips.
            current = d.newData + overshoot;
            m_loopFrom = current;
            m_end = d.newData + d.newCount;
        } else {
            current = m_loopFrom;
        }
    } else if (m_repeatsRemaining != 0) {
        // The result can lie past the end when the loop is shorter than the overshoot. A loop of 3
        // samples with an overshoot of 5 lands 2 past the end and gives NOTHING_LEFT; the next
        // block's call then has an overshoot of 2 and plays on.
        current = m_loopFrom + overshoot;
    } else {
        m_current.store(nullptr, std::memory_order_relaxed);
        if (m_StopCB) {
            k4xSoundChannelStopData d = {m_index, {0, 0, 0}};
            m_StopCB(&d, m_StopUser);
        }
        return STOPPED;
    }
    m_current.store(current, std::memory_order_relaxed);
    // NOTHING_LEFT differs from STOPPED in that m_current stays set: the channel is silent for the
    // rest of this block and is tried again in the next one.
    return current < m_end ? PLAY_ON : NOTHING_LEFT;
}

// Returns 0 only when paused, leaving the target untouched. Fill relies on this: the first channel
// that returns 1 has filled the whole target, with silence if need be, and later ones may add to
// it.
int CAudioChannel::Render(s16* target, s32 frames, bool mix, bool stereo)
{
    if (m_paused.load(std::memory_order_relaxed))
        return 0;
    // The flag limits the report to one per channel, since this runs for every block.
    if (m_GenerateCBStereo && !m_GenerateCB && !m_stereoWithoutMonoReported) {
        m_stereoWithoutMonoReported = true;
        QZ_ASSERT_AS("K4X", 0, false, "m_GenerateCB || !m_GenerateCBStereo", NULL,
                     "if you register a stereo callback function you must also provide a mono one");
    }
    // API calls from the callbacks below run on this thread's own stack.
    int mark;
    k4xStackSwitchMarkThreadStack(&mark);
    // A generate callback takes precedence over the sample paths. The direct path serves only a
    // step of exactly one source sample per output.
    if (m_GenerateCB || stereo)
        RenderCallback(target, frames, mix, stereo);
    else if (m_step == K4X_SOUND_STEP_UNITY)
        RenderDirect(target, frames, mix);
    else
        RenderResampled(target, frames, mix);
    return 1;
}

void CAudioChannel::RenderCallback(s16* target, s32 frames, bool mix, bool stereo)
{
    k4xSoundChannelCallbackFn cb = stereo ? m_GenerateCBStereo : m_GenerateCB;
    void* user = stereo ? m_GenerateStereoUser : m_GenerateUser;
    const s32 perFrame = stereo ? 2 : 1;
    bool stalled = false;
    while (frames > 0 && cb != nullptr) {
        // Read again on each turn because EndOfSample may have moved the channel to other data.
        const s16* current = m_current.load(std::memory_order_relaxed);
        k4xSoundChannelGenerateData d;
        d.channel = m_index;
        d.target = target;
        d.framesWanted = frames;
        d.mix = mix ? 1 : 0;
        d.current = current;
        d.samplesLeft = (s32)(m_end - current);
        d.reserved = 0;
        d.endOfSample = 0;
        d.stereo = stereo ? 1 : 0;
        s32 got = cb(&d, user);
        // Whatever it answers, nothing goes past the block.
        if (got < 0)
            got = 0;
        // The count returned is used to advance target, so an oversized answer would otherwise
        // push later writes and the final zeroing outside the block.
        if (got > frames)
            got = frames;
        target += got * perFrame;
        frames -= got;
        if (d.endOfSample && EndOfSample(current, true) != PLAY_ON)
            break;
        // No progress: the rest of the block is silence and the channel is
        // asked again next block, so that the output thread never spins.
        // One empty call that ends the sample may be followed by another.
        if (got == 0) {
            // The second empty call in a row ends the loop even if it reports another end of
            // sample. Any call that delivers frames resets the allowance.
            if (stalled || !d.endOfSample)
                break;
            stalled = true;
        } else {
            stalled = false;
        }
    }
    ZeroRest(target, frames * perFrame, mix);
}

void CAudioChannel::RenderDirect(s16* target, s32 frames, bool mix)
{
    const s16* p = m_current.load(std::memory_order_relaxed);
    const s32 vol = m_effVolume;
    while (frames > 0) {
        ptrdiff_t left = m_end - p;
        // The smaller of what the data holds and what the block still needs; 0 when the position
        // is already at or past the end.
        s32 n = left <= 0 ? 0 : left < frames ? (s32)left : frames;
        if (n > 0) {
            // A muted channel still advances through its data, so it is at the right place when
            // its volume returns.
            if (vol == 0)
                ZeroRest(target, n, mix);
            else if (mix)
                MixDirect<true>(target, p, n, vol);
            else
                MixDirect<false>(target, p, n, vol);
            p += n;
            target += n;
            frames -= n;
        }
        // Tested even when the block is just full, so a sample ending exactly on a block boundary
        // is finished in this block and not in the next.
        if (p >= m_end) {
            if (EndOfSample(p, false) != PLAY_ON) {
                ZeroRest(target, frames, mix);
                return;
            }
            p = m_current.load(std::memory_order_relaxed);
        }
    }
    m_current.store(p, std::memory_order_relaxed);
}

// Works on a copy of the channel's state, which k4xSoundResample advances. At each end of data the
// copy and the channel are synchronised around EndOfSample, and the fraction is kept throughout so
// that the pitch and phase run on across a loop.
void CAudioChannel::RenderResampled(s16* target, s32 frames, bool mix)
{
    k4xSoundResampler r = {m_current.load(std::memory_order_relaxed),
                           m_end,
                           m_repeatsRemaining,
                           (u32)m_fraction,
                           (u32)m_step,
                           m_effVolume,
                           m_crossSample,
                           m_crossing};
    while (frames > 0) {
        bool ended = false;
        const s32 n = k4xSoundResample(&r, target, frames, mix, &ended);
        target += n;
        frames -= n;
        // Without an end of data the resampler returns only when the block is full.
        if (!ended)
            break;
        m_crossSample = r.crossSample;
        m_crossing = r.crossing;
        if (EndOfSample(r.current, false) != PLAY_ON) {
            // The carried sample has no successor to blend into, so the crossing is dropped.
            m_crossing = 0;
            ZeroRest(target, frames, mix);
            m_fraction = (s32)r.fraction;
            return;
        }
        // EndOfSample may have swapped the data and changed the repeat count. The fraction and the
        // carried sample in r stay as they are, since they belong to the transition now in
        // progress.
        r.current = m_current.load(std::memory_order_relaxed);
        r.end = m_end;
        r.repeats = m_repeatsRemaining;
    }
    m_current.store(r.current, std::memory_order_relaxed);
    m_fraction = (s32)r.fraction;
    m_crossSample = r.crossSample;
    m_crossing = r.crossing;
}

// ---------------------------------------------------------------- resampling

s32 k4xSoundResample(k4xSoundResampler* r, s16* target, s32 frames, bool mix, bool* ended)
{
    *ended = false;
    const s16* p = r->current;
    u32 frac = r->fraction;
    const u32 step = r->step;
    const s32 vol = r->volume > 0 ? r->volume : 0;
    s32 done = 0;
    while (done < frames) {
        s16* t = target + done;
        if (r->crossing) {
            // From the last sample of the previous pass to the first of
            // this one.
            const s32 a = r->crossSample, b = p[0];
            // The fraction runs from the carried sample towards p[0], and 4096 means that p[0] has
            // been reached.
            while (done < frames && frac < 4096) {
                Put(t++, a + (((b - a) * (s32)frac) >> 12), vol, mix);
                frac += step;
                done++;
            }
            if (frac < 4096)
                break;
            r->crossing = 0;
            r->crossSample = 0;
            // One whole step only leads onto p[0], hence the -1. A fraction of 9000 is 2 whole
            // samples and 808, so p moves on by 1 and the fraction becomes 808.
            p += (frac >> 12) - 1;
            frac &= 0xFFF;
            continue;
        }
        // The position can already be past the end here after a large step; the cases below then
        // fall through to the end report.
        const ptrdiff_t left = r->end - p;
        if (left >= 2) {
            // Outputs whose interpolation stays inside the data.
            const s32 want = frames - done;
            // Distance to the last sample, in 1/4096 samples. Dividing by the step and rounding up
            // counts the outputs that start before it. With 3 samples left, fraction 0 and step
            // 6144, room is 8192 and k is 2: positions 0 and 6144 qualify, 12288 does not.
            const s64 room = ((s64)(left - 1) << 12) - (s64)frac;
            // A step of 0 never moves, so the whole request can be served from the same sample,
            // and the division must be avoided.
            s64 k = step != 0 ? (room + step - 1) / step : want;
            s32 n = k < want ? (s32)k : want;
            if (n > RESAMPLE_CHUNK)
                n = RESAMPLE_CHUNK;
            if (vol == 0)
                ZeroRest(t, n, mix);
            else if (step == K4X_SOUND_STEP_UNITY && frac == 0)
                // Every output falls on a sample: no interpolation to do.
                mix ? MixDirect<true>(t, p, n, vol) : MixDirect<false>(t, p, n, vol);
            else if (mix)
                MixInterpolated<true>(t, p, frac, step, n, vol);
            else
                MixInterpolated<false>(t, p, frac, step, n, vol);
            // The full advance is applied even if it lands beyond the end; EndOfSample turns the
            // excess into its overshoot.
            const u32 pos = frac + (u32)n * step;
            p += pos >> 12;
            frac = pos & 0xFFF;
            done += n;
            continue;
        }
        if (left == 1) {
            // Only a count of 1 means the last pass. A forever channel has 0 on its first pass and
            // -1 afterwards, so it always carries the sample across.
            if (r->repeats != 1) {
                // More passes follow: carry the last sample across.
                r->crossSample = p[0];
                r->crossing = 1;
                *ended = true;
                break;
            }
            // The last pass: fade the last sample out.
            const s32 s0 = p[0];
            while (done < frames && frac < 4096) {
                // Interpolates towards 0 instead of a next sample, which avoids an abrupt cut: a
                // sample of 1000 at fraction 2048 gives 500.
                Put(t++, s0 + ((-s0 * (s32)frac) >> 12), vol, mix);
                frac += step;
                done++;
            }
            if (frac < 4096)
                break;
            p += frac >> 12;
            frac &= 0xFFF;
            continue;
        }
        // Past the end.
        *ended = true;
        break;
    }
    // Written back on every exit, so a partly played crossing or fade resumes at the same fraction
    // in the next block.
    r->current = p;
    r->fraction = frac;
    return done;
}

// ---------------------------------------------------------------- mixer

CAudioMixer::CAudioMixer()
{}

// After Shutdown the slots are null and the deletes do nothing.
CAudioMixer::~CAudioMixer()
{
    for (CAudioChannel*& c : m_channels) {
        delete c;
        c = nullptr;
    }
    k4xFreeOS(m_scratch);
}

// The mixer owns the channel on success; on -1 it stays with the caller. The returned slot must
// equal the channel's own index, because Execute builds mask bits from the index and Fill from the
// slot.
s32 CAudioMixer::AddChannel(CAudioChannel* channel)
{
    if (m_num_channels >= K4X_SOUND_CHANNEL_SLOTS)
        return -1;
    m_channels[m_num_channels] = channel;
    return m_num_channels++;
}

void CAudioMixer::Init()
{
    int scale;
    if (k4xConfigGetK4XInt("SoundVolumeScale", &scale) == 0) {
        scale = scale < 0 ? 0 : scale > 100 ? 100 : scale;
        QZ_TRACE(SOUND, ("k4xSoundInit: Setting Master Volume scale: %d", scale));
        m_volumeScale = scale;
    } else {
        m_volumeScale = 100;
    }
    // The channels exist before the output thread can fill.
    for (s32 i = 0; i < K4X_SOUND_CHANNEL_COUNT; ++i) {
        CAudioChannel* c = new CAudioChannel(i);
        if (AddChannel(c) < 0)
            delete c;
    }
    k4xSoundGlobals& g = g_k4xSoundGlobals;
    g.outputCallback.fill = FillEntry;
    g.outputCallback.userData = this;
    // Tries stereo first and falls back to mono. m_stereo then decides in Fill whether a block
    // holds two samples per frame or one.
    if (SND1_Start(&g.outputCallback, true)) {
        QZ_TRACE(SOUND, ("stereo sound enabled"));
        m_stereo = 1;
    } else {
        QZ_TRACE(SOUND, ("stereo sound requested but not available"));
        SND1_Start(&g.outputCallback, false);
    }
    m_outputRate = SND1_GetOutputRate();
    if (m_outputRate != 0)
        m_stepFactor.store((1 << 20) / m_outputRate, std::memory_order_relaxed);
    // Set last, with release order, so that a Fill which sees the flag also sees the channels,
    // rates and stereo mode set above.
    m_ready.store(true, std::memory_order_release);
}

void CAudioMixer::Shutdown()
{
    QZ_TRACE(SOUND_VERBOSE, ("CAudioMixer::Shutdown(): before calling SND1_Shutdown()"));
    // Has to come before the deletes: Fill uses the channels and the scratch block.
    SND1_Shutdown();
    m_ready.store(false, std::memory_order_relaxed);
    for (CAudioChannel*& c : m_channels) {
        if (c) {
            c->m_GenerateCB = nullptr;
            delete c;
            c = nullptr;
        }
    }
    m_num_channels = 0;
    k4xFreeOS(m_scratch);
    m_scratch = nullptr;
    // Cleared together with the pointer; a stale size would make GrowScratch accept a block that
    // is gone.
    m_scratchBytes = 0;
}

CAudioChannel* CAudioMixer::Channel(s32 index) const
{
    return index >= 0 && index < m_num_channels ? m_channels[index] : nullptr;
}

void CAudioMixer::SetDefaultRecordedRate(s32 rate)
{
    m_defaultRate.store(rate, std::memory_order_relaxed);
    if (m_outputRate != 0)
        m_stepFactor.store((1 << 20) / m_outputRate, std::memory_order_relaxed);
    // Playing channels keep their rate. Idle ones use the new rate when their next play command
    // computes the step.
    for (s32 i = 0; i < m_num_channels; ++i)
        if (!m_channels[i]->Playing())
            m_channels[i]->m_rate.store(rate, std::memory_order_relaxed);
}

void CAudioMixer::SetMasterVolume(u32 volume)
{
    const u32 old = m_masterVolume.load(std::memory_order_relaxed);
    QZ_TRACE(SOUND, ("SetMasterVolume: %u -> %u", old, volume));
    if (volume > 256)
        volume = 256;
    // Repeating the same volume must not pause or resume the output again; only changes to and
    // from 0 do that.
    if (volume == old)
        return;
    m_masterVolume.store(volume, std::memory_order_relaxed);
    if (volume == 0) {
        g_k4xSoundGlobals.lastPausedStepMs = k4xTimerGetMsInternal();
        SND1_PauseOutput();
    } else if (old == 0) {
        SND1_ResumeOutput();
    }
    QZ_TRACE(SOUND_VERBOSE, ("SetMasterVolume %d -> %u (volume scale = %d)", (s32)old,
                             volume * (u32)m_volumeScale / 100, m_volumeScale));
    // Fill reads the master volume directly, so the new gain does not depend on this command,
    // which only refreshes the channels' effective volumes.
    Push0(AUDIO_CMD_MASTER_VOLUME, 0);
}

void CAudioMixer::SetVolume(s32 volume, s32 channel)
{
    QZ_TRACE(SOUND_VERBOSE, ("SetVolume channel=%d vol=%d", channel, volume));
    volume = volume < 0 ? 0 : volume > 256 ? 256 : volume;
    // This copy is updated at once. The volume used for rendering changes only when the command is
    // executed.
    if (CAudioChannel* c = Channel(channel))
        c->m_appVolume.store((u16)volume, std::memory_order_relaxed);
    QZ_TRACE(SOUND_VERBOSE, ("  sending VOLUME on channel %d volume %d", channel, volume));
    Push1(AUDIO_CMD_VOLUME, channel, (CAudioMixerWord)volume);
}

void CAudioMixer::SetRate(s32 rate, s32 channel)
{
    if (CAudioChannel* c = Channel(channel))
        c->m_rate.store(rate, std::memory_order_relaxed);
    Push1(AUDIO_CMD_RATE, channel, (CAudioMixerWord)(intptr_t)rate);
}

// Returns the channel used, or -1 if the range is bad, no channel is free or the ring stays full.
// Only pointers are queued, so the samples must remain valid while they play.
s32 CAudioMixer::PlaySample(const s16* start, const s16* end, s32 repeat, s32 channel, s32 loopFrom)
{
    if (channel == -1)
        channel = GetFreeChannel();
    QZ_TRACE(SOUND_VERBOSE, ("PlaySample channel=%d", channel));
    // The loop point must lie inside the sample, or a repeat would read
    // outside it.
    const ptrdiff_t count = start != nullptr && end != nullptr ? end - start : 0;
    if (count <= 0 || loopFrom < 0 || loopFrom >= count)
        return -1;
    const bool valid = channel >= 0 && channel < m_num_channels;
    // An invalid channel gets an empty bit, which avoids an out-of-range shift and turns the mask
    // updates into no-ops.
    const u32 bit = valid ? 1u << channel : 0;
    // Pending before the command is visible, so that its execution clears
    // it for good.
    const u32 before = m_pending.fetch_or(bit, std::memory_order_acq_rel);
    if (!Push4(AUDIO_CMD_PLAY, channel, (CAudioMixerWord)start, (CAudioMixerWord)end,
               (CAudioMixerWord)(intptr_t)repeat, (CAudioMixerWord)(start + loopFrom)) ||
        !valid) {
        // The bit is withdrawn only if this call set it. If it was set before, an earlier play
        // command may still be waiting and needs it.
        if ((before & bit) == 0)
            m_pending.fetch_and(~bit, std::memory_order_acq_rel);
        return -1;
    }
    m_inUse.fetch_or(bit, std::memory_order_acq_rel);
    return channel;
}

// Finds the lowest free index but reserves nothing; the channel becomes taken when PlaySample sets
// its pending bit.
s32 CAudioMixer::GetFreeChannel() const
{
    const u32 used = GetInUseMask();
    const s32 n = m_num_channels < K4X_SOUND_CHANNEL_COUNT ? m_num_channels : K4X_SOUND_CHANNEL_COUNT;
    for (s32 i = 0; i < n; ++i)
        if ((used & (1u << i)) == 0)
            return i;
    return -1;
}

u32 CAudioMixer::GetInUseMask() const
{
    // A channel whose play command still waits in the ring counts as busy too.
    return m_inUse.load(std::memory_order_acquire) | m_pending.load(std::memory_order_acquire);
}

s32 CAudioMixer::StepForRate(s32 rate) const
{
    // The integer factor is too coarse to give unity by itself: at 48000 it is 21, and 48000 x 21
    // >> 8 is 3937, not 4096. Without this test such a channel would be resampled slightly flat.
    if (rate == m_outputRate)
        return K4X_SOUND_STEP_UNITY;
    s64 step = ((s64)rate * m_stepFactor.load(std::memory_order_relaxed)) >> 8;
    // 16.0 and more does not fit the step's 16 bits: the fastest step.
    return step < 0 ? 0 : step > 0xFFFF ? 0xFFFF : (s32)step;
}

// ---------------------------------------------------------------- ring

bool CAudioMixer::RingFull(s32 words) const
{
    const s32 w = m_writeIndex.load(std::memory_order_relaxed);
    const s32 r = m_readIndex.load(std::memory_order_acquire);
    // The operands and end marker counted by the caller, plus the header.
    const s32 n = words + 1;
    // Reaching the read index counts as full, because equal indices mean an empty ring. With w 10,
    // r 13 and a one-operand command, w + n is 13 and the push has to wait.
    if (w < r)
        return w + n >= r;
    return w + n >= K4X_SOUND_RING_WORDS && w + n - 254 >= r;
}

// Waits for room, then writes the header only. The write index does not move until Commit, so the
// consumer cannot see a half-written command. The words argument counts the operands and the end
// marker. Pushes must not overlap, as they share m_pushIndex.
bool CAudioMixer::PushCommand(CAudioMixerCommand cmd, s32 words, s32 channel)
{
    const bool channelOk = channel >= 0 && channel < m_num_channels;
    QZ_ASSERT_AS("K4X", 0, channelOk, "channel >= 0 && channel < m_num_channels", NULL,
                 "invalid sound channel: %d", channel);
    QZ_ASSERT_AS("K4X", 0, cmd >= 0 && cmd < NUM_COMMANDS, "cmd_type >= 0 && cmd_type < NUM_COMMANDS", NULL,
                 "invalid sound command: %d", (s32)cmd);
    if (RingFull(words)) {
        k4xSoundGlobals& g = g_k4xSoundGlobals;
        QZ_TRACE(SOUND, ("sound cmd buffer full.  blocking.."));
        const u64 start = k4xTimerGetMsInternal();
        // The previous value is restored afterwards, so a wait nested inside another does not
        // clear the outer one's flag.
        const u8 outer = g.pushWaiting;
        g.pushWaiting = 1;
        while (RingFull(words)) {
            const u64 now = k4xTimerGetMsInternal();
            if (now - start > PUSH_TIMEOUT_MS || g.notResponding) {
                if (!g.notResponding)
                    QZ_ASSERT_AS("K4X", 0, false, "false", NULL, "sound device is not responding");
                // Once this is set, later pushes into a full ring give up at the first check
                // instead of waiting out the timeout again.
                g.notResponding = 1;
                g.pushWaiting = outer;
                return false;
            }
            k4xSoundUpdate(now);
            k4xDevicePumpMessages(2);
        }
        g.pushWaiting = outer;
        QZ_TRACE(SOUND, ("sound buffer was full.  PushCommand blocked for %llu ms",
                         (unsigned long long)(k4xTimerGetMsInternal() - start)));
    }
    // A command for no channel is consumed and ignored.
    const u32 header = ((u32)cmd << 16) | (channelOk ? (u32)channel : 0xFFu);
    // Read after the wait, since the write index may have moved while messages were pumped.
    m_pushIndex = m_writeIndex.load(std::memory_order_relaxed);
    m_ring[m_pushIndex] = header;
    return true;
}

// Operands count from 1, as 0 is the header. The mask wraps a command that straddles the end of
// the ring.
void CAudioMixer::PushOperand(s32 i, CAudioMixerWord word)
{
    m_ring[(u32)(m_pushIndex + i) & RING_MASK] = word;
}

void CAudioMixer::Commit(s32 words)
{
    m_ring[(u32)(m_pushIndex + words) & RING_MASK] = K4X_SOUND_END_MARKER;
    // The release store publishes the header, operands and marker together; it pairs with the
    // acquire load in ExecuteCommands.
    m_writeIndex.store((s32)((u32)(m_pushIndex + words + 1) & RING_MASK), std::memory_order_release);
}

bool CAudioMixer::Push0(CAudioMixerCommand cmd, s32 channel)
{
    if (!PushCommand(cmd, 1, channel))
        return false;
    Commit(1);
    return true;
}

bool CAudioMixer::Push1(CAudioMixerCommand cmd, s32 channel, CAudioMixerWord a)
{
    if (!PushCommand(cmd, 2, channel))
        return false;
    PushOperand(1, a);
    Commit(2);
    return true;
}

bool CAudioMixer::Push2(CAudioMixerCommand cmd, s32 channel, CAudioMixerWord a, CAudioMixerWord b)
{
    if (!PushCommand(cmd, 3, channel))
        return false;
    PushOperand(1, a);
    PushOperand(2, b);
    Commit(3);
    return true;
}

bool CAudioMixer::Push4(CAudioMixerCommand cmd, s32 channel, CAudioMixerWord a, CAudioMixerWord b,
                        CAudioMixerWord c, CAudioMixerWord d)
{
    if (!PushCommand(cmd, 5, channel))
        return false;
    PushOperand(1, a);
    PushOperand(2, b);
    PushOperand(3, c);
    PushOperand(4, d);
    Commit(5);
    return true;
}

void CAudioMixer::ExecuteCommands()
{
    // Only commands committed by now are run. Those pushed meanwhile, for instance from a stop
    // callback, wait for the next block.
    const s32 snapshot = m_writeIndex.load(std::memory_order_acquire);
    s32 r = m_readIndex.load(std::memory_order_relaxed);
    while (r != snapshot) {
        const CAudioMixerWord header = m_ring[r];
        r = (s32)((u32)(r + 1) & RING_MASK);
        // Accepts only words whose command code is below NUM_COMMANDS; the rest is skipped up to
        // the next end marker.
        if (header < HEADER_LIMIT) {
            const u32 code = (u32)(header >> 16);
            CAudioChannel* c = Channel((s32)(header & 0xFF));
            if (c != nullptr)
                Execute(code, c, &r, snapshot);
        }
        // Discards whatever Execute did not read, including all operands of an ignored command, so
        // the next turn starts on a header.
        while (r != snapshot) {
            const CAudioMixerWord w = m_ring[r];
            r = (s32)((u32)(r + 1) & RING_MASK);
            if (w == K4X_SOUND_END_MARKER)
                break;
        }
        // Published after each command, once its words have been read, so that a blocked push can
        // reuse the space early.
        m_readIndex.store(r, std::memory_order_release);
    }
}

void CAudioMixer::Execute(u32 code, CAudioChannel* c, s32* r, s32 snapshot)
{
    auto next = [&]() -> CAudioMixerWord {
        // Stops at the snapshot, so a short command yields zeros and never reads words that are
        // not yet committed.
        if (*r == snapshot)
            return 0;
        CAudioMixerWord w = m_ring[*r];
        *r = (s32)((u32)(*r + 1) & RING_MASK);
        return w;
    };
    const u32 bit = 1u << c->m_index;
    switch (code) {
    // Operands are read in the order PlaySample pushed them. A sample already playing on the
    // channel is replaced without its stop callback being called.
    case AUDIO_CMD_PLAY: {
        const s16* start = Word<const s16*>(next());
        const s16* end = Word<const s16*>(next());
        const s32 repeat = (s32)Word<intptr_t>(next());
        const s16* loopFrom = Word<const s16*>(next());
        c->m_paused.store(0, std::memory_order_relaxed);
        c->m_step = StepForRate(c->m_rate.load(std::memory_order_relaxed));
        c->m_effVolume = (s16)c->m_mixVolume;
        // In use is set before pending is cleared, so one of the two masks holds the bit
        // throughout.
        m_inUse.fetch_or(bit, std::memory_order_acq_rel);
        m_pending.fetch_and(~bit, std::memory_order_acq_rel);
        c->m_end = end;
        c->m_repeatsRemaining = repeat;
        c->m_loopFrom = loopFrom;
        c->m_fraction = 0;
        c->m_crossSample = 0;
        c->m_crossing = 0;
        // A repeat count of 0 requests endless looping.
        c->m_forever = repeat == 0;
        c->m_current.store(start, std::memory_order_relaxed);
        break;
    }
    case AUDIO_CMD_STOP: c->Stop(); break;
    case AUDIO_CMD_STOP_ALL:
        for (s32 i = 0; i < m_num_channels; ++i)
            m_channels[i]->Stop();
        break;
    case AUDIO_CMD_VOLUME:
        c->m_mixVolume = (u16)next();
        c->m_effVolume = (s16)c->m_mixVolume;
        break;
    case AUDIO_CMD_MASTER_VOLUME:
        for (s32 i = 0; i < m_num_channels; ++i)
            m_channels[i]->m_effVolume = (s16)m_channels[i]->m_mixVolume;
        break;
    case AUDIO_CMD_UNUSED_5:
        next();
        next();
        break;
    case AUDIO_CMD_PAUSE:
    case AUDIO_CMD_RESUME:
        c->m_paused.store(code == AUDIO_CMD_PAUSE ? 1 : 0, std::memory_order_relaxed);
        break;
    case AUDIO_CMD_PAUSE_ALL:
    case AUDIO_CMD_RESUME_ALL:
        for (s32 i = 0; i < m_num_channels; ++i)
            m_channels[i]->m_paused.store(code == AUDIO_CMD_PAUSE_ALL ? 1 : 0, std::memory_order_relaxed);
        break;
    case AUDIO_CMD_RATE: {
        const s32 rate = (s32)Word<intptr_t>(next());
        c->m_rate.store(rate, std::memory_order_relaxed);
        // Takes effect in mid-sample: position and fraction are kept, only the speed changes.
        c->m_step = StepForRate(rate);
        break;
    }
    case AUDIO_CMD_SET_END_OF_SAMPLE:
    case AUDIO_CMD_SET_GENERATE:
    case AUDIO_CMD_SET_GENERATE_STEREO:
    case AUDIO_CMD_SET_STOP: {
        // Function and user pointer travel in one command and are replaced between renders, so a
        // callback is not called with another one's user pointer.
        k4xSoundChannelCallbackFn fn = Word<k4xSoundChannelCallbackFn>(next());
        void* user = Word<void*>(next());
        if (code == AUDIO_CMD_SET_END_OF_SAMPLE) {
            c->m_EndOfSampleCB = fn;
            c->m_EndOfSampleUser = user;
        } else if (code == AUDIO_CMD_SET_GENERATE) {
            c->m_GenerateCB = fn;
            c->m_GenerateUser = user;
        } else if (code == AUDIO_CMD_SET_GENERATE_STEREO) {
            c->m_GenerateCBStereo = fn;
            c->m_GenerateStereoUser = user;
        } else {
            c->m_StopCB = fn;
            c->m_StopUser = user;
        }
        break;
    }
    case AUDIO_CMD_RESET_CALLBACKS:
        // Stereo generate callbacks stay.
        for (s32 i = 0; i < m_num_channels; ++i) {
            CAudioChannel* x = m_channels[i];
            x->m_EndOfSampleCB = nullptr;
            x->m_EndOfSampleUser = nullptr;
            x->m_GenerateCB = nullptr;
            x->m_GenerateUser = nullptr;
            x->m_StopCB = nullptr;
            x->m_StopUser = nullptr;
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- fill

void CAudioMixer::FillEntry(void* mixer, s16* block, s32 frames)
{
    static_cast<CAudioMixer*>(mixer)->Fill(block, frames);
}

// The block only grows. On failure the old pointer and size stay in place, so a smaller request
// can still succeed later.
bool CAudioMixer::GrowScratch(s32 frames)
{
    const u32 bytes = (u32)frames * sizeof(s16);
    if (m_scratchBytes >= bytes)
        return true;
    void* p = k4xReallocOS(m_scratch, bytes, true);
    if (p == nullptr)
        return false;
    m_scratch = static_cast<s16*>(p);
    m_scratchBytes = bytes;
    return true;
}

void CAudioMixer::Fill(s16* block, s32 frames)
{
    // Until Init is done the block is left as it is (silence in the
    // freshly cleared output buffer).
    if (!m_ready.load(std::memory_order_acquire) || frames <= 0)
        return;
    // Runs before any rendering, so the whole block is produced with one set of channel settings,
    // apart from what callbacks change.
    ExecuteCommands();
    const bool stereo = m_stereo != 0;
    s16* scratch = nullptr;
    if (stereo && GrowScratch(frames)) {
        scratch = m_scratch;
        memset(scratch, 0, (size_t)frames * sizeof(s16));
    }
    // These decide between overwriting and adding: the first channel rendered into a buffer
    // overwrites it, later ones mix. Mono and stereo have separate flags because in stereo mode
    // they use separate buffers.
    bool monoRendered = false, stereoRendered = false;
    u32 playing = 0;
    for (s32 i = m_num_channels - 1; i >= 0; --i) {
        CAudioChannel* c = m_channels[i];
        if (!c->Playing())
            continue;
        if (!stereo) {
            if (c->Render(block, frames, monoRendered, false))
                monoRendered = true;
        } else if (c->m_GenerateCBStereo) {
            if (c->Render(block, frames, stereoRendered, true))
                stereoRendered = true;
        } else if (scratch != nullptr) {
            // Without a scratch block mono channels sit this block out.
            if (c->Render(scratch, frames, monoRendered, false))
                monoRendered = true;
        }
        // Tested again because rendering may have ended the sample, and the channel is then free.
        if (c->Playing())
            playing |= 1u << i;
    }
    const s32 samples = stereo ? frames * 2 : frames;
    if (!monoRendered && !stereoRendered) {
        memset(block, 0, (size_t)samples * sizeof(s16));
    } else {
        // Mono sound is added equally to both sides if stereo channels filled the block; otherwise
        // it is copied to both, which also overwrites the block's old contents.
        if (stereo && monoRendered) {
            if (stereoRendered) {
                for (s32 f = 0; f < frames; ++f) {
                    block[2 * f] = (s16)Clip(block[2 * f] + scratch[f]);
                    block[2 * f + 1] = (s16)Clip(block[2 * f + 1] + scratch[f]);
                }
            } else {
                for (s32 f = 0; f < frames; ++f)
                    block[2 * f] = block[2 * f + 1] = scratch[f];
            }
        }
        // Volume 128 with a scale of 50 gives 64, a quarter of full level. The gain is applied
        // once to the finished sum, after clipping.
        const s32 gain = (s32)(m_masterVolume.load(std::memory_order_relaxed) * (u32)m_volumeScale / 100);
        ApplyGain(block, samples, gain);
    }
    // Rebuilds the mask from the channels still playing. Pending bits are merged in so that a play
    // command queued during this fill keeps its channel reserved.
    m_inUse.store(playing | m_pending.load(std::memory_order_acquire), std::memory_order_release);
}
