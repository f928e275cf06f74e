// The CSV contacts store: its records and id lists over QzArray, and the
// reader and writer of "contactsdb.csv", a text file (a line end is CR LF
// on Windows). The reader is a character machine fed in chunks of at most
// 2047 bytes, so a line of any length, or a quoted value spanning lines,
// reads the same. The file is read in binary (a text-mode read would end at
// a byte 0x1A): the machine itself takes CR LF as one line end, inside
// values too. The writer replaces the file only once a whole new one is
// written beside it; a file that could not be read is kept under a name of
// its own, never over an earlier one.
#include "k4xcontacts_db.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "k4xcontacts_platform.h"
#include "qztrace.h"

namespace {

const char* const kFieldNames[K4X_CONTACTS_FIELDS] = {
    "DisplayName", "FirstName",   "LastName",   "MiddleName", "NickName",
    "HomePhone",   "MobilePhone", "WorkPhone",  "EMailAddr",  "URL",
    "Address",     "City",        "PostalCode", "Country",    "PhotoURL",
};

// What the C library's text mode would make of a CR LF inside a value: a
// line feed where that is the host's line end.
#ifdef _WIN32
const bool kCrLfIsLineFeed = true;
#else
const bool kCrLfIsLineFeed = false;
#endif

const u32 kMaxText = 255;
const int kChunk = 2047;
// Kept files: "<file>.bad", then "<file>.2.bad" up to this number; with all
// of them taken the file is not replaced.
const int kMaxBad = 999;

// The length of the longest prefix of text (n bytes) that ends on a UTF-8
// character boundary and holds at most max bytes.
size_t Utf8Cut(const char* text, size_t n, size_t max)
{
    if (n <= max)
        return n;
    size_t cut = max;
    // Back off continuation bytes, then the lead byte of a character that
    // they belong to when it does not end before the cut.
    while (cut > 0 && ((unsigned char)text[cut] & 0xC0) == 0x80)
        --cut;
    return cut;
}

bool Blank(char c)
{
    return c == ' ' || c == '\t';
}

enum State { FIELD_START, UNQUOTED, QUOTED, QUOTE_SEEN, AFTER_QUOTE };

// One load in progress.
struct Reader {
    k4xContactsDb* db;
    State state;
    bool inRecord;    // a field of the current line has begun
    bool headerDone;  // the first line has been skipped
    bool lastWasCR;   // the previous character ended a line with a CR
    bool quotedCR;    // the previous character was a CR inside a quoted value
    int fieldKnt;     // fields completed in the current record
    int line;         // physical line, 1 the header
    std::string value;
    k4xContactsRecord record;

    bool EndField()
    {
        bool ok = true;
        if (fieldKnt < K4X_CONTACTS_FIELDS) {
            if (!value.empty())
                ok = k4xContactsSetText(&record, fieldKnt, value.c_str());
        } else if (fieldKnt == K4X_CONTACTS_FIELDS) {
            record.deleted = value.empty() ? 0 : 1;
        } else {
            QZ_ASSERT_AS("CONTACTS", 0, false, "fieldKnt <= 15", NULL, NULL);
        }
        ++fieldKnt;
        value.clear();
        state = FIELD_START;
        inRecord = true;
        return ok;
    }

    bool EndRecord()
    {
        EndField();
        int at = k4xContactsAddRecord(&db->records, &db->validIds);
        if (at < 0) {
            k4xContactRecordFree(record);
            return false;
        }
        db->records.p[at] = record;
        memset(&record, 0, sizeof record);
        fieldKnt = 0;
        inRecord = false;
        return true;
    }

