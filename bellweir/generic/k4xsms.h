// The SMS extension ("k4xSMS"): messages the application sends are kept
// for the SMS window; messages typed into that window reach the
// application's callback while it receives.
#ifndef K4XSMS_H
#define K4XSMS_H

#include "k4x/k4x_types.h"
#include "k4x/k4x_ext_tables.h"

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_SMS_NAME    "k4xSMS"
#define K4X_SMS_HISTORY 64
// Callbacks register for notifications 0 and 1; received messages are 1.
#define K4X_SMS_NOTIFICATIONS 2

// One sent message, as the SMS window lists it.
typedef struct k4xSMSSentRecord {
    char body[K4X_SMS_BODY_SIZE];
    char destination[K4X_SMS_NUMBER_SIZE];
} k4xSMSSentRecord;

// Extension init: 1 (unavailable) while SMSEnabled is off.
int k4xSMSInit(void);
void k4xSMSEnabledChanged(const char* settingName);
k4xResult k4xSMSSendMessage(const char* body, const char* destination);
k4xResult k4xSMSReceiveStart(void);
void k4xSMSReceiveStop(void);
// From the SMS window: delivers a copy of message (texts included) to the
// application's callbacks at the next callback processing, when reception
// is enabled and started.
void k4xSMSSimulateIncoming(const k4xSMSReceived* message);

// The kept sent messages, oldest first.
s32 k4xSMSSentCount(void);
const k4xSMSSentRecord* k4xSMSSent(s32 index);

#ifdef __cplusplus
}
#endif

#endif
