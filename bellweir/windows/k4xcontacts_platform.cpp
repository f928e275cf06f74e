// The host address book is not reached by this build: it never opens, so
// the contacts extension keeps to its CSV store whatever ContactsFromAddrBook
// says.
#include "k4xcontacts_platform.h"
#include "k4x/k4x_contacts.h"


extern "C" {

k4xContactsBook* k4xContactsBookOpen_platform(void)
{
    return nullptr;
}

void k4xContactsBookClose_platform(k4xContactsBook*)
{}

int k4xContactsBookRead_platform(k4xContactsBook*)
{
    return 1;
}

s32 k4xContactsBookCount_platform(k4xContactsBook*)
{
    return -1;
}

s32 k4xContactsBookIdAt_platform(k4xContactsBook*, s32, bool* found)
{
    *found = false;
    return -1;
}

bool k4xContactsBookHas_platform(k4xContactsBook*, s32)
{
    return false;
}

int k4xContactsBookHasValue_platform(k4xContactsBook*, s32, s32)
{
    return 0;
}

int k4xContactsBookGetField_platform(k4xContactsBook*, s32, s32, char*, s32)
{
    return K4X_CONTACTS_ERR_PARAM;
}

int k4xContactsBookSetField_platform(k4xContactsBook*, s32, s32, const char*)
{
    return K4X_CONTACTS_ERR_PARAM;
}

s32 k4xContactsBookCreate_platform(k4xContactsBook*)
{
    return -1;
}

int k4xContactsBookDelete_platform(k4xContactsBook*, s32)
{
    return 1;
}

}  // extern "C"
