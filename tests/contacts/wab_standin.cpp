// A stand-in for the host's address book (no such library exists under
// Wine here): WABOpen hands out an address book whose personal address
// book holds mail users in memory, seeded from the file that
// K4X_WAB_SEED names. Each line of that file is one mail user: up to 14
// values separated by '|', in the contacts fields' order (display name
// first). A line "!short" is an entry whose ENTRYID is 2 bytes long.
// Every ENTRYID is 8 bytes: the id (distinct per entry), then a mark.
// Buffers handed out are freed by the object's FreeBuffer.
#include <windows.h>

#include <wabdefs.h>
#include <wabapi.h>
#include <wabtags.h>
#include <wabiab.h>
#include <wabcode.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

// Every method an object does not override answers "no support".
#define NOT_SUPPORTED             \
    override                      \
    {                             \
        return MAPI_E_NO_SUPPORT; \
    }

// The position in this array is the contacts field number, so the order has to match the first
// fourteen columns of the CSV header.
const ULONG kTags[14] = {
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
const DWORD kMark = 0x4b345843;  // the second word of every ENTRYID
// The first word of the container's own ENTRYID. Users count up from 1000 in steps of 7, far below
// it, so OpenEntry can tell the two apart by this word.
const DWORD kPabId = 0xFFFFFFF0;

struct User {
    DWORD id;
    bool shortId;
    // Keyed by property tag. A property without a value has no entry here, and GetProps reports it
    // as not found.
    std::map<ULONG, std::string> props;
};

// The one list behind all objects of the library. Adding or erasing a user can move the others, so
// a User pointer is good only until the next change.
std::vector<User> g_users;
DWORD g_nextId = 1000;

// Compares the first word only and returns null when nothing matches. An ENTRYID of 2 bytes is too
// short to hold the id and finds no one.
User* Find(ULONG cb, LPENTRYID eid)
{
    if (cb < 4 || eid == nullptr)
        return nullptr;
    DWORD id;
    memcpy(&id, eid, 4);
    for (User& u : g_users)
        if (u.id == id)
            return &u;
    return nullptr;
}

void Seed()
{
    // Seeding happens once per process, so opening the address book again keeps the changes made
    // so far. The flag is set before the file is opened, and a failed attempt is not repeated.
    static bool seeded;
    if (seeded)
        return;
    seeded = true;
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("K4X_WAB_SEED", path, sizeof path);
    // 0 means unset or empty. When the buffer is too small the call returns the size it needs, and
    // path then holds no usable name.
    if (n == 0 || n >= sizeof path)
        return;
    FILE* f = fopen(path, "r");
    if (f == nullptr)
        return;
    char line[4096];
    while (fgets(line, sizeof line, f) != nullptr) {
        // Cuts at the first CR or LF, and also works for a last line that ends without either.
        line[strcspn(line, "\r\n")] = 0;
        User u;
        u.id = g_nextId;
        // A "!short" line uses up an id as well: three seeded lines take 1000, 1007 and 1014 and
        // leave 1021 for the first new entry.
        g_nextId += 7;
        u.shortId = strcmp(line, "!short") == 0;
        if (!u.shortId) {
            std::string s = line;
            size_t field = 0, at = 0;
            // Takes at most fourteen values and ignores the rest. "Bob" has no bar, so it fills
            // field 0 and ends the loop; in "a||b" the middle value is empty and field 1 stays
            // unset.
            while (field < 14) {
                size_t bar = s.find('|', at);
                std::string v = s.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
                if (!v.empty())
                    u.props[kTags[field]] = v;
                ++field;
                if (bar == std::string::npos)
                    break;
                at = bar + 1;
            }
        }
        g_users.push_back(u);
    }
    fclose(f);
}

// An ENTRYID value (8 bytes, or 2 for a short one) into prop; the bytes
// follow in the same buffer.
void PutEntryId(SPropValue* prop, BYTE* bytes, DWORD id, bool shortId)
{
    prop->ulPropTag = PR_ENTRYID;
    DWORD words[2] = {id, kMark};
    // All 8 bytes are copied even for a short entry, so the caller has to provide room for 8; only
    // the length given below differs.
    memcpy(bytes, words, 8);
    prop->Value.bin.cb = shortId ? 2 : 8;
    prop->Value.bin.lpb = bytes;
}

// One block holding count values and room bytes after them.
LPSPropValue AllocProps(ULONG count, size_t room, BYTE** extra)
{
    // The values and the bytes they point to share one block, so freeing the block releases both.
    // It has to come from the C heap because FreeBuffer calls free.
    BYTE* block = static_cast<BYTE*>(calloc(1, count * sizeof(SPropValue) + room + 1));
    *extra = block + count * sizeof(SPropValue);
    return reinterpret_cast<LPSPropValue>(block);
}

template <class Base>
struct Counted : Base {
    // A new object already counts its creator's reference, so it is handed out without a further
    // AddRef and the receiver's Release destroys it.
    LONG refs = 1;
    STDMETHOD(QueryInterface)(REFIID, LPVOID*) override { return MAPI_E_NO_SUPPORT; }
    STDMETHOD_(ULONG, AddRef)() override { return (ULONG)InterlockedIncrement(&refs); }
    STDMETHOD_(ULONG, Release)() override
    {
        // The new count is kept in a local, since the member is gone after the delete.
        LONG n = InterlockedDecrement(&refs);
        if (n == 0)
            delete this;
        return (ULONG)n;
    }
    // Virtual, so that the delete in Release also runs the destructor of the derived object, such
    // as the map of a MailUser.
    virtual ~Counted() {}
};

// The properties of one entry (a mail user) or of the container.
struct PropsBase : IMailUser {
    MAPI_IMAPIPROP_METHODS(NOT_SUPPORTED)
};

struct MailUser : Counted<PropsBase> {
    DWORD id = 0;  // 0: a new entry, not saved yet
    std::map<ULONG, std::string> pending;

    // Looks the user up anew on each call instead of keeping a pointer, which a change to the list
    // could leave dangling. Null for an entry not saved yet and for one deleted since.
    User* Target() { return id != 0 ? Find(4, (LPENTRYID)&id) : nullptr; }

    STDMETHOD(GetProps)(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* out) override
    {
        User* u = Target();
        if (tags == nullptr || tags->cValues != 1)
            return MAPI_E_NO_SUPPORT;
        const ULONG tag = tags->aulPropTag[0];
        BYTE* extra;
        // An entry gets its ENTRYID only with SaveChanges, so a new one has none to give.
        if (tag == PR_ENTRYID) {
            if (u == nullptr)
                return MAPI_E_NOT_FOUND;
            *out = AllocProps(1, 8, &extra);
            PutEntryId(*out, extra, u->id, u->shortId);
            *count = 1;
            return S_OK;
        }
        // A saved entry answers with its stored values, so what SetProps changed shows only after
        // SaveChanges. A new entry has only its pending values to show.
        std::map<ULONG, std::string>& props = u != nullptr ? u->props : pending;
        auto it = props.find(tag);
        if (it == props.end()) {
            *out = AllocProps(1, 0, &extra);
            (*out)->ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tag));
            (*out)->Value.err = MAPI_E_NOT_FOUND;
            *count = 1;
            // This is a warning and passes SUCCEEDED, so a caller has to look at the property
            // type, PT_ERROR, to see that the value is missing.
            return MAPI_W_ERRORS_RETURNED;
        }
        *out = AllocProps(1, it->second.size() + 1, &extra);
        // The terminator is copied along, as the receiver gets only a pointer to the string.
        memcpy(extra, it->second.c_str(), it->second.size() + 1);
        (*out)->ulPropTag = tag;
        (*out)->Value.lpszA = reinterpret_cast<LPSTR>(extra);
        *count = 1;
        return S_OK;
    }
    STDMETHOD(SetProps)(ULONG count, LPSPropValue props, LPSPropProblemArray* problems) override
    {
        for (ULONG i = 0; i < count; ++i) {
            // Only ANSI strings are taken. Properties before a refused one in the same call stay
            // pending.
            if (PROP_TYPE(props[i].ulPropTag) != PT_STRING8)
                return MAPI_E_INVALID_PARAMETER;
            pending[props[i].ulPropTag] = props[i].Value.lpszA != nullptr ? props[i].Value.lpszA : "";
        }
        if (problems != nullptr)
            *problems = nullptr;
        return S_OK;
    }
    // Without a user behind it the object adds one and takes over its id, so a second save changes
    // that same user. The pending values are then merged in, and properties that were not set keep
    // their old value.
    STDMETHOD(SaveChanges)(ULONG) override
    {
        User* u = Target();
        if (u == nullptr) {
            User fresh;
            fresh.id = g_nextId;
            g_nextId += 7;
            fresh.shortId = false;
            g_users.push_back(fresh);
            id = fresh.id;
            // Taken after push_back, because the list holds a copy of fresh and may have moved.
            u = &g_users.back();
        }
        for (auto& p : pending)
            u->props[p.first] = p.second;
        pending.clear();
        return S_OK;
    }
};

