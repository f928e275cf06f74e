// The dialog settings bindings against the real stores and files: test
// dialogs with one binding of each kind, shown on this thread and driven
// by the driver's thread as a user would (texts typed, OK and Cancel
// pressed, the refusal boxes read and answered).
#include <windows.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "../config/emulator_test_util.h"
#include "k4x_dlgdriver.h"
#include "k4xsurface.h"
#include "k4xwin32_dlgsettings.h"
#include "ui_test_dialogs.h"

// The help's owner, the main window: none here (the surface service is
// not part of this test).
k4xSurfaceGlobals g_k4xSurfaceGlobals;

namespace {

using namespace k4xdriver;

// One setting for each kind of binder, with defaults whose stored and shown texts differ where the
// form matters: "255" should appear as "ff" and "1.2500000000000000" as "1.25". The permitted
// rates are deliberately out of order, so a sorted list would be noticed. Other is not in
// kEveryKind; it belongs to the modeless window.
const char* const kConfigSchema =
    "HexValue = Type=int, Min=0, Max=65535, Default=\"255\"\n"
    "Percent = Type=int, Min=0, Max=100, Default=\"50\"\n"
    "Ratio = Type=float, Min=0, Max=10, Default=\"1.2500000000000000\"\n"
    "Letter = Type=string, Allowed=\"a\" \"b\" \"c\", Default=\"b\"\n"
    "Rate = Type=int, Allowed=\"44100\" \"8000\" \"22050\", Default=\"22050\"\n"
    "Name = Type=string, Default=\"hello\"\n"
    "Other = Type=int, Min=0, Max=100, Default=\"5\"\n";
// Whole and Hundred test the trimming of zeros from both sides. "3.0000000000000000" has to lose
// its decimals and the point, whereas "100" has no point, and trimming its zeros would turn it
// into "1".
const char* const kPrefSchema =
    "Flag = Type=bool, Default=\"true\"\n"
    "Whole = Type=float, Min=0, Max=1000, Default=\"3.0000000000000000\"\n"
    "Hundred = Type=float, Min=0, Max=1000, Default=\"100\"\n";

// Selects the binding call that Bind makes. kInt and kHex lead to the same call with a different
// flag.
enum Kind { kBool, kStringList, kIntList, kString, kInt, kHex, kFloat };
// One binding as data, so a test can swap the whole set through g_binders without a dialog
// procedure of its own.
struct Binder {
    Kind kind;
    int control;
    const char* setting;
    bool pref;
};

/* clang-format off */
const Binder kEveryKind[] = {
    {kHex,        IDC_UI_HEX,         "HexValue", false},
    {kInt,        IDC_UI_INT,         "Percent",  false},
    {kFloat,      IDC_UI_FLOAT,       "Ratio",    false},
    {kStringList, IDC_UI_STRING_LIST, "Letter",   false},
    {kIntList,    IDC_UI_INT_LIST,    "Rate",     false},
    {kString,     IDC_UI_STRING,      "Name",     false},
    {kBool,       IDC_UI_BOOL,        "Flag",     true},
    {kFloat,      IDC_UI_WHOLE,       "Whole",    true},
    {kFloat,      IDC_UI_HUNDRED,     "Hundred",  true},
};
/* clang-format on */

void Bind(const Binder& b)
{
    // The binding calls take no window, so they depend on k4xWin32DlgBegin having been given the
    // dialog first. Floats are bound with 2 decimals, enough to show "1.25" in full.
    switch (b.kind) {
    case kBool: k4xWin32DlgBindBool(b.control, b.setting, b.pref); break;
    case kStringList: k4xWin32DlgBindStringList(b.control, b.setting, b.pref); break;
    case kIntList: k4xWin32DlgBindIntList(b.control, b.setting, b.pref); break;
    case kString: k4xWin32DlgBindString(b.control, b.setting, b.pref); break;
    case kInt: k4xWin32DlgBindInt(b.control, b.setting, b.pref, false, false); break;
    case kHex: k4xWin32DlgBindInt(b.control, b.setting, b.pref, true, false); break;
    case kFloat: k4xWin32DlgBindFloat(b.control, b.setting, b.pref, 2); break;
    }
}

// What the next dialog will bind. DialogProc reads it while handling WM_INITDIALOG, so a test must
// set it before calling Run. SetUp fills it again for each test, which keeps one test's choice
// from reaching the next.
std::vector<Binder> g_binders;

// The standard procedure of a configuration dialog.
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Sees each message before the switch. WM_HELP has no case below, so the answer to F1 comes
    // from this call.
    k4xWin32DlgPreProcess(dialog, message, wParam, lParam);
    switch (message) {
    case WM_INITDIALOG:
        k4xWin32DlgBegin(dialog);
        // The F1 test looks for this number in the trace, so the two must change together.
        k4xWin32DlgSetHelpContext(107);
        for (const Binder& b : g_binders)
            Bind(b);
        return TRUE;
    // Passes on just the control's number. The notification code in the high word is dropped, so
    // edits and lists reporting a change arrive here as well as OK and Cancel.
    case WM_COMMAND: k4xWin32DlgOnCommand(dialog, LOWORD(wParam)); return TRUE;
    // Closing counts as Cancel. Run relies on this to get rid of a dialog that a drive left open,
    // without anything being stored.
    case WM_CLOSE: k4xWin32DlgOnCommand(dialog, IDCANCEL); return TRUE;
    }
    // Leaves the message to the default handling of dialogs.
    return FALSE;
}

