// The mixer's output against the reference mixer, the step of a rate, the
// callbacks and their records, and the faults a callback or a sample can
// provoke.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "k4xmemory.h"
#include "k4xsound.h"
#include "k4xsound_mixer.h"
#include "sound_fakes.h"
#include "sound_reference.h"

namespace {

using soundref::Noise;
using soundref::Square;
using soundref::Voice;

// Fills the whole buffer before a fill. Behind the block it shows writes past the end; inside the
// block, a sample the mixer leaves unwritten stays 0x5A5A instead of becoming silence.
const s16 k_canary = 0x5A5A;

// One set of voices that is rendered twice, by the mixer in RunMixer and by soundref::Mix, and
// must come out equal sample for sample. frames is the total over all blocks and may run past the
// end of the voices, so that the silence after them is compared too.
struct Scenario {
    const char* name;
    s32 outputRate;
    bool stereo;
    s32 master;
    const char* scale;  // [k4x] SoundVolumeScale, or NULL
    std::vector<Voice> voices;
    std::vector<s32> blocks;  // block sizes, used in turn
    s64 frames;
};


// Both limits are frame counts from the start of the run. RunMixer looks at them only between
// blocks and tests for equality, so each must fall on a block boundary: 441 and 882 work with
// blocks of 441, while 500 would never be seen.
Voice Paused(Voice v, s64 from, s64 to)
{
    v.pausedFrom = from;
    v.pausedTo = to;
    return v;
}

// One block of frames through the fill entry, with canaries behind it.
std::vector<s16> FillBlock(CAudioMixer* m, s32 frames, bool stereo)
{
    // A stereo frame is two samples, so 100 stereo frames need 200. Sixteen canary samples follow
    // them and are cut off again before the block is returned.
    const size_t samples = (size_t)frames * (stereo ? 2 : 1);
    std::vector<s16> buf(samples + 16, k_canary);
    CAudioMixer::FillEntry(m, buf.data(), frames);
    for (size_t i = samples; i < buf.size(); ++i)
        EXPECT_EQ(k_canary, buf[i]) << "written past the block at " << i - samples;
    buf.resize(samples);
    return buf;
}

// Plays the scenario's voices and fills its blocks.
std::vector<s16> RunMixer(const Scenario& s)
{
    WorldReset(s.outputRate, s.stereo);
    // The setting goes in after the reset and before StartMixer, so that it is there when the
    // mixer starts.
    if (s.scale)
        world().k4x["SoundVolumeScale"] = s.scale;
    CAudioMixer* m = StartMixer();
    EXPECT_EQ(s.stereo, m->Stereo());
    EXPECT_EQ(s.outputRate, m->OutputRate());
    m->SetMasterVolume((u32)s.master);
    for (const Voice& v : s.voices) {
        // A voice at 256 is left at the volume its channel starts with. The comparison therefore
        // also depends on a fresh channel playing at 256.
        if (v.volume != 256)
            m->SetVolume(v.volume, v.channel);
        // A voice rate of 0 stands for the output rate, which is how the scenarios ask for the
        // direct path without resampling.
        m->SetRate(v.rate ? v.rate : s.outputRate, v.channel);
        // The mixer is given pointers into the voice's own vector, so the scenario has to stay
        // alive and unchanged until the last block is filled.
        EXPECT_EQ(v.channel, m->PlaySample(v.data.data(), v.data.data() + v.data.size(), v.repeat, v.channel,
                                           v.loopFrom));
    }
    std::vector<s16> out;
    s64 done = 0;
    for (size_t i = 0; done < s.frames; ++i) {
        for (const Voice& v : s.voices) {
            // Pause and resume are pushed before the block that begins at this frame, so they take
            // effect from its first sample.
            if (v.pausedFrom == done)
                m->Push0(AUDIO_CMD_PAUSE, v.channel);
            if (v.pausedTo == done)
                m->Push0(AUDIO_CMD_RESUME, v.channel);
        }
        s32 n = s.blocks[i % s.blocks.size()];
        // The last block is cut to what is left: 1500 frames in blocks of 441 are three full
        // blocks and one of 177.
        if (n > s.frames - done)
            n = (s32)(s.frames - done);
        std::vector<s16> b = FillBlock(m, n, s.stereo);
        out.insert(out.end(), b.begin(), b.end());
        done += n;
    }
    WorldEnd();
    return out;
}

std::vector<Scenario> Scenarios()
{
    const s32 R = 22050;
    // The last two numbers of a voice are its passes, with 0 for endless, and its loop point.
    // Three passes over 300 samples from loop point 100 give 300 + 200 + 200 = 700 frames, and the
    // other 500 of the 1200 must be silent. Uneven blocks such as 128 and 7 move the sample ends
    // to different places within a block. In the clipping case 32000 + 30000 alone already exceeds
    // the 32767 an s16 can hold.
    return {
        {"direct, one pass", R, false, 256, NULL, {Voice(0, Noise(1000, 1), 0, 256)}, {441}, 1500},
        {"direct, three passes from a loop point",
         R,
         false,
         256,
         NULL,
         {Voice(4, Noise(300, 2), 0, 200, 3, 100)},
         {128, 7},
         1200},
        {"resampled, two passes: crossing, then the fade",
         R,
         false,
         256,
         NULL,
         {Voice(0, Noise(500, 3), 11025, 256, 2)},
         {441},
         2500},
        {"resampled forever from a loop point",
         R,
         false,
         256,
         NULL,
         {Voice(9, Noise(257, 4), 16000, 256, 0, 50)},
         {1000, 3, 441},
         5000},
        {"integer ratio interpolates",
         R,
         false,
         256,
         NULL,
         {Voice(0, Noise(3000, 5), 44100, 256)},
         {441},
         2000},
        {"a step of 16 or more is the fastest step",
         R,
         false,
         256,
         NULL,
         {Voice(0, Noise(5000, 6), 400000, 256, 2)},
         {441},
         800},
        {"samples of one and two samples",
         R,
         false,
         256,
         NULL,
         {Voice(0, Noise(1, 7), 7000, 256, 0), Voice(1, Noise(2, 8), 30000, 256, 5, 1),
          Voice(2, Noise(1, 9), 0, 256, 3)},
         {5, 441},
         1200},
        {"mix and overwrite with volume 0",
         R,
         false,
         256,
         NULL,
         {Voice(23, Noise(2000, 10), 0, 0), Voice(5, Noise(900, 11), 0, 180),
          Voice(0, Noise(700, 12), 8000, 256, 2)},
         {441},
         3000},
        {"paused channel keeps its place",
         R,
         false,
         256,
         NULL,
         {Paused(Voice(2, Noise(1500, 13), 0, 256), 441, 882), Voice(1, Noise(1500, 14), 12000, 128)},
         {441},
         3000},
        {"loud channels clip",
         R,
         false,
         256,
         NULL,
         {Voice(0, Square(3000, 32000, 7), 0, 256), Voice(1, Square(3000, 30000, 7), 0, 256),
          Voice(2, Square(3000, 29000, 7), 20000, 256)},
         {441},
         2500},
        {"master gain and volume scale",
         R,
         false,
         200,
         "50",
         {Voice(0, Noise(2000, 15), 0, 256), Voice(3, Noise(2000, 16), 11000, 256)},
         {441},
         2500},
        {"stereo output of mono channels",
         44100,
         true,
         256,
         NULL,
         {Voice(0, Noise(4410, 17), 0, 256), Voice(1, Noise(1000, 18), 11025, 128)},
         {441},
         6000},
        {"stereo output at unity, gain 255",
         44100,
         true,
         255,
         NULL,
         {Voice(6, Noise(2000, 19), 22050, 256, 2, 500)},
         {300, 441},
         4000},
    };
}

TEST(SoundMixer, EveryRenderPathMatchesTheReference)
{
    for (const Scenario& s : Scenarios()) {
        SCOPED_TRACE(s.name);
        std::vector<s16> got = RunMixer(s);
        // The reference takes one gain for master volume and scale together, in whole numbers: 200
        // at a scale of 50 gives 100, and without a scale the master value stays as it is.
        s32 gain = s.master * (s.scale ? atoi(s.scale) : 100) / 100;
        std::vector<s16> want = soundref::Mix(s.voices, s.outputRate, s.frames, s.stereo, gain);
        // Equal sizes are asserted first, because the search below indexes got by the length of
        // want.
        ASSERT_EQ(want.size(), got.size());
        // Only the first difference is looked for, so a wrong path reports one position and two
        // values instead of thousands of samples.
        size_t diff = 0;
        while (diff < want.size() && want[diff] == got[diff])
            ++diff;
        EXPECT_EQ(want.size(), diff) << "first difference at sample " << diff << ": want "
                                     << (diff < want.size() ? want[diff] : 0) << " got "
                                     << (diff < got.size() ? got[diff] : 0);
    }
}

TEST(SoundMixer, StepOfARate)
{
    // A step has 12 fractional bits, so 0x1000 is one sample for each output frame and 0xFFFF is
    // just under 16. The expected values agree with rate * (2^20 / outputRate) >> 8 in whole
    // numbers: 44100 * 47 >> 8 is 8096, not the exact 8192. Equal rates are the exception with a
    // full 0x1000, where that sum would give 4048. Steps too large for 16 bits become 0xFFFF, and
    // a negative rate gives 0.
    const struct {
        s32 outputRate, rate, step;
    } cases[] = {
        {22050, 22050, 0x1000},  {22050, 11000, 2019},   {22050, 11025, 2024},
        {22050, 44100, 8096},    {44100, 11025, 990},    {44100, 44100, 0x1000},
        {22050, 400000, 0xFFFF}, {8000, 262144, 0xFFFF}, {22050, -5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " at " << c.outputRate);
        WorldReset(c.outputRate);
        CAudioMixer* m = StartMixer();
        EXPECT_EQ(c.step, m->StepForRate(c.rate));
        // A play takes the channel's rate at that moment.
        static const s16 sample[16] = {};
        m->SetRate(c.rate, 3);
        ASSERT_EQ(3, m->PlaySample(sample, sample + 16, 0, 3, 0));
        // The play is carried out with the queued commands, so m_step is read only after they have
        // run.
        m->ExecuteCommands();
        EXPECT_EQ(c.step, m->Channel(3)->m_step);
        WorldEnd();
    }
}

TEST(SoundMixer, IdleChannelsTakeTheDefaultRatePlayingOnesKeepTheirs)
{
    WorldReset();
    CAudioMixer* m = StartMixer();
    static const s16 sample[4000] = {};
    m->SetRate(16000, 1);
    ASSERT_EQ(1, m->PlaySample(sample, sample + 4000, 0, 1, 0));
    // Channel 1 has to be playing before the default changes. With the play still queued, the test
    // would not show that a playing channel keeps its rate.
    m->ExecuteCommands();
    m->SetDefaultRecordedRate(8000);
    EXPECT_EQ(16000, m->Channel(1)->m_rate.load());
    EXPECT_EQ(8000, m->Channel(0)->m_rate.load());
    EXPECT_EQ(8000, m->DefaultRate());
    WorldEnd();
}

// ---------------------------------------------------------------- callbacks

struct Calls {
    // The callbacks copy each record before they write their answers into it, so the tests see
    // what the mixer passed in and not what the callback made of it.
    std::vector<k4xSoundChannelGenerateData> generate;
    std::vector<void*> generateUser;
    std::vector<k4xSoundChannelEndOfSampleData> eos;
    std::vector<k4xSoundChannelStopData> stops;
    std::vector<void*> stopUser;
    s32 generateResult = 0;  // frames; -1: all wanted
    bool generateEnds = false;
    s32 eosResult = 0;  // after the queued results
    std::vector<s32> eosResults;
    // Handed out at each end of sample together with eosCount. A null pointer offers no new data.
    const s16* eosData = nullptr;
    s32 eosCount = 0;
    s16 fill = 1000;
};
// Shared by the callbacks, which are plain functions. Their user pointer is itself under test and
// so cannot carry this state. SetUp clears it before each fixture test.
Calls g_calls;

s32 Generate(void* data, void* user)
{
    auto* d = static_cast<k4xSoundChannelGenerateData*>(data);
    g_calls.generate.push_back(*d);
    g_calls.generateUser.push_back(user);
    s32 n = g_calls.generateResult < 0 ? d->framesWanted : g_calls.generateResult;
    // The number answered and the number written are kept apart: with 5000 answered and 64 wanted,
    // 64 frames are written and 5000 is still returned, which tests the mixer without overrunning
    // the target.
    s32 room = n < d->framesWanted ? n : d->framesWanted;
    // In stereo a frame is two samples. With mix set, the target already holds other channels and
    // the fill is added to it; otherwise the old content is replaced.
    for (s32 i = 0; i < room * (d->stereo ? 2 : 1); ++i)
        d->target[i] = (s16)(d->mix ? d->target[i] + g_calls.fill : g_calls.fill);
    if (g_calls.generateEnds)
        d->endOfSample = 1;
    return n;
}

s32 EndOfSample(void* data, void*)
{
    auto* d = static_cast<k4xSoundChannelEndOfSampleData*>(data);
    g_calls.eos.push_back(*d);
    d->newData = g_calls.eosData;
    d->newCount = g_calls.eosCount;
    // Queued results are used up first, one for each call; after them eosResult answers every
    // further call. The new data is filled in above whatever the result is.
    if (!g_calls.eosResults.empty()) {
        s32 r = g_calls.eosResults.front();
        g_calls.eosResults.erase(g_calls.eosResults.begin());
        return r;
    }
    return g_calls.eosResult;
}

s32 Stopped(void* data, void* user)
{
    g_calls.stops.push_back(*static_cast<k4xSoundChannelStopData*>(data));
    g_calls.stopUser.push_back(user);
    return 0;
}

// Each test gets a fresh world with a started mixer and empty call records. Callbacks are
// registered through the command queue, and a FillBlock or ExecuteCommands then makes them run.
class SoundCallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls = Calls();
        WorldReset();
        m = StartMixer();
    }
    void TearDown() override { WorldEnd(); }
    // The command is only queued here; it takes effect when the mixer next runs its commands. A
    // failed ASSERT leaves this helper but not the test that called it.
    void Register(CAudioMixerCommand cmd, s32 channel, k4xSoundChannelCallbackFn fn, void* user)
    {
        ASSERT_TRUE(m->Push2(cmd, channel, (CAudioMixerWord)fn, (CAudioMixerWord)user));
    }
    CAudioMixer* m = nullptr;
};

