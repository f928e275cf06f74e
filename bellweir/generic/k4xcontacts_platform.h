// What the contacts extension needs from its platform half: the host's
// address book, as the registry names it, and the replacing of its file.
#ifndef K4XCONTACTS_PLATFORM_H
#define K4XCONTACTS_PLATFORM_H

#include "k4x/k4x_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct k4xContactsBook k4xContactsBook;

// Opens the address book: NULL when it is not opened (the library has no
// "WABOpen"). A library that does not load, or no registry value naming
// one, still gives a book, on which every call fails. The entry list is
// read.
k4xContactsBook* k4xContactsBookOpen_platform(void);
// Releases the book's interfaces and frees it.
void k4xContactsBookClose_platform(k4xContactsBook* book);
// Reads the entry list again: 0, or 1 when it cannot be counted.
int k4xContactsBookRead_platform(k4xContactsBook* book);
// The number of entries, -1 when they cannot be counted.
s32 k4xContactsBookCount_platform(k4xContactsBook* book);
// The id of the entry at index (0 .. count - 1); *found false otherwise.
s32 k4xContactsBookIdAt_platform(k4xContactsBook* book, s32 index, bool* found);
// Whether id is in the entry list.
bool k4xContactsBookHas_platform(k4xContactsBook* book, s32 id);
// 1 when the entry has field's property with a string value, else 0.
int k4xContactsBookHasValue_platform(k4xContactsBook* book, s32 id, s32 field);
// The value into dst: 0, or a K4X_CONTACTS_ERR_ code.
int k4xContactsBookGetField_platform(k4xContactsBook* book, s32 id, s32 field, char* dst, s32 dstSize);
// Sets and saves the value: 0, or a K4X_CONTACTS_ERR_ code.
int k4xContactsBookSetField_platform(k4xContactsBook* book, s32 id, s32 field, const char* value);
// A new entry named "NewContact": its id, -1 on failure.
s32 k4xContactsBookCreate_platform(k4xContactsBook* book);
// Deletes the entry: 0, 1 on failure.
int k4xContactsBookDelete_platform(k4xContactsBook* book, s32 id);

// Moves the host file from over to in one step, replacing to; true on
// success.
bool k4xContactsReplaceFile_platform(const char* from, const char* to);

#ifdef __cplusplus
}
#endif

#endif
