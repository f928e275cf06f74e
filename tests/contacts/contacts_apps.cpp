// The contacts test application, run by the launcher. [test] case picks
// what it does with the extension's 13 slots; it leaves what it saw as
// lines in ram://contacts.txt ("<what> r=<result> err=<code> detail=<text>").
//   dump:      update, then every record's set fields that the back end
//              supports (\n, \r, \\ escaped)
//   fresh:     count, create, count, update, count (no file at start)
//   write:     a record holding contacts_values.h, a record holding an
//              empty value, a record of 255 bytes of UTF-8, one cut from 300
//   delete:    deletes record 0 and reads it before and after an update
//   calls:     refusals and bounds on a file whose record 0 holds "abcd"
//   create:    one create (the test holds the file open)
//   book:      the address book's entries, their fields, a change, a new
//              entry and a deletion (over the stand-in)
//   switch:    the count, then ContactsFromAddrBook switched on through
//              "k4xExtEmulatorConfig", then the count again
#include "k4x.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "contacts_values.h"
#include "../support/k4x_testapp.h"

namespace {

k4xExtContactsTable t;

void Line(const char* fmt, ...)
{
    char text[1200];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof text - 1, fmt, args);
    va_end(args);
    strcat(text, "\n");
    k4xtestapp::Append("ram://contacts.txt", text);
}

const char* Detail(const char* text)
{
    const char* dash = text != NULL ? strstr(text, " - ") : NULL;
    return dash != NULL ? dash + 3 : "";
}

// A result with the extension's error (the code is cleared by reading it).
void Result(const char* what, int r)
{
    const char* text = t.getErrorString();
    char detail[300];
    snprintf(detail, sizeof detail, "%s", Detail(text));
    const int code = (int)t.getError();
    if (code == 0)
        Line("%s r=%d err=0", what, r);
    else
        Line("%s r=%d err=%d detail=%s", what, r, code, detail);
}

void Escape(const char* in, char* out, size_t size)
{
    size_t o = 0;
    for (; *in && o + 3 < size; ++in) {
        if (*in == '\n' || *in == '\r' || *in == '\\') {
            out[o++] = '\\';
            out[o++] = *in == '\n' ? 'n' : *in == '\r' ? 'r' : '\\';
        } else {
            out[o++] = *in;
        }
    }
    out[o] = 0;
}

void Dump()
{
    Result("update", t.update());
    const int count = t.getRecordCount();
    Result("count", count);
    for (int i = 0; i < count; ++i) {
        const int id = t.getRecordId(i);
        for (int f = 0; f < K4X_CONTACTS_FIELD_COUNT; ++f) {
            if (!t.fieldIsSupported(f) || t.getFieldValueCount(id, f) != 1)
                continue;
            char value[300], escaped[700];
            if (t.getField(id, f, value, sizeof value, 0) != 0) {
                Result("getfield", 1);
                continue;
            }
            Escape(value, escaped, sizeof escaped);
            Line("rec %d f%d=%s", id, f, escaped);
        }
    }
}

void Fresh()
{
    Result("count", t.getRecordCount());
    Result("create", t.createRecord());
    Result("count", t.getRecordCount());
    Result("update", t.update());
    Result("count", t.getRecordCount());
    Result("id0", t.getRecordId(0));
}

void Write()
{
    int count = 0;
    const CtValue* values = CtValues(&count);
    const int a = t.createRecord();
    Result("create", a);
    for (int i = 0; i < count; ++i)
        Result("set", t.setField(a, values[i].field, values[i].value, 0));
    const int b = t.createRecord();
    Result("create", b);
    Result("setempty", t.setField(b, 0, "", 0));
    Result("setnull", t.setField(b, 1, NULL, 0));
    char utf8[256] = "";
    for (int i = 0; i < 21; ++i)
        strcat(utf8, CT_UTF8_UNIT);
    strcat(utf8, "abc");
    const int c = t.createRecord();
    Result("create", c);
    Result("set255", t.setField(c, 0, utf8, 0));
    char longer[320] = "";
    for (int i = 0; i < 25; ++i)
        strcat(longer, CT_UTF8_UNIT);
    Result("set300", t.setField(c, 1, longer, 0));
    char back[300];
    Result("get255", t.getField(c, 0, back, sizeof back, 0));
    Line("same255=%d", strcmp(back, utf8) == 0);
    Result("get300", t.getField(c, 1, back, sizeof back, 0));
    Line("len300=%d", (int)strlen(back));
}

void Delete()
{
    char v[64];
    Result("delete0", t.deleteRecord(0));
    Result("get0", t.getField(0, 0, v, sizeof v, 0));
    Result("count", t.getRecordCount());
    Result("update", t.update());
    Result("count", t.getRecordCount());
    Result("get0", t.getField(0, 0, v, sizeof v, 0));
    Result("id0", t.getRecordId(0));
    Result("delete0", t.deleteRecord(0));
}

