// The host's address book behind the contacts extension: the library the
// registry names (HKLM "Software\Microsoft\WAB\DLLPath", default value),
// its WABOpen, and the personal address book's entries read through the
// address-book, container, table and mail-user interfaces. Every buffer
// the library hands out goes back through its FreeBuffer. Also the
// replacing of the CSV store's file.
#include "k4xcontacts_platform.h"

#include <windows.h>

#include <wabdefs.h>
#include <wabapi.h>
#include <wabtags.h>
#include <wabiab.h>

#include <stdlib.h>
#include <string.h>

#include "k4x/k4x_contacts.h"
#include "qzassert.h"
#include "qztrace.h"

namespace {

// Presents the Windows Address Book as a list of contacts known by number. Opening a book loads
// the library, obtains its interfaces and copies the entry IDs of the personal address book into a
// cached list; a contact's number is the first four bytes of its entry ID. Lookups search that
// list, while field reads and writes open the mail user afresh. Creating and deleting read the
// list again, which replaces the cached entries, so an Entry pointer must not be kept across them.
const char kKey[] = "Software\\Microsoft\\WAB\\DLLPath";
// The most value bytes read from the registry; the buffer has one more for a terminator.
const DWORD kValueSize = 800;

// The property of each field (field 14 has none).
const ULONG kFieldTags[K4X_CONTACTS_FIELD_COUNT - 1] = {
    PR_DISPLAY_NAME_A,
    PR_GIVEN_NAME_A,
    PR_SURNAME_A,
    PR_MIDDLE_NAME_A,
    PR_NICKNAME_A,
    PR_HOME_TELEPHONE_NUMBER_A,
    PR_MOBILE_TELEPHONE_NUMBER_A,
    PR_BUSINESS_TELEPHONE_NUMBER_A,
    PR_EMAIL_ADDRESS_A,
    PR_PERSONAL_HOME_PAGE_A,
    PR_HOME_ADDRESS_STREET_A,
    PR_HOME_ADDRESS_CITY_A,
    PR_HOME_ADDRESS_POSTAL_CODE_A,
    PR_HOME_ADDRESS_COUNTRY_A,
};

// A private copy of one entry ID. ReadEntries stores none shorter than 4 bytes, which the id reads
// rely on.
struct Entry {
    ULONG cb;
    BYTE* bytes;  // ours (malloc)
};

}  // namespace

// Allocated zeroed and owned by the caller until k4xContactsBookClose_platform. A book with null
// interfaces is valid: it has no entries.
struct k4xContactsBook {
    HMODULE library;  // NULL: the named library did not load
    LPADRBOOK book;
    LPWABOBJECT wab;
    Entry* entries;
    s32 count;
    // Tells an empty address book, count 0, from one that could not be read.
    bool counted;  // the last read counted the entries
};

