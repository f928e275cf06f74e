// The application's sound calls: the service's and the channels'
// properties, playing, stopping, pausing, and registering the channels'
// callbacks. They run on the device thread and change playback only
// through the mixer's command ring; k4xSoundGetInt and
// k4xSoundChannelGetInt are also called from callbacks on the output
// thread, so they read only values the mixer keeps for both threads.
#include "k4x/k4x_sound.h"

#include "k4xdevice_lifecycle.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xsound.h"
#include "k4xsound_mixer.h"
#include "qztrace.h"

namespace {

// Checks the application's sound calls and hands them to the mixer. The calls fetch it through
// Mixer(), which gives null while the service is down, and those for one channel pass ValidChannel
// before they touch it. Channel values are read with relaxed atomics, so two properties read in a
// row need not belong to the same moment. The mono and stereo callback pointers are kept once for
// the whole mixer and decide whether a stereo registration or a mono removal is accepted.
const s32 MAX_RATE = 0x40000;  // 262144 Hz

// The mixer, or NULL while the service is down.
CAudioMixer* Mixer()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_SOUND) ? g_k4xSoundGlobals.mixer : nullptr;
}

// Hands back what k4xErrorRaise returns, so that a setter can return it as its own result; the
// getters drop it and answer -1.
int Fail(s32 priority = K4X_ERROR_PRIORITY_NORMAL)
{
    return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_SOUND_ERR_PARAM, priority, NULL);
}

// Raises the error itself, so callers only return their failure value. m must not be null, which
// is why callers test it first in the same condition.
bool ValidChannel(const CAudioMixer* m, s32 channel)
{
    if (channel >= 0 && channel < m->NumChannels())
        return true;
    k4xErrorRaise(K4X_DEVICE_SOUND, K4X_SOUND_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                  "Invalid channel: %d (num channels=%d)", channel, m->NumChannels());
    return false;
}

// Takes 64 bits so that a product too large for s32 is limited before it is narrowed, not after.
s32 ClampRate(s64 rate)
{
    return rate < 0 ? 0 : rate > MAX_RATE ? MAX_RATE : (s32)rate;
}

// Rates from 0 to 262144 Hz; the channel has it at once, the mixer with
// the command.
void SetRate(CAudioMixer* m, s32 channel, s64 rate)
{
    const s32 r = ClampRate(rate);
    QZ_TRACE(SOUND, ("Settting Rate to %d for channel %i", r, channel));
    m->SetRate(r, channel);
}

k4xResult ChannelCommand(s32 channel, CAudioMixerCommand command)
{
    CAudioMixer* m = Mixer();
    if (m == nullptr || !ValidChannel(m, channel))
        return 1;
    // The result 1 stands for a service that is down, a channel out of range or a command that
    // could not be posted.
    return m->Push0(command, channel) ? 0 : 1;
}

void AllChannelsCommand(CAudioMixerCommand command)
{
    // The result of the push is dropped: the callers return nothing and have no way to report it.
    if (CAudioMixer* m = Mixer())
        m->Push0(command, 0);
}

// The command that sets a notification's callback.
CAudioMixerCommand SetCommand(s32 notification)
{
    // An id not listed here becomes the stereo command, so unknown ids must be turned away before
    // this, as k4xSoundChannelRegister does in its own switch.
    switch (notification) {
    case K4X_SOUND_CHANNEL_END_OF_SAMPLE: return AUDIO_CMD_SET_END_OF_SAMPLE;
    case K4X_SOUND_CHANNEL_GENERATE: return AUDIO_CMD_SET_GENERATE;
    case K4X_SOUND_CHANNEL_STOP: return AUDIO_CMD_SET_STOP;
    default: return AUDIO_CMD_SET_GENERATE_STEREO;
    }
}

bool SetCallback(CAudioMixer* m, s32 channel, s32 notification, k4xSoundChannelCallbackFn fn, void* userData)
{
    // The function and its user data travel in one command, so they are replaced as a pair. A null
    // function is how k4xSoundChannelUnRegister clears a callback.
    return m->Push2(SetCommand(notification), channel, (CAudioMixerWord)fn, (CAudioMixerWord)userData);
}

}  // namespace