TEST_F(SoundCallbacks, UserDataStartsAsTheChannelRecordExceptStops)
{
    // Read straight after the start with no command pushed, so these are the values a channel has
    // before anyone registers a callback.
    CAudioChannel* c = m->Channel(4);
    EXPECT_EQ(c, c->m_EndOfSampleUser);
    EXPECT_EQ(c, c->m_GenerateUser);
    EXPECT_EQ(c, c->m_GenerateStereoUser);
    EXPECT_EQ(nullptr, c->m_StopUser);
}

TEST_F(SoundCallbacks, GenerateRecordsAndMixing)
{
    static const s16 sample[100] = {};
    static const s16 other[441 * 3] = {};
    Register(AUDIO_CMD_SET_GENERATE, 2, Generate, (void*)0x22);
    g_calls.generateResult = -1;
    ASSERT_EQ(2, m->PlaySample(sample, sample + 100, 0, 2, 0));
    // Channel 7 renders first (direct, silence), so channel 2 mixes.
    m->SetRate(22050, 7);
    ASSERT_EQ(7, m->PlaySample(other, other + 441 * 3, 1, 7, 0));
    std::vector<s16> out = FillBlock(m, 441, false);
    ASSERT_EQ(1u, g_calls.generate.size());
    // This refers into the vector that the next FillBlock appends to, so it must not be used after
    // that call.
    const k4xSoundChannelGenerateData& d = g_calls.generate[0];
    EXPECT_EQ(2, d.channel);
    EXPECT_EQ(441, d.framesWanted);
    EXPECT_EQ(1, d.mix);
    // The generate callback does not consume the sample: the record still shows its start and all
    // 100 samples, although 441 frames are wanted.
    EXPECT_EQ(sample, d.current);
    EXPECT_EQ(100, d.samplesLeft);
    EXPECT_EQ(0, d.endOfSample);
    EXPECT_EQ(0, d.stereo);
    EXPECT_EQ((void*)0x22, g_calls.generateUser[0]);
    // Channel 7 plays silence, so the sum is the fill value alone. A callback that was run twice
    // over the same frames would give 2000.
    EXPECT_EQ(std::vector<s16>(441, 1000), out);

    // Alone, it overwrites.
    m->Push0(AUDIO_CMD_STOP, 7);
    FillBlock(m, 100, false);
    EXPECT_EQ(0, g_calls.generate.back().mix);
}