namespace {

// Leaves the list empty and reusable, and ends the life of pointers that FindEntry returned.
void ClearEntries(k4xContactsBook* b)
{
    for (s32 i = 0; i < b->count; ++i)
        free(b->entries[i].bytes);
    free(b->entries);
    b->entries = nullptr;
    b->count = 0;
}

const Entry* FindEntry(k4xContactsBook* b, s32 id)
{
    for (s32 i = 0; i < b->count; ++i) {
        s32 first;
        // Copied byte by byte, since the bytes need not be aligned for an s32. On little-endian
        // Windows, 05 01 00 00 reads as 261. If two entries share an id, the first one wins.
        memcpy(&first, b->entries[i].bytes, sizeof first);
        if (first == id)
            return &b->entries[i];
    }
    return nullptr;
}

void FreeRows(k4xContactsBook* b, LPSRowSet rows)
{
    if (rows == nullptr)
        return;
    // The properties of a row are a separate allocation from the row set, so they go first, while
    // the set that points to them still exists.
    for (ULONG i = 0; i < rows->cRows; ++i)
        b->wab->FreeBuffer(rows->aRow[i].lpProps);
    b->wab->FreeBuffer(rows);
}

// The personal address book's container; NULL on failure.
LPABCONT OpenPab(k4xContactsBook* b)
{
    if (b->book == nullptr || b->wab == nullptr)
        return nullptr;
    ULONG cb = 0;
    LPENTRYID eid = nullptr;
    if (FAILED(b->book->GetPAB(&cb, &eid)))
        return nullptr;
    ULONG type = 0;
    LPUNKNOWN unk = nullptr;
    HRESULT hr = b->book->OpenEntry(cb, eid, nullptr, MAPI_BEST_ACCESS, &type, &unk);
    // The ID served to open the container and is released whether or not that worked.
    b->wab->FreeBuffer(eid);
    if (FAILED(hr) || unk == nullptr)
        return nullptr;
    // The cast below is valid only for an address-book container, so another object type is
    // released and refused.
    if (type != MAPI_ABCONT) {
        unk->Release();
        return nullptr;
    }
    return reinterpret_cast<LPABCONT>(unk);
}

// Reads the entry list; false when it could not be counted (the list is
// empty after any failure).
bool ReadEntries(k4xContactsBook* b)
{
    // The old list goes before anything can fail, so a failed read never leaves stale entries.
    ClearEntries(b);
    LPABCONT pab = OpenPab(b);
    if (pab == nullptr)
        return false;
    LPMAPITABLE table = nullptr;
    bool counted = false;
    if (SUCCEEDED(pab->GetContentsTable(0, &table)) && table != nullptr) {
        // PR_ENTRYID, then the fields' properties with the business
        // telephone number last.
        SizedSPropTagArray(K4X_CONTACTS_FIELD_COUNT, columns);
        // One slot for the entry ID plus one for each tag in kFieldTags fills the array exactly.
        columns.cValues = K4X_CONTACTS_FIELD_COUNT;
        columns.aulPropTag[0] = PR_ENTRYID;
        ULONG at = 1;
        for (ULONG tag : kFieldTags)
            if (tag != PR_BUSINESS_TELEPHONE_NUMBER_A)
                columns.aulPropTag[at++] = tag;
        columns.aulPropTag[at] = PR_BUSINESS_TELEPHONE_NUMBER_A;
        ULONG rowCount = 0;
        LPSRowSet rows = nullptr;
        if (SUCCEEDED(table->SetColumns((LPSPropTagArray)&columns, 0)) &&
            SUCCEEDED(table->GetRowCount(0, &rowCount))) {
            // Set as soon as the row count is known: an empty table, or a later failure to fetch
            // the rows, still counts as read, with an empty list.
            counted = true;
            if (rowCount > 0 && SUCCEEDED(table->QueryRows((LONG)rowCount, 0, &rows)) && rows != nullptr) {
                QZ_ASSERT_AS("CONTACTS", 0, rows->cRows == rowCount, "lpMAPItbl", NULL, NULL);
                // At least one element is requested, so that null means out of memory and not an
                // empty table.
                b->entries = static_cast<Entry*>(calloc(rows->cRows ? rows->cRows : 1, sizeof(Entry)));
                for (ULONG i = 0; b->entries != nullptr && i < rows->cRows; ++i) {
                    const SRow& row = rows->aRow[i];
                    // The entry ID was asked for as column 0; a row that lacks it there cannot be
                    // opened later and is left out.
                    if (row.cValues < 1 || row.lpProps[0].ulPropTag != PR_ENTRYID)
                        continue;
                    const SBinary& bin = row.lpProps[0].Value.bin;
                    if (bin.cb < 4 || bin.lpb == nullptr)
                        continue;  // too short to carry an id
                    // The row's bytes belong to the library and vanish in FreeRows below, hence
                    // the copy.
                    BYTE* copy = static_cast<BYTE*>(malloc(bin.cb));
                    if (copy == nullptr)
                        continue;
                    memcpy(copy, bin.lpb, bin.cb);
                    b->entries[b->count].cb = bin.cb;
                    b->entries[b->count].bytes = copy;
                    // Advances after the slot is filled, so skipped rows leave no gaps and the
                    // list may be shorter than the table.
                    ++b->count;
                }
            }
        }
        FreeRows(b, rows);
        table->Release();
    }
    pab->Release();
    return counted;
}

// The mail user behind an entry; NULL on failure.
LPMAPIPROP OpenUser(k4xContactsBook* b, const Entry* e, ULONG flags)
{
    ULONG type = 0;
    LPUNKNOWN unk = nullptr;
    // The book pointer needs no check: an Entry exists only if OpenPab succeeded, and that
    // requires it. The caller releases the result.
    if (FAILED(b->book->OpenEntry(e->cb, (LPENTRYID)e->bytes, nullptr, flags, &type, &unk)) || unk == nullptr)
        return nullptr;
    return reinterpret_cast<LPMAPIPROP>(unk);
}

// The registry value as a path (expanded, terminated); false when absent
// or when it does not fit.
bool LibraryPath(char* out, DWORD size)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char value[kValueSize + 1];
    DWORD type = 0, bytes = kValueSize;
    // bytes goes in as the capacity and comes back as the stored length. A longer value fails the
    // call and is treated as absent.
    LONG r = RegQueryValueExA(key, NULL, NULL, &type, (BYTE*)value, &bytes);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    // A stored length of 20 puts the zero at index 20, where it does no harm if the value already
    // ended in one.
    value[bytes < kValueSize ? bytes : kValueSize] = 0;  // stored without a terminator
    if (type == REG_EXPAND_SZ) {
        DWORD n = ExpandEnvironmentStringsA(value, out, size);
        // The returned size includes the terminator, and a result above size means the buffer was
        // too small.
        return n > 0 && n <= size;
    }
    if (strlen(value) >= size)
        return false;
    strcpy(out, value);
    return true;
}

}  // namespace

