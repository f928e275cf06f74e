// The extensions' test application, run by the launcher. [test] case picks
// what it does; it leaves what it saw as lines in ram://ext.txt.
//   tables:    every built front end through k4xExtGet with exact, one-slot,
//              zero, uneven and oversized sizes, calls through the thunks
//   devices:   vibra refusals and camera answers
//   shake:     a vibration of 1 s, then waits until it is over
//   location:  get, start, get, start again
//   sms:       callback ids and refusals of the SMS table
//   exec:      ram://target.txt opened with exitAfter, after a missing file;
//              the next run ([test] after=1) reads the exit code left
//   exectry:   ram://target.txt opened once, no exit after: its result
//   read:      two read-string questions, plain and masked
//   clipboard: "hello" out, then what the test puts there, then empty
//              and foreign data
#include "k4x.h"
#include "k4x/k4x_ext_tables.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "../support/k4x_testapp.h"
#include "ext_frontends.h"

namespace {

void Line(const char* fmt, ...)
{
    char text[700];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text - 1, fmt, args);
    va_end(args);
    strcat(text, "\n");
    k4xtestapp::Append("ram://ext.txt", text);
}

int Param(const char* name)
{
    int v = 0;
    k4xConfigGetInt("test", name, &v);
    return v;
}

void Yield(int ms)
{
    const u64 end = k4xTimerGetMs() + (u64)ms;
    while (k4xTimerGetMs() < end)
        k4xDeviceYield(5);
}

// Waits (yielding) until the test has made ram://<name>.
bool WaitForFile(const char* name, int ms)
{
    const u64 end = k4xTimerGetMs() + (u64)ms;
    while (k4xTimerGetMs() < end) {
        k4xFile* f = k4xFileOpen(name, "rb");
        if (f != NULL) {
            k4xFileClose(f);
            return true;
        }
        k4xDeviceYield(20);
    }
    return false;
}

// The detail after " - " in an error text.
const char* Detail(const char* text)
{
    const char* dash = strstr(text, " - ");
    return dash != NULL ? dash + 3 : text;
}

const unsigned char kFill = 0xA5;

// How many leading slots were written and whether anything past them was.
void Probe(const char* name, unsigned size, int* result, unsigned* written, bool* beyond)
{
    void* table[20];
    memset(table, kFill, sizeof table);
    *result = k4xExtGet(name, table, size);
    *written = 0;
    void* untouched;
    memset(&untouched, kFill, sizeof untouched);
    while (*written < 20 && table[*written] != untouched && table[*written] != NULL)
        ++*written;
    const unsigned char* bytes = (const unsigned char*)table;
    *beyond = false;
    for (unsigned i = *written * (unsigned)sizeof(void*); i < sizeof table; ++i)
        if (bytes[i] != kFill)
            *beyond = true;
}

void Tables()
{
    const unsigned slot = (unsigned)sizeof(void*);
    for (const ExtFrontEnd& fe : kExtFrontEnds) {
        struct Size {
            const char* what;
            unsigned size;
        };
        const Size sizes[] = {{"exact", fe.slots * slot},
                              {"one", slot},
                              {"zero", 0},
                              {"uneven", (fe.slots - 1) * slot + 3},
                              {"over", fe.slots * slot + slot}};
        for (const Size& s : sizes) {
            int r;
            unsigned written;
            bool beyond;
            Probe(fe.name, s.size, &r, &written, &beyond);
            Line("%s %s r=%d slots=%u beyond=%d", fe.name, s.what, r, written, beyond ? 1 : 0);
        }
        Line("%s over error=%d '%s'", fe.name, (int)k4xExtGetError(), Detail(k4xExtGetErrorString()));
    }
    void* t[4];
    const int missing = k4xExtGet("NoSuchThing", t, sizeof t);
    const char* missingText = Detail(k4xExtGetErrorString());
    Line("missing r=%d error=%d '%s'", missing, (int)k4xExtGetError(), missingText);
    Line("win32surface r=%d", (int)k4xExtGet("win32surface", t, sizeof(void*)));
    t[0] = NULL;
    const int hook = k4xExtGet("win32uiprocessmessage", t, sizeof(void*));
    Line("win32uiprocessmessage r=%d slot=%d", hook, t[0] != NULL ? 1 : 0);

    // Calls through the thunks.
    k4xExtClipboardTable clip;
    k4xExtEmulatorConfigTable config;
    k4xExtDebugHeapTable heap;
    k4xExtNDSSimulatorTable nds;
    k4xWindowFunctions window;
    if (k4xExtGet(K4X_EXT_CLIPBOARD, &clip, sizeof clip) == 0 &&
        k4xExtGet(K4X_EXT_EMULATOR_CONFIG, &config, sizeof config) == 0 &&
        k4xExtGet(K4X_EXT_DEBUG_HEAP, &heap, sizeof heap) == 0 &&
        k4xExtGet(K4X_EXT_NDS_SIMULATOR, &nds, sizeof nds) == 0 &&
        k4xExtGet("Window", &window, sizeof window) == 0)
        Line("calls code=%d vibra=%d heap=%d display=%d window=%d", (int)clip.errorCode(),
             config.getInt("VibraEnabled"), heap.getSize() > 0 ? 1 : 0, (int)nds.selectDisplay(0),
             (int)window.unused());
}

