// Secure storage: the record written behind its checksum, read back and
// checked. A new record is written whole beside the old one and then takes
// its name, so a write that fails (a full drive) leaves the old record; the
// drive needs room for both for a moment.
#include "k4xsecurestorage.h"

#include <string.h>
#include <zlib.h>

#include "k4x/k4x_file.h"
#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "k4xmemory.h"
#include "qztrace.h"

namespace {

// The service names no UNAVAIL code: a call while it is down just fails.
bool Up()
{
    return k4xDeviceIsInitialised(K4X_DEVICE_INIT_STORAGE);
}

int Fail(s32 code, const char* detail)
{
    if (detail == NULL)
        return k4xErrorRaise(K4X_DEVICE_SECURESTORAGE, code, K4X_ERROR_PRIORITY_NORMAL, NULL);
    return k4xErrorRaise(K4X_DEVICE_SECURESTORAGE, code, K4X_ERROR_PRIORITY_NORMAL, "%s", detail);
}

u32 Adler32(const u8* data, u32 n)
{
    return (u32)adler32(adler32(0L, Z_NULL, 0), data, n);
}

const char kTemp[] = K4X_SECURESTORAGE_FILE ".tmp";

// Writes the bytes to the new record's file and gives it the record's name:
// 0, or the failure recorded. The old record stays until the new one is
// whole.
k4xResult WriteRecord(const u8* bytes, u32 total)
{
    if (k4xFileCheckExists(kTemp))
        k4xFileDelete(kTemp);
    k4xFile* f = k4xFileOpen(kTemp, "wb");
    if (f == NULL)
        return Fail(K4X_SECURESTORAGE_ERR_DEVICE, "File open error.");
    u32 written = k4xFileWrite(bytes, 1, total, f);
    if (k4xFileClose(f) != 0 || written != total) {
        k4xFileDelete(kTemp);
        return Fail(K4X_SECURESTORAGE_ERR_DEVICE, "Write to file error.");
    }
    // Between these two steps only the new file exists: Get reads it then.
    if ((k4xFileCheckExists(K4X_SECURESTORAGE_FILE) && k4xFileDelete(K4X_SECURESTORAGE_FILE) != 0) ||
        k4xFileRename(kTemp, K4X_SECURESTORAGE_FILE) != 0) {
        if (k4xFileCheckExists(K4X_SECURESTORAGE_FILE))
            k4xFileDelete(kTemp);
        return Fail(K4X_SECURESTORAGE_ERR_DEVICE, "Write to file error.");
    }
    return 0;
}

}  // namespace

extern "C" {

k4xResult k4xSecureStoragePut(const void* data, u16 size)
{
    if (!Up())
        return 1;
    QZ_TRACE(SECSTORE_VERBOSE, ("k4xSecureStoragePut %p %d", data, (int)size));
    if (data == NULL) {
        const char* const names[] = {kTemp, K4X_SECURESTORAGE_FILE};
        for (const char* name : names)
            if (k4xFileCheckExists(name) && k4xFileDelete(name) != 0)
                return Fail(K4X_SECURESTORAGE_ERR_DEVICE, NULL);
        return 0;
    }
    if (size == 0)
        return Fail(K4X_SECURESTORAGE_ERR_PARAM, NULL);

    // The length counts in 32 bits: records of every 16-bit size are
    // stored whole.
    const u32 total = (u32)size + K4X_SECURESTORAGE_HEADER;
    u8* bytes = (u8*)k4xMallocOS(total, false);
    if (bytes == NULL)
        return Fail(K4X_SECURESTORAGE_ERR_DEVICE, NULL);
    const u32 hash = Adler32((const u8*)data, size);
    for (int i = 0; i < K4X_SECURESTORAGE_HEADER; ++i)
        bytes[i] = (u8)(hash >> (8 * i));
    memcpy(bytes + K4X_SECURESTORAGE_HEADER, data, size);
    QZ_TRACE(SECSTORE_VERBOSE, ("storing %d bytes [hash=%x]", (int)total, hash));

    k4xResult r = WriteRecord(bytes, total);
    k4xFreeOS(bytes);
    return r;
}

k4xResult k4xSecureStorageGet(void* data, u16 size)
{
    if (!Up())
        return 1;
    QZ_TRACE(SECSTORE_VERBOSE, ("k4xSecureStorageGet %p %d", data, (int)size));
    if (data == NULL || size == 0)
        return Fail(K4X_SECURESTORAGE_ERR_PARAM, NULL);
    // A Put stopped between its last two steps left only the new record.
    const char* file = k4xFileCheckExists(K4X_SECURESTORAGE_FILE) ? K4X_SECURESTORAGE_FILE
                       : k4xFileCheckExists(kTemp)                ? kTemp
                                                                  : NULL;
    if (file == NULL)
        return Fail(K4X_SECURESTORAGE_ERR_NOT_FOUND, NULL);
    const s64 length = k4xFileGetFileInt(file, K4X_FILE_SIZE);
    const u32 room = (u32)size + K4X_SECURESTORAGE_HEADER;
    // Not even a checksum: not a record of ours.
    if (length >= 0 && length < K4X_SECURESTORAGE_HEADER)
        return Fail(K4X_SECURESTORAGE_ERR_CORRUPT, NULL);
    if (length > (s64)room)
        return k4xErrorRaise(K4X_DEVICE_SECURESTORAGE, K4X_SECURESTORAGE_ERR_INSUFF,
                             K4X_ERROR_PRIORITY_NORMAL, "Size %d is insufficient for data record size %d",
                             (int)room, (int)length);
    if (length < 0)
        return Fail(K4X_SECURESTORAGE_ERR_DEVICE, "Read from file error.");

    u8* bytes = (u8*)k4xMallocOS((u32)length, false);
    if (bytes == NULL)
        return Fail(K4X_SECURESTORAGE_ERR_DEVICE, NULL);
    k4xResult r = 0;
    k4xFile* f = k4xFileOpen(file, "rb");
    if (f == NULL) {
        r = Fail(K4X_SECURESTORAGE_ERR_DEVICE, "File open error.");
    } else {
        u32 got = k4xFileRead(bytes, 1, (u32)length, f);
        k4xFileClose(f);
        if (got < (u32)length)
            r = Fail(K4X_SECURESTORAGE_ERR_DEVICE, "Read from file error.");
    }
    if (r == 0) {
        const u32 n = (u32)length - K4X_SECURESTORAGE_HEADER;
        const u32 stored = (u32)bytes[0] | (u32)bytes[1] << 8 | (u32)bytes[2] << 16 | (u32)bytes[3] << 24;
        memcpy(data, bytes + K4X_SECURESTORAGE_HEADER, n);
        const u32 computed = Adler32((const u8*)data, n);
        QZ_TRACE(SECSTORE_VERBOSE, ("retrieved %d bytes [hash=%x, calc_hash=%x]", (int)n, stored, computed));
        if (stored != computed)
            r = Fail(K4X_SECURESTORAGE_ERR_CORRUPT, NULL);
    }
    k4xFreeOS(bytes);
    return r;
}

}  // extern "C"
