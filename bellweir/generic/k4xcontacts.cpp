// The contacts extension over its two back ends. The CSV store writes
// every change at once (and again at terminate); the address book is
// reached through the platform half. Device thread only.
#include "k4xcontacts.h"

#include <stdlib.h>
#include <string.h>

#include "k4xcontacts_db.h"
#include "k4xcontacts_platform.h"
#include "k4xdesktop_platform.h"
#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "k4xext.h"
#include "k4xmemory.h"
#include "qzstdlib.h"
#include "qztrace.h"

// Two flag bytes and two pointers: 12 bytes on i386.
static_assert(sizeof(void*) != 4 || sizeof(k4xContactsData) == 12, "the extension data is 12 bytes");

namespace {

// Hashed into the id that both finds the extension's global data and carries its errors, so a
// change here moves both.
const char kName[] = "Contacts";
const char kSetting[] = "ContactsFromAddrBook";
const int kPathSize = 520;

u32 Id()
{
    return k4xExtHashName(kName);
}

k4xContactsData* Data()
{
    return static_cast<k4xContactsData*>(k4xExtGetGlobalData(Id()));
}

const char* CodeName(s32 code)
{
    switch (code) {
    case K4X_CONTACTS_ERR_PARAM: return "K4X_CONTACTS_ERR_PARAM";
    case K4X_CONTACTS_ERR_UNAVAIL: return "K4X_CONTACTS_ERR_UNAVAIL";
    case K4X_CONTACTS_ERR_DEVICE: return "K4X_CONTACTS_ERR_DEVICE";
    case K4X_CONTACTS_ERR_INSUFF: return "K4X_CONTACTS_ERR_INSUFF";
    case K4X_CONTACTS_ERR_DELETED: return "K4X_CONTACTS_ERR_DELETED";
    // Any code without a case above is reported under this name, so a new code needs its own case.
    default: return "K4X_CONTACTS_ERR_ACCESS_DENIED";
    }
}

// The extension's codes carry their names as the detail; returns 1.
int Raise(s32 code)
{
    return k4xErrorRaise(Id(), code, K4X_ERROR_PRIORITY_NORMAL, "%s", CodeName(code));
}

// The same for the calls that answer -1 on failure.
s32 RaiseMinusOne(s32 code)
{
    // Raise's 1 would pass for a real count or record id, so these calls answer -1 instead.
    Raise(code);
    return -1;
}

// The CSV file's host path into out; false (with DEVICE) when the folder
// is unknown or the path does not fit.
bool DbPath(char* out)
{
    char folder[kPathSize];
    if (k4xDesktopGetUserDataFolder_platform(folder, sizeof folder) != 0) {
        Raise(K4X_CONTACTS_ERR_DEVICE);
        return false;
    }
    size_t n = strlen(folder);
#ifdef K4X_NATIVE
    const char* sep = n > 0 && folder[n - 1] == '/' ? "" : "/";
#else
    const char* sep = n > 0 && (folder[n - 1] == '\\' || folder[n - 1] == '/') ? "" : "\\";
#endif
    // out must hold kPathSize characters, as its size is not passed in.
    if (QzSnprintf(out, kPathSize, "%s%s%s", folder, sep, K4X_CONTACTS_FILE_NAME) >= kPathSize) {
        k4xErrorRaise(Id(), K4X_CONTACTS_ERR_DEVICE, K4X_ERROR_PRIORITY_NORMAL,
                      "contacts database path too long");
        return false;
    }
    return true;
}

// Writes the CSV store; a failure shows the error box (every time), breaks
// into an attached debugger and records DEVICE. 0 written, 1 not.
int WriteDb(k4xContactsDb* db)
{
    char path[kPathSize];
    if (!DbPath(path))
        return 1;
    if (k4xContactsDbWrite(db, path))
        return 0;
    QzErrorShow("Failed to write contacts database: %s", path);
    k4xMemoryDebugBreak();
    return Raise(K4X_CONTACTS_ERR_DEVICE);
}

bool Listed(const k4xContactsIndex& ids, s32 id)
{
    for (u32 i = 0; i < ids.num_p; ++i)
        if (ids.p[i] == (u32)id)
            return true;
    return false;
}

// The CSV record behind id for a call on field; NULL after recording the
// error (an unknown id, a deleted record, a field outside 0..14).
k4xContactsRecord* CsvRecord(k4xContactsDb* db, s32 id, s32 field)
{
    // An id is a position in records.p, so this test must come before the indexing below. newIds
    // holds records created since the last load, validIds those the load found undeleted.
    if (id < 0 || (!Listed(db->newIds, id) && !Listed(db->validIds, id))) {
        k4xErrorRaise(Id(), K4X_CONTACTS_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                      "Record (%d) was not a valid record in the address book at last call to "
                      "k4xContactsUpdate",
                      (int)id);
        return NULL;
    }
    k4xContactsRecord* record = &db->records.p[id];
    // A record deleted since the last load is still listed, so it gets DELETED. Once the deletion
    // is written and reloaded, its id is in neither list and gets PARAM.
    if (record->deleted) {
        Raise(K4X_CONTACTS_ERR_DELETED);
        return NULL;
    }
    if (field < 0 || field >= K4X_CONTACTS_FIELDS) {
        Raise(K4X_CONTACTS_ERR_PARAM);
        return NULL;
    }
    return record;
}

bool HasProperty(s32 field)
{
    return field >= 0 && field < K4X_CONTACTS_PHOTO_URL;
}

void FreeDb(k4xContactsData* d)
{
    // The clear releases what the store holds, including its write buffer, and must come before
    // the struct itself is freed. The NULL then makes later calls answer UNAVAIL.
    if (d->db != NULL) {
        k4xContactsDbClear(d->db);
        free(d->db);
        d->db = NULL;
    }
}

void OnBackEndChanged(const char*)
{
    // Terminate does not remove the handler, so a change of the setting can arrive while the
    // extension is down.
    if (!k4xExtIsInitialised(Id()))
        return;
    // Terminate must run first: it saves the CSV store and clears both back-end flags, which init
    // only ever sets.
    k4xContactsTerminate();
    k4xContactsInit();
}

}  // namespace