TEST_F(SoundCallbacks, StereoCallbacksRenderPairsAndMonoIsAddedToBothSides)
{
    // SetUp has already started a mono world, which has to end before a stereo one can take its
    // place.
    WorldEnd();
    WorldReset(44100, true);
    m = StartMixer();
    ASSERT_TRUE(m->Stereo());
    static const s16 dummy[10] = {};
    Register(AUDIO_CMD_SET_GENERATE, 5, Generate, nullptr);
    // Both kinds are registered on the same channel. One call with stereo set to 1 shows that
    // stereo output picks this one and leaves the mono callback alone.
    Register(AUDIO_CMD_SET_GENERATE_STEREO, 5, Generate, nullptr);
    g_calls.generateResult = -1;
    ASSERT_EQ(5, m->PlaySample(dummy, dummy + 10, 0, 5, 0));
    std::vector<s16> mono = Noise(300, 3, 1000);
    // At the output rate the step is exactly one sample, so mono[f] arrives unchanged and can be
    // compared directly. Channel 5 renders first and writes 1000 to both sides, and channel 1 is
    // then added to each.
    m->SetRate(44100, 1);
    ASSERT_EQ(1, m->PlaySample(mono.data(), mono.data() + 300, 1, 1, 0));
    std::vector<s16> out = FillBlock(m, 200, true);
    ASSERT_EQ(1u, g_calls.generate.size());
    EXPECT_EQ(1, g_calls.generate[0].stereo);
    EXPECT_EQ(0, g_calls.generate[0].mix);
    for (int f = 0; f < 200; ++f) {
        ASSERT_EQ(1000 + mono[f], out[2 * f]) << f;
        ASSERT_EQ(1000 + mono[f], out[2 * f + 1]) << f;
    }
}

