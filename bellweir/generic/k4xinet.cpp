// Internet addresses: the application's 268-byte record, its dotted and
// text forms, byte-order swaps and the port rule that tells how a record
// keeps its port.
#include "k4xsocket.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "k4xdevice_lifecycle.h"
#include "k4xerror.h"
#include "qztrace.h"

static_assert(sizeof(k4xInetAddress) == 268, "the application's record is 268 bytes");
static_assert(offsetof(k4xInetAddress, name) == 1, "name at 1");
static_assert(offsetof(k4xInetAddress, isShortName) == 129, "short-name flag at 129");
static_assert(offsetof(k4xInetAddress, address) == 132, "address at 132");
static_assert(offsetof(k4xInetAddress, port) == 136, "port at 136");
static_assert(offsetof(k4xInetAddress, text) == 138, "text at 138");

namespace {

// The address's four bytes in memory order, as the dotted text shows them.
void Dotted(u32 address, char out[16])
{
    const u8* b = (const u8*)&address;
    snprintf(out, 16, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

// One part of an address as inet_addr reads it: decimal, octal after a
// leading 0, hexadecimal after 0x; p moves past it. False without a digit,
// with a digit out of its base, or past 32 bits.
bool Part(const char** p, u32* value)
{
    const char* s = *p;
    unsigned base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    } else if (s[0] == '0') {
        base = 8;
    }
    u64 v = 0;
    int digits = 0;
    for (;; ++s, ++digits) {
        unsigned d;
        if (*s >= '0' && *s <= '9')
            d = (unsigned)(*s - '0');
        else if (base == 16 && *s >= 'a' && *s <= 'f')
            d = (unsigned)(*s - 'a' + 10);
        else if (base == 16 && *s >= 'A' && *s <= 'F')
            d = (unsigned)(*s - 'A' + 10);
        else
            break;
        if (d >= base)
            return false;
        v = v * base + d;
        if (v > 0xFFFFFFFFu)
            return false;
    }
    if (digits == 0)
        return false;
    *value = (u32)v;
    *p = s;
    return true;
}

}  // namespace

bool k4xInetPortIsHostOrder(void)
{
    const k4xDeviceGlobals* d = &g_k4xDeviceGlobals;
    return d->appVersionMajor == 2 && d->appVersionMinor <= 4;
}

u16 k4xInetPortToNet(u16 field)
{
    return k4xInetPortIsHostOrder() ? k4xInetHtons(field) : field;
}

u16 k4xInetPortFromNet(u16 net)
{
    return k4xInetPortIsHostOrder() ? k4xInetNtohs(net) : net;
}

void k4xInetFill(k4xInetAddress* out, u32 address, u16 port)
{
    memset(out, 0, sizeof *out);
    out->address = address;
    out->port = k4xInetPortFromNet(port);
}

void k4xInetFormat(const k4xInetAddress* a, char out[128])
{
    if (a->isName) {
        if (a->isShortName)
            snprintf(out, 128, "@%.6s", a->name);
        else
            snprintf(out, 128, "%.127s", a->name);
        return;
    }
    char dotted[16];
    Dotted(a->address, dotted);
    // The port in host order, whichever way the record keeps it.
    u16 port = k4xInetNtohs(k4xInetPortToNet(a->port));
    snprintf(out, 128, "%s:%d", dotted, (int)port);
}

extern "C" {

u32 k4xInetHtonl(u32 v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

u32 k4xInetNtohl(u32 v)
{
    return k4xInetHtonl(v);
}

u16 k4xInetHtons(u16 v)
{
    return (u16)((v >> 8) | (v << 8));
}

u16 k4xInetNtohs(u16 v)
{
    return k4xInetHtons(v);
}

// The forms inet_addr takes: one to four parts separated by dots, each
// decimal, octal or hexadecimal, the last filling the bytes left ("1.2.3"
// is 1.2.0.3, "127.1" is 127.0.0.1). 255.255.255.255 is the broadcast
// address, not a failure as inet_addr's INADDR_NONE would make it.
k4xResult k4xInetAton(u32* address, const char* text)
{
    QZ_TRACE(SOCKET, ("k4xInetAton: '%s'", text != NULL ? text : "(null)"));
    if (address == NULL || text == NULL)
        return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    u32 parts[4];
    int n = 0;
    const char* p = text;
    bool ok = true;
    while (ok) {
        ok = Part(&p, &parts[n++]);
        if (!ok || *p != '.')
            break;
        ++p;
        ok = n < 4;
    }
    ok = ok && *p == 0;
    // Every part but the last is one byte; the last fills the rest.
    u32 value = 0;
    for (int i = 0; ok && i < n - 1; ++i) {
        ok = parts[i] <= 0xFF;
        value |= parts[i] << (24 - 8 * i);
    }
    if (ok) {
        const u32 restMax = n == 1 ? 0xFFFFFFFFu : 0xFFFFFFFFu >> (8 * (n - 1));
        ok = parts[n - 1] <= restMax;
        value |= parts[n - 1];
    }
    if (!ok) {
        *address = 0xFFFFFFFFu;
        return 1;
    }
    *address = k4xInetHtonl(value);
    return 0;
}

char* k4xInetNtoa(u32 address, char* buffer, u32 size)
{
    if (buffer == NULL) {
        k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
        return NULL;
    }
    char dotted[16];
    Dotted(address, dotted);
    if (strlen(dotted) >= size) {
        QZ_TRACE(SOCKET, ("k4xInetNtoa: buffer to short"));
        return NULL;
    }
    memcpy(buffer, dotted, strlen(dotted) + 1);
    return buffer;
}

char* k4xInetToString(k4xInetAddress* address)
{
    static char s_none[1];
    if (address == NULL) {
        k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
        s_none[0] = 0;
        return s_none;
    }
    char text[128];
    k4xInetFormat(address, text);
    memcpy(address->text, text, strlen(text) + 1);
    return address->text;
}

}  // extern "C"