void Devices()
{
    Line("vibra available=%d enabled=%d threshold=%d", (int)k4xVibraGetInt(0), (int)k4xVibraGetInt(1),
         (int)k4xVibraGetInt(2));
    int r = k4xVibraGetInt(9);
    Line("vibra bad property=%d error=%d", r, (int)k4xVibraGetError());
    k4xVibraSetInt(2, 20);
    r = k4xVibraVibrate(10, 300);
    const char* text = Detail(k4xVibraGetErrorString());
    Line("vibra level 10 r=%d error=%d '%s'", r, (int)k4xVibraGetError(), text);
    k4xVibraSetInt(2, 0);
    k4xVibraSetInt(1, 0);
    r = k4xVibraVibrate(10, 300);
    Line("vibra disabled r=%d '%s'", r, Detail(k4xVibraGetErrorString()));
    k4xVibraSetInt(1, 1);
    k4xExtEmulatorConfigTable config;
    if (k4xExtGet(K4X_EXT_EMULATOR_CONFIG, &config, sizeof config) == 0) {
        config.set("VibraEnabled", "false", true);
        r = k4xVibraSetInt(1, 1);
        text = Detail(k4xVibraGetErrorString());
        const int code = k4xVibraGetError();
        Line("vibra off set=%d error=%d '%s' vibrate=%d", r, code, text, (int)k4xVibraVibrate(200, 10));
        config.set("VibraEnabled", "true", true);
        Line("vibra on again set=%d", (int)k4xVibraSetInt(1, 1));
    }
    const int p0 = k4xCameraGetInt(0), p1 = k4xCameraGetInt(1), p2 = k4xCameraGetInt(2);
    Line("camera get=%d,%d bad=%d error=%d", p0, p1, p2, (int)k4xCameraGetError());
    const int types[] = {0, 1, 2, 5, -1};
    for (int type : types) {
        r = k4xCameraStart(type);
        Line("camera start %d r=%d error=%d", type, r, (int)k4xCameraGetError());
    }
    Line("camera stop r=%d", (int)k4xCameraStop());
}

void Shake()
{
    Line("vibrate r=%d", (int)k4xVibraVibrate(200, 1000));
    Yield(1300);
    Line("still");
    Yield(400);
}

void Location()
{
    k4xExtLocationTable loc;
    if (k4xExtGet(K4X_EXT_LOCATION, &loc, sizeof loc) != 0) {
        Line("location not found '%s'", Detail(k4xExtGetErrorString()));
        return;
    }
    k4xLocation l;
    memset(&l, 0, sizeof l);
    Line("get before start=%d", (int)loc.get(&l));
    Line("stop before start=%d", (int)loc.stop());
    Line("start=%d", (int)loc.start());
    Line("get null=%d", (int)loc.get(NULL));
    int r = loc.get(&l);
    Line("get=%d %.4f %.4f %.1f %.1f %.1f", r, l.latitude, l.longitude, l.altitude, l.horizontalAccuracy,
         l.verticalAccuracy);
    Line("start again=%d", (int)loc.start());
    const int stopped = loc.stop();
    Line("stop=%d get=%d", stopped, (int)loc.get(&l));
}

s32 OnSms(void*, void*)
{
    return 0;
}

void Sms()
{
    k4xExtSMSTable sms;
    if (k4xExtGet(K4X_EXT_SMS, &sms, sizeof sms) != 0) {
        const char* text = Detail(k4xExtGetErrorString());
        Line("sms not found error=%d '%s'", (int)k4xExtGetError(), text);
        return;
    }
    const int r0 = sms.registerCallback(0, (void*)OnSms, NULL);
    const int r1 = sms.registerCallback(1, (void*)OnSms, NULL);
    const int r2 = sms.registerCallback(2, (void*)OnSms, NULL);
    Line("register 0=%d 1=%d 2=%d", r0, r1, r2);
    Line("unregister 1=%d", (int)sms.unRegister(1, (void*)OnSms));
    Line("send null=%d", (int)sms.sendMessage(NULL, "123"));
    Line("send=%d", (int)sms.sendMessage("hi", "+441234"));
    Line("receive start=%d", (int)sms.receiveStart());
    sms.receiveStop();
}