extern "C" {

k4xContactsBook* k4xContactsBookOpen_platform(void)
{
    // No value that names a library is a library that does not load: the
    // book still counts as opened, and every call of it fails.
    char path[MAX_PATH * 2];
    HMODULE library = LibraryPath(path, sizeof path) ? LoadLibraryA(path) : NULL;
    LPWABOPEN open = nullptr;
    if (library != NULL) {
        open = (LPWABOPEN)(void*)GetProcAddress(library, "WABOpen");
        // A library that loads but lacks WABOpen fails the whole open, unlike one that does not
        // load.
        if (open == nullptr) {
            FreeLibrary(library);
            return nullptr;
        }
    }
    k4xContactsBook* b = static_cast<k4xContactsBook*>(calloc(1, sizeof(k4xContactsBook)));
    if (b == nullptr) {
        if (library != NULL)
            FreeLibrary(library);
        return nullptr;
    }
    b->library = library;
    // After a failed open both pointers are made null, because OpenPab and the close test them to
    // tell whether there is anything to use.
    if (open != nullptr && FAILED(open(&b->book, &b->wab, nullptr, 0))) {
        b->book = nullptr;
        b->wab = nullptr;
    }
    b->counted = ReadEntries(b);
    return b;
}

void k4xContactsBookClose_platform(k4xContactsBook* b)
{
    if (b == nullptr)
        return;
    // The interfaces are released before the library is unloaded, as their code lives inside it.
    ClearEntries(b);
    if (b->book != nullptr)
        b->book->Release();
    if (b->wab != nullptr)
        b->wab->Release();
    if (b->library != NULL)
        FreeLibrary(b->library);
    free(b);
}

int k4xContactsBookRead_platform(k4xContactsBook* b)
{
    b->counted = ReadEntries(b);
    return b->counted ? 0 : 1;
}

s32 k4xContactsBookCount_platform(k4xContactsBook* b)
{
    // -1 means the last read could not count the entries; 0 is a truly empty list or rows that
    // could not be used.
    return b->counted ? b->count : -1;
}

s32 k4xContactsBookIdAt_platform(k4xContactsBook* b, s32 index, bool* found)
{
    *found = index >= 0 && index < b->count;
    // Callers should test found and not the result, since an id is arbitrary bytes. An index holds
    // until the list is next read.
    if (!*found)
        return -1;
    s32 id;
    memcpy(&id, b->entries[index].bytes, sizeof id);
    return id;
}

bool k4xContactsBookHas_platform(k4xContactsBook* b, s32 id)
{
    return FindEntry(b, id) != nullptr;
}

int k4xContactsBookHasValue_platform(k4xContactsBook* b, s32 id, s32 field)
{
    // Two bytes are enough to probe: "A" fits and gives 0, "Anna" gives K4X_CONTACTS_ERR_INSUFF,
    // and both mean the field is there. A stored empty string also counts as a value.
    char value[2];
    int code = k4xContactsBookGetField_platform(b, id, field, value, sizeof value);
    return code == 0 || code == K4X_CONTACTS_ERR_INSUFF ? 1 : 0;
}

int k4xContactsBookGetField_platform(k4xContactsBook* b, s32 id, s32 field, char* dst, s32 dstSize)
{
    const Entry* e = FindEntry(b, id);
    // The field is checked before it indexes kFieldTags; the photo URL has no property there.
    if (e == nullptr || field < 0 || field >= K4X_CONTACTS_PHOTO_URL)
        return K4X_CONTACTS_ERR_PARAM;
    LPMAPIPROP user = OpenUser(b, e, MAPI_BEST_ACCESS);
    if (user == nullptr) {
        QZ_TRACE(CONTACTS, ("Failed top open Mailuser Entry"));
        return K4X_CONTACTS_ERR_PARAM;
    }
    SizedSPropTagArray(1, tags) = {1, {kFieldTags[field]}};
    ULONG n = 0;
    LPSPropValue props = nullptr;
    int code = K4X_CONTACTS_ERR_PARAM;
    // GetProps can succeed while a missing property comes back with an error type in its tag, so
    // the tag must match before the string pointer is read.
    if (SUCCEEDED(user->GetProps((LPSPropTagArray)&tags, 0, &n, &props)) && props != nullptr && n == 1 &&
        props[0].ulPropTag == kFieldTags[field] && props[0].Value.lpszA != nullptr) {
        size_t len = strlen(props[0].Value.lpszA);
        // "Anna" needs 5 bytes; with dstSize 4 the destination is left untouched.
        if (len + 1 > (size_t)dstSize) {
            code = K4X_CONTACTS_ERR_INSUFF;
        } else {
            memcpy(dst, props[0].Value.lpszA, len + 1);
            code = 0;
        }
    }
    if (props != nullptr)
        b->wab->FreeBuffer(props);
    user->Release();
    return code;
}

int k4xContactsBookSetField_platform(k4xContactsBook* b, s32 id, s32 field, const char* value)
{
    const Entry* e = FindEntry(b, id);
    if (e == nullptr || field < 0 || field >= K4X_CONTACTS_PHOTO_URL)
        return K4X_CONTACTS_ERR_PARAM;
    LPMAPIPROP user = OpenUser(b, e, MAPI_BEST_ACCESS | MAPI_MODIFY);
    if (user == nullptr)
        return K4X_CONTACTS_ERR_PARAM;
    SPropValue prop = {};
    prop.ulPropTag = kFieldTags[field];
    prop.Value.lpszA = const_cast<char*>(value);
    // SetProps changes the open object, and SaveChanges makes it lasting. The cached list is not
    // read again here.
    bool ok = SUCCEEDED(user->SetProps(1, &prop, nullptr)) && SUCCEEDED(user->SaveChanges(0));
    user->Release();
    return ok ? 0 : K4X_CONTACTS_ERR_PARAM;
}

s32 k4xContactsBookCreate_platform(k4xContactsBook* b)
{
    LPABCONT pab = OpenPab(b);
    if (pab == nullptr)
        return -1;
    // The template of a new mail user, when the container names one.
    SizedSPropTagArray(1, tags) = {1, {PR_DEF_CREATE_MAILUSER}};
    ULONG n = 0;
    LPSPropValue tpl = nullptr;
    ULONG tplCb = 0;
    LPENTRYID tplId = nullptr;
    if (SUCCEEDED(pab->GetProps((LPSPropTagArray)&tags, 0, &n, &tpl)) && tpl != nullptr && n == 1 &&
        tpl[0].ulPropTag == PR_DEF_CREATE_MAILUSER) {
        // tplId points into tpl, so tpl is freed only after CreateEntry has used it. Without a
        // template, a zero length and a null ID are passed.
        tplCb = tpl[0].Value.bin.cb;
        tplId = (LPENTRYID)tpl[0].Value.bin.lpb;
    }
    s32 id = -1;
    LPMAPIPROP user = nullptr;
    if (SUCCEEDED(pab->CreateEntry(tplCb, tplId, 0, &user)) && user != nullptr) {
        SPropValue name = {};
        name.ulPropTag = PR_DISPLAY_NAME_A;
        name.Value.lpszA = const_cast<char*>("NewContact");
        SizedSPropTagArray(1, eidTag) = {1, {PR_ENTRYID}};
        LPSPropValue eid = nullptr;
        // The entry ID is fetched after saving, and KEEP_OPEN_READONLY keeps the object readable
        // for that. If a step fails, id stays -1.
        if (SUCCEEDED(user->SetProps(1, &name, nullptr)) &&
            SUCCEEDED(user->SaveChanges(KEEP_OPEN_READONLY)) &&
            SUCCEEDED(user->GetProps((LPSPropTagArray)&eidTag, 0, &n, &eid)) && eid != nullptr && n == 1 &&
            eid[0].ulPropTag == PR_ENTRYID && eid[0].Value.bin.cb >= 4)
            memcpy(&id, eid[0].Value.bin.lpb, sizeof id);
        if (eid != nullptr)
            b->wab->FreeBuffer(eid);
        user->Release();
    }
    if (tpl != nullptr)
        b->wab->FreeBuffer(tpl);
    pab->Release();
    // Brings the new entry into the list, so that its id can be found by the other calls.
    if (id != -1)
        b->counted = ReadEntries(b);
    return id;
}

int k4xContactsBookDelete_platform(k4xContactsBook* b, s32 id)
{
    const Entry* e = FindEntry(b, id);
    LPABCONT pab = e != nullptr ? OpenPab(b) : nullptr;
    if (pab == nullptr)
        return 1;
    // Borrows the cached bytes without copying, so the list must not be read again before
    // DeleteEntries returns; after that, e is no longer valid.
    SBinary bin = {e->cb, e->bytes};
    ENTRYLIST list = {1, &bin};
    bool ok = SUCCEEDED(pab->DeleteEntries(&list, 0));
    pab->Release();
    // Done even when the deletion failed, so the list matches what the address book now holds.
    b->counted = ReadEntries(b);
    return ok ? 0 : 1;
}

bool k4xContactsReplaceFile_platform(const char* from, const char* to)
{
    // Write-through makes the call wait until the move has reached the disk. Copying is not
    // allowed, so both paths must lie on one volume.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // extern "C"
