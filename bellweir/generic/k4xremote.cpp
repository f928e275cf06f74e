// The remote-control link over the client (tools/quorvex_remote): the
// connection machine, the link start-up that mirrors the handset's screen
// into the device configuration and registers its input callbacks, the
// frame step, automatic image quality and frame pacing.
//
// The handset is not authenticated (its agent speaks this protocol as it
// is), so every event it sends is checked before it reaches the input
// services, and the link stays off unless the user enables it.
#include "k4xremote.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <k4x/k4x_config.h>
#include <k4x/k4x_timer.h>

#include "k4xaccelerometer.h"
#include "k4xcopyup.h"
#include "k4xdevice.h"
#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "k4xerror.h"
#include "k4xkeyboard.h"
#include "k4xpointer.h"
#include "k4xremote_client.h"
#include "k4xsurface.h"
#include "qztrace.h"

// Keeps a handset connected and, on each frame step, sends it the device surface and turns its
// events and readings into local input. k4xRemoteUpdateFrame runs FrameStep, which first lets
// k4xRemoteCheckConnection advance the connection; the step that reaches CONNECTED also runs
// StartLink, which mirrors the screen settings and registers the handlers. Later steps queue calls
// whose replies come back through callbacks. They share this one global, so quality, timing,
// partial accelerometer readings and the frame buffer carry over between steps. It starts zeroed,
// so nothing connects before k4xRemoteAllow.
k4xRemoteLink g_k4xRemoteLink;