// The OS exec table and the target as the test wrote it, quotes and all;
// false (and said) without the table.
bool ExecSetUp(k4xExtOSExecTable* os, char* target, u32 size)
{
    if (k4xExtGet(K4X_EXT_OS_EXEC, os, sizeof *os) != 0) {
        Line("exec not found");
        return false;
    }
    memset(target, 0, size);
    k4xFile* f = k4xFileOpen("ram://target.txt", "rb");
    if (f != NULL) {
        k4xFileRead(target, 1, size - 1, f);
        k4xFileClose(f);
    }
    return true;
}

void Exec()
{
    k4xExtOSExecTable os;
    char target[512];
    if (!ExecSetUp(&os, target, sizeof target))
        return;
    Line("missing=%d", (int)os.execute("Z:\\no\\such\\file.k4xnothing", false));
    const int null = os.execute(NULL, false);
    Line("null=%d empty=%d", null, (int)os.execute("", false));
    k4xDeviceSetInt(15, 7);
    k4xDeviceExecPushNext(NULL, "[test]\nafter=1\n", NULL);
    Line("open=%d", (int)os.execute(target, true));
    // exitAfter ends the application: what follows runs only until the
    // next yield.
    Yield(2000);
    Line("still running");
}

// The target once, with no exit after: its result.
void ExecTry()
{
    k4xExtOSExecTable os;
    char target[512];
    if (!ExecSetUp(&os, target, sizeof target))
        return;
    Line("open=%d", (int)os.execute(target, false));
}

void After()
{
    Line("previous exit=%d", (int)k4xDeviceGetInt(15));
}

void Read()
{
    k4xExtOSReadStringTable rs;
    if (k4xExtGet(K4X_EXT_OS_READ_STRING, &rs, sizeof rs) != 0) {
        Line("read not found");
        return;
    }
    const char* a = rs.readString("Frage \xce\xb1\xce\xb2 one", 0);
    Line("answer one %s '%s'", a != NULL ? "text" : "null", a != NULL ? a : "");
    const char* b = rs.readString("Frage \xce\xb1\xce\xb2 two", 7);
    Line("answer two %s '%s'", b != NULL ? "text" : "null", b != NULL ? b : "");
}

void Clipboard()
{
    k4xExtClipboardTable clip;
    if (k4xExtGet(K4X_EXT_CLIPBOARD, &clip, sizeof clip) != 0) {
        Line("clipboard not found");
        return;
    }
    Line("set null=%d", (int)clip.setText(NULL));
    Line("set=%d", (int)clip.setText("hello"));
    char own[16] = "";
    Line("own=%d '%s'", (int)clip.getText(own, sizeof own), own);
    // The test puts a text of its own there through X, then makes the file.
    if (!WaitForFile("ram://put", 20000)) {
        Line("no put");
        return;
    }
    char buf[64] = "";
    s32 n = 0;
    // Wine takes the X selection over a moment after it changed.
    for (int i = 0; i < 100; ++i) {
        n = clip.getText(buf, sizeof buf);
        if (strcmp(buf, "hello") != 0)
            break;
        Yield(50);
    }
    Line("read=%d '%s'", (int)n, buf);
    char small[8];
    memset(small, 'x', sizeof small);
    n = clip.getText(small, 3);
    Line("small=%d '%s' after=%c", (int)n, small, small[3]);
    memset(small, 'x', sizeof small);
    const int none = clip.getText(NULL, 8);
    const int zero = clip.getText(small, 0);
    Line("no buffer=%d zero=%d untouched=%c", none, zero, small[0]);
    const int emptied = clip.setText("");
    Line("empty set=%d get=%d", emptied, (int)clip.getText(buf, sizeof buf));
    Line("emptied");
    if (!WaitForFile("ram://foreign", 20000)) {
        Line("no foreign");
        return;
    }
    Line("foreign get=%d", (int)clip.getText(buf, sizeof buf));
}

}  // namespace

void k4xAppMain(void)
{
    if (Param("after") != 0) {
        After();
        return;
    }
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {{"tables", Tables},     {"devices", Devices}, {"shake", Shake},
                          {"location", Location}, {"sms", Sms},         {"exec", Exec},
                          {"exectry", ExecTry},   {"read", Read},       {"clipboard", Clipboard}};
    for (const Case& c : cases)
        if (strcmp(which, c.name) == 0) {
            c.run();
            Line("done");
            return;
        }
    Line("no case '%s'", which);
}