// Handles no commands: the tests call k4xWin32DlgApply and k4xWin32DlgEnd on the window
// themselves, which lets them choose when its one binding is written or dropped.
INT_PTR CALLBACK ModelessProc(HWND dialog, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        k4xWin32DlgBegin(dialog);
        k4xWin32DlgBindInt(IDC_UI_MODELESS_INT, "Other", false, false, true);
        return TRUE;
    }
    return FALSE;
}

// Gives each test freshly loaded stores and a way to operate a modal dialog. Run shows the dialog
// on the test's own thread, which is then busy until it closes, while the drive function works the
// controls from a second thread. Drives therefore copy what they see into locals, and the test
// checks those after Run has returned. The state shared with the dialog is g_binders and the
// library's list of bindings; before_ holds the files as they were, for tests that expect no
// write.
class BindingTest : public EmulatorTest {
protected:
    // The order matters: the schemas must be on disk before the stores are initialised from that
    // folder, loading follows, and the snapshot comes last so that it holds the saved state. A
    // failed ASSERT here keeps the test body from running.
    void SetUp() override
    {
        EmulatorTest::SetUp();
        // Drops bindings that an earlier test may have left behind, as they would spoil the
        // counts.
        k4xWin32DlgResetGlobals();
        Write(profiles / "configdb.vfg", kConfigSchema);
        Write(profiles / "preferencesdb.vfg", kPrefSchema);
        // Saved preferences go to the data folder only when a file is there.
        Write(data / "preferences.vfg", "Flag = Type=bool, Default=\"true\", Value=\"true\"\n");
        ASSERT_EQ(0, k4xEmulatorConfigInitWithFolder(P(profiles).c_str()));
        ASSERT_EQ(0, k4xEmulatorConfigLoad());
        ASSERT_EQ(0, k4xEmulatorPrefLoad());
        // Writes the configuration out once, so that there is a file for a later comparison.
        k4xEmulatorConfigSave(true);
        g_binders.assign(std::begin(kEveryKind), std::end(kEveryKind));
        before_ = Files();
        // Two empty texts would compare equal and make "nothing was written" pass without proof.
        ASSERT_NE("", before_.first);
        ASSERT_NE("", before_.second);
    }
    void TearDown() override
    {
        k4xWin32DlgResetGlobals();
        EmulatorTest::TearDown();
    }

    // The configuration comes first and the preferences second, the order in which the tests use
    // the pair.
    std::pair<std::string, std::string> Files()
    {
        return {ReadText(data / "development.vfg"), ReadText(data / "preferences.vfg")};
    }

