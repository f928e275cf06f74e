// The dialog settings bindings: one process-wide list of bindings (several
// windows may hold bindings at once: a modal dialog beside the modeless
// sensor and SMS windows), the binders, the checks against the permitted
// values and the write-back.
#include "k4xwin32_dlgsettings.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "k4xemulator_config.h"
#include "k4xemulator_prefs.h"
#include "qzarray.h"
#include "qzassert.h"
#include "qztrace.h"

namespace {

// Texts of controls and permitted-values items: 255 characters at most.
const int kTextSize = 256;

// Each binding records its own dialog, which lets Apply and End pick out theirs from the shared
// list. The binders work on current, which Begin sets and End clears.
struct DlgGlobals {
    QzArray<k4xWin32DlgBinding>* bindings;  // null until the first begin
    HWND current;
    int helpContext;
};
DlgGlobals g_dlg;

// The store of a binding.
int GetInt(const char* setting, bool pref)
{
    return pref ? k4xEmulatorPrefGetInt(setting) : k4xEmulatorConfigGetInt(setting);
}
const char* GetString(const char* setting, bool pref)
{
    const char* s = pref ? k4xEmulatorPrefGetString(setting) : k4xEmulatorConfigGetString(setting);
    return s != NULL ? s : "";
}
// Callers scan and compare the result directly, so a null becomes an empty text. ListCheck finds
// no item in an empty text and refuses the value.
const char* GetAllowed(const char* setting, bool pref)
{
    const char* s = pref ? k4xEmulatorPrefGetAllowed(setting) : k4xEmulatorConfigGetAllowed(setting);
    return s != NULL ? s : "";
}
int Set(const char* setting, const char* value, bool pref, bool quiet)
{
    return pref ? k4xEmulatorPrefSet(setting, value, quiet) : k4xEmulatorConfigSet(setting, value, quiet);
}

// A binder on a setting of another type asserts and binds all the same.
void CheckType(const char* setting, bool pref, int want, const char* asWhat)
{
    /* clang-format off */
    static const char* const kConfig[] = {
        "k4xEmulatorConfigGetType(settingName) == CONFIG_TYPE_INT",
        "k4xEmulatorConfigGetType(settingName) == CONFIG_TYPE_BOOL",
        "k4xEmulatorConfigGetType(settingName) == CONFIG_TYPE_STRING",
        "k4xEmulatorConfigGetType(settingName) == CONFIG_TYPE_FLOAT"};
    static const char* const kPref[] = {
        "k4xEmulatorPrefGetType(settingName) == PREF_TYPE_INT",
        "k4xEmulatorPrefGetType(settingName) == PREF_TYPE_BOOL",
        "k4xEmulatorPrefGetType(settingName) == PREF_TYPE_STRING",
        "k4xEmulatorPrefGetType(settingName) == PREF_TYPE_FLOAT"};
    /* clang-format on */
    int type = pref ? k4xEmulatorPrefGetType(setting) : k4xEmulatorConfigGetType(setting);
    // Both tables are indexed by the wanted CONFIG_TYPE number, and preference types are compared
    // with that same number. The two type enumerations and the order of the table entries must
    // therefore stay in step.
    QZ_ASSERT_AS("K4X_INTERNAL", 0, type == want, pref ? kPref[want] : kConfig[want], NULL,
                 "Attempt to use setting %s as %s", setting, asWhat);
}

// The binding owns a heap copy of the setting's name, released by End or ResetGlobals, or right
// here when the append fails. unit is the number of setting units in one unit of the shown text.
void AddBinding(int control, const char* setting, k4xWin32DlgSettingType type, bool pref, s32 unit = 1)
{
    if (g_dlg.bindings == NULL) {
        QZ_TRACE(WINDOW, ("dialog settings: %s bound outside a dialog's initialisation", setting));
        return;
    }
    k4xWin32DlgBinding b;
    b.dialog = g_dlg.current;
    b.controlId = control;
    // The window is kept so that Apply can read the text without searching for the control again.
    b.control = GetDlgItem(g_dlg.current, control);
    size_t n = strlen(setting) + 1;
    b.settingName = (char*)malloc(n);
    if (b.settingName == NULL)
        return;
    memcpy(b.settingName, setting, n);
    b.type = type;
    b.pref = pref ? 1 : 0;
    b.unit = unit;
    if (!g_dlg.bindings->Append(b))
        free(b.settingName);
}

// A bit given in both masks ends up cleared, since the removal is applied last.
void ChangeStyle(HWND control, LONG_PTR add, LONG_PTR remove)
{
    if (control == NULL)
        return;
    LONG_PTR style = GetWindowLongPtrA(control, GWL_STYLE);
    SetWindowLongPtrA(control, GWL_STYLE, (style | add) & ~remove);
}

// Walks a comma-separated permitted-values list: item() for each item
// until it returns false. Blanks after a comma are skipped; an item runs
// up to the next comma (at most 255 characters).
template <typename F>
void ForEachItem(const char* list, const char* setting, F item)
{
    const char* p = list;
    char text[kTextSize];
    for (;;) {
        // sscanf leaves these untouched when it stops early, so they start at zero. For "a, b" the
        // first pass sets itemEnd to 1 and next to 3; the second finds "b" with no comma after it,
        // and next stays 0. An empty item ends the walk.
        int itemEnd = 0, next = 0;
        if (sscanf(p, "%255[^,] %n, %n", text, &itemEnd, &next) != 1)
            return;
        if (!item(text))
            return;
        // No comma followed the item. Either the text is finished or the item ran past 255
        // characters, and the latter is what the assertion reports.
        if (next == 0) {
            // The last item ends the text; anything else did not advance.
            if (p[itemEnd] != 0)
                QZ_ASSERT_AS("K4X_INTERNAL", 0, false, "false", NULL, "Malformed allowedValue field for %s",
                             setting);
            return;
        }
        p += next;
    }
}

void FillCombo(HWND combo, const char* setting, bool pref)
{
    ChangeStyle(combo, 0, CBS_SORT);
    ForEachItem(GetAllowed(setting, pref), setting, [&](const char* item) {
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)item);
        return true;
    });
}