extern "C" {

s32 k4xSoundGetInt(s32 property)
{
    CAudioMixer* m = Mixer();
    if (m == nullptr) {
        k4xErrorRaise(K4X_DEVICE_SOUND, K4X_SOUND_ERR_UNAVAIL, K4X_ERROR_PRIORITY_NORMAL, NULL);
        // While the service is down the channel count and the availability read as 0, and other
        // properties as -1.
        return property == K4X_SOUND_NUM_CHANNELS || property == K4X_SOUND_AVAILABLE ? 0 : -1;
    }
    switch (property) {
    case K4X_SOUND_VOLUME: return (s32)m->MasterVolume();
    case K4X_SOUND_OUTPUT_FREQ: return m->OutputRate();
    case K4X_SOUND_DEFAULT_FREQ: return m->DefaultRate();
    case K4X_SOUND_NUM_CHANNELS: return m->NumChannels();
    case K4X_SOUND_USED_CHANNELS: {
        // Every bit from the channel count up reads as in use.
        const s32 n = m->NumChannels();
        // Shifting a 32-bit value by 32 is undefined, hence the separate case. With 8 channels, of
        // which 0 and 2 play, the result is 0xffffff05, so a search for a clear bit finds only
        // channels that exist.
        const u32 beyond = n >= 32 ? 0u : ~0u << n;
        return (s32)(m->GetInUseMask() | beyond);
    }
    case K4X_SOUND_AVAILABLE: return k4xEmulatorConfigGetInt("SoundEnabled");
    case K4X_SOUND_VOLUME_DEFAULT: return k4xEmulatorConfigGetInt("SoundVolumeDefault");
    case K4X_SOUND_STEREO_ENABLED: return m->Stereo() ? 1 : 0;
    default: Fail(); return -1;
    }
}

k4xResult k4xSoundSetInt(s32 property, s32 value)
{
    CAudioMixer* m = Mixer();
    if (m == nullptr)
        return 1;
    switch (property) {
    case K4X_SOUND_VOLUME: {
        const s32 volume = value < 0 ? 0 : value > 256 ? 256 : value;
        QZ_TRACE(SOUND, ("Setting Sound Volume to %d", volume));
        m->SetMasterVolume((u32)volume);
        return 0;
    }
    case K4X_SOUND_DEFAULT_FREQ:
        // A rate that is too large is refused and the old default stays, while a negative one is
        // taken as 0. With a default of 0 K4X_CHANNEL_PITCH reads as 0.
        if (value > MAX_RATE)
            return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_SOUND_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                                 "Frequency %d is too large", value);
        value = ClampRate(value);
        QZ_TRACE(SOUND, ("Setting Sound Default Frequency to %d", value));
        m->SetDefaultRecordedRate(value);
        return 0;
    default: return Fail();
    }
}

s32 k4xSoundGetFreeChannel(void)
{
    CAudioMixer* m = Mixer();
    return m != nullptr ? m->GetFreeChannel() : -1;
}

void k4xSoundStopAllChannels(void)
{
    AllChannelsCommand(AUDIO_CMD_STOP_ALL);
}

void k4xSoundPauseAllChannels(void)
{
    AllChannelsCommand(AUDIO_CMD_PAUSE_ALL);
}

void k4xSoundResumeAllChannels(void)
{
    AllChannelsCommand(AUDIO_CMD_RESUME_ALL);
}

k4xResult k4xSoundChannelPlay(s32 channel, const s16* samples, u32 count, s32 repeat, s32 loopFrom)
{
    CAudioMixer* m = Mixer();
    if (m == nullptr)
        return 1;
    QZ_TRACE(SOUND, ("Play: ch=%02d numSampl=%u repeat=%d loopfrom=%d", channel, count, repeat, loopFrom));
    if (!ValidChannel(m, channel))
        return 1;
    if (samples == nullptr || count == 0)
        return Fail();
    // The second pointer is the end of the samples, one past the last. count is in 16-bit samples,
    // not bytes: 1000 samples reach 2000 bytes on.
    if (m->PlaySample(samples, samples + count, repeat, channel, loopFrom) == -1)
        return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_SOUND_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                             "Mixer Error: Play Sample didn't work correctly");
    return 0;
}