TEST_F(SoundCallbacks, OvershootCarriesIntoNewDataThenAZeroResultStops)
{
    // Rate 66932 at 22050 is a step of exactly 3 samples: outputs at 0, 3,
    // 6, 9, and the pointer passes the end by 2.
    std::vector<s16> a = Noise(10, 21), b = Noise(20, 22);
    Register(AUDIO_CMD_SET_END_OF_SAMPLE, 0, EndOfSample, nullptr);
    Register(AUDIO_CMD_SET_STOP, 0, Stopped, (void*)0x55);
    // The first end answers 1 and goes on with b. The second finds the queue empty and gets
    // eosResult, which is 0, so the channel stops.
    g_calls.eosResults = {1};  // then 0: the next end stops
    g_calls.eosData = b.data();
    g_calls.eosCount = 20;
    m->SetRate(66932, 0);
    ASSERT_EQ(0, m->PlaySample(a.data(), a.data() + 10, 1, 0, 0));
    m->ExecuteCommands();
    ASSERT_EQ(3 << 12, m->Channel(0)->m_step);
    std::vector<s16> out = FillBlock(m, 4, false);
    EXPECT_EQ((std::vector<s16>{a[0], a[3], a[6], a[9]}), out);
    out = FillBlock(m, 8, false);
    // The pointer stood at 12 in a sample of 10, so b begins at index 2. From there steps of 3
    // reach 17 and then 20, the exact end of b, which leaves two of the eight frames silent.
    EXPECT_EQ((std::vector<s16>{b[2], b[5], b[8], b[11], b[14], b[17], 0, 0}), out);
    ASSERT_EQ(2u, g_calls.eos.size());
    EXPECT_EQ(0, g_calls.eos[0].channel);
    EXPECT_EQ(0, g_calls.eos[0].repeatsRemaining);
    // The record reaches the callback with no new data set; the copy was taken before EndOfSample
    // filled in b.
    EXPECT_EQ(nullptr, g_calls.eos[0].newData);
    EXPECT_EQ(0, g_calls.eos[0].newCount);
    ASSERT_EQ(1u, g_calls.stops.size());
    EXPECT_EQ(0, g_calls.stops[0].channel);
    EXPECT_EQ((void*)0x55, g_calls.stopUser[0]);
    EXPECT_FALSE(m->Channel(0)->Playing());
    EXPECT_EQ(0u, m->GetInUseMask());
}

