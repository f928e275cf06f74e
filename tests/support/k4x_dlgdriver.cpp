/*
 * Finds windows of the current process, works their controls through window messages and writes
 * findings to files, all from a thread beside the one under test. A search fills a Search and
 * hands it to EnumWindows, which calls Match for each top-level window; the waiting functions
 * repeat that until the window shows or the time is up. Functions on controls use SendMessage and
 * so return once the owning thread has answered, while Post only queues its command. A caller
 * therefore waits for a window first, then reads or sets its controls, and posts the closing
 * button last.
 */
#include "k4x_dlgdriver.h"

#include "k4x_wait.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace k4xdriver {

namespace {

// What Match looks for and where it leaves its find. A criterion that is NULL is not compared.
// found must start as NULL, since Match writes it only on a hit.
struct Search {
    const char* windowClass;
    const char* caption;
    const wchar_t* wideCaption;  // instead of caption, for texts of any script
    HWND found;
};

// TRUE lets the enumeration go on and FALSE ends it, so the first window that passes every test
// wins.
BOOL CALLBACK Match(HWND window, LPARAM param)
{
    Search* s = (Search*)param;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // Windows of other programs may bear the same caption or class and are passed over. Hidden
    // ones are too, so a wait for a window also waits until it is shown.
    if (pid != GetCurrentProcessId() || !IsWindowVisible(window))
        return TRUE;
    char name[256] = "";
    if (s->windowClass != NULL &&
        (!GetClassNameA(window, name, sizeof name) || strcmp(name, s->windowClass) != 0))
        return TRUE;
    if (s->caption != NULL) {
        char text[512] = "";
        GetWindowTextA(window, text, sizeof text);
        if (strcmp(text, s->caption) != 0)
            return TRUE;
    }
    if (s->wideCaption != NULL) {
        // Compared as wide text, because the ANSI call would replace characters outside the code
        // page and such a caption would never match.
        wchar_t text[512] = L"";
        GetWindowTextW(window, text, 512);
        if (wcscmp(text, s->wideCaption) != 0)
            return TRUE;
    }
    s->found = window;
    return FALSE;
}

}  // namespace

std::string DataFolder()
{
    const char* line = GetCommandLineA();
    const char* at = strstr(line, "--data=");
    if (at == NULL)
        return ".";
    // Steps over the seven characters of "--data=". The value runs to the next space or to the end
    // of the line, so the folder's path must hold no space.
    at += 7;
    const char* end = strchr(at, ' ');
    return end != NULL ? std::string(at, end) : std::string(at);
}

std::string ReadHostFile(const std::string& path)
{
    std::string text;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == NULL)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    fclose(f);
    return text;
}

Thread::~Thread()
{
    // Waits without a limit, because the running body uses this object. After a Join that
    // succeeded the handle is NULL and there is nothing to wait for; after one that timed out it
    // is still set.
    if (handle_ != NULL) {
        WaitForSingleObject(handle_, INFINITE);
        CloseHandle(handle_);
    }
}

DWORD WINAPI Thread::Run(LPVOID self)
{
    ((Thread*)self)->body_();
    return 0;
}

bool Thread::Start(std::function<void()> body)
{
    // Stored before the thread is created, since Run may call it at once.
    body_ = std::move(body);
    handle_ = CreateThread(NULL, 0, Run, this, 0, NULL);
    return handle_ != NULL;
}

bool Thread::Join(DWORD timeoutMs)
{
    if (handle_ == NULL)
        return true;
    // On a timeout the handle is kept, so Join can be called again. A thread that was never
    // started counts as joined.
    if (WaitForSingleObject(handle_, (DWORD)k4xtest::Scaled(timeoutMs)) != WAIT_OBJECT_0)
        return false;
    CloseHandle(handle_);
    handle_ = NULL;
    return true;
}

void Report::Line(const char* fmt, ...)
{
    char line[2048];
    va_list args;
    va_start(args, fmt);
    // Cuts the text to 2047 characters. If the file can't be opened, the line is dropped without a
    // sign to the caller.
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    FILE* f = fopen(path_.c_str(), "ab");
    if (f == NULL)
        return;
    fprintf(f, "%s\n", line);
    fclose(f);
}

HWND FindWindowOfProcess(const char* windowClass, const char* caption)
{
    Search s = {windowClass, caption, NULL, NULL};
    EnumWindows(Match, (LPARAM)&s);
    return s.found;
}

HWND WaitForWindow(const char* caption, DWORD timeoutMs, const char* windowClass)
{
    HWND w = NULL;
    // The description for a failed wait. NULL is handled here because a std::string can't be built
    // from it: without a caption the text is "a window of class MainWndClass", for example.
    const std::string what = std::string("a window ") +
                             (caption != NULL ? "\"" + std::string(caption) + "\" " : "") + "of class " +
                             (windowClass != NULL ? windowClass : "any");
    // The condition stores its find in w, so w holds the result of the last try and is NULL after
    // a timeout; the returned bool isn't needed.
    k4xtest::WaitUntil([&] { return (w = FindWindowOfProcess(windowClass, caption)) != NULL; }, what,
                       timeoutMs);
    return w;
}