// The message is cut at 1023 characters, which a long list of permitted values can reach.
void Refuse(HWND owner, const char* fmt, ...)
{
    char text[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    MessageBoxA(owner, text, "Error", MB_ICONWARNING);
}

// "Any" permits whatever was typed. Otherwise the text must equal an item exactly, including its
// case; the walk stops at the first match, so found holds the result of the last comparison.
bool ListCheck(HWND owner, const char* setting, const char* text, bool pref)
{
    const char* allowed = GetAllowed(setting, pref);
    if (strcmp(allowed, "Any") == 0)
        return true;
    bool found = false;
    ForEachItem(allowed, setting, [&](const char* item) {
        found = strcmp(item, text) == 0;
        return !found;
    });
    if (!found)
        Refuse(owner, "Setting %s must be one of:\n%s", setting, allowed);
    return found;
}

// unit: setting units per unit the text is in; the permitted range is
// checked and said in the text's units.
bool NumberCheck(HWND owner, const char* setting, const char* text, k4xWin32DlgSettingType type, bool pref,
                 s32 unit)
{
    float value;
    if (type == K4X_DLG_SETTING_HEX) {
        unsigned hex;
        if (sscanf(text, "%x", &hex) != 1) {
            Refuse(owner, "Please enter a hex number for %s", setting);
            return false;
        }
        // Going through s32 gives the upper half of the hex range its negative value: ffffffff is
        // checked as -1, the same number that ValueText writes.
        value = (float)(s32)hex;
    } else if (sscanf(text, "%f", &value) != 1) {
        Refuse(owner, "Please enter a number for %s", setting);
        return false;
    }
    float lo, hi;
    // Permitted values that are not a range such as "0 - 100" are taken as a list of items. The
    // typed text is then compared as text, so "08" does not match "8".
    if (sscanf(GetAllowed(setting, pref), "%f - %f", &lo, &hi) != 2)
        return ListCheck(owner, setting, text, pref);
    if (unit > 1) {
        // Whole units inside the range, read again in double precision.
        double wideLo, wideHi;
        // In float 2147483647 becomes 2147483648, which would allow 2048 megabytes, one more than
        // fits an int. In double the quotient stays just below 2048 and floor gives 2047.
        sscanf(GetAllowed(setting, pref), "%lf - %lf", &wideLo, &wideHi);
        lo = (float)ceil(wideLo / unit);
        hi = (float)floor(wideHi / unit);
    }
    if (lo <= value && value <= hi)
        return true;
    if (type == K4X_DLG_SETTING_HEX)
        Refuse(owner, "Please enter a value for %s between %x and %x", setting, (unsigned)(int)lo,
               (unsigned)(int)hi);
    else if (type == K4X_DLG_SETTING_INT)
        Refuse(owner, "Please enter a value for %s between %.0f and %.0f", setting, (double)lo, (double)hi);
    else
        Refuse(owner, "Please enter a value for %s between %f and %f", setting, (double)lo, (double)hi);
    return false;
}

// The value text a binding writes; text is what its control holds.
void ValueText(const k4xWin32DlgBinding& b, const char* text, char* out, size_t size)
{
    switch (b.type) {
    case K4X_DLG_SETTING_BOOL:
        // The button's state is asked for directly and text is not used, which is why Apply does
        // not read a text for these bindings.
        snprintf(out, size, "%s",
                 IsDlgButtonChecked(b.dialog, b.controlId) == BST_CHECKED ? "true" : "false");
        break;
    case K4X_DLG_SETTING_INT: {
        int v = 0;
        double shown = 0;
        if (b.unit <= 1) {
            if (sscanf(text, "%d", &v) != 1)
                v = 0;
        } else if (sscanf(text, "%lf", &shown) == 1) {
            // Rounds to the nearest setting unit, because the shown text may have lost digits:
            // 1000000 bytes are shown as 0.953674 megabytes, which multiplies back to about
            // 999999.67 and is written as 1000000. The next line limits the result before the
            // cast, so 4096 megabytes become 2147483647.
            const double bytes = floor(shown * b.unit + 0.5);
            v = bytes >= 2147483647.0 ? 2147483647 : bytes <= -2147483647.0 ? -2147483647 : (int)bytes;
        }
        snprintf(out, size, "%d", v);
        break;
    }
    case K4X_DLG_SETTING_FLOAT: {
        double v = 0;
        if (sscanf(text, "%lf", &v) != 1)
            v = 0;
        // Written with sixteen decimals whatever number the field shows; a text with no number is
        // written as zero.
        snprintf(out, size, "%.16lf", v);
        break;
    }
    case K4X_DLG_SETTING_HEX: {
        unsigned v = 0;
        if (sscanf(text, "%x", &v) != 1)
            v = 0;
        // Hex is only the form shown in the dialog. The setting gets decimal, so "ff" is written
        // as "255", which BindInt turns back into hex.
        snprintf(out, size, "%d", (int)v);
        break;
    }
    default: snprintf(out, size, "%s", text); break;
    }
}

}  // namespace