struct TableBase : IMAPITable {
    MAPI_IMAPITABLE_METHODS(NOT_SUPPORTED)
};

struct Table : Counted<TableBase> {
    bool columns = false;
    STDMETHOD(SetColumns)(LPSPropTagArray tags, ULONG) override
    {
        // The rows carry nothing but an ENTRYID, so a request that puts another column first is
        // refused.
        if (tags == nullptr || tags->cValues == 0 || tags->aulPropTag[0] != PR_ENTRYID)
            return MAPI_E_INVALID_PARAMETER;
        columns = true;
        return S_OK;
    }
    STDMETHOD(GetRowCount)(ULONG, ULONG* count) override
    {
        *count = (ULONG)g_users.size();
        return S_OK;
    }
    STDMETHOD(QueryRows)(LONG want, ULONG, LPSRowSet* out) override
    {
        // SetColumns has to come before the first QueryRows.
        if (!columns)
            return MAPI_E_INVALID_PARAMETER;
        // A negative count gives no rows and a count that is too large is cut to the number of
        // users. No position is kept: each call answers from the first user.
        ULONG n = want < 0 ? 0 : (ULONG)want;
        if (n > g_users.size())
            n = (ULONG)g_users.size();
        LPSRowSet rows = static_cast<LPSRowSet>(calloc(1, sizeof(SRowSet) + n * sizeof(SRow)));
        rows->cRows = n;
        for (ULONG i = 0; i < n; ++i) {
            BYTE* extra;
            // Every row has a block of its own, so the caller frees the properties of each row as
            // well as the row set.
            rows->aRow[i].lpProps = AllocProps(1, 8, &extra);
            rows->aRow[i].cValues = 1;
            PutEntryId(rows->aRow[i].lpProps, extra, g_users[i].id, g_users[i].shortId);
        }
        *out = rows;
        return S_OK;
    }
};

