// The SMS extension. Sent messages go into a history of the last 64 that
// the SMS window shows; incoming messages from that window are queued for
// the application's callbacks, each in a slot of its own so that messages
// waiting together keep their own texts.
#include "k4xsms.h"

#include <string.h>

#include "k4xcallback.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xext.h"
#include "k4xui_platform.h"
#include "qzstdlib.h"
#include "qztrace.h"

#if defined(__i386__)
static_assert(sizeof(k4xSMSReceived) == 344, "the received-message record of the 32-bit kit");
#endif

namespace {

// Messages queued and not yet dispatched, at most this many at once.
const int kInboxSlots = 16;

struct Inbox {
    k4xSMSReceived message;
    bool used;
};

struct SmsState {
    bool enabled;
    bool receiving;
    k4xSMSSentRecord sent[K4X_SMS_HISTORY];
    s32 count;
    Inbox inbox[kInboxSlots];
};
SmsState s_sms;

u32 Id()
{
    return k4xExtHashName(K4X_SMS_NAME);
}

const char* Text(const char* s)
{
    return s != NULL ? s : "";
}

const char* Outcome(k4xResult r)
{
    return r == 0 ? "Success" : "Fail";
}

// After the application's callbacks have seen the message.
void Delivered(u32, s32, void*, void*, s32, void* slot)
{
    static_cast<Inbox*>(slot)->used = false;
}

Inbox* FreeSlot()
{
    for (Inbox& in : s_sms.inbox)
        if (!in.used)
            return &in;
    return NULL;
}

}  // namespace

extern "C" {

void k4xSMSEnabledChanged(const char*)
{
    s_sms.enabled = k4xEmulatorConfigGetInt("SMSEnabled") != 0;
}

int k4xSMSInit(void)
{
    k4xEmulatorConfigSetHandler("SMSEnabled", k4xSMSEnabledChanged);
    s_sms.receiving = false;
    // The previous application's queue went with its callbacks.
    for (Inbox& in : s_sms.inbox)
        in.used = false;
    k4xSMSEnabledChanged(NULL);
    return s_sms.enabled ? 0 : 1;
}

k4xResult k4xSMSSendMessage(const char* body, const char* destination)
{
    if (body == NULL || destination == NULL)
        return k4xErrorRaise(Id(), 1, K4X_ERROR_PRIORITY_NORMAL, "K4X_SMS_ERR_PARAM");
    QZ_TRACE(SMS_VERBOSE, ("sending SMS: Dest:%s Body:%s", destination, body));
    k4xResult r;
    if (!s_sms.enabled) {
        r = k4xErrorRaise(Id(), 4, K4X_ERROR_PRIORITY_NORMAL, "K4X_SMS_ERR_UNAVAIL");
    } else {
        if (s_sms.count == K4X_SMS_HISTORY) {
            memmove(&s_sms.sent[0], &s_sms.sent[1], sizeof s_sms.sent[0] * (K4X_SMS_HISTORY - 1));
            s_sms.count--;
        }
        k4xSMSSentRecord& rec = s_sms.sent[s_sms.count++];
        QzStrlcpy(rec.body, body, sizeof rec.body);
        QzStrlcpy(rec.destination, destination, sizeof rec.destination);
        k4xWin32SMSDialogRefresh();
        r = 0;
    }
    QZ_TRACE(SMS, ("k4xSMSSendMessage: Dest:%s Body:%s Result: %s", destination, body, Outcome(r)));
    return r;
}

k4xResult k4xSMSReceiveStart(void)
{
    k4xResult r = 0;
    if (k4xEmulatorConfigGetInt("SMSReceiveEnabled") != 0)
        s_sms.receiving = true;
    else
        r = k4xErrorRaise(Id(), 4, K4X_ERROR_PRIORITY_NORMAL, "K4X_SMS_ERR_UNAVAIL");
    QZ_TRACE(SMS, ("k4xSMSReceiveStart: result %s", Outcome(r)));
    return r;
}

void k4xSMSReceiveStop(void)
{
    QZ_TRACE(SMS, ("k4xSMSReceiveStop"));
    s_sms.receiving = false;
}

void k4xSMSSimulateIncoming(const k4xSMSReceived* message)
{
    if (message == NULL)
        return;
    if (k4xEmulatorConfigGetInt("SMSReceiveEnabled") == 0) {
        QZ_TRACE(SMS, ("Incoming SMS: Not simulating as SMS reception is disabled"));
        return;
    }
    const u32 id = Id();
    // Reception started by this application (the extension starts afresh
    // for each one).
    if (!s_sms.receiving || !k4xExtIsInitialised(id)) {
        QZ_TRACE(SMS, ("Received SMS but ignoring as k4xSMSReceiveStart has not been called"));
        return;
    }
    QZ_TRACE(SMS, ("Received SMS: Sender: %s Body: %s", Text(message->sender), Text(message->body)));
    if (!k4xCallbacksIsRegistered((s32)id, K4X_SMS_NOTIFY_RECEIVED, NULL))
        return;
    Inbox* slot = FreeSlot();
    if (slot == NULL) {
        QZ_TRACE(SMS, ("Received SMS dropped: %d messages are waiting", kInboxSlots));
        return;
    }
    k4xSMSReceived& copy = slot->message;
    memset(&copy, 0, sizeof copy);
    copy.id = message->id;
    copy.timestamp = message->timestamp;
    QzStrlcpy(copy.bodyText, Text(message->body), sizeof copy.bodyText);
    QzStrlcpy(copy.senderText, Text(message->sender), sizeof copy.senderText);
    copy.sender = copy.senderText;
    copy.body = copy.bodyText;
    slot->used = true;
    // The slot itself is handed over (no copy of the record), so the text
    // pointers stay its own; it is free again once dispatched.
    if (k4xCallbacksEnqueue((s32)id, K4X_SMS_NOTIFY_RECEIVED, &copy, 0, NULL, false, Delivered, slot) != 0)
        slot->used = false;
}

s32 k4xSMSSentCount(void)
{
    return s_sms.count;
}

const k4xSMSSentRecord* k4xSMSSent(s32 index)
{
    return index >= 0 && index < s_sms.count ? &s_sms.sent[index] : NULL;
}

}  // extern "C"