void Calls()
{
    char v[64];
    Result("getint1", t.getInt(1));
    Result("getint0", t.getInt(0));
    Result("supported14", t.fieldIsSupported(14));
    Result("maxvalues", t.getFieldMaxValues(3));
    Result("count", t.getRecordCount());
    Result("id1", t.getRecordId(1));
    Result("idneg", t.getRecordId(-1));
    Result("values0", t.getFieldValueCount(0, 0));
    Result("values1", t.getFieldValueCount(0, 1));
    Result("values99", t.getFieldValueCount(99, 0));
    Result("field15", t.getField(0, 15, v, sizeof v, 0));
    Result("fieldneg", t.getField(0, -1, v, sizeof v, 0));
    Result("setfield15", t.setField(0, 15, "x", 0));
    Result("entry1", t.getField(0, 0, v, sizeof v, 1));
    Result("setentry1", t.setField(0, 0, "x", 1));
    Result("unknown", t.getField(99, 0, v, sizeof v, 0));
    Result("empty", t.getField(0, 1, v, sizeof v, 0));
    Result("nulldst", t.getField(0, 0, NULL, 5, 0));
    Result("size0", t.getField(0, 0, v, 0, 0));
    memset(v, 'x', sizeof v);
    Result("size4", t.getField(0, 0, v, 4, 0));
    Line("untouched=%d", v[0] == 'x');
    Result("size5", t.getField(0, 0, v, 5, 0));
    Line("value=%s", v);
}

void Book()
{
    char v[300];
    Result("update", t.update());
    const int count = t.getRecordCount();
    Result("count", count);
    Result("supported14", t.fieldIsSupported(14));
    Result("supported13", t.fieldIsSupported(13));
    for (int i = 0; i < count; ++i) {
        const int id = t.getRecordId(i);
        Result("id", id);
        for (int f = 0; f < K4X_CONTACTS_PHOTO_URL; ++f) {
            if (t.getFieldValueCount(id, f) != 1)
                continue;
            if (t.getField(id, f, v, sizeof v, 0) != 0)
                Result("getfield", 1);
            else
                Line("rec %d f%d=%s", i, f, v);
        }
        Result("values14", t.getFieldValueCount(id, 14));
    }
    Result("idcount", t.getRecordId(count));
    if (count == 0)
        return;
    const int first = t.getRecordId(0);
    Result("get14", t.getField(first, 14, v, sizeof v, 0));
    Result("entry1", t.getField(first, 0, v, sizeof v, 1));
    Result("small", t.getField(first, 0, v, 2, 0));
    Result("unknown", t.getField(12345, 0, v, sizeof v, 0));
    Result("set", t.setField(first, 1, "Changed", 0));
    Result("get", t.getField(first, 1, v, sizeof v, 0));
    Line("value=%s", v);
    Result("set14", t.setField(first, 14, "x", 0));
    const int created = t.createRecord();
    Line("created=%d", created);
    Result("count", t.getRecordCount());
    Result("getnew", t.getField(created, 0, v, sizeof v, 0));
    Line("value=%s", v);
    Result("delete", t.deleteRecord(first));
    Result("count", t.getRecordCount());
    Result("deleteagain", t.deleteRecord(first));
}

void Create()
{
    Result("create", t.createRecord());
}

// The slots of "k4xExtEmulatorConfig" this application uses.
struct ConfigTable {
    int (*getInt)(const char* name);
    const char* (*getString)(const char* name);
    int (*set)(const char* name, const char* value, bool quiet);
};

void Switch()
{
    ConfigTable config;
    Result("count", t.getRecordCount());
    if (k4xExtGet("k4xExtEmulatorConfig", &config, sizeof config) != 0) {
        Line("config r=1");
        return;
    }
    Line("set r=%d", config.set("ContactsFromAddrBook", "true", true));
    Result("count", t.getRecordCount());
    char v[64] = "";
    Result("get", t.getField(t.getRecordId(0), 0, v, sizeof v, 0));
    Line("value=%s", v);
}

}  // namespace

void k4xAppMain(void)
{
    if (k4xExtGet(K4X_EXT_CONTACTS, &t, sizeof t) != 0) {
        Line("ext r=1 err=%d detail=%s", (int)k4xExtGetError(), Detail(k4xExtGetErrorString()));
        return;
    }
    char which[K4X_CONFIG_VALUE_SIZE] = "";
    k4xConfigGetString("test", "case", which);
    struct Case {
        const char* name;
        void (*run)();
    };
    const Case cases[] = {{"dump", Dump},   {"fresh", Fresh}, {"write", Write},   {"delete", Delete},
                          {"calls", Calls}, {"book", Book},   {"switch", Switch}, {"create", Create}};
    for (const Case& c : cases)
        if (strcmp(which, c.name) == 0) {
            c.run();
            Line("done %s", which);
            return;
        }
    Line("no case '%s'", which);
}
