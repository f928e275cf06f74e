// A driver for the simulator's windows and dialogs, for test applications
// and in-process tests: a Win32 thread of its own that makes no k4x calls,
// finds this process's windows by caption (the main window by its class)
// and their controls by id, sets texts, checks and selections with
// SendMessage (the owning thread serves those even inside a modal loop),
// posts what opens a modal loop or ends a dialog, reads and answers message
// boxes, and reports through plain files.
//
//   k4xdriver::Thread driver;
//   driver.Start([&] {
//       HWND d = k4xdriver::WaitForWindow("My Dialog", 10000);
//       k4xdriver::SetText(d, 1001, "12");
//       k4xdriver::Post(d, IDOK);
//       k4xdriver::Box box = k4xdriver::AnswerBox("Error", IDOK, 5000);
//   });
//   ... the thread under test runs its dialog or message loop ...
//   driver.Join(20000);
#ifndef K4X_DLGDRIVER_H
#define K4X_DLGDRIVER_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace k4xdriver {

// The driver's thread. Join waits at most timeoutMs; false when the body
// has not ended by then (the thread is left running).
class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    ~Thread();
    bool Start(std::function<void()> body);
    bool Join(DWORD timeoutMs);

private:
    static DWORD WINAPI Run(LPVOID self);
    std::function<void()> body_;
    HANDLE handle_ = NULL;
};

// A plain report file (host path): each line is appended and flushed at
// once, so a reader sees what the driver found even after a crash.
class Report {
public:
    explicit Report(const std::string& path) : path_(path) {}
    void Line(const char* fmt, ...);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// The run's data folder (host path), from the launcher's command line;
// "." when it names none.
std::string DataFolder();
// A host file's whole content; empty when it can't be read.
std::string ReadHostFile(const std::string& path);

// Top-level windows of this process. A caption of NULL matches any.
HWND FindWindowOfProcess(const char* windowClass, const char* caption);
// Waits until the window is there and visible; NULL after timeoutMs.
HWND WaitForWindow(const char* caption, DWORD timeoutMs, const char* windowClass = "#32770");
// The same for a dialog by its caption in any script.
HWND WaitForDialogW(const wchar_t* caption, DWORD timeoutMs);
HWND WaitForMainWindow(DWORD timeoutMs);
// Waits until the window is gone or hidden.
bool WaitGone(HWND window, DWORD timeoutMs);

// Controls, by id.
std::string Text(HWND dialog, int id);
void SetText(HWND dialog, int id, const std::string& text);
bool Checked(HWND dialog, int id);
void SetChecked(HWND dialog, int id, bool checked);
int Selection(HWND dialog, int id);
void Select(HWND dialog, int id, int index);
std::vector<std::string> ComboItems(HWND dialog, int id);
LONG_PTR Style(HWND dialog, int id);

// WM_COMMAND with the id (BN_CLICKED), posted: returns at once.
void Post(HWND window, int command);
// The same, sent: returns when the window has handled it.
void Send(HWND window, int command);

// A message box: its text, and whether one was seen.
struct Box {
    bool seen = false;
    std::string text;
};
// Waits for a box with the caption, reads its text and presses button.
Box AnswerBox(const char* caption, int button, DWORD timeoutMs);

// The items of a window's menu bar and their popups, in order.
struct MenuItem {
    int popup;         // position on the bar
    int position;      // position in the popup, -1 for the bar's item
    std::string text;  // as the resource gives it, '&' included
    UINT id;           // command id (0 for popups and separators)
    bool separator;
    bool greyed;
};
std::vector<MenuItem> ReadMenu(HMENU menu);

}  // namespace k4xdriver

#endif