extern "C" {

// Must come before a dialog's binders and be paired with an End for the same dialog, which
// releases its bindings. An existing list is kept, as it may hold bindings of other open windows.
void k4xWin32DlgBegin(HWND dialog)
{
    g_dlg.current = dialog;
    if (g_dlg.bindings == NULL)
        g_dlg.bindings = (QzArray<k4xWin32DlgBinding>*)calloc(1, sizeof(QzArray<k4xWin32DlgBinding>));
}

void k4xWin32DlgSetHelpContext(int context)
{
    g_dlg.helpContext = context;
}

void k4xWin32DlgPreProcess(HWND window, UINT message, WPARAM, LPARAM)
{
    // current is null once a dialog has ended, so without the null test a message with no window
    // would match it and open the help.
    if (message == WM_HELP && window != NULL && window == g_dlg.current)
        k4xWin32ShowHelp(g_dlg.helpContext);
}

// The binders share one pattern: check the type, record the binding, then fill the control from
// the store. Nothing is written back until Apply.
void k4xWin32DlgBindBool(int control, const char* setting, bool pref)
{
    CheckType(setting, pref, CONFIG_TYPE_BOOL, "a bool");
    AddBinding(control, setting, K4X_DLG_SETTING_BOOL, pref);
    CheckDlgButton(g_dlg.current, control, GetInt(setting, pref) != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void k4xWin32DlgBindStringList(int control, const char* setting, bool pref)
{
    CheckType(setting, pref, CONFIG_TYPE_STRING, "a string");
    AddBinding(control, setting, K4X_DLG_SETTING_STRING, pref);
    HWND combo = GetDlgItem(g_dlg.current, control);
    FillCombo(combo, setting, pref);
    // The stored integer is used as an index, so the items have to stand in the order of the
    // permitted values. Apply writes back the selected item's text, not its index.
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)GetInt(setting, pref), 0);
}

void k4xWin32DlgBindIntList(int control, const char* setting, bool pref)
{
    CheckType(setting, pref, CONFIG_TYPE_INT, "an integer");
    AddBinding(control, setting, K4X_DLG_SETTING_INT, pref);
    HWND combo = GetDlgItem(g_dlg.current, control);
    FillCombo(combo, setting, pref);
    const int value = GetInt(setting, pref);
    int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0), selected = -1;
    for (int i = 0; i < count; ++i) {
        char item[kTextSize] = "";
        // CB_GETLBTEXT takes no buffer size, so the length is checked first. An item of exactly
        // 256 characters is skipped too, as its terminator would not fit.
        if (SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0) >= kTextSize)
            continue;
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)item);
        int n;
        // Only the number at the start of an item counts. If several items match, the last one is
        // selected; if none does, the selection is left alone.
        if (sscanf(item, "%d", &n) == 1 && n == value)
            selected = i;
    }
    if (selected >= 0)
        SendMessageA(combo, CB_SETCURSEL, (WPARAM)selected, 0);
}

