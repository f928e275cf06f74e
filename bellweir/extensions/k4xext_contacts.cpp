// The front end of "Contacts": the extension's error text and code, its
// property, update, records and their fields.
#include "k4xcontacts.h"
#include "k4xext_frontend.h"

namespace {

K4X_EXT_COMMON_SLOTS(Contacts, K4X_EXT_CONTACTS, 0)

/* clang-format off */
void* const kSlots[] = {
    K4X_EXT_SLOT(ContactsErrorText),
    K4X_EXT_SLOT(ContactsErrorCode),
    K4X_EXT_SLOT(k4xContactsGetInt),
    K4X_EXT_SLOT(k4xContactsUpdate),
    K4X_EXT_SLOT(k4xContactsGetRecordCount),
    K4X_EXT_SLOT(k4xContactsGetRecordId),
    K4X_EXT_SLOT(k4xContactsFieldIsSupported),
    K4X_EXT_SLOT(k4xContactsGetFieldValueCount),
    K4X_EXT_SLOT(k4xContactsGetFieldMaxValues),
    K4X_EXT_SLOT(k4xContactsGetField),
    K4X_EXT_SLOT(k4xContactsSetField),
    K4X_EXT_SLOT(k4xContactsCreateRecord),
    K4X_EXT_SLOT(k4xContactsDeleteRecord),
};
/* clang-format on */

}  // namespace

extern "C" int k4xExtGet_Contacts(void** table, unsigned size)
{
    return k4xExtFillTable(table, size, kSlots);
}
