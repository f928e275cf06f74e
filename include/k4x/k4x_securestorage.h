/* The k4x secure storage API: one record of application data kept in the
   file "appdata.t7m" of the device file system with a checksum, so that a
   damaged or foreign file is detected. */
#ifndef K4X_SECURESTORAGE_H
#define K4X_SECURESTORAGE_H

#include "k4x_types.h"
#include "k4x_errors.h" /* K4X_SECURESTORAGE_ERR_* */

#ifdef __cplusplus
extern "C" {
#endif

/* Stores size bytes of data as the record, replacing the previous one;
   NULL data deletes the record. 0 ok, 1 error. */
k4xResult k4xSecureStoragePut(const void* data, u16 size);
/* Reads the record into data, which has room for size bytes (at least
   the record's size). 0 ok, 1 error (NOT_FOUND: no record, INSUFF: too
   little room, CORRUPT: the checksum does not match). */
k4xResult k4xSecureStorageGet(void* data, u16 size);

#ifdef __cplusplus
}
#endif

#endif