void k4xWin32DlgBindString(int control, const char* setting, bool pref)
{
    CheckType(setting, pref, CONFIG_TYPE_STRING, "a string");
    AddBinding(control, setting, K4X_DLG_SETTING_STRING, pref);
    SetDlgItemTextA(g_dlg.current, control, GetString(setting, pref));
}

void k4xWin32DlgBindInt(int control, const char* setting, bool pref, bool hex, bool anyText)
{
    CheckType(setting, pref, CONFIG_TYPE_INT, "an integer");
    AddBinding(control, setting, hex ? K4X_DLG_SETTING_HEX : K4X_DLG_SETTING_INT, pref);
    // ES_NUMBER lets the user type digits only. Hex needs letters, and anyText is for fields that
    // must also accept characters such as a minus sign.
    if (!hex && !anyText)
        ChangeStyle(GetDlgItem(g_dlg.current, control), ES_NUMBER, 0);
    const char* text = GetString(setting, pref);
    if (hex) {
        char shown[16];
        // A negative setting is shown as its 32-bit pattern: "-1" appears as ffffffff.
        snprintf(shown, sizeof shown, "%x", (unsigned)atoi(text));
        SetDlgItemTextA(g_dlg.current, control, shown);
    } else {
        SetDlgItemTextA(g_dlg.current, control, text);
    }
}

