#include "k4xwin32_commctrl.h"

namespace {

typedef BOOL(WINAPI* InitFn)(const INITCOMMONCONTROLSEX*);
typedef HIMAGELIST(WINAPI* CreateFn)(int, int, UINT, int, int);
typedef int(WINAPI* AddFn)(HIMAGELIST, HBITMAP, HBITMAP);
typedef BOOL(WINAPI* DestroyFn)(HIMAGELIST);

// An export of a system library, which is loaded on first use and stays
// loaded for the process (comctl32's classes are registered in it).
// NULL when the library or the export is missing.
template <typename Fn>
Fn Export(const char* library, const char* name)
{
    HMODULE module = LoadLibraryA(library);
    return module != NULL ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                          : NULL;
}

}  // namespace

bool k4xWin32InitCommonControls(DWORD classes)
{
    static const InitFn init = Export<InitFn>("comctl32.dll", "InitCommonControlsEx");
    const INITCOMMONCONTROLSEX wanted = {sizeof wanted, classes};
    return init != NULL && init(&wanted);
}

HIMAGELIST k4xWin32ImageListCreate(int cx, int cy, UINT flags, int initial, int grow)
{
    static const CreateFn create = Export<CreateFn>("comctl32.dll", "ImageList_Create");
    return create != NULL ? create(cx, cy, flags, initial, grow) : NULL;
}

int k4xWin32ImageListAdd(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    static const AddFn add = Export<AddFn>("comctl32.dll", "ImageList_Add");
    return add != NULL ? add(list, image, mask) : -1;
}

BOOL k4xWin32ImageListDestroy(HIMAGELIST list)
{
    static const DestroyFn destroy = Export<DestroyFn>("comctl32.dll", "ImageList_Destroy");
    return destroy != NULL && destroy(list);
}

const void* k4xWin32GetSaveFileNameFunction(void)
{
    static const void* const save = Export<const void*>("comdlg32.dll", "GetSaveFileNameA");
    return save;
}
