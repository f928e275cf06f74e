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

// One decimal part of 0..255; p moves past it.
bool Part(const char** p, u8* value)
{
    const char* s = *p;
    unsigned v = 0;
    int digits = 0;
    while (*s >= '0' && *s <= '9' && digits < 4) {
        v = v * 10 + (unsigned)(*s - '0');
        ++s;
        ++digits;
    }
    if (digits == 0 || digits > 3 || v > 255)
        return false;
    *value = (u8)v;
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

// Only four decimal parts make an address: the host's shorter forms
// ("1.2.3", "0x7f.1") and the empty text are refused.
k4xResult k4xInetAton(u32* address, const char* text)
{
    QZ_TRACE(SOCKET, ("k4xInetAton: '%s'", text != NULL ? text : "(null)"));
    if (address == NULL || text == NULL)
        return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
    u8 b[4];
    const char* p = text;
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
        ok = Part(&p, &b[i]);
        if (ok && i < 3)
            ok = *p++ == '.';
    }
    ok = ok && *p == 0;
    if (!ok) {
        *address = 0xFFFFFFFFu;
        return 1;
    }
    memcpy(address, b, 4);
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