extern "C" {

int k4xContactsInit(void)
{
    k4xContactsData* d = Data();
    if (d == NULL)
        return 1;
    k4xEmulatorConfigSetHandler(kSetting, OnBackEndChanged);
    if (k4xEmulatorConfigGetInt(kSetting) != 0) {
        QZ_TRACE(CONTACTS, ("InitAddrBook"));
        d->book = k4xContactsBookOpen_platform();
        if (d->book != NULL) {
            // Stays set even if the read in the update fails. The book is then NULL and calls
            // fail, rather than turning to the CSV store.
            d->bookOpened = 1;
            return k4xContactsUpdate();
        }
    }
    // Reached when the setting is 0 and also when the address book would not open.
    d->csv = 1;
    return k4xContactsUpdate();
}

void k4xContactsTerminate(void)
{
    k4xContactsData* d = Data();
    if (d == NULL)
        return;
    // db is NULL after a failed load, so no empty store is written over the file.
    if (d->csv && d->db != NULL) {
        WriteDb(d->db);
        FreeDb(d);
    }
    if (d->book != NULL) {
        k4xContactsBookClose_platform(d->book);
        d->book = NULL;
    }
    d->csv = 0;
    d->bookOpened = 0;
}

s32 k4xContactsGetInt(s32 property)
{
    if (property == 1)
        return 1;
    return Raise(K4X_CONTACTS_ERR_PARAM);
}

k4xResult k4xContactsUpdate(void)
{
    k4xContactsData* d = Data();
    if (d == NULL)
        return Raise(K4X_CONTACTS_ERR_DEVICE);
    // Tests the flag and not the pointer: after a failed read has closed the book, further updates
    // give DEVICE until the extension is initialised again.
    if (d->bookOpened) {
        if (d->book == NULL)
            return Raise(K4X_CONTACTS_ERR_DEVICE);
        if (k4xContactsBookRead_platform(d->book) != 0) {
            k4xContactsBookClose_platform(d->book);
            d->book = NULL;
            return Raise(K4X_CONTACTS_ERR_UNAVAIL);
        }
        return 0;
    }
    // Drops the store in memory, with any change whose write failed. Ids survive the reload,
    // because the writer puts out every record in order, deleted ones included.
    FreeDb(d);
    char path[kPathSize];
    if (!DbPath(path))
        return 1;
    // The zeroing matters: the read begins by clearing the store, which frees writeBuffer and the
    // arrays, so they must start out empty.
    d->db = static_cast<k4xContactsDb*>(calloc(1, sizeof(k4xContactsDb)));
    if (d->db == NULL)
        return Raise(K4X_CONTACTS_ERR_DEVICE);
    // A missing or malformed file still counts as read, with the records found so far; false means
    // the load itself could not be completed, as when memory runs out.
    if (!k4xContactsDbRead(d->db, path)) {
        FreeDb(d);
        return Raise(K4X_CONTACTS_ERR_DEVICE);
    }
    return 0;
}

s32 k4xContactsGetRecordCount(void)
{
    k4xContactsData* d = Data();
    if (d != NULL && d->bookOpened && d->book != NULL) {
        s32 n = k4xContactsBookCount_platform(d->book);
        if (n < 0)
            return RaiseMinusOne(K4X_CONTACTS_ERR_ACCESS_DENIED);
        return n;
    }
    if (d == NULL || d->db == NULL)
        return RaiseMinusOne(K4X_CONTACTS_ERR_UNAVAIL);
    // Counts as of the last update. With 3 records, creating two and deleting one still gives 3;
    // after the next update it is 4.
    return (s32)d->db->validIds.num_p;
}

s32 k4xContactsGetRecordId(s32 index)
{
    k4xContactsData* d = Data();
    if (d != NULL && d->bookOpened && d->book != NULL) {
        bool found = false;
        // found tells a bad index apart from an entry whose id is negative, and the two give
        // different errors.
        s32 id = k4xContactsBookIdAt_platform(d->book, index, &found);
        if (!found)
            return RaiseMinusOne(K4X_CONTACTS_ERR_PARAM);
        if (id < 0)
            return RaiseMinusOne(K4X_CONTACTS_ERR_UNAVAIL);
        return id;
    }
    if (d == NULL || d->db == NULL)
        return RaiseMinusOne(K4X_CONTACTS_ERR_UNAVAIL);
    if (index < 0 || (u32)index >= d->db->validIds.num_p)
        return RaiseMinusOne(K4X_CONTACTS_ERR_PARAM);
    // Index and id differ once something is deleted: with record 1 of 0..2 deleted and reloaded,
    // validIds is {0, 2} and index 1 gives id 2.
    return (s32)d->db->validIds.p[index];
}

s32 k4xContactsFieldIsSupported(s32 field)
{
    k4xContactsData* d = Data();
    if (d != NULL && d->bookOpened)
        return field != K4X_CONTACTS_PHOTO_URL;
    return 1;
}

s32 k4xContactsGetFieldValueCount(s32 recordId, s32 field)
{
    k4xContactsData* d = Data();
    if (d != NULL && d->bookOpened) {
        if (!HasProperty(field))
            return Raise(K4X_CONTACTS_ERR_PARAM);
        if (d->book == NULL)
            return 0;
        return k4xContactsBookHasValue_platform(d->book, recordId, field);
    }
    if (d == NULL || d->db == NULL)
        return RaiseMinusOne(K4X_CONTACTS_ERR_UNAVAIL);
    k4xContactsRecord* record = CsvRecord(d->db, recordId, field);
    if (record == NULL)
        return -1;
    const k4xContactsText* text = record->fields[field];
    // A field set to an empty text keeps its allocated block, so both a NULL and an empty text
    // mean no value.
    return text != NULL && text->text[0] != 0 ? 1 : 0;
}

s32 k4xContactsGetFieldMaxValues(s32)
{
    return 1;
}

k4xResult k4xContactsGetField(s32 recordId, s32 field, char* dst, s32 dstSize, s32 entry)
{
    k4xContactsData* d = Data();
    if (d != NULL && d->bookOpened) {
        if (d->book == NULL || !k4xContactsBookHas_platform(d->book, recordId))
            return 1;
        if (entry != 0 || !HasProperty(field) || dst == NULL || dstSize <= 0)
            return Raise(K4X_CONTACTS_ERR_PARAM);
        int code = k4xContactsBookGetField_platform(d->book, recordId, field, dst, dstSize);
        return code == 0 ? 0 : Raise(code);
    }
    if (d == NULL || d->db == NULL)
        return Raise(K4X_CONTACTS_ERR_UNAVAIL);
    k4xContactsRecord* record = CsvRecord(d->db, recordId, field);
    if (record == NULL)
        return 1;
    if (entry != 0 || dst == NULL || dstSize <= 0)
        return Raise(K4X_CONTACTS_ERR_PARAM);
    const k4xContactsText* text = record->fields[field];
    // An empty field is an error here, not an empty result; k4xContactsGetFieldValueCount tells
    // beforehand whether there is a value.
    if (text == NULL || text->text[0] == 0)
        return Raise(K4X_CONTACTS_ERR_PARAM);
    const size_t n = strlen(text->text);
    // The terminator needs room too: a 5-byte text takes a dstSize of 6. Nothing is cut to fit,
    // and dst stays untouched on failure.
    if (n + 1 > (size_t)dstSize)
        return Raise(K4X_CONTACTS_ERR_INSUFF);
    memcpy(dst, text->text, n + 1);
    return 0;
}

k4xResult k4xContactsSetField(s32 recordId, s32 field, const char* value, s32 entry)
{
    k4xContactsData* d = Data();
    if (d != NULL && d->bookOpened) {
        if (entry != 0 || !HasProperty(field))
            return Raise(K4X_CONTACTS_ERR_PARAM);
        if (d->book == NULL)
            return Raise(K4X_CONTACTS_ERR_PARAM);
        // NULL clears the field, as it does in k4xContactsSetText for the CSV store.
        int code = k4xContactsBookSetField_platform(d->book, recordId, field, value != NULL ? value : "");
        return code == 0 ? 0 : Raise(code);
    }
    if (d == NULL || d->db == NULL)
        return Raise(K4X_CONTACTS_ERR_UNAVAIL);
    k4xContactsRecord* record = CsvRecord(d->db, recordId, field);
    if (record == NULL)
        return 1;
    if (entry != 0)
        return Raise(K4X_CONTACTS_ERR_PARAM);
    // CsvRecord has already checked the field, so a failure here means no memory for the text. A
    // value over 255 bytes is cut at a whole UTF-8 character and still succeeds.
    if (!k4xContactsSetText(record, field, value))
        return Raise(K4X_CONTACTS_ERR_DEVICE);
    // If the write fails, the new value stays in memory and goes out with the next successful
    // write.
    return WriteDb(d->db);
}

s32 k4xContactsCreateRecord(void)
{
    k4xContactsData* d = Data();
    if (d != NULL && d->bookOpened)
        return d->book != NULL ? k4xContactsBookCreate_platform(d->book) : -1;
    if (d == NULL || d->db == NULL)
        return RaiseMinusOne(K4X_CONTACTS_ERR_UNAVAIL);
    // The id goes into newIds, so the record can be read and set at once, but the count and the
    // index lookup leave it out until the next update.
    int id = k4xContactsAddRecord(&d->db->records, &d->db->newIds);
    if (id < 0)
        return RaiseMinusOne(K4X_CONTACTS_ERR_DEVICE);
    // A record that could not be written is kept (it is written again with
    // the next change), but its id is no success: -1.
    return WriteDb(d->db) == 0 ? id : -1;
}

k4xResult k4xContactsDeleteRecord(s32 recordId)
{
    k4xContactsData* d = Data();
    if (d != NULL && d->bookOpened) {
        if (d->book == NULL)
            return Raise(K4X_CONTACTS_ERR_DEVICE);
        if (!k4xContactsBookHas_platform(d->book, recordId) ||
            k4xContactsBookDelete_platform(d->book, recordId) != 0)
            return Raise(K4X_CONTACTS_ERR_UNAVAIL);
        return 0;
    }
    if (d == NULL || d->db == NULL)
        return Raise(K4X_CONTACTS_ERR_UNAVAIL);
    // Field 0 merely satisfies the field check; only the id and the deleted mark matter here.
    k4xContactsRecord* record = CsvRecord(d->db, recordId, 0);
    if (record == NULL)
        return 1;
    // Marked, not removed: ids are positions, and taking the record out would shift all later
    // ones. Its line stays in the file with a 1 in the last column.
    record->deleted = 1;
    return WriteDb(d->db);
}

}  // extern "C"
