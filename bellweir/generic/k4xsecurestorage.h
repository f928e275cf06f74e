// Secure storage: one record of application data in the file "appdata.t7m"
// of the device file system, behind an Adler-32 checksum of the data
// (little-endian), so that a damaged or foreign file is detected. On the
// simulator it is a plain file. The service has no state of its own.
#ifndef K4XSECURESTORAGE_H
#define K4XSECURESTORAGE_H

#include "k4x/k4x_securestorage.h"

#define K4X_SECURESTORAGE_FILE   "appdata.t7m"
#define K4X_SECURESTORAGE_HEADER 4  // the checksum in front of the data

#endif
