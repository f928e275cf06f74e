// The software mixer behind the sound service: 24 channels of 16-bit
// signed PCM with their own rate, volume, repeats, pause state and
// application callbacks, mixed block by block into mono or interleaved
// stereo output for the sound output layer (k4xsound_output.h).
//
// Two threads meet here. The device thread changes playback only by
// posting commands into a 256-word ring; the output thread (or the device
// thread itself while the output is stopped) executes the posted commands
// at the start of every block and then mixes. The ring has one producer and
// one consumer and no lock: the producer writes a command's words and its
// end marker, then publishes the new write index with a release store; the
// consumer reads up to the write index it loaded (acquire) at the start.
// The few plain values both threads see (masks, volumes, rates, the user
// value, the default rate) are relaxed atomics.
#ifndef K4XSOUND_MIXER_H
#define K4XSOUND_MIXER_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "k4x/k4x_sound.h"
#include "k4x/k4x_types.h"

// The commands of the ring: header word (code << 16 | channel), operand
// words, end marker.
enum CAudioMixerCommand {
    AUDIO_CMD_PLAY = 0,  // start, end, repeat count, loop-from
    AUDIO_CMD_STOP = 1,
    AUDIO_CMD_STOP_ALL = 2,
    AUDIO_CMD_VOLUME = 3,  // volume
    AUDIO_CMD_MASTER_VOLUME = 4,
    AUDIO_CMD_UNUSED_5 = 5,  // two words, never sent
    AUDIO_CMD_PAUSE = 6,
    AUDIO_CMD_RESUME = 7,
    AUDIO_CMD_PAUSE_ALL = 8,
    AUDIO_CMD_RESUME_ALL = 9,
    AUDIO_CMD_RATE = 10,               // rate
    AUDIO_CMD_SET_END_OF_SAMPLE = 11,  // function, user data
    AUDIO_CMD_SET_GENERATE = 12,       // function, user data
    AUDIO_CMD_SET_GENERATE_STEREO = 13,
    AUDIO_CMD_SET_STOP = 14,
    AUDIO_CMD_RESET_CALLBACKS = 18,
    NUM_COMMANDS = 19
};

// A ring word holds a pointer: 32 bits on i386, 64 on x86-64.
typedef uintptr_t CAudioMixerWord;

#define K4X_SOUND_RING_WORDS    256
#define K4X_SOUND_END_MARKER    0x12345678u
#define K4X_SOUND_CHANNEL_SLOTS 32
#define K4X_SOUND_CHANNEL_COUNT 24
#define K4X_SOUND_CHANNEL_RATE  11000
// One source sample per output sample, 4.12 fixed point.
#define K4X_SOUND_STEP_UNITY 0x1000

// A read position in 16-bit samples for the interpolating render path:
// the channels' and the sound recording's volume path.
struct k4xSoundResampler {
    const s16* current;  // the sample at the position
    const s16* end;      // one past the last sample
    s32 repeats;         // 1: the last pass, whose last sample fades out
    u32 fraction;        // 12-bit fraction of the current sample
    u32 step;            // 4.12 fixed point per output
    s32 volume;          // 256 unity; 0 and below silence
    s16 crossSample;     // the last sample of the previous pass
    u16 crossing;        // the next outputs lead from it into current
};

// Writes up to frames outputs at target, interpolated between neighbouring
// samples and scaled by volume >> 8, added (mix) or stored, saturated to
// 16 bits either way; returns how many it wrote. *ended: the input ended
// first, either past its end or, when more passes follow (repeats other
// than 1), at its last sample, which is kept as the crossing sample.
s32 k4xSoundResample(k4xSoundResampler* r, s16* target, s32 frames, bool mix, bool* ended);

class CAudioMixer;

class CAudioChannel {
public:
    explicit CAudioChannel(s32 index);

    // Renders frames into target (pairs when stereo), adding (mix) or
    // overwriting: 1 when it wrote, 0 when it did not (paused).
    int Render(s16* target, s32 frames, bool mix, bool stereo);
    // The stop callback with its record (when set); the channel goes idle.
    void Stop();
    bool Playing() const { return m_current.load(std::memory_order_relaxed) != nullptr; }

    k4xSoundChannelCallbackFn m_EndOfSampleCB = nullptr;
    void* m_EndOfSampleUser;
    k4xSoundChannelCallbackFn m_GenerateCB = nullptr;
    void* m_GenerateUser;
    k4xSoundChannelCallbackFn m_GenerateCBStereo = nullptr;
    void* m_GenerateStereoUser;
    void* m_StopUser = nullptr;
    k4xSoundChannelCallbackFn m_StopCB = nullptr;
    std::atomic<u16> m_appVolume{256};  // what the application set (device thread)
    s32 m_index;
    u16 m_mixVolume = 256;                       // set by the volume command
    std::atomic<const s16*> m_current{nullptr};  // NULL while idle
    const s16* m_loopFrom = nullptr;
    const s16* m_end = nullptr;  // one past the last sample
    s32 m_repeatsRemaining = 0;
    s32 m_fraction = 0;                 // 12-bit fraction of the current sample
    s32 m_step = K4X_SOUND_STEP_UNITY;  // 4.12 fixed point, 16 bits
    s16 m_effVolume = 256;
    s16 m_crossSample = 0;  // last sample of the previous pass
    u16 m_crossing = 0;
    std::atomic<u16> m_paused{0};
    std::atomic<s32> m_userValue{0};
    std::atomic<s32> m_rate{K4X_SOUND_CHANNEL_RATE};
    s32 m_forever = 0;

private:
    enum Next { PLAY_ON, STOPPED, NOTHING_LEFT };
    // The end-of-sample step at position current (the end pointer on the
    // callback path): repeats, callback, restart or stop. NOTHING_LEFT: it
    // plays on with no sample left to play, so the rest of the block is
    // silence and the channel is asked again next block.
    Next EndOfSample(const s16* current, bool callbackPath);
    void RenderCallback(s16* target, s32 frames, bool mix, bool stereo);
    void RenderDirect(s16* target, s32 frames, bool mix);
    void RenderResampled(s16* target, s32 frames, bool mix);