// The field shows megabytes while the setting holds bytes. The unit stored in the binding makes
// Apply check and convert accordingly: 67108864 is shown as 64, 1572864 as 1.5.
void k4xWin32DlgBindMegabytes(int control, const char* setting, bool pref)
{
    const s32 kMegabyte = 1024 * 1024;
    CheckType(setting, pref, CONFIG_TYPE_INT, "an integer");
    AddBinding(control, setting, K4X_DLG_SETTING_INT, pref, kMegabyte);
    ChangeStyle(GetDlgItem(g_dlg.current, control), ES_NUMBER, 0);
    const int bytes = GetInt(setting, pref);
    char shown[32];
    if (bytes % kMegabyte == 0)
        snprintf(shown, sizeof shown, "%d", bytes / kMegabyte);
    else
        snprintf(shown, sizeof shown, "%.6g", (double)bytes / kMegabyte);
    SetDlgItemTextA(g_dlg.current, control, shown);
}

void k4xWin32DlgBindFloat(int control, const char* setting, bool pref, int decimals)
{
    CheckType(setting, pref, CONFIG_TYPE_FLOAT, "a float");
    AddBinding(control, setting, K4X_DLG_SETTING_FLOAT, pref);
    ChangeStyle(GetDlgItem(g_dlg.current, control), 0, ES_NUMBER);
    char text[kTextSize];
    snprintf(text, sizeof text, "%s", GetString(setting, pref));
    // Zeros are dropped only behind a decimal point: "100" stays "100".
    char* point = strchr(text, '.');
    // Digits past the limit are cut, not rounded: 1.999 with two decimals shows 1.99. Trailing
    // zeros go next, then a bare point, so "48.8500" becomes "48.85" and "2.000" becomes "2". A
    // negative decimals skips the cut.
    if (point != NULL) {
        if (decimals >= 0 && strlen(point + 1) > (size_t)decimals)
            point[1 + decimals] = 0;
        size_t n = strlen(text);
        while (n > 0 && text[n - 1] == '0')
            text[--n] = 0;
        if (n > 0 && text[n - 1] == '.')
            text[--n] = 0;
    }
    SetDlgItemTextA(g_dlg.current, control, text);
}

// Checks a text given in the setting's own units and tells the user why it is refused. The
// Settings Editor uses it for single values and Apply for bindings without a larger unit. Types
// not listed are accepted.
bool k4xWin32DlgValidate(HWND owner, const char* setting, const char* text, k4xWin32DlgSettingType type,
                         bool pref)
{
    switch (type) {
    case K4X_DLG_SETTING_INT:
    case K4X_DLG_SETTING_FLOAT:
    case K4X_DLG_SETTING_HEX: return NumberCheck(owner, setting, text, type, pref, 1);
    case K4X_DLG_SETTING_BOOL:
        if (_stricmp(text, "true") == 0 || _stricmp(text, "false") == 0)
            return true;
        Refuse(owner, "Setting %s must be either 'true' or 'false'", setting);
        return false;
    case K4X_DLG_SETTING_STRING: return ListCheck(owner, setting, text, pref);
    default: return true;
    }
}