    // Handles a line end (CR, LF or CR LF, one line) outside a quoted value.
    bool LineEnd()
    {
        ++line;
        return EndRecord();
    }
};

// A comma or a line end outside a quoted value ends the field (and the
// record): *took is set and the result is the step's. Any other character
// is left to the caller.
bool EndAt(Reader& r, char c, bool* took)
{
    *took = true;
    if (c == ',')
        return r.EndField();
    if (c == '\r' || c == '\n') {
        r.lastWasCR = c == '\r';
        return r.LineEnd();
    }
    *took = false;
    return true;
}

// Feeds one character; false to stop (*fault set for a malformed file).
bool Feed(Reader& r, char c, bool* fault)
{
    // A value is a C text: a NUL byte in the file is no part of it.
    if (c == '\0')
        return true;
    if (r.lastWasCR) {
        r.lastWasCR = false;
        if (c == '\n')
            return true;  // the LF of a CR LF already taken
    }
    if (!r.headerDone) {
        if (c == '\r' || c == '\n') {
            r.headerDone = true;
            r.lastWasCR = c == '\r';
            ++r.line;
        }
        return true;
    }
    bool took = false, ok = true;
    switch (r.state) {
    case FIELD_START:
        if (Blank(c))
            return true;
        if (c == '"') {
            r.state = QUOTED;
            r.inRecord = true;
            return true;
        }
        ok = EndAt(r, c, &took);
        if (took)
            return ok;
        r.state = UNQUOTED;
        r.inRecord = true;
        r.value += c;
        return true;
    case UNQUOTED:
        ok = EndAt(r, c, &took);
        if (took)
            return ok;
        r.value += c;
        return true;
    case QUOTED: {
        const bool afterCR = r.quotedCR;
        r.quotedCR = false;
        if (afterCR && c == '\n') {
            // A CR LF is one line (counted at its CR).
            if (kCrLfIsLineFeed)
                r.value.back() = '\n';
            else
                r.value += c;
            return true;
        }
        if (c == '"') {
            r.state = QUOTE_SEEN;
            return true;
        }
        if (c == '\r' || c == '\n')
            ++r.line;
        r.quotedCR = c == '\r';
        r.value += c;
        return true;
    }
    case QUOTE_SEEN:
        if (c == '"') {
            r.value += '"';
            r.state = QUOTED;
            return true;
        }
        [[fallthrough]];
    case AFTER_QUOTE:
        if (Blank(c)) {
            r.state = AFTER_QUOTE;
            return true;
        }
        ok = EndAt(r, c, &took);
        if (took)
            return ok;
        *fault = true;
        return false;
    }
    return true;
}

// The file is written as text: every line feed, those inside values
// too, goes out as the host's line end. The conversion is done here and
// the bytes written as they are, which is faster than the C library's
// text mode.
#ifdef _WIN32
const char kLineEnd[] = "\r\n";
#else
const char kLineEnd[] = "\n";
#endif

const size_t kLineEndBytes = sizeof kLineEnd - 1;

// The most one record's line takes: every byte of every text a double
// quote or a line feed (two bytes each at most), the quotes around each
// text, the 15 commas, the deleted mark and the line end; and the whole
// blocks a text's copy may store beyond its end.
const size_t kMaxLineBytes = K4X_CONTACTS_FIELDS * (2 * kMaxText + 3) + 1 + kLineEndBytes + 64;

}  // namespace

// The file's bytes, gathered in a block of 1 MiB that is written whenever
// the next line might not fit: a few large writes, and no buffer of the
// whole file's size. The block stays with the store for its next write
// (every change writes the whole file): fresh pages cost as much as
// building the text.
struct k4xContactsWriteBuffer {
    char block[1 << 20];
};