k4xResult k4xSoundChannelStop(s32 channel)
{
    return ChannelCommand(channel, AUDIO_CMD_STOP);
}

k4xResult k4xSoundChannelPause(s32 channel)
{
    return ChannelCommand(channel, AUDIO_CMD_PAUSE);
}

k4xResult k4xSoundChannelResume(s32 channel)
{
    return ChannelCommand(channel, AUDIO_CMD_RESUME);
}

s32 k4xSoundChannelGetInt(s32 channel, s32 property)
{
    QZ_TRACE(SOUND_VERBOSE, ("k4xSoundChannelGetInt %d %d", channel, property));
    CAudioMixer* m = Mixer();
    if (m == nullptr || !ValidChannel(m, channel))
        return -1;
    const CAudioChannel* c = m->Channel(channel);
    switch (property) {
    case K4X_CHANNEL_PITCH: {
        // 16.16 of the default rate; none while it is 0.
        const u32 base = (u32)m->DefaultRate();
        // A default rate of 0 is allowed by k4xSoundSetInt, and the division below would fail on
        // it.
        if (base == 0)
            return 0;
        // With a default of 11000, a rate of 22000 reads as 131072, which is 2.0. The highest rate
        // shifted by 16 needs 35 bits, so the shift is done in 64.
        return (s32)(((u64)(u32)c->m_rate.load(std::memory_order_relaxed) << 16) / base);
    }
    case K4X_CHANNEL_RATE: return c->m_rate.load(std::memory_order_relaxed);
    case K4X_CHANNEL_USERVAR: return c->m_userValue.load(std::memory_order_relaxed);
    case K4X_CHANNEL_VOLUME: {
        const s32 volume = c->m_appVolume.load(std::memory_order_relaxed);
        QZ_TRACE(SOUND_VERBOSE, ("Sound Volume is now at %d for channel %i", volume, channel));
        return volume;
    }
    case K4X_CHANNEL_STATUS: return (m->GetInUseMask() >> channel) & 1;
    case K4X_CHANNEL_PAUSED: return c->m_paused.load(std::memory_order_relaxed) != 0 ? 1 : 0;
    default: Fail(); return -1;
    }
}

k4xResult k4xSoundChannelSetInt(s32 channel, s32 property, s32 value)
{
    QZ_TRACE(SOUND_VERBOSE, ("k4xSoundChannelSetInt %d %d -> %d", channel, property, value));
    CAudioMixer* m = Mixer();
    if (m == nullptr || !ValidChannel(m, channel))
        return 1;
    CAudioChannel* c = m->Channel(channel);
    switch (property) {
    // The value is 16.16, as in the getter, but its low 8 bits are dropped. With a default of
    // 11000, 98304 (1.5) becomes 384 and the rate 16500. A negative pitch ends as rate 0 in
    // ClampRate.
    case K4X_CHANNEL_PITCH:
        QZ_TRACE(SOUND, ("Settting Pitch to %d for channel %i", value, channel));
        // 8.8 of the default rate, in 64 bits: large values stay in range.
        SetRate(m, channel, (s64)m->DefaultRate() * (value >> 8) / 256);
        return 0;
    // Unlike the default frequency, a rate above the maximum is lowered to it and the call
    // succeeds.
    case K4X_CHANNEL_RATE: SetRate(m, channel, value); return 0;
    case K4X_CHANNEL_USERVAR:
        QZ_TRACE(SOUND, ("Settting User Var to %08x for channel %i", value, channel));
        // Stored straight in the channel without a command, so a read that follows on this thread
        // sees it at once.
        c->m_userValue.store(value, std::memory_order_relaxed);
        return 0;
    case K4X_CHANNEL_VOLUME:
        // An unchanged volume posts nothing. The comparison takes the value before its limit: 300
        // is compared as 300 and handed on as 256. Only the upper end is limited; negative values
        // go to the mixer as given.
        if (value != c->m_appVolume.load(std::memory_order_relaxed)) {
            const s32 volume = value > 256 ? 256 : value;
            QZ_TRACE(SOUND, ("Settting Sound Volume to %d for channel %i", volume, channel));
            m->SetVolume(volume, channel);
        }
        return 0;
    default: return Fail();
    }
}

