// The contacts store of the CSV back end: records of 15 owned texts and a
// deleted flag in a growable array, the ids of the records valid at the
// last load and of those created since, and the file "contactsdb.csv"
// they are read from and written to.
#ifndef K4XCONTACTS_DB_H
#define K4XCONTACTS_DB_H

#include "k4x/k4x_types.h"
#include "qzarray.h"
#include "qzstring.h"

#define K4X_CONTACTS_FIELDS 15

typedef QzString<256> k4xContactsText;

// A record; its id is its index in the record array (its row in the file,
// header not counted). A NULL text is an empty field.
struct k4xContactsRecord {
    k4xContactsText* fields[K4X_CONTACTS_FIELDS];
    u8 deleted;
};

// Frees every text that is set, leaving the record empty and not deleted.
void k4xContactRecordFree(k4xContactsRecord& record);

template <>
struct QzArrayElementTraits<k4xContactsRecord> {
    static void Destroy(k4xContactsRecord& record) { k4xContactRecordFree(record); }
};

typedef QzArray<k4xContactsRecord> k4xContactsRecords;
typedef QzArray<u32> k4xContactsIndex;

// Appends an empty record to records and its position to index; returns
// the position, -1 when either does not fit.
int k4xContactsAddRecord(k4xContactsRecords* records, k4xContactsIndex* index);
// Fills index with the positions of the records not deleted, in order;
// returns their count (-1 when the list cannot be allocated).
int k4xContactsRebuildIndex(const k4xContactsRecords* records, k4xContactsIndex* index);

// The writer's blocks, kept from one write to the next.
struct k4xContactsWriteBuffer;

struct k4xContactsDb {
    k4xContactsRecords records;
    k4xContactsIndex validIds;  // not deleted at the last load
    k4xContactsIndex newIds;    // created since
    // Set when the last load stopped at a fault: the file is kept as
    // "<path>.bad" before the first write replaces it.
    u8 keepBad;
    k4xContactsWriteBuffer* writeBuffer;  // made by the first write
};

// Assigns value (NULL: "") to a record's field, allocating its text; a
// value of 256 bytes or more asserts and is cut to at most 255 bytes, at a
// UTF-8 character boundary. false when the text cannot be allocated.
bool k4xContactsSetText(k4xContactsRecord* record, int field, const char* value);

// Frees the records, the id lists and the writer's blocks; db itself
// stays.
void k4xContactsDbClear(k4xContactsDb* db);

// Loads the file at path into db (emptied first): a missing file gives no
// records. Reading stops at a malformed quoted field, keeping the records
// before it; that file, or one that is there but cannot be opened, is
// kept (keepBad set). false only when memory runs out.
bool k4xContactsDbRead(k4xContactsDb* db, const char* path);

// Writes every record (deleted ones included) to path, replacing the file;
// false when it cannot be written.
bool k4xContactsDbWrite(k4xContactsDb* db, const char* path);

// The CSV header's field names; "Invalid" for any other value.
const char* k4xContactsFieldName(int field);

#endif