    // Shows the binding dialog on this thread while drive runs on the
    // driver's; whatever drive leaves open is cancelled. The dialog's
    // result (IDOK, IDCANCEL).
    INT_PTR Run(const std::function<void(HWND)>& drive)
    {
        Thread driver;
        // Has to start before the dialog is shown, because DialogBoxParamA doesn't return until
        // the dialog has ended.
        driver.Start([&] {
            HWND d = WaitForWindow("Binding Test", 10000);
            if (d == NULL)
                return;
            drive(d);
            // Keeps a test from hanging when its drive stopped early. An open refusal box is
            // answered first, since the dialog's OK handling can't return while the box is up;
            // then the dialog is asked to close, every 200 ms until it is gone.
            while (!WaitGone(d, 200)) {
                AnswerBox("Error", IDOK, 0);
                PostMessageA(d, WM_CLOSE, 0, 0);
            }
        });
        INT_PTR r = DialogBoxParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_UI_TEST_BINDINGS), NULL,
                                    DialogProc, 0);
        // The driver's function refers to drive and, through it, to the test's locals, so it has
        // to be finished before they are read or go out of scope.
        EXPECT_TRUE(driver.Join(10000));
        return r;
    }

    // Reads the Value of one setting from a saved file's text. It expects spaces around the equals
    // sign, as the store writes them; the line SetUp puts in preferences.vfg has none and would
    // give "<no value>".
    static std::string Value(const std::string& file, const std::string& name)
    {
        // The line break in front ties the match to the start of a line, so a name that merely
        // ends in the one sought is passed over. The first line has no break before it and is
        // tested separately.
        size_t at = file.find("\n" + name + " = ");
        if (at == std::string::npos && file.rfind(name + " = ", 0) == 0)
            at = 0;
        if (at == std::string::npos)
            return "<absent>";
        size_t v = file.find("Value = \"", at);
        // Starts one past the match because the match itself begins with a line break, which would
        // otherwise be taken for the end.
        size_t end = file.find('\n', at + 1);
        // Without the second test, a setting that has no Value would get the one of a later line.
        // On a last line without a break end is npos, the largest number, and the test still
        // holds.
        if (v == std::string::npos || v > end)
            return "<no value>";
        // Skips the nine characters of the text searched for, opening quote included, so that v is
        // at the value's first character.
        v += 9;
        return file.substr(v, file.find('"', v) - v);
    }

    // Searches the message and the expression, as some tests look for the wording and others for
    // the condition that failed.
    bool AssertedWith(const std::string& text)
    {
        for (const FakeAssert& a : fake().asserts)
            if (a.message.find(text) != std::string::npos || a.expression.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::pair<std::string, std::string> before_;
};

// Collects what the driver's thread reads from the dialog, so the checks can be made on the test's
// thread afterwards.
struct Shown {
    std::string hex, integer, ratio, whole, hundred, name, letter, rate;
    std::vector<std::string> letters, rates;
    // Each starting value is the opposite of what the test expects, so a drive that never ran
    // fails the test instead of passing it.
    bool flag = false, sorted = true, intDigitsOnly = false, floatDigitsOnly = true;
    int bindings = 0;
};

TEST_F(BindingTest, EachBinderShowsTheStoredValueAndCancelWritesNothing)
{
    Shown s;
    EXPECT_EQ(IDCANCEL, Run([&](HWND d) {
                  s.hex = Text(d, IDC_UI_HEX);
                  s.integer = Text(d, IDC_UI_INT);
                  s.ratio = Text(d, IDC_UI_FLOAT);
                  s.whole = Text(d, IDC_UI_WHOLE);
                  s.hundred = Text(d, IDC_UI_HUNDRED);
                  s.name = Text(d, IDC_UI_STRING);
                  s.letter = Text(d, IDC_UI_STRING_LIST);
                  s.rate = Text(d, IDC_UI_INT_LIST);
                  s.letters = ComboItems(d, IDC_UI_STRING_LIST);
                  s.rates = ComboItems(d, IDC_UI_INT_LIST);
                  s.flag = Checked(d, IDC_UI_BOOL);
                  // Sorting as text would give 22050, 44100, 8000; the list has to keep the order
                  // of the permitted values.
                  s.sorted = (Style(d, IDC_UI_INT_LIST) & CBS_SORT) != 0;
                  s.intDigitsOnly = (Style(d, IDC_UI_INT) & ES_NUMBER) != 0;
                  s.floatDigitsOnly = (Style(d, IDC_UI_FLOAT) & ES_NUMBER) != 0;
                  s.bindings = k4xWin32DlgBindingCount();
                  // A real change, so that Cancel has something to throw away. Without it the
                  // files would be equal anyway.
                  SetText(d, IDC_UI_INT, "77");
                  Post(d, IDCANCEL);
              }));
    EXPECT_EQ("ff", s.hex);
    EXPECT_EQ("50", s.integer);
    EXPECT_EQ("1.25", s.ratio);
    EXPECT_EQ("3", s.whole);
    EXPECT_EQ("100", s.hundred);
    EXPECT_EQ("hello", s.name);
    EXPECT_EQ("b", s.letter);
    EXPECT_EQ("22050", s.rate);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), s.letters);
    EXPECT_EQ((std::vector<std::string>{"44100", "8000", "22050"}), s.rates);
    EXPECT_TRUE(s.flag);
    EXPECT_FALSE(s.sorted);
    EXPECT_TRUE(s.intDigitsOnly);
    EXPECT_FALSE(s.floatDigitsOnly);
    EXPECT_EQ(9, s.bindings);
    EXPECT_EQ(0, k4xWin32DlgBindingCount());
    EXPECT_EQ(before_, Files());
    // The files alone would miss a value changed in memory and not yet saved, so the store is
    // asked too.
    EXPECT_EQ(50, k4xEmulatorConfigGetInt("Percent"));
}

