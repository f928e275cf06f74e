/* The kit's version. The runtime recognises the kit's folder by this file. */
#ifndef QUORVEX_VERSION_H
#define QUORVEX_VERSION_H

#define QUORVEX_VERSION_STRING         "4.3.7 [257366]"
#define QUORVEX_VERSION_NUMBER         0x40307
#define QUORVEX_K4X_API_VERSION_STRING "4.25.1"
#define QUORVEX_K4X_API_VERSION_NUMBER 0x41901

#endif