TEST_F(SoundCallbacks, RepeatsCountDownInTheRecordAndForeverReadsMinusOne)
{
    std::vector<s16> a = Noise(50, 23);
    Register(AUDIO_CMD_SET_END_OF_SAMPLE, 1, EndOfSample, nullptr);
    Register(AUDIO_CMD_SET_END_OF_SAMPLE, 2, EndOfSample, nullptr);
    g_calls.eosResult = 1;
    m->SetRate(22050, 1);
    m->SetRate(22050, 2);
    ASSERT_EQ(1, m->PlaySample(a.data(), a.data() + 50, 3, 1, 0));
    ASSERT_EQ(2, m->PlaySample(a.data(), a.data() + 50, 0, 2, 0));
    // 100 frames over 50 samples bring each channel to its end twice. The second end falls exactly
    // on the end of the block and is still reported in this block, which makes four calls. Channel
    // 1 counts its 3 passes down to 2 and then 1.
    FillBlock(m, 100, false);
    ASSERT_EQ(4u, g_calls.eos.size());
    // Channels are visited from the highest.
    EXPECT_EQ(2, g_calls.eos[0].channel);
    EXPECT_EQ(-1, g_calls.eos[0].repeatsRemaining);
    EXPECT_EQ(-1, g_calls.eos[1].repeatsRemaining);
    EXPECT_EQ(1, g_calls.eos[2].channel);
    EXPECT_EQ(2, g_calls.eos[2].repeatsRemaining);
    EXPECT_EQ(1, g_calls.eos[3].repeatsRemaining);
}

