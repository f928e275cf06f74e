#include "k4xwin32_commctrl.h"

namespace {

typedef BOOL(WINAPI* InitFn)(const INITCOMMONCONTROLSEX*);
typedef HIMAGELIST(WINAPI* CreateFn)(int, int, UINT, int, int);
typedef int(WINAPI* AddFn)(HIMAGELIST, HBITMAP, HBITMAP);
typedef BOOL(WINAPI* DestroyFn)(HIMAGELIST);

// comctl32's entries, resolved once; the library stays loaded for the
// process (its classes are registered in it).
struct CommonControls {
    bool looked;
    InitFn init;
    CreateFn create;
    AddFn add;
    DestroyFn destroy;
};

template <typename Fn>
Fn Entry(HMODULE library, const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

const CommonControls& Controls()
{
    static CommonControls c;
    if (!c.looked) {
        c.looked = true;
        if (HMODULE library = LoadLibraryA("comctl32.dll")) {
            c.init = Entry<InitFn>(library, "InitCommonControlsEx");
            c.create = Entry<CreateFn>(library, "ImageList_Create");
            c.add = Entry<AddFn>(library, "ImageList_Add");
            c.destroy = Entry<DestroyFn>(library, "ImageList_Destroy");
        }
    }
    return c;
}

}  // namespace

bool k4xWin32InitCommonControls(DWORD classes)
{
    const INITCOMMONCONTROLSEX wanted = {sizeof wanted, classes};
    return Controls().init != NULL && Controls().init(&wanted);
}

HIMAGELIST k4xWin32ImageListCreate(int cx, int cy, UINT flags, int initial, int grow)
{
    return Controls().create != NULL ? Controls().create(cx, cy, flags, initial, grow) : NULL;
}

int k4xWin32ImageListAdd(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    return Controls().add != NULL ? Controls().add(list, image, mask) : -1;
}

BOOL k4xWin32ImageListDestroy(HIMAGELIST list)
{
    return Controls().destroy != NULL && Controls().destroy(list);
}

const void* k4xWin32GetSaveFileNameFunction(void)
{
    static const void* save;
    static bool looked;
    if (!looked) {
        looked = true;
        if (HMODULE library = LoadLibraryA("comdlg32.dll"))
            save = reinterpret_cast<const void*>(GetProcAddress(library, "GetSaveFileNameA"));
    }
    return save;
}