    bool m_stereoWithoutMonoReported = false;
};

class CAudioMixer {
public:
    // All channel slots empty, masks 0, master volume 255, volume scale
    // 100, mono, ring empty, no scratch block.
    CAudioMixer();
    ~CAudioMixer();

    // Volume scale, output callback, output device (stereo, else mono),
    // output rate, the 24 channels.
    void Init();
    // Closes the output device and deletes the channels and the scratch.
    void Shutdown();

    void SetDefaultRecordedRate(s32 rate);
    void SetMasterVolume(u32 volume);
    void SetVolume(s32 volume, s32 channel);
    void SetRate(s32 rate, s32 channel);
    // Plays start..end (end one past the last sample) on channel (-1: the
    // free channel), repeat times (0 forever), restarting each repeat at
    // sample loopFrom. The channel, or -1 when nothing was sent.
    s32 PlaySample(const s16* start, const s16* end, s32 repeat, s32 channel, s32 loopFrom);

    // The command writers (device thread): false when the command was
    // dropped (the ring stayed full).
    bool Push0(CAudioMixerCommand cmd, s32 channel);
    bool Push1(CAudioMixerCommand cmd, s32 channel, CAudioMixerWord a);
    bool Push2(CAudioMixerCommand cmd, s32 channel, CAudioMixerWord a, CAudioMixerWord b);
    bool Push4(CAudioMixerCommand cmd, s32 channel, CAudioMixerWord a, CAudioMixerWord b, CAudioMixerWord c,
               CAudioMixerWord d);

    // The output callback: executes the posted commands, then mixes frames
    // frames into block (pairs in stereo).
    static void FillEntry(void* mixer, s16* block, s32 frames);
    void Fill(s16* block, s32 frames);
    // Executes the posted commands (consumer side).
    void ExecuteCommands();

    // The lowest channel not in use among the first min(24, count); -1.
    s32 GetFreeChannel() const;
    // Channels playing or about to play.
    u32 GetInUseMask() const;
    // The step of a channel at rate Hz: unity at the output rate, else
    // (rate x step factor) >> 8, limited to 0..0xFFFF.
    s32 StepForRate(s32 rate) const;

    CAudioChannel* Channel(s32 index) const;
    s32 OutputRate() const { return m_outputRate; }
    bool Stereo() const { return m_stereo != 0; }
    u32 MasterVolume() const { return m_masterVolume.load(std::memory_order_relaxed); }
    s32 VolumeScale() const { return m_volumeScale; }
    s32 DefaultRate() const { return m_defaultRate.load(std::memory_order_relaxed); }
    s32 NumChannels() const { return m_num_channels; }

    // Ring positions, for the tests of the ring.
    s32 ReadIndex() const { return m_readIndex.load(std::memory_order_acquire); }
    s32 WriteIndex() const { return m_writeIndex.load(std::memory_order_acquire); }

    // The sound service keeps these while registering callbacks.
    k4xSoundChannelCallbackFn m_stereo_callback = nullptr;
    k4xSoundChannelCallbackFn m_mono_callback = nullptr;

private:
    s32 AddChannel(CAudioChannel* channel);
    // Room for words (header and operands) and the end marker, waiting
    // for it while the ring is full; then the header at the write index.
    bool PushCommand(CAudioMixerCommand cmd, s32 words, s32 channel);
    void PushOperand(s32 i, CAudioMixerWord word);
    void Commit(s32 words);
    bool RingFull(s32 words) const;
    void Execute(u32 code, CAudioChannel* c, s32* r, s32 snapshot);
    bool GrowScratch(s32 frames);

    CAudioChannel* m_channels[K4X_SOUND_CHANNEL_SLOTS] = {};
    std::atomic<u32> m_inUse{0};
    std::atomic<u32> m_pending{0};
    std::atomic<u32> m_masterVolume{255};
    s32 m_volumeScale = 100;
    std::atomic<s32> m_stepFactor{0};
    s32 m_outputRate = 0;
    u8 m_stereo = 0;
    s32 m_num_channels = 0;
    std::atomic<s32> m_defaultRate{K4X_SOUND_CHANNEL_RATE};
    s16* m_scratch = nullptr;
    u32 m_scratchBytes = 0;
    CAudioMixerWord m_ring[K4X_SOUND_RING_WORDS] = {};
    std::atomic<s32> m_readIndex{0};
    std::atomic<s32> m_writeIndex{0};
    s32 m_pushIndex = 0;               // where the command being written starts
    std::atomic<bool> m_ready{false};  // Init is done: the fill may mix
};

#endif
