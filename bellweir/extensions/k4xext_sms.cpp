// The front end of "k4xSMS": sending messages and receiving them.
#include "k4xext_frontend.h"
#include "k4xsms.h"

namespace {

// Notification 1 is a received message.
K4X_EXT_COMMON_SLOTS(SMS, K4X_SMS_NAME, K4X_SMS_NOTIFICATIONS)

void* const kSlots[] = {K4X_EXT_SLOT(SMSRegister), K4X_EXT_SLOT(SMSUnRegister),
                        K4X_EXT_SLOT(k4xSMSSendMessage), K4X_EXT_SLOT(k4xSMSReceiveStart),
                        K4X_EXT_SLOT(k4xSMSReceiveStop)};

}  // namespace

extern "C" int k4xExtGet_SMS(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