namespace {

k4xRemoteLink* L()
{
    return &g_k4xRemoteLink;
}

// Copies through memcpy because a payload need not be aligned. There is no bounds check: the
// caller must know that 4 * index + 4 bytes exist.
s32 Word(const void* data, int index)
{
    s32 w;
    memcpy(&w, (const u8*)data + 4 * index, 4);
    return w;
}

// Anything but 0 and 1 is refused because the handlers narrow the value afterwards: 256 cast to u8
// would turn into a release.
bool IsPressed(s32 pressed)
{
    return pressed == 0 || pressed == 1;
}

// ---------------------------------------------------------------- input

void OnPointerButton(const void* data, u32)
{
    const s32 button = Word(data, 0), pressed = Word(data, 1);
    if (button < 0 || button >= K4X_POINTER_BUTTON_MAX || !IsPressed(pressed)) {
        QZ_TRACE(REMOTE, ("pointer button %d %d from the handset dropped", button, pressed));
        return;
    }
    k4xPointerInjectButton(button, (u8)pressed, Word(data, 2), Word(data, 3));
}

// Motion without a touch is accepted and dropped.
void OnPointerMotion(const void*, u32)
{}

void OnTouch(const void* data, u32)
{
    const s32 id = Word(data, 0), pressed = Word(data, 1), x = Word(data, 2), y = Word(data, 3);
    if (!IsPressed(pressed)) {
        QZ_TRACE(REMOTE, ("touch %d with pressed %d from the handset dropped", id, pressed));
        return;
    }
    QZ_TRACE(DEFAULT, ("Touch %d %d", x, y));
    // The motion goes in ahead of the touch, so the position is already x, y when the press or
    // release arrives.
    k4xPointerInjectMotion(x, y, -1, 0);
    k4xPointerInjectTouch(id, (u32)pressed, x, y, 0);
}

void OnTouchMotion(const void* data, u32)
{
    // The payload carries the touch id first, the injection takes it third.
    k4xPointerInjectMotion(Word(data, 1), Word(data, 2), Word(data, 0), 0);
}

void OnKey(const void* data, u32)
{
    const s32 key = Word(data, 0), pressed = Word(data, 1);
    // Key 0 is refused too, and K4X_KEYBOARD_KEYS itself is already out of range.
    if (key < 1 || key >= K4X_KEYBOARD_KEYS || !IsPressed(pressed)) {
        QZ_TRACE(REMOTE, ("key %d %d from the handset dropped", key, pressed));
        return;
    }
    k4xKeyboardInjectKey(key, (u8)pressed);
}

struct InputCallback {
    const char* registerName;
    u32 event;
    // Must cover the highest word the handler reads: OnTouch reads words 0 to 3, hence 16.
    int dataBytes;
    k4xRemoteCallback handler;
};

// StartLink walks this table in order, so a new event needs just a handler and a row here.
const InputCallback kInputCallbacks[] = {
    {"k4xPointerRegister", 0, 16, OnPointerButton}, {"k4xPointerRegister", 1, 8, OnPointerMotion},
    {"k4xPointerRegister", 2, 16, OnTouch},         {"k4xPointerRegister", 3, 12, OnTouchMotion},
    {"k4xKeyboardRegister", 0, 8, OnKey},
};

// ---------------------------------------------------------------- replies

void OnAccelX(const void* payload, int bytes, int)
{
    // X and Y are parked in the link until Z arrives; a short reply leaves the previous reading in
    // place.
    if (bytes >= 4)
        L()->accelX = Word(payload, 0);
}

void OnAccelY(const void* payload, int bytes, int)
{
    if (bytes >= 4)
        L()->accelY = Word(payload, 0);
}

void OnAccelZ(const void* payload, int bytes, int)
{
    // Z completes the reading, so its request has to follow those for X and Y.
    if (bytes >= 4)
        k4xAccelerometerInjectReading(L()->accelX, L()->accelY, Word(payload, 0));
}

// The handset's time per frame becomes part of the frame target, which
// the pacing waits out: what it reports is kept to a sane range.
void OnProcessingTime(const void* payload, int bytes, int)
{
    if (bytes < 4)
        return;
    s32 ms = Word(payload, 0);
    if (ms < 0 || ms > K4X_REMOTE_MAX_PROCESSING_MS) {
        const s32 kept = ms < 0 ? 0 : K4X_REMOTE_MAX_PROCESSING_MS;
        QZ_TRACE(REMOTE, ("handset processing time %d ms taken as %d", (int)ms, (int)kept));
        ms = kept;
    }
    // A moving average that takes a twentieth of each new value: from 0, two replies of 100 ms
    // give 5 and then 9.75. With the clamp above, one reply raises it by at most 50 ms.
    L()->remoteProcessingTime = 0.05f * (float)ms + 0.95f * L()->remoteProcessingTime;
}

// ---------------------------------------------------------------- start-up

u32 Sync(const char* name, const uint32_t* args, int words)
{
    return (u32)k4xRemoteCallSync(name, args, words, NULL);
}

// Writes one mirrored setting while the client has no error.
bool Mirror(const char* name, const char* value)
{
    // The value was fetched before this call, so an error from that fetch shows here and the
    // setting keeps its old value.
    if (k4xRemoteGetClientError() != 0)
        return false;
    k4xEmulatorConfigSet(name, value, true);
    return true;
}

bool MirrorInt(const char* name, s32 value)
{
    char text[16];
    snprintf(text, sizeof text, "%d", (int)value);
    return Mirror(name, text);
}

u32 SurfaceInt(u32 property)
{
    return Sync("k4xSurfaceGetInt", &property, 1);
}

// Stops at the first client error: settings already written stay, the later ones keep their
// earlier values.
void MirrorScreen()
{
    const s32 width = (s32)SurfaceInt(0);
    if (!MirrorInt("SurfaceWidth", width))
        return;
    if (!MirrorInt("SurfaceHeight", (s32)SurfaceInt(1)))
        return;
    // Four bytes per pixel, so a width of 480 gives a pitch of 1920.
    if (!MirrorInt("SurfacePitch", width * 4) || !Mirror("SurfacePixelType", "RGB888"))
        return;
    const s32 rotation = (s32)SurfaceInt(11);
    // Checked before the range test, since the result of a failed call could pass for a valid
    // rotation.
    if (k4xRemoteGetClientError() != 0)
        return;
    if (rotation >= 0 && rotation <= 3) {
        char text[8];
        snprintf(text, sizeof text, "Rot%d", (int)rotation);
        Mirror("SurfaceRotation", text);
    } else {
        QZ_TRACE(REMOTE, ("handset rotation %d ignored", (int)rotation));
    }
    const u32 property = 0;
    const bool pointer = Sync("k4xPointerGetInt", &property, 1) != 0;
    Mirror("PointerAvailable", pointer ? "true" : "false");
}

void StartLink()
{
    k4xRemoteLink* l = L();
    l->quality = 40;
    l->targetFrameTime = 20;
    l->ey = 15;
    l->frameTime = 0;
    l->frameTimeDiff = 0;
    l->lastFrameEnd = 0;
    const uint32_t setup[4] = {K4X_PIXELTYPE_RGB888, 0, 0, 0};
    Sync("k4xSurfaceSetup", setup, 4);
    // Asked for after the setup call; FrameStep sends every frame to this address.
    l->surfaceAddress = Sync("k4xSurfacePtr", NULL, 0);
    MirrorScreen();
    // Saved at once, as every other change of the device configuration.
    k4xEmulatorConfigSave(false);
    // Tested after the save, so what was mirrored before a failure is still stored.
    if (k4xRemoteGetClientError() != 0)
        return;
    Sync("k4xAccelerometerStart", NULL, 0);
    for (const InputCallback& c : kInputCallbacks) {
        if (k4xRemoteGetClientError() != 0)
            return;
        const uint32_t args[3] = {c.event, k4xRemoteRegisterCallback(c.handler, c.dataBytes), 0};
        // Read again after the local registration, so the handset is not handed an id when that
        // step failed.
        if (k4xRemoteGetClientError() != 0)
            return;
        Sync(c.registerName, args, 3);
    }
}

// The host: "remote_host" of the command line, else RemoteDeviceName;
// false when neither names one that fits.
bool Host(char* out)
{
    // The caller's buffer must hold K4X_CONFIG_VALUE_SIZE bytes. A failed read and an empty value
    // both fall through to the preference.
    char value[K4X_CONFIG_VALUE_SIZE] = "";
    k4xInternalCallBegin();
    const bool given = k4xConfigGetString("commandline", "remote_host", value) == 0 && value[0] != 0;
    k4xInternalCallEnd();
    const char* host = given ? value : k4xEmulatorPrefGetString("RemoteDeviceName");
    if (host == NULL || host[0] == 0)
        return false;
    const size_t n = strlen(host);
    // A name of exactly this size is refused as well, because its terminator would not fit.
    if (n >= K4X_CONFIG_VALUE_SIZE) {
        QZ_TRACE(REMOTE, ("remote host name of %d characters refused", (int)n));
        return false;
    }
    memcpy(out, host, n + 1);
    return true;
}

// ---------------------------------------------------------------- frame

int ImageQuality()
{
    // A result of 0 tells FrameStep to send no picture; input goes on regardless.
    k4xRemoteLink* l = L();
    if (!k4xEmulatorPrefGetInt("RemoteScreenEnabled"))
        return 0;
    if (!k4xEmulatorPrefGetInt("RemoteAutoImageQuality"))
        return k4xEmulatorPrefGetInt("RemoteImageQuality");
    const int rate = k4xEmulatorPrefGetInt("RemoteTargetFramerate");
    // No target to aim at: the quality stays where it is.
    if (rate > 0) {
        // The division is in whole milliseconds: a rate of 30 aims at 33.
        const float target = (float)(1000 / rate);
        const float actual = l->frameTime + l->frameTimeDiff;
        // Within 5 percent of the target nothing changes: for 50 ms, that is 47.5 to 52.5. Outside
        // it the quality moves by 0.1, so ten frames shift it by about one.
        if (actual > 1.05f * target && l->quality > 10)
            l->quality -= 0.1f;
        else if (actual < 0.95f * target && l->quality < 95)
            l->quality += 0.1f;
    }
    return (int)l->quality;
}

void PaceFrame()
{
    k4xRemoteLink* l = L();
    const int latency = k4xRemoteGetLatency();
    const u64 now = k4xTimerGetMs();
    // Counts from the end of the previous wait, so it covers the work alone; ImageQuality adds
    // frameTimeDiff to get the whole frame.
    l->frameTime = (float)(now - l->lastFrameEnd);
    l->targetFrameTime = l->ey + l->remoteProcessingTime;
    QZ_TRACE(REMOTE, ("latency = %d frame = %d targetft=%d ftdiff=%d ey=%.03f", latency, (int)l->frameTime,
                      (int)l->targetFrameTime, (int)l->frameTimeDiff, (double)l->ey));
    // frameTimeDiff is still the previous step's wait here. With 12 ms of work and 8 ms of wait, a
    // latency above 30 ms lengthens the extra time. The new ey counts from the next step on, as
    // the target is already set.
    if ((l->frameTime + l->frameTimeDiff) * 1.5f < (float)latency && l->ey < 30)
        l->ey += 0.01f;
    else if (l->ey > 5)
        l->ey -= 0.01f;
    // A target of 25 ms after 12 ms of work leaves 13 ms to wait; a frame that is already late
    // waits 0.
    const int diff = (int)(l->targetFrameTime - l->frameTime);
    l->frameTimeDiff = diff > 0 ? (float)diff : 0;
    const u64 until = now + (u64)l->frameTimeDiff;
    // Messages are pumped during the wait so the simulator stays responsive. The loop condition
    // keeps until - t above zero, so the unsigned difference cannot wrap.
    for (u64 t = k4xTimerGetMs(); t < until; t = k4xTimerGetMs())
        k4xDevicePumpMessages(until - t > 16 ? 1 : 0);
    l->lastFrameEnd = k4xTimerGetMs();
}

// The device surface as RGB888 of 4 bytes: itself, or converted into the
// link's frame buffer. False when there is nothing to send.
bool FramePixels(k4xSurfaceBuffer* out)
{
    k4xRemoteLink* l = L();
    // A copy, so the doubling below leaves the global surface alone.
    k4xSurfaceBuffer d = g_k4xSurfaceGlobals.deviceSurface;
    if (g_k4xSurfaceGlobals.pixelDouble) {
        d.width *= 2;
        d.height *= 2;
        d.pitch *= 2;
    }
    if (d.pixels == NULL || d.width == 0 || d.height == 0)
        return false;
    if (d.pixelType == K4X_PIXELTYPE_RGB888) {
        *out = d;
        return true;
    }
    // Widened before multiplying, so the product is tested against the 32-bit range of frameSize
    // without having wrapped.
    const u64 size = (u64)d.width * d.height * 4;
    if (size > UINT32_MAX)
        return false;
    if (l->frameSize < size) {
        // Held in a temporary so that a failed growth leaves the old buffer with the link. The
        // buffer grows but does not shrink until k4xRemoteDisallow frees it.
        u8* grown = (u8*)realloc(l->frame, (size_t)size);
        if (grown == NULL)
            return false;
        l->frame = grown;
        l->frameSize = (u32)size;
    }
    // The result borrows the link's buffer and is valid until that buffer grows or is freed.
    k4xSurfaceBuffer t = {d.width, d.height, d.width * 4, K4X_PIXELTYPE_RGB888, l->frame};
    k4xCopyup(&d, &t, K4X_BLITDIR_NORMAL);
    *out = t;
    return true;
}

void FrameStep()
{
    k4xRemoteLink* l = L();
    if (!k4xRemoteCheckConnection())
        return;
    k4xRemoteProcessIncoming(false);
    const int quality = ImageQuality();
    bool sent = false;
    k4xSurfaceBuffer frame;
    if (quality != 0 && FramePixels(&frame)) {
        k4xRemoteSendFrame(l->surfaceAddress, (const u8*)frame.pixels, (int)frame.width, (int)frame.height,
                           (int)frame.pitch, quality);
        sent = true;
    }
    k4xRemoteProcessIncoming(false);
    // Without a new frame the handset is not asked to show anything.
    if (sent)
        k4xRemoteCall("k4xSurfaceShow", NULL, 0, NULL, 0);
    k4xRemoteCall("k4xKeyboardUpdate", NULL, 0, NULL, 0);
    k4xRemoteCall("k4xPointerUpdate", NULL, 0, NULL, 0);
    // X and Y are requested before Z, because OnAccelZ injects the stored pair.
    k4xRemoteCall("k4xAccelerometerGetX", NULL, 0, OnAccelX, 0);
    k4xRemoteCall("k4xAccelerometerGetY", NULL, 0, OnAccelY, 0);
    k4xRemoteCall("k4xAccelerometerGetZ", NULL, 0, OnAccelZ, 0);
    k4xRemoteCall("k4xRemoteGetProcessingTime", NULL, 0, OnProcessingTime, 0);
    // Flushed before the pacing, so the handset can work on the requests while this side waits.
    k4xRemoteFlush();
    k4xRemoteProcessIncoming(false);
    PaceFrame();
    k4xRemoteProcessIncoming(false);
}

}  // namespace