struct ContainerBase : IABContainer {
    MAPI_IMAPIPROP_METHODS(NOT_SUPPORTED)
    MAPI_IMAPICONTAINER_METHODS(NOT_SUPPORTED)
    MAPI_IABCONTAINER_METHODS(NOT_SUPPORTED)
};

struct Container : Counted<ContainerBase> {
    STDMETHOD(GetContentsTable)(ULONG, LPMAPITABLE* out) override
    {
        *out = new Table;
        return S_OK;
    }
    STDMETHOD(CreateEntry)(ULONG, LPENTRYID, ULONG, LPMAPIPROP* out) override
    {
        *out = new MailUser;
        return S_OK;
    }
    // Each entry is looked up just before it is erased, because the erase before it moved the
    // users behind. If one is not found, those erased before it stay erased.
    STDMETHOD(DeleteEntries)(LPENTRYLIST list, ULONG) override
    {
        if (list == nullptr)
            return MAPI_E_INVALID_PARAMETER;
        for (ULONG i = 0; i < list->cValues; ++i) {
            User* u = Find(list->lpbin[i].cb, (LPENTRYID)list->lpbin[i].lpb);
            if (u == nullptr)
                return MAPI_E_NOT_FOUND;
            // The pointer's distance from the start of the list is the index to erase.
            g_users.erase(g_users.begin() + (u - g_users.data()));
        }
        return S_OK;
    }
};

struct BookBase : IAddrBook {
    MAPI_IMAPIPROP_METHODS(NOT_SUPPORTED)
    MAPI_IADDRBOOK_METHODS(NOT_SUPPORTED)
};

struct WabBase : IWABObject {
    WAB_IWABOBJECT_METHODS(NOT_SUPPORTED)
};

struct Wab : Counted<WabBase> {
    STDMETHOD(AllocateBuffer)(ULONG size, LPVOID* out) override
    {
        *out = calloc(1, size ? size : 1);
        return *out != nullptr ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
    }
    // Fits everything handed out here, since the property blocks, row sets and ENTRYIDs all come
    // from calloc.
    STDMETHOD(FreeBuffer)(LPVOID p) override
    {
        free(p);
        return S_OK;
    }
};

struct Book : Counted<BookBase> {
    STDMETHOD(GetPAB)(ULONG* cb, LPENTRYID* out) override
    {
        DWORD* id = static_cast<DWORD*>(calloc(2, sizeof(DWORD)));
        id[0] = kPabId;
        id[1] = kMark;
        *cb = 8;
        *out = reinterpret_cast<LPENTRYID>(id);
        return S_OK;
    }
    STDMETHOD(OpenEntry)(ULONG cb, LPENTRYID eid, LPCIID, ULONG, ULONG* type, LPUNKNOWN* out) override
    {
        // Stays 0 when there are fewer than 4 bytes or no pointer; no user has id 0, so such a
        // call ends as not found.
        DWORD first = 0;
        if (cb >= 4 && eid != nullptr)
            memcpy(&first, eid, 4);
        if (first == kPabId) {
            *type = MAPI_ABCONT;
            *out = new Container;
            return S_OK;
        }
        User* u = Find(cb, eid);
        // An entry marked short cannot be opened even when the caller passes its full id.
        if (u == nullptr || u->shortId)
            return MAPI_E_NOT_FOUND;
        MailUser* m = new MailUser;
        // The object keeps the id and not u, so it notices when the user is deleted later.
        m->id = u->id;
        *type = MAPI_MAILUSER;
        *out = m;
        return S_OK;
    }
};

}  // namespace

extern "C" HRESULT WINAPI WABOpen(LPADRBOOK* book, LPWABOBJECT* wab, LPWAB_PARAM, DWORD)
{
    // Each call hands out new objects, but all of them work on the one list that the first call
    // seeded.
    Seed();
    *book = new Book;
    *wab = new Wab;
    return S_OK;
}