namespace {

// A text is copied in whole blocks read from the start of its buffer, a
// whole number of blocks long, so no read leaves it. Bytes stored past the
// text's end are overwritten by what follows (a line's room leaves space
// for them).
static_assert(sizeof(k4xContactsText) % 32 == 0, "a text is read in whole 32-byte blocks");

#ifdef __SSE2__
// text at dst in double quotes, every double quote doubled and every line
// feed the host's line end; returns the end. 32 bytes at a time, copied
// whole: most blocks hold neither of those nor the terminator, or the
// terminator first. Otherwise each double quote or line feed before the
// terminator moves what follows it on by one byte (from tmp, so that the
// shifted copies read nothing beyond the block).
char* PutQuoted(char* dst, const k4xContactsText* text)
{
    static_assert(kLineEndBytes <= 2, "a line feed grows by at most one byte");
    *dst++ = '"';
    const __m128i quote = _mm_set1_epi8('"'), lineFeed = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    for (const char* p = text->text;; p += 32) {
        const __m128i c0 = _mm_loadu_si128((const __m128i*)p), c1 = _mm_loadu_si128((const __m128i*)(p + 16));
        _mm_storeu_si128((__m128i*)dst, c0);
        _mm_storeu_si128((__m128i*)(dst + 16), c1);
        const __m128i z0 = _mm_cmpeq_epi8(c0, zero), z1 = _mm_cmpeq_epi8(c1, zero);
        const __m128i s0 = _mm_or_si128(_mm_cmpeq_epi8(c0, quote), _mm_cmpeq_epi8(c0, lineFeed));
        const __m128i s1 = _mm_or_si128(_mm_cmpeq_epi8(c1, quote), _mm_cmpeq_epi8(c1, lineFeed));
        const u32 any =
            (u32)_mm_movemask_epi8(_mm_or_si128(z0, s0)) | (u32)_mm_movemask_epi8(_mm_or_si128(z1, s1)) << 16;
        if (any == 0) {
            dst += 32;
            continue;
        }
        const u32 first = (u32)__builtin_ctz(any);
        if (p[first] == '\0') {
            dst += first;
            *dst++ = '"';
            return dst;
        }
        const u32 zeros = (u32)_mm_movemask_epi8(z0) | (u32)_mm_movemask_epi8(z1) << 16;
        const u32 end = zeros != 0 ? (u32)__builtin_ctz(zeros) : 32;
        u32 specials = any & ~zeros;
        if (end < 32)
            specials &= (1u << end) - 1;
        alignas(16) char tmp[48];
        _mm_store_si128((__m128i*)tmp, c0);
        _mm_store_si128((__m128i*)(tmp + 16), c1);
        _mm_store_si128((__m128i*)(tmp + 32), zero);
        u32 shift = 0;
        do {
            const u32 at = (u32)__builtin_ctz(specials);
            specials &= specials - 1;
            if (tmp[at] == '\n') {
                if (kLineEndBytes == 1)
                    continue;
                dst[at + shift] = '\r';
            }
            // The quote again, or the line feed after its carriage return,
            // and the rest of the block after them.
            ++shift;
            _mm_storeu_si128((__m128i*)(dst + at + shift), _mm_loadu_si128((const __m128i*)(tmp + at)));
            if (at < 16)
                _mm_storeu_si128((__m128i*)(dst + at + shift + 16),
                                 _mm_loadu_si128((const __m128i*)(tmp + at + 16)));
        } while (specials != 0);
        dst += shift + end;
        if (end < 32) {
            *dst++ = '"';
            return dst;
        }
    }
}
#else
// The same, a byte at a time (no vector unit assumed).
char* PutQuoted(char* dst, const k4xContactsText* text)
{
    *dst++ = '"';
    for (const char* p = text->text; *p != '\0'; ++p) {
        if (*p == '"') {
            *dst++ = '"';
            *dst++ = '"';
        } else if (*p == '\n') {
            memcpy(dst, kLineEnd, kLineEndBytes);
            dst += kLineEndBytes;
        } else {
            *dst++ = *p;
        }
    }
    *dst++ = '"';
    return dst;
}
#endif

}  // namespace

void k4xContactRecordFree(k4xContactsRecord& record)
{
    for (k4xContactsText*& text : record.fields) {
        if (text != NULL) {
            free(text);
            text = NULL;
        }
    }
    record.deleted = 0;
}

