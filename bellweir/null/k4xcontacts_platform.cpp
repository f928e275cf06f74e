// No host address book: it never opens, so the contacts extension keeps
// to its CSV store; the store's file is replaced by rename.
#include <stdio.h>

#include "k4xcontacts_platform.h"
#include "k4x/k4x_contacts.h"
#include "k4xnull.h"

extern "C" {

K4X_NULL_REPLACEABLE k4xContactsBook* k4xContactsBookOpen_platform(void)
{
    return nullptr;
}

K4X_NULL_REPLACEABLE void k4xContactsBookClose_platform(k4xContactsBook*)
{}

K4X_NULL_REPLACEABLE int k4xContactsBookRead_platform(k4xContactsBook*)
{
    return 1;
}

K4X_NULL_REPLACEABLE s32 k4xContactsBookCount_platform(k4xContactsBook*)
{
    return -1;
}

K4X_NULL_REPLACEABLE s32 k4xContactsBookIdAt_platform(k4xContactsBook*, s32, bool* found)
{
    *found = false;
    return -1;
}

K4X_NULL_REPLACEABLE bool k4xContactsBookHas_platform(k4xContactsBook*, s32)
{
    return false;
}

K4X_NULL_REPLACEABLE int k4xContactsBookHasValue_platform(k4xContactsBook*, s32, s32)
{
    return 0;
}

K4X_NULL_REPLACEABLE int k4xContactsBookGetField_platform(k4xContactsBook*, s32, s32, char*, s32)
{
    return K4X_CONTACTS_ERR_PARAM;
}

K4X_NULL_REPLACEABLE int k4xContactsBookSetField_platform(k4xContactsBook*, s32, s32, const char*)
{
    return K4X_CONTACTS_ERR_PARAM;
}

K4X_NULL_REPLACEABLE s32 k4xContactsBookCreate_platform(k4xContactsBook*)
{
    return -1;
}

K4X_NULL_REPLACEABLE int k4xContactsBookDelete_platform(k4xContactsBook*, s32)
{
    return 1;
}

// rename replaces its target in one step on the hosts the null half runs on.
K4X_NULL_REPLACEABLE bool k4xContactsReplaceFile_platform(const char* from, const char* to)
{
    return rename(from, to) == 0;
}

}  // extern "C"