// Works in three passes, reading, checking and writing, so one refused value leaves all settings
// unwritten and the bindings in place for another try. skipValidation drops the checks and also
// makes the writes quiet.
bool k4xWin32DlgApply(HWND dialog, bool end, bool skipValidation)
{
    if (g_dlg.bindings == NULL)
        return true;
    QzArray<k4xWin32DlgBinding>& list = *g_dlg.bindings;
    // Each control's text is read once, from the window found when it was
    // bound (a look-up by id walks the dialog's children again), then
    // checked and written.
    typedef char Text[kTextSize];
    // texts[i] belongs to list.p[i]. At least one element is requested because calloc may return
    // null for none, which would look like a failure. The zeroed memory makes a text that cannot
    // be read empty.
    Text* texts = (Text*)calloc(list.num_p > 0 ? list.num_p : 1, sizeof(Text));
    if (texts == NULL)
        return false;
    for (u32 i = 0; i < list.num_p; ++i) {
        const k4xWin32DlgBinding& b = list.p[i];
        if (b.dialog != dialog || b.type == K4X_DLG_SETTING_BOOL)
            continue;
        // A window handle can be reused after its window is destroyed, so it must still be a child
        // of this dialog; if not, the control is looked up by its id.
        if (b.control != NULL && IsWindow(b.control) && GetParent(b.control) == dialog)
            GetWindowTextA(b.control, texts[i], kTextSize);
        else
            GetDlgItemTextA(dialog, b.controlId, texts[i], kTextSize);
    }
    if (!skipValidation) {
        for (u32 i = 0; i < list.num_p; ++i) {
            const k4xWin32DlgBinding& b = list.p[i];
            if (b.dialog != dialog || b.type == K4X_DLG_SETTING_BOOL)
                continue;
            // Validate assumes a unit of 1, so bindings with a larger unit go straight to
            // NumberCheck.
            const bool valid =
                b.unit > 1 ? NumberCheck(dialog, b.settingName, texts[i], b.type, b.pref != 0, b.unit)
                           : k4xWin32DlgValidate(dialog, b.settingName, texts[i], b.type, b.pref != 0);
            if (!valid) {
                free(texts);
                return false;
            }
        }
    }
    for (u32 i = 0; i < list.num_p; ++i) {
        const k4xWin32DlgBinding& b = list.p[i];
        if (b.dialog != dialog)
            continue;
        char value[kTextSize + 32];
        ValueText(b, texts[i], value, sizeof value);
        Set(b.settingName, value, b.pref != 0, skipValidation);
    }
    free(texts);
    // End may free the array that list refers to, so nothing after this point may use list or a
    // binding.
    if (end)
        k4xWin32DlgEnd(dialog);
    k4xEmulatorConfigSetUserActing(true);
    k4xEmulatorConfigSave(false);
    k4xEmulatorConfigSetUserActing(false);
    k4xEmulatorPrefSave();
    return true;
}

void k4xWin32DlgEnd(HWND dialog)
{
    g_dlg.current = NULL;
    // OK ends twice (Apply, then the command): the list may be gone.
    if (g_dlg.bindings == NULL)
        return;
    QzArray<k4xWin32DlgBinding>& list = *g_dlg.bindings;
    // Closes the gaps in place and keeps the order: with bindings of dialogs A, B, A, C, ending A
    // leaves B, C and a count of 2.
    u32 kept = 0;
    for (u32 i = 0; i < list.num_p; ++i) {
        if (list.p[i].dialog == dialog)
            free(list.p[i].settingName);
        else
            list.p[kept++] = list.p[i];
    }
    list.num_p = kept;
    // Once the last binding is gone the list itself is freed, and the null pointer tells Begin to
    // create a new one.
    if (kept == 0) {
        list.Free();
        free(g_dlg.bindings);
        g_dlg.bindings = NULL;
    }
}

// After a refused OK the dialog stays open with its bindings. Cancel releases them without writing
// anything. Other commands are ignored.
void k4xWin32DlgOnCommand(HWND dialog, int command)
{
    if (command == IDOK) {
        if (k4xWin32DlgApply(dialog, true, false)) {
            k4xWin32DlgEnd(dialog);
            EndDialog(dialog, IDOK);
        }
    } else if (command == IDCANCEL) {
        k4xWin32DlgEnd(dialog);
        EndDialog(dialog, IDCANCEL);
    }
}

// Counts the bindings of all open dialogs together, not those of one.
int k4xWin32DlgBindingCount(void)
{
    return g_dlg.bindings != NULL ? (int)g_dlg.bindings->num_p : 0;
}

// Drops the bindings of every dialog, including open ones, after which their Apply returns true
// without writing. The names are freed before the array that holds their pointers.
void k4xWin32DlgResetGlobals(void)
{
    if (g_dlg.bindings != NULL) {
        for (u32 i = 0; i < g_dlg.bindings->num_p; ++i)
            free(g_dlg.bindings->p[i].settingName);
        g_dlg.bindings->Free();
        free(g_dlg.bindings);
    }
    g_dlg = DlgGlobals();
}

}  // extern "C"