TEST_F(BindingTest, OkWritesEveryBindingInItsFormAndSavesBothFiles)
{
    const std::string longName(300, 'n');
    EXPECT_EQ(IDOK, Run([&](HWND d) {
                  SetText(d, IDC_UI_HEX, "1f");
                  // The edit's digits-only style limits typing, not text set by a program, so
                  // letters can get in. The number is read up to the first of them, which gives
                  // 12.
                  SetText(d, IDC_UI_INT, "12abc");
                  SetText(d, IDC_UI_FLOAT, "2.5");
                  SetText(d, IDC_UI_STRING_LIST, "c");
                  // Counts from 0 in the unsorted list 44100, 8000, 22050, so this picks 8000.
                  Select(d, IDC_UI_INT_LIST, 1);
                  SetText(d, IDC_UI_STRING, longName);
                  SetChecked(d, IDC_UI_BOOL, false);
                  // Three decimals, one more than the binding shows. It is stored as
                  // 7.1250000000000000, so the count limits what is displayed and not what is
                  // kept.
                  SetText(d, IDC_UI_WHOLE, "7.125");
                  Post(d, IDOK);
              }));
    EXPECT_EQ(0, k4xWin32DlgBindingCount());
    const auto files = Files();
    EXPECT_EQ("31", Value(files.first, "HexValue")) << files.first;
    EXPECT_EQ("12", Value(files.first, "Percent"));
    EXPECT_EQ("2.5000000000000000", Value(files.first, "Ratio"));
    EXPECT_EQ("c", Value(files.first, "Letter"));
    EXPECT_EQ("8000", Value(files.first, "Rate"));
    // The 300 characters entered are cut to 255, and the rest of the dialog is still written.
    EXPECT_EQ(std::string(255, 'n'), Value(files.first, "Name"));
    EXPECT_EQ("false", Value(files.second, "Flag"));
    EXPECT_EQ("7.1250000000000000", Value(files.second, "Whole"));
    // Shown as "100", so OK keeps it as it was.
    EXPECT_FLOAT_EQ(100.0f, k4xEmulatorPrefGetFloat("Hundred"));
}

TEST_F(BindingTest, NumbersAreReadAsTheyStartAndWrittenWhole)
{
    EXPECT_EQ(IDOK, Run([&](HWND d) {
                  // Read as 99, with the fraction dropped. In the hexadecimal edit "100" means
                  // 256.
                  SetText(d, IDC_UI_INT, "99.9");
                  SetText(d, IDC_UI_HEX, "100");
                  Post(d, IDOK);
              }));
    EXPECT_EQ(99, k4xEmulatorConfigGetInt("Percent"));
    EXPECT_EQ(256, k4xEmulatorConfigGetInt("HexValue"));
    EXPECT_EQ(IDOK, Run([&](HWND d) {
                  // The upper limit itself must be accepted.
                  SetText(d, IDC_UI_INT, "100");
                  Post(d, IDOK);
              }));
    EXPECT_EQ(100, k4xEmulatorConfigGetInt("Percent"));
}

struct BadInput {
    int control;
    const char* text;
    const char* refusal;
};