k4xResult k4xSoundChannelRegister(s32 channel, s32 notification, k4xSoundChannelCallbackFn callback,
                                  void* userData)
{
    // Null is refused here because removal has its own call, k4xSoundChannelUnRegister.
    if (callback == nullptr)
        return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_SOUND_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                             "Null fn pointer.");
    CAudioMixer* m = Mixer();
    if (m == nullptr || !ValidChannel(m, channel))
        return 1;
    switch (notification) {
    case K4X_SOUND_CHANNEL_END_OF_SAMPLE:
    case K4X_SOUND_CHANNEL_STOP: break;
    // Remembers the latest mono callback registered on any channel, which the stereo case below
    // asks for. The channel's own callback is set by the command at the end.
    case K4X_SOUND_CHANNEL_GENERATE: m->m_mono_callback = callback; break;
    case K4X_SOUND_CHANNEL_GENERATE_STEREO:
        // A mono callback on any channel is enough. Without one no pointer changes and no command
        // is posted, yet the call answers 0.
        if (m->m_mono_callback == nullptr) {
            QZ_ASSERT_AS("K4X", 0, false, "m_mono_callback", NULL,
                         "you must register a mono callback before registering a stereo one");
            return 0;
        }
        m->m_stereo_callback = callback;
        break;
    default:
        return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_SOUND_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                             "Invalid callback ID");
    }
    return SetCallback(m, channel, notification, callback, userData) ? 0 : 1;
}

k4xResult k4xSoundChannelUnRegister(s32 channel, s32 notification)
{
    CAudioMixer* m = Mixer();
    if (m == nullptr)
        return 1;
    // The notification is not looked at in this case. Stereo callbacks and m_stereo_callback stay
    // as they are.
    if (channel == -1) {
        // Every channel's end-of-sample, mono generate and stop callbacks.
        m->m_mono_callback = nullptr;
        return m->Push0(AUDIO_CMD_RESET_CALLBACKS, 0) ? 0 : 1;
    }
    if (!ValidChannel(m, channel))
        return 1;
    // With -1 the end-of-sample, mono and stop callbacks are meant; the stereo one goes only when
    // it is named itself.
    const bool all = notification == -1;
    if (all || notification == K4X_SOUND_CHANNEL_END_OF_SAMPLE)
        SetCallback(m, channel, K4X_SOUND_CHANNEL_END_OF_SAMPLE, nullptr, nullptr);
    if (all || notification == K4X_SOUND_CHANNEL_GENERATE) {
        // While a stereo callback is registered the mono one stays, but the rest of a -1 request
        // goes on and the stop callback is still cleared.
        if (m->m_stereo_callback != nullptr) {
            QZ_ASSERT_AS("K4X", 0, false, "!m_stereo_callback", NULL,
                         "you must un-register stereo callback before un-registering a mono ones");
        } else {
            m->m_mono_callback = nullptr;
            SetCallback(m, channel, K4X_SOUND_CHANNEL_GENERATE, nullptr, nullptr);
        }
    }
    if (all || notification == K4X_SOUND_CHANNEL_STOP)
        SetCallback(m, channel, K4X_SOUND_CHANNEL_STOP, nullptr, nullptr);
    if (notification == K4X_SOUND_CHANNEL_GENERATE_STEREO) {
        m->m_stereo_callback = nullptr;
        SetCallback(m, channel, K4X_SOUND_CHANNEL_GENERATE_STEREO, nullptr, nullptr);
    }
    // The range test relies on K4X_SOUND_CHANNEL_GENERATE_STEREO being the highest id; a new
    // notification above it would be refused here.
    if (!all && (notification < 0 || notification > K4X_SOUND_CHANNEL_GENERATE_STEREO))
        return k4xErrorRaise(K4X_DEVICE_SOUND, K4X_SOUND_ERR_PARAM, K4X_ERROR_PRIORITY_MAJOR,
                             "Invalid callback ID");
    return 0;
}

}  // extern "C"