TEST_F(SoundCallbacks, RepeatTwoGivesTwoPassesThenOneStop)
{
    std::vector<s16> a = Noise(100, 24);
    Register(AUDIO_CMD_SET_STOP, 3, Stopped, nullptr);
    m->SetRate(22050, 3);
    ASSERT_EQ(3, m->PlaySample(a.data(), a.data() + 100, 2, 3, 0));
    std::vector<s16> out = FillBlock(m, 250, false);
    std::vector<s16> want(a);
    want.insert(want.end(), a.begin(), a.end());
    // Two passes fill 200 frames, and the last 50 of the block must be silence.
    want.resize(250, 0);
    EXPECT_EQ(want, out);
    EXPECT_EQ(1u, g_calls.stops.size());
    // A further block shows that the stop is reported when the channel ends and not again for each
    // silent block.
    FillBlock(m, 100, false);
    EXPECT_EQ(1u, g_calls.stops.size());
}

TEST_F(SoundCallbacks, StopOfAnIdleChannelCallsItsStopCallback)
{
    Register(AUDIO_CMD_SET_STOP, 5, Stopped, (void*)0x77);
    m->Push0(AUDIO_CMD_STOP, 5);
    m->ExecuteCommands();
    ASSERT_EQ(1u, g_calls.stops.size());
    const k4xSoundChannelStopData& d = g_calls.stops[0];
    EXPECT_EQ(5, d.channel);
    EXPECT_EQ(0, d.zero[0]);
    EXPECT_EQ(0, d.zero[1]);
    EXPECT_EQ(0, d.zero[2]);
    EXPECT_EQ((void*)0x77, g_calls.stopUser[0]);
    // Stop all reaches every channel, playing or not.
    Register(AUDIO_CMD_SET_STOP, 9, Stopped, nullptr);
    m->Push0(AUDIO_CMD_STOP_ALL, 0);
    m->ExecuteCommands();
    // One stop from before and two from stop all. These arrive with the lower channel first, the
    // opposite of the order in which channels are rendered.
    ASSERT_EQ(3u, g_calls.stops.size());
    EXPECT_EQ(5, g_calls.stops[1].channel);
    EXPECT_EQ(9, g_calls.stops[2].channel);
}

TEST_F(SoundCallbacks, ResetClearsAllButStereoGenerateCallbacks)
{
    // The user values 1 to 4 are only markers that show which callback a pointer belongs to.
    // Nothing is played here, so no callback gets to use them.
    for (s32 ch : {0, 11}) {
        Register(AUDIO_CMD_SET_END_OF_SAMPLE, ch, EndOfSample, (void*)1);
        Register(AUDIO_CMD_SET_GENERATE, ch, Generate, (void*)2);
        Register(AUDIO_CMD_SET_GENERATE_STEREO, ch, Generate, (void*)3);
        Register(AUDIO_CMD_SET_STOP, ch, Stopped, (void*)4);
    }
    m->Push0(AUDIO_CMD_RESET_CALLBACKS, 0);
    m->ExecuteCommands();
    for (s32 ch : {0, 11}) {
        CAudioChannel* c = m->Channel(ch);
        EXPECT_EQ(nullptr, c->m_EndOfSampleCB);
        EXPECT_EQ(nullptr, c->m_EndOfSampleUser);
        EXPECT_EQ(nullptr, c->m_GenerateCB);
        EXPECT_EQ(nullptr, c->m_GenerateUser);
        EXPECT_EQ(nullptr, c->m_StopCB);
        EXPECT_EQ(nullptr, c->m_StopUser);
        // The stereo callback and its user pointer must both survive; a reset that cleared only
        // one of them would fail here.
        EXPECT_EQ((k4xSoundChannelCallbackFn)Generate, c->m_GenerateCBStereo);
        EXPECT_EQ((void*)3, c->m_GenerateStereoUser);
    }
}