// The cases sit just outside what is allowed. Hexadecimal 10000 is 65536, one above the maximum,
// and the message gives the limit as ffff. "100.5" is refused although its whole part would fit,
// so the range check sees the fraction that storing drops. "B" and "b " show that list values are
// compared with case and spaces.
TEST_F(BindingTest, ARefusedValueKeepsTheDialogOpenAndWritesNothing)
{
    /* clang-format off */
    const BadInput cases[] = {
        {IDC_UI_HEX,         "zz",    "Please enter a hex number for HexValue"},
        {IDC_UI_HEX,         "10000", "Please enter a value for HexValue between 0 and ffff"},
        {IDC_UI_INT,         "100.5", "Please enter a value for Percent between 0 and 100"},
        {IDC_UI_FLOAT,       "abc",   "Please enter a number for Ratio"},
        {IDC_UI_FLOAT,       "10.5",  "Please enter a value for Ratio between 0.000000 and 10.000000"},
        {IDC_UI_STRING_LIST, "B",     "Setting Letter must be one of:\na, b, c"},
        {IDC_UI_STRING_LIST, "b ",    "Setting Letter must be one of:\na, b, c"},
    };
    /* clang-format on */
    std::vector<Box> boxes;
    std::vector<bool> stillOpen;
    Run([&](HWND d) {
        for (const BadInput& c : cases) {
            // Put back after each case, so that a single control is wrong at a time and the next
            // refusal belongs to the next case.
            const std::string good = Text(d, c.control);
            SetText(d, c.control, c.text);
            // Posted, not sent: OK puts up a box and doesn't return until it is answered, and this
            // thread is the one that answers it.
            Post(d, IDOK);
            boxes.push_back(AnswerBox("Error", IDOK, 5000));
            // Gives a dialog that wrongly closes after the refusal time to disappear before it is
            // checked.
            Sleep(50);
            stillOpen.push_back(IsWindowVisible(d) != FALSE);
            SetText(d, c.control, good);
        }
        Post(d, IDCANCEL);
    });
    // Fatal on a mismatch, because the loop below uses one index for the cases and the results.
    ASSERT_EQ(std::size(cases), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_TRUE(boxes[i].seen);
        EXPECT_EQ(cases[i].refusal, boxes[i].text);
        EXPECT_TRUE(stillOpen[i]);
    }
    EXPECT_EQ(before_, Files());
    // Reaching the end of the permitted list is no malformed list.
    EXPECT_FALSE(AssertedWith("Malformed allowedValue field"));
}

TEST_F(BindingTest, TheBooleanCheckIgnoresCaseAndRefusesOtherWords)
{
    Box refusal;
    Thread driver;
    // The check blocks in its message box, so the thread that answers has to be waiting
    // beforehand. Joining it comes before refusal is read.
    driver.Start([&] { refusal = AnswerBox("Error", IDOK, 10000); });
    EXPECT_FALSE(k4xWin32DlgValidate(NULL, "Flag", "maybe", K4X_DLG_SETTING_BOOL, true));
    EXPECT_TRUE(driver.Join(10000));
    EXPECT_EQ("Setting Flag must be either 'true' or 'false'", refusal.text);
    EXPECT_TRUE(k4xWin32DlgValidate(NULL, "Flag", "TRUE", K4X_DLG_SETTING_BOOL, true));
    EXPECT_TRUE(k4xWin32DlgValidate(NULL, "Letter", "c", K4X_DLG_SETTING_STRING, false));
    // Name has no permitted list, so any text passes; Letter above has one and "c" is in it.
    EXPECT_TRUE(k4xWin32DlgValidate(NULL, "Name", "anything at all", K4X_DLG_SETTING_STRING, false));
    EXPECT_FALSE(AssertedWith("Malformed allowedValue field"));
}

TEST_F(BindingTest, ABinderOnAnotherTypeAssertsAndStillBinds)
{
    // A string bound as an integer, a float bound as a boolean from the preferences, and a name
    // that neither schema has. Between them they reach the type checks of both stores.
    g_binders = {{kInt, IDC_UI_INT, "Name", false},
                 {kBool, IDC_UI_BOOL, "Whole", true},
                 {kString, IDC_UI_STRING, "Nope", false}};
    int bindings = 0;
    std::string shown;
    Run([&](HWND d) {
        bindings = k4xWin32DlgBindingCount();
        shown = Text(d, IDC_UI_INT);
        Post(d, IDCANCEL);
    });
    EXPECT_EQ(3, bindings);
    // The stored text is shown even though it is no integer.
    EXPECT_EQ("hello", shown);
    EXPECT_TRUE(AssertedWith("Attempt to use setting Name as an integer"));
    EXPECT_TRUE(AssertedWith("k4xEmulatorConfigGetType(settingName) == CONFIG_TYPE_INT"));
    EXPECT_TRUE(AssertedWith("Attempt to use setting Whole as a bool"));
    EXPECT_TRUE(AssertedWith("k4xEmulatorPrefGetType(settingName) == PREF_TYPE_BOOL"));
    EXPECT_TRUE(AssertedWith("Attempt to use setting Nope as a string"));
    EXPECT_EQ(before_, Files());
}