int k4xContactsAddRecord(k4xContactsRecords* records, k4xContactsIndex* index)
{
    k4xContactsRecord empty;
    memset(&empty, 0, sizeof empty);
    if (!records->Append(empty))
        return -1;
    const u32 at = records->num_p - 1;
    if (!index->Append(at)) {
        records->SetCount(at);
        return -1;
    }
    return (int)at;
}

int k4xContactsRebuildIndex(const k4xContactsRecords* records, k4xContactsIndex* index)
{
    index->SetCount(0);
    u32 count = 0;
    for (u32 i = 0; i < records->num_p; ++i)
        count += records->p[i].deleted ? 0 : 1;
    if (!index->Grow((int)count))
        return -1;
    u32 at = 0;
    for (u32 i = 0; i < records->num_p; ++i)
        if (!records->p[i].deleted)
            index->p[at++] = i;
    return (int)count;
}

bool k4xContactsSetText(k4xContactsRecord* record, int field, const char* value)
{
    if (field < 0 || field >= K4X_CONTACTS_FIELDS)
        return false;
    k4xContactsText*& text = record->fields[field];
    if (text == NULL) {
        text = (k4xContactsText*)malloc(sizeof *text);
        if (text == NULL)
            return false;
        text->text[0] = 0;
    }
    if (value == NULL)
        value = "";
    // Assign asserts and cuts a long value; the cut then backs off to the
    // last whole UTF-8 character.
    text->Assign(value);
    const size_t n = strlen(value);
    if (n > kMaxText)
        text->text[Utf8Cut(value, n, kMaxText)] = 0;
    return true;
}

void k4xContactsDbClear(k4xContactsDb* db)
{
    db->records.SetCount(0);
    db->records.Free();
    db->validIds.Free();
    db->newIds.Free();
    db->keepBad = 0;
    free(db->writeBuffer);
    db->writeBuffer = NULL;
}

