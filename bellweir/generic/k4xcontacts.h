// The extension "Contacts": a simulated address book of records with 15
// text fields, over one of two back ends chosen at init by the device
// setting ContactsFromAddrBook: the host's address book (when it opens) or
// the CSV store "contactsdb.csv" in the per-user data folder. Errors are
// recorded on the extension's own id (the hash of its name).
#ifndef K4XCONTACTS_H
#define K4XCONTACTS_H

#include "k4x/k4x_contacts.h"
#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct k4xContactsDb;
typedef struct k4xContactsBook k4xContactsBook;

// The extension's global data (zeroed by the registry).
typedef struct k4xContactsData {
    u8 bookOpened;             // the address-book back end is in use
    u8 csv;                    // the CSV back end is in use
    struct k4xContactsDb* db;  // CSV: NULL until loaded
    k4xContactsBook* book;     // address book: NULL when not opened
} k4xContactsData;

#define K4X_CONTACTS_FILE_NAME "contactsdb.csv"

// The registry's init (0 ok, 1 failure) and terminate.
int k4xContactsInit(void);
void k4xContactsTerminate(void);

// The extension's slots after its error text and code.
s32 k4xContactsGetInt(s32 property);
k4xResult k4xContactsUpdate(void);
s32 k4xContactsGetRecordCount(void);
s32 k4xContactsGetRecordId(s32 index);
s32 k4xContactsFieldIsSupported(s32 field);
s32 k4xContactsGetFieldValueCount(s32 recordId, s32 field);
s32 k4xContactsGetFieldMaxValues(s32 field);
k4xResult k4xContactsGetField(s32 recordId, s32 field, char* dst, s32 dstSize, s32 entry);
k4xResult k4xContactsSetField(s32 recordId, s32 field, const char* value, s32 entry);
s32 k4xContactsCreateRecord(void);
k4xResult k4xContactsDeleteRecord(s32 recordId);

#ifdef __cplusplus
}
#endif

#endif
