/* The contacts extension: k4xExtGet(K4X_EXT_CONTACTS, &table, sizeof table).
   A simulated address book of records with 15 text fields each, kept in
   "contactsdb.csv" in the user's data folder or, with the device setting
   ContactsFromAddrBook on, in the host's address book. Record ids stay
   valid until the next update; created records are usable at once but
   counted and listed only after it. Its errors: the table's getError and
   getErrorString. */
#ifndef K4X_CONTACTS_H
#define K4X_CONTACTS_H

#include "k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define K4X_EXT_CONTACTS "Contacts"

typedef enum k4xContactsField {
    K4X_CONTACTS_DISPLAY_NAME = 0,
    K4X_CONTACTS_FIRST_NAME = 1,
    K4X_CONTACTS_LAST_NAME = 2,
    K4X_CONTACTS_MIDDLE_NAME = 3,
    K4X_CONTACTS_NICK_NAME = 4,
    K4X_CONTACTS_HOME_PHONE = 5,
    K4X_CONTACTS_MOBILE_PHONE = 6,
    K4X_CONTACTS_WORK_PHONE = 7,
    K4X_CONTACTS_EMAIL_ADDR = 8,
    K4X_CONTACTS_URL = 9,
    K4X_CONTACTS_ADDRESS = 10,
    K4X_CONTACTS_CITY = 11,
    K4X_CONTACTS_POSTAL_CODE = 12,
    K4X_CONTACTS_COUNTRY = 13,
    K4X_CONTACTS_PHOTO_URL = 14 /* not in the host's address book */
} k4xContactsField;

#define K4X_CONTACTS_FIELD_COUNT 15

#define K4X_CONTACTS_ERR_NONE          0
#define K4X_CONTACTS_ERR_PARAM         1
#define K4X_CONTACTS_ERR_UNAVAIL       5
#define K4X_CONTACTS_ERR_DEVICE        6
#define K4X_CONTACTS_ERR_INSUFF        1000 /* the value does not fit */
#define K4X_CONTACTS_ERR_DELETED       1001 /* the record is deleted */
#define K4X_CONTACTS_ERR_ACCESS_DENIED 1002

/* The table, in slot order. Results of 0 are success, 1 failure, unless
   said otherwise. */
typedef struct k4xExtContactsTable {
    const char* (*getErrorString)(void);
    s32 (*getError)(void);         /* then cleared */
    s32 (*getInt)(s32 property);   /* property 1: 1 */
    k4xResult (*update)(void);     /* reloads the records */
    s32 (*getRecordCount)(void);   /* -1 on failure */
    s32 (*getRecordId)(s32 index); /* 0 .. count - 1; -1 on failure */
    s32 (*fieldIsSupported)(s32 field);
    s32 (*getFieldValueCount)(s32 recordId, s32 field); /* 0, 1; -1 on failure */
    s32 (*getFieldMaxValues)(s32 field);                /* 1 */
    /* entry 0 only; the value and its terminator must fit dstSize bytes */
    k4xResult (*getField)(s32 recordId, s32 field, char* dst, s32 dstSize, s32 entry);
    /* at most 255 bytes are kept */
    k4xResult (*setField)(s32 recordId, s32 field, const char* value, s32 entry);
    s32 (*createRecord)(void); /* the new record's id; -1 on failure */
    k4xResult (*deleteRecord)(s32 recordId);
} k4xExtContactsTable;

#ifdef __cplusplus
}
#endif

#endif