extern "C" {

void k4xRemoteAllow(void)
{
    // Gives permission and nothing more: the next connection step does the connecting, if the
    // preference is on.
    L()->allowed = 1;
}

void k4xRemoteDisallow(void)
{
    k4xRemoteLink* l = L();
    l->allowed = 0;
    k4xRemoteDisconnect();
    l->status = K4X_REMOTE_STATUS_DISCONNECTED;
    free(l->frame);
    l->frame = NULL;
    // Reset along with the pointer, otherwise FramePixels would take the freed buffer as large
    // enough.
    l->frameSize = 0;
}

int k4xRemoteGetStatus(void)
{
    return L()->status;
}

// Makes one step per call: a connect is started once, then polled by later calls until it succeeds
// or fails.
bool k4xRemoteCheckConnection(void)
{
    k4xRemoteLink* l = L();
    if (!k4xEmulatorPrefGetInt("RemoteEnabled") || !l->allowed) {
        // Guarded by the status, so a disabled link disconnects once and not on every frame.
        if (l->status != K4X_REMOTE_STATUS_DISCONNECTED) {
            k4xRemoteDisconnect();
            l->status = K4X_REMOTE_STATUS_DISCONNECTED;
        }
        return false;
    }
    if (l->status != K4X_REMOTE_STATUS_CONNECTED) {
        if (l->status == K4X_REMOTE_STATUS_DISCONNECTED)
            l->freshAttempt = 1;
        char host[K4X_CONFIG_VALUE_SIZE];
        bool failed = !Host(host);
        if (!failed && l->freshAttempt) {
            if (k4xRemoteConnect(host, K4X_REMOTE_PORT, true) != 0)
                failed = true;
            else
                l->freshAttempt = 0;
        }
        bool connected = false;
        if (!failed) {
            int pollFailed = 0;
            connected = k4xRemotePollConnect(&pollFailed);
            failed = !connected && pollFailed;
        }
        if (failed) {
            // The next step starts a new connect instead of polling the failed one.
            l->freshAttempt = 1;
            l->status = K4X_REMOTE_STATUS_RETRYING;
            return false;
        }
        if (!connected) {
            // RETRYING stays visible through later attempts; CONNECTING is shown for the first
            // one.
            if (l->status != K4X_REMOTE_STATUS_RETRYING)
                l->status = K4X_REMOTE_STATUS_CONNECTING;
            return false;
        }
        // Set before StartLink, so a check made while its calls wait does not start the link
        // again.
        l->status = K4X_REMOTE_STATUS_CONNECTED;
        StartLink();
    }
    // Also catches an error raised by StartLink in this same step.
    if (k4xRemoteGetClientError() == 0)
        return true;
    l->status = K4X_REMOTE_STATUS_DISCONNECTED;
    return false;
}

// Nested steps (the Remote Control dialog's timer, reached through the
// message pump inside a wait) are safe: the client refuses nested
// processing and flushes, and keeps what they queued for the next flush;
// a nested step that drops or remakes the link makes the outer one's
// reads and flushes return without their old buffers.
void k4xRemoteUpdateFrame(void)
{
    FrameStep();
}

}  // extern "C"