TEST_F(BindingTest, ApplyingOneDialogLeavesAModelessWindowsBindingsAlone)
{
    HWND modeless = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_UI_TEST_MODELESS), NULL,
                                       ModelessProc, 0);
    ASSERT_NE((HWND)NULL, modeless);
    // Typed but not applied. If OK in the other dialog wrote all bindings instead of its own,
    // Other would become 77.
    SetDlgItemTextA(modeless, IDC_UI_MODELESS_INT, "77");
    EXPECT_EQ(IDOK, Run([&](HWND d) {
                  SetText(d, IDC_UI_INT, "60");
                  Post(d, IDOK);
              }));
    EXPECT_EQ(60, k4xEmulatorConfigGetInt("Percent"));
    EXPECT_EQ(5, k4xEmulatorConfigGetInt("Other"));
    EXPECT_EQ(1, k4xWin32DlgBindingCount());
    // A live-applying window applies again and again and keeps its bindings.
    EXPECT_TRUE(k4xWin32DlgApply(modeless, false, false));
    EXPECT_EQ(77, k4xEmulatorConfigGetInt("Other"));
    EXPECT_EQ(1, k4xWin32DlgBindingCount());
    // Drops the binding while its window still exists; the count is checked again once the window
    // is gone.
    k4xWin32DlgEnd(modeless);
    DestroyWindow(modeless);
    EXPECT_EQ(0, k4xWin32DlgBindingCount());
    // Ending again, with the list gone, is harmless.
    k4xWin32DlgEnd(modeless);
    EXPECT_TRUE(k4xWin32DlgApply(modeless, true, false));
}

TEST_F(BindingTest, SkippingValidationWritesQuietlyWhatTheStoreTakes)
{
    HWND modeless = CreateDialogParamA(GetModuleHandleA(NULL), MAKEINTRESOURCEA(IDD_UI_TEST_MODELESS), NULL,
                                       ModelessProc, 0);
    ASSERT_NE((HWND)NULL, modeless);
    // Above the maximum of 100, so validation would have put up a box, and with no driver thread
    // here nobody would answer it.
    SetDlgItemTextA(modeless, IDC_UI_MODELESS_INT, "500");
    EXPECT_TRUE(k4xWin32DlgApply(modeless, true, true));  // no box: the store refuses it quietly
    EXPECT_EQ(5, k4xEmulatorConfigGetInt("Other"));
    // This call also released the bindings, so no k4xWin32DlgEnd is needed before the window is
    // destroyed.
    EXPECT_EQ(0, k4xWin32DlgBindingCount());
    DestroyWindow(modeless);
}

TEST_F(BindingTest, F1InTheDialogAsksForHelpAtItsContext)
{
    Run([&](HWND d) {
        HELPINFO help = {};
        help.cbSize = sizeof help;
        // Sent, not posted, because help is on this thread's stack and must exist until the dialog
        // has dealt with it. It also ensures the trace is written before Cancel.
        SendMessageA(d, WM_HELP, 0, (LPARAM)&help);
        Post(d, IDCANCEL);
    });
    char exe[MAX_PATH];
    GetModuleFileNameA(NULL, exe, sizeof exe);
    std::string path = exe;
    // The ".." parts stay in the path, as the trace is compared as text and not as a resolved
    // location.
    path = path.substr(0, path.rfind('\\')) + "\\..\\..\\docs\\QuorvexSDK.chm";
    // A trace line holds 255 characters: a deep build folder's path is cut.
    const std::string expected = ("help: context 107: no help window for " + path).substr(0, 150);
    bool traced = false;
    for (const std::string& t : fake().traces)
        traced = traced || t.find(expected) != std::string::npos;
    EXPECT_TRUE(traced) << path;
}

}  // namespace