TEST_F(SoundCallbacks, EveryRenderMarksTheThreadStack)
{
    std::vector<s16> a = Noise(1000, 25);
    ASSERT_EQ(0, m->PlaySample(a.data(), a.data() + 1000, 0, 0, 0));
    ASSERT_EQ(1, m->PlaySample(a.data(), a.data() + 1000, 0, 1, 0));
    // Taken after the plays are set up, so that only marks made while filling count. Each rendered
    // channel makes one: two in the first block, then one more with channel 1 paused.
    int before = world().marks;
    FillBlock(m, 100, false);
    EXPECT_EQ(before + 2, world().marks);
    // A paused channel renders nothing.
    m->Push0(AUDIO_CMD_PAUSE, 1);
    FillBlock(m, 100, false);
    EXPECT_EQ(before + 3, world().marks);
}

// ---------------------------------------------------------------- faults

TEST_F(SoundCallbacks, GeneratorWithoutProgressGivesSilenceAndIsAskedNextBlock)
{
    static const s16 sample[10] = {};
    Register(AUDIO_CMD_SET_GENERATE, 0, Generate, nullptr);
    g_calls.generateResult = 0;
    ASSERT_EQ(0, m->PlaySample(sample, sample + 10, 0, 0, 0));
    // One answer of 0 frames ends the asking for this block. The rest is filled with silence, and
    // the channel stays in play so that the next block can try again.
    EXPECT_EQ(std::vector<s16>(441, 0), FillBlock(m, 441, false));
    EXPECT_EQ(1u, g_calls.generate.size());
    FillBlock(m, 441, false);
    EXPECT_EQ(2u, g_calls.generate.size());
    EXPECT_TRUE(m->Channel(0)->Playing());

    // Ending the sample without progress, over and over: two calls a block.
    Register(AUDIO_CMD_SET_END_OF_SAMPLE, 0, EndOfSample, nullptr);
    g_calls.generateEnds = true;
    // The end of sample answers 1 and keeps the channel going, while generate still delivers no
    // frames. Without a bound on such rounds the fill would never return.
    g_calls.eosResult = 1;
    g_calls.generate.clear();
    EXPECT_EQ(std::vector<s16>(441, 0), FillBlock(m, 441, false));
    EXPECT_EQ(2u, g_calls.generate.size());
    EXPECT_EQ(2u, g_calls.eos.size());
}

TEST_F(SoundCallbacks, FramesAnsweredOutsideTheWantedAreClamped)
{
    static const s16 sample[10] = {};
    Register(AUDIO_CMD_SET_GENERATE, 0, Generate, nullptr);
    ASSERT_EQ(0, m->PlaySample(sample, sample + 10, 0, 0, 0));
    g_calls.generateResult = 5000;  // more than wanted; writes only what fits
    EXPECT_EQ(std::vector<s16>(64, 1000), FillBlock(m, 64, false));
    // The answer of 5000 counts as the 64 wanted, so the block is full after a single call.
    EXPECT_EQ(1u, g_calls.generate.size());
    g_calls.generateResult = -7;
    FillBlock(m, 64, false);
    EXPECT_EQ(2u, g_calls.generate.size());
}

TEST_F(SoundCallbacks, EndWithNothingLeftToPlayIsSilenceUntilNextBlock)
{
    // An end of sample whose new data the overshoot skips entirely: the
    // rest of the block is silence, and the next block asks again.
    std::vector<s16> a = Noise(10, 26), b = Noise(1, 27);
    Register(AUDIO_CMD_SET_END_OF_SAMPLE, 0, EndOfSample, nullptr);
    g_calls.eosResult = 1;
    g_calls.eosData = b.data();
    // b has one sample and the pointer is already 2 past the end of a, so it lands beyond b as
    // well and nothing of b can be played.
    g_calls.eosCount = 1;
    m->SetRate(66932, 0);  // a step of 3: passes the end by 2
    ASSERT_EQ(0, m->PlaySample(a.data(), a.data() + 10, 1, 0, 0));
    std::vector<s16> out = FillBlock(m, 100, false);
    EXPECT_EQ((std::vector<s16>{a[0], a[3], a[6], a[9]}), std::vector<s16>(out.begin(), out.begin() + 4));
    EXPECT_EQ(std::vector<s16>(96, 0), std::vector<s16>(out.begin() + 4, out.end()));
    EXPECT_EQ(1u, g_calls.eos.size());
    // The silence is not a stop: the channel keeps playing and stays in the in-use mask, which is
    // what lets the next block call the end of sample again.
    EXPECT_TRUE(m->Channel(0)->Playing());
    EXPECT_EQ(1u, m->GetInUseMask());
    FillBlock(m, 100, false);
    EXPECT_EQ(2u, g_calls.eos.size());
}