namespace {

bool Exists(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (f != NULL)
        fclose(f);
    return f != NULL;
}

std::string BadName(const char* path, int n)
{
    return n == 1 ? std::string(path) + ".bad" : std::string(path) + "." + std::to_string(n) + ".bad";
}

// The first name of "<path>.bad", "<path>.2.bad", ... that no file has;
// empty when all are taken.
std::string FreeBadName(const char* path)
{
    for (int n = 1; n <= kMaxBad; ++n)
        if (!Exists(BadName(path, n)))
            return BadName(path, n);
    return std::string();
}

// Moves the file aside under a free name (a rename that finds the name
// taken meanwhile, on Windows, tries the next): 1 when it was moved, 0 when
// there is no such file any more, -1 when it stays (held open by another
// program, every name taken).
int KeepBad(const char* path)
{
    for (int n = 1; n <= kMaxBad; ++n) {
        const std::string name = BadName(path, n);
        if (Exists(name))
            continue;
        if (rename(path, name.c_str()) == 0) {
            QZ_TRACE(CONTACTS, ("contacts db: %s kept as %s", path, name.c_str()));
            return 1;
        }
        if (errno == ENOENT)
            return 0;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

}  // namespace

bool k4xContactsDbRead(k4xContactsDb* db, const char* path)
{
    k4xContactsDbClear(db);
    QZ_TRACE(CONTACTS, ("loading contacts db: %s", path));
    FILE* f = fopen(path, "rb");
    if (f == NULL) {
        if (errno == ENOENT)
            return true;
        // There but unreadable (held by another program): empty for now,
        // and kept aside before a write could replace it.
        QZ_TRACE(CONTACTS, ("Couldn't read %s", path));
        db->keepBad = 1;
        return true;
    }
    Reader r;
    r.db = db;
    r.state = FIELD_START;
    r.inRecord = false;
    r.headerDone = false;
    r.lastWasCR = false;
    r.quotedCR = false;
    r.fieldKnt = 0;
    r.line = 1;
    memset(&r.record, 0, sizeof r.record);
    char chunk[kChunk];
    bool fault = false, ok = true;
    size_t got;
    while (ok && (got = fread(chunk, 1, sizeof chunk, f)) != 0) {
        for (size_t i = 0; i < got && ok; ++i)
            ok = Feed(r, chunk[i], &fault);
    }
    if (ok) {
        if (r.state == QUOTED)
            fault = true;  // the file ends inside a quoted value
        else if (r.inRecord || r.state != FIELD_START)
            ok = r.EndRecord();  // a last line without its line end
    }
    fclose(f);
    k4xContactRecordFree(r.record);
    if (fault) {
        QZ_TRACE(CONTACTS, ("Couldn't read %s", path));
        QZ_TRACE(CONTACTS, ("contacts db: reading stopped at line %d; the file is kept as %s", r.line,
                            FreeBadName(path).c_str()));
        db->keepBad = 1;
    }
    if (k4xContactsRebuildIndex(&db->records, &db->validIds) < 0)
        return false;
    return ok || fault;
}

namespace {
bool WriteRecords(k4xContactsDb* db, FILE* f);
}

bool k4xContactsDbWrite(k4xContactsDb* db, const char* path)
{
    QZ_TRACE(CONTACTS, ("writing contacts db: %s", path));
    if (db->keepBad) {
        if (KeepBad(path) < 0)
            return false;  // never replace the file that could not be read
        db->keepBad = 0;
    }
    if (db->writeBuffer == NULL && (db->writeBuffer = static_cast<k4xContactsWriteBuffer*>(
                                        malloc(sizeof(k4xContactsWriteBuffer)))) == NULL)
        return false;
    const std::string temp = std::string(path) + ".tmp";
    FILE* f = fopen(temp.c_str(), "wb");
    if (f == NULL)
        return false;
    bool written = WriteRecords(db, f);
    if (fclose(f) != 0)
        written = false;
    if (written)
        written = k4xContactsReplaceFile_platform(temp.c_str(), path);
    if (!written)
        remove(temp.c_str());
    return written;
}

namespace {

bool WriteRecords(k4xContactsDb* db, FILE* f)
{
    setvbuf(f, NULL, _IONBF, 0);  // the blocks go out as they are
    bool written = true;
    char* const block = db->writeBuffer->block;
    char* at = block;
    for (const char* name : kFieldNames) {
        *at++ = '"';
        const size_t len = strlen(name);
        memcpy(at, name, len);
        at += len;
        *at++ = '"';
        *at++ = ',';
    }
    memcpy(at, "\"deleted\"", 9);
    at += 9;
    memcpy(at, kLineEnd, kLineEndBytes);
    at += kLineEndBytes;
    for (u32 i = 0; i < db->records.num_p; ++i) {
        if (sizeof db->writeBuffer->block - (size_t)(at - block) < kMaxLineBytes) {
            written = written && fwrite(block, 1, (size_t)(at - block), f) == (size_t)(at - block);
            at = block;
        }
        const k4xContactsRecord& record = db->records.p[i];
        // The texts are blocks of their own: the next record's are asked
        // for while this one's are copied.
        if (i + 1 < db->records.num_p)
            for (const k4xContactsText* text : db->records.p[i + 1].fields)
                if (text != NULL) {
                    __builtin_prefetch(text->text);
                    __builtin_prefetch(text->text + 64);
                }
        for (const k4xContactsText* text : record.fields) {
            if (text != NULL)
                at = PutQuoted(at, text);
            *at++ = ',';
        }
        if (record.deleted)
            *at++ = '1';
        memcpy(at, kLineEnd, kLineEndBytes);
        at += kLineEndBytes;
    }
    written = written && fwrite(block, 1, (size_t)(at - block), f) == (size_t)(at - block);
    return written;
}

}  // namespace

const char* k4xContactsFieldName(int field)
{
    return field >= 0 && field < K4X_CONTACTS_FIELDS ? kFieldNames[field] : "Invalid";
}
