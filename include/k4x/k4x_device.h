/* The k4x device API: the simulated handset's properties, the yield that
   gives the simulator its time, pause and quit requests, the exit code
   handed to the next application. */
#ifndef K4X_DEVICE_H
#define K4X_DEVICE_H

#include "k4x_types.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Properties of k4xDeviceGetInt / k4xDeviceGetString / k4xDeviceSetInt. */
#define K4X_DEVICE_OS                       0
#define K4X_DEVICE_CLASS                    1
#define K4X_DEVICE_ID                       2
#define K4X_DEVICE_PHONE_NUMBER             3 /* string */
#define K4X_DEVICE_LANGUAGE                 4
#define K4X_DEVICE_STATE                    5
#define K4X_DEVICE_FREE_RAM                 6
#define K4X_DEVICE_TOTAL_RAM                7
#define K4X_DEVICE_ARCHITECTURE             8
#define K4X_DEVICE_API_VERSION              9 /* 0x41901, "4.25.1" */
#define K4X_DEVICE_BATTERY_LEVEL            10
#define K4X_DEVICE_LSK_IS_BACK              11
#define K4X_DEVICE_MAINS_POWER              12
#define K4X_DEVICE_OS_VERSION               13
#define K4X_DEVICE_CPU                      14 /* string */
#define K4X_DEVICE_EXIT_CODE                15 /* previous application's; SetInt: this one's */
#define K4X_DEVICE_VFP                      16
#define K4X_DEVICE_BACK_SOFTKEY_POSITION    17
#define K4X_DEVICE_ADVANCE_SOFTKEY_POSITION 18
#define K4X_DEVICE_KIT_VERSION              19 /* 0x40307, "4.3.7 [257366]" */
#define K4X_DEVICE_LOCALE                   20 /* string, ll_CC */
#define K4X_DEVICE_NAME                     21 /* string */
#define K4X_DEVICE_EXIT_SIGNAL              23 /* previous application's */
#define K4X_DEVICE_UNIQUE_ID                25
#define K4X_DEVICE_IMSI                     26 /* string */

/* K4X_DEVICE_STATE reads 3 paused, 4 quitting, 5 running. */

/* DEVICE notifications (k4xDeviceRegister). */
#define K4X_DEVICE_NOTIFY_PAUSE       0
#define K4X_DEVICE_NOTIFY_UNPAUSE     1
#define K4X_DEVICE_NOTIFY_QUIT        2
#define K4X_DEVICE_NOTIFY_VOLUME_UP   17
#define K4X_DEVICE_NOTIFY_VOLUME_DOWN 18
#define K4X_DEVICE_NOTIFY_MAINS_POWER 20 /* systemData: the s32 new value */
#define K4X_DEVICE_NUM_NOTIFICATIONS  24

/* systemData of the volume notifications: set handled to non-zero to keep
   the simulator from changing the volumes itself. */
typedef struct k4xDeviceVolumeChange {
    u8 up;
    u8 handled;
} k4xDeviceVolumeChange;

s32 k4xDeviceGetInt(s32 property);
const char* k4xDeviceGetString(s32 property); /* valid until the next string read */
k4xResult k4xDeviceSetInt(s32 property, s32 value);

/* Gives the simulator ms milliseconds (timers, callbacks, window messages);
   returns the clock (k4xTimerGetMs) at which it returns. */
u64 k4xDeviceYield(s32 ms);
/* Yields until an event arrives or ms have passed (0: no time limit). */
void k4xDeviceYieldUntilEvent(s32 ms);
/* Ends a yield in progress after its current pass. */
void k4xDeviceUnYield(void);

/* True once after each pause request. */
bool k4xDeviceCheckPauseRequest(void);
bool k4xDeviceCheckQuitRequest(void);
void k4xDeviceRequestQuit(void);
void k4xDeviceBacklightOn(void);

/* Queues the named application to run after this one (NULL: this one
   again); 0 queued, 1 failed. */
s32 k4xDeviceExecPushNext(const char* name, const char* appendText, const char* prependText);
/* Ends this application with an exit code (its low byte). */
void k4xDeviceExit(s32 code);

k4xResult k4xDeviceRegister(s32 notification, void* func, void* userData);
k4xResult k4xDeviceUnRegister(s32 notification, void* func);

#ifdef __cplusplus
}
#endif

#endif