HWND WaitForDialogW(const wchar_t* caption, DWORD timeoutMs)
{
    HWND w = NULL;
    // A UTF-8 copy for the message only; the search uses the wide caption.
    char shown[512] = "";
    WideCharToMultiByte(CP_UTF8, 0, caption, -1, shown, sizeof shown, NULL, NULL);
    k4xtest::WaitUntil(
        [&] {
            // A new Search for each try, so found starts as NULL every time. "#32770" is the
            // window class of standard dialogs.
            Search s = {"#32770", NULL, caption, NULL};
            EnumWindows(Match, (LPARAM)&s);
            return (w = s.found) != NULL;
        },
        std::string("a dialog \"") + shown + "\"", timeoutMs);
    return w;
}

HWND WaitForMainWindow(DWORD timeoutMs)
{
    return WaitForWindow(NULL, timeoutMs, "MainWndClass");
}

bool WaitGone(HWND window, DWORD timeoutMs)
{
    return k4xtest::WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, "a window to go",
                              timeoutMs);
}

std::string Text(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    int n = (int)SendMessageA(control, WM_GETTEXTLENGTH, 0, 0);
    // One character more for the terminator, which WM_GETTEXT counts in its size. The reported
    // length may exceed the real one, so the text is cut at its terminator afterwards. An id
    // without a control gives an empty string.
    std::string text((size_t)(n > 0 ? n : 0) + 1, '\0');
    SendMessageA(control, WM_GETTEXT, (WPARAM)text.size(), (LPARAM)&text[0]);
    text.resize(strlen(text.c_str()));
    return text;
}

void SetText(HWND dialog, int id, const std::string& text)
{
    SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, (LPARAM)text.c_str());
}

bool Checked(HWND dialog, int id)
{
    // A three-state box in its undetermined state counts as not checked.
    return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetChecked(HWND dialog, int id, bool checked)
{
    // Sets the mark without a click: the dialog gets no BN_CLICKED, so code that reacts to one
    // doesn't run.
    SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

int Selection(HWND dialog, int id)
{
    return (int)SendMessageA(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0);
}

void Select(HWND dialog, int id, int index)
{
    // The dialog gets no CBN_SELCHANGE from this message. An index of -1 clears the selection, and
    // Selection then gives -1.
    SendMessageA(GetDlgItem(dialog, id), CB_SETCURSEL, (WPARAM)index, 0);
}

std::vector<std::string> ComboItems(HWND dialog, int id)
{
    HWND combo = GetDlgItem(dialog, id);
    std::vector<std::string> items;
    // An error gives -1, so the loop doesn't run and the list stays empty.
    int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        int n = (int)SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0);
        std::string item((size_t)(n > 0 ? n : 0) + 1, '\0');
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)&item[0]);
        item.resize(strlen(item.c_str()));
        items.push_back(item);
    }
    return items;
}

LONG_PTR Style(HWND dialog, int id)
{
    return GetWindowLongPtrA(GetDlgItem(dialog, id), GWL_STYLE);
}

void Post(HWND window, int command)
{
    // BN_CLICKED is 0, the code a menu command carries as well, and GetDlgItem gives NULL when no
    // control has the id, so menu commands can be posted this way too.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), (LPARAM)GetDlgItem(window, command));
}

void Send(HWND window, int command)
{
    // Not for a command that opens a modal dialog: the call would return only after that dialog
    // had closed, and the driver couldn't answer it.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), (LPARAM)GetDlgItem(window, command));
}

Box AnswerBox(const char* caption, int button, DWORD timeoutMs)
{
    Box box;
    HWND w = WaitForWindow(caption, timeoutMs);
    if (w == NULL)
        return box;
    box.seen = true;
    char text[2048] = "";
    GetDlgItemTextA(w, 0xFFFF, text, sizeof text);  // a box's text control
    box.text = text;
    // Pressed after the text is read, since the controls go with the box. The wait that follows
    // keeps a next call with the same caption from finding this box again. Each of the two waits
    // may take timeoutMs.
    Post(w, button);
    WaitGone(w, timeoutMs);
    return box;
}

std::vector<MenuItem> ReadMenu(HMENU menu)
{
    std::vector<MenuItem> items;
    // Appends one item and returns its popup, or NULL. When the query fails, the item is still
    // added with its defaults, so the list keeps its order and count.
    auto read = [&](HMENU from, int pos, int popup, int position) {
        char text[256] = "";
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING | MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = sizeof text - 1;
        MenuItem item = {popup, position, "", 0, false, false};
        if (GetMenuItemInfoA(from, (UINT)pos, TRUE, &info)) {
            item.text = text;
            item.id = info.hSubMenu != NULL ? 0 : info.wID;
            item.separator = (info.fType & MFT_SEPARATOR) != 0;
            item.greyed = (info.fState & MFS_GRAYED) != 0;
        }
        items.push_back(item);
        return info.hSubMenu;
    };
    int bar = GetMenuItemCount(menu);
    for (int i = 0; i < bar; ++i) {
        // The bar's own item comes before the items of its popup: the second bar entry is (1, -1),
        // and the third item below it (1, 2). A popup inside a popup is listed as an item with id
        // 0, and its contents are not read.
        HMENU popup = read(menu, i, i, -1);
        int n = popup != NULL ? GetMenuItemCount(popup) : 0;
        for (int j = 0; j < n; ++j)
            read(popup, j, i, j);
    }
    return items;
}

}  // namespace k4xdriver