TEST_F(SoundCallbacks, NewDataOfNoSamplesCountsAsNone)
{
    std::vector<s16> a = Noise(40, 28);
    Register(AUDIO_CMD_SET_END_OF_SAMPLE, 0, EndOfSample, nullptr);
    g_calls.eosResult = 1;
    g_calls.eosData = a.data() + 5;  // ignored with a count of 0 or less
    for (s32 count : {0, -5}) {
        SCOPED_TRACE(count);
        // Both counts must behave alike. The calls are cleared in each round so that the expected
        // 3 holds for one round alone.
        g_calls.eosCount = count;
        g_calls.eos.clear();
        m->SetRate(22050, 0);
        ASSERT_EQ(0, m->PlaySample(a.data(), a.data() + 40, 1, 0, 30));
        std::vector<s16> out = FillBlock(m, 60, false);
        // One pass, then from the loop point again.
        std::vector<s16> want(a);
        want.insert(want.end(), a.begin() + 30, a.end());
        // 40 samples and two loops of the last 10 make exactly 60 frames. The third end falls on
        // the end of the block, which is why three calls are expected.
        want.insert(want.end(), a.begin() + 30, a.begin() + 40);
        EXPECT_EQ(want, out);
        EXPECT_EQ(3u, g_calls.eos.size());
        m->Push0(AUDIO_CMD_STOP, 0);
    }
}

TEST_F(SoundCallbacks, PlaySampleRefusesALoopPointOutsideTheSample)
{
    static const s16 sample[10] = {};
    // The loop point is an index into the sample, so for ten samples 0 to 9 are valid and 10 is
    // already outside. An empty range and null pointers have no valid loop point at all.
    EXPECT_EQ(-1, m->PlaySample(sample, sample + 10, 0, 0, 10));
    EXPECT_EQ(-1, m->PlaySample(sample, sample + 10, 0, 0, -1));
    EXPECT_EQ(-1, m->PlaySample(sample, sample, 0, 0, 0));
    EXPECT_EQ(-1, m->PlaySample(nullptr, nullptr, 0, 0, 0));
    // None of the refused plays may leave channel 0 marked as in use, or the search for a free
    // channel would pass over it.
    EXPECT_EQ(0u, m->GetInUseMask());
    EXPECT_EQ(0, m->PlaySample(sample, sample + 10, 0, 0, 9));
    // -1 takes the lowest free channel; none free: -1.
    EXPECT_EQ(1, m->PlaySample(sample, sample + 10, 0, -1, 0));
    for (s32 ch = 2; ch < K4X_SOUND_CHANNEL_COUNT; ++ch)
        ASSERT_EQ(ch, m->PlaySample(sample, sample + 10, 0, -1, 0));
    // 24 channels are in use, one bit for each, so the mask is full before the next play asks for
    // a free one.
    EXPECT_EQ(0xFFFFFFu, m->GetInUseMask());
    EXPECT_EQ(-1, m->PlaySample(sample, sample + 10, 0, -1, 0));
    // Only the play that found no free channel reports this; the refusals above named channel 0
    // and do not count here.
    EXPECT_EQ(1, world().AssertCount("invalid sound channel: -1"));
}

// A hook that answers true for any size, so each allocation that asks it fails.
bool FailAll(u32)
{
    return true;
}

TEST(SoundMixerFaults, ScratchThatCannotGrowSkipsMonoChannelsForThatBlock)
{
    WorldReset(44100, true);
    CAudioMixer* m = StartMixer();
    std::vector<s16> a = Noise(1000, 29);
    m->SetRate(44100, 0);
    ASSERT_EQ(0, m->PlaySample(a.data(), a.data() + 1000, 1, 0, 0));
    // Set only around this one fill, after the mixer has started and the play is queued, so the
    // failure hits the scratch buffer for the mono channel.
    k4xMemorySetFailHook(FailAll);
    std::vector<s16> out = FillBlock(m, 100, true);
    k4xMemorySetFailHook(nullptr);
    // The failed allocation was wanted here; the flag is cleared so that it does not stay set for
    // what runs next.
    k4xMemoryClearOutOfMemoryFlag();
    EXPECT_EQ(std::vector<s16>(200, 0), out);
    // The scratch is mono: 100 frames of two bytes each are 200 bytes, although the output block
    // holds 200 samples.
    EXPECT_EQ(1, world().AssertCount("Out of memory in k4xReallocOS allocating 200 bytes"));
    // The channel did not move: the next block starts at its beginning.
    out = FillBlock(m, 100, true);
    for (int f = 0; f < 100; ++f)
        ASSERT_EQ(a[f], out[2 * f]) << f;
    WorldEnd();
}

}  // namespace
