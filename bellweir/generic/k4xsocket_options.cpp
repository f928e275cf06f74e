// The socket device's integer and string properties, and the two calls of
// the socket-option extension.
#include "k4xsocket.h"

#include <stdio.h>
#include <string.h>

#include "k4xemulator_config.h"
#include "k4xerror.h"
#include "qztrace.h"

namespace {

// Answers the socket device's integer and string queries and passes option calls on to the host
// socket. String results share the one buffer in g, so a later string query overwrites the text
// that an earlier one returned. Property and option calls alike begin with k4xSocketServiceOff.
// The two option calls go through OptionUsable first, because HostOption indexes its table without
// a check of its own.
k4xSocketGlobals* const g = &g_k4xSocketGlobals;

int Param()
{
    return k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL, NULL);
}

// The service's text buffer with at most 63 characters of text.
const char* Text(const char* text)
{
    // Longer text is cut and still terminated. The text must not point into g->text itself, since
    // snprintf may not copy between overlapping buffers.
    snprintf(g->text, sizeof g->text, "%s", text);
    return g->text;
}

const char* NoText()
{
    g->text[0] = 0;
    return g->text;
}

// The full name after its first dot: "pc.lan.test" gives "lan.test", and a name without a dot is
// returned whole. A host without an address is only traced, while other failures raise the
// parameter error.
const char* DomainName()
{
    char full[256];
    switch (k4xSocketFullHostName_platform(full, sizeof full)) {
    case K4X_SOCKET_FULL_NAME_OK: break;
    case K4X_SOCKET_FULL_NAME_NO_ADDRESS:
        QZ_TRACE(SOCKET, ("No address found for host: returning empty string as domain name"));
        return NoText();
    default: Param(); return NoText();
    }
    const char* dot = strchr(full, '.');
    return Text(dot != NULL ? dot + 1 : full);
}

const char* HostName()
{
    // A non-empty setting wins over the machine's own name; an unset or empty one falls through to
    // the host.
    const char* set = k4xEmulatorConfigGetString("SocketHostName");
    if (set != NULL && set[0] != 0)
        return Text(set);
    char name[256];
    if (k4xSocketHostName_platform(name, sizeof name) != 0) {
        Param();
        return NoText();
    }
    return Text(name);
}

// The host option of an extension option (1..5).
k4xHostSocketOption HostOption(s32 option)
{
    static const k4xHostSocketOption kOptions[] = {K4X_HOST_OPT_TCP_NODELAY, K4X_HOST_OPT_KEEPALIVE,
                                                   K4X_HOST_OPT_BROADCAST, K4X_HOST_OPT_ADD_MEMBERSHIP,
                                                   K4X_HOST_OPT_DROP_MEMBERSHIP};
    return kOptions[option - 1];
}

// The checks of both option calls; false: fail with 1.
bool OptionUsable(k4xSocket* s, s32 option, const void* value, bool lengthGiven)
{
    if (k4xSocketServiceOff() || !k4xSocketCheck(s))
        return false;
    // These cases are tested first, so option 0 with a null value raises the plain error and not
    // the message with the option's number.
    if (value == NULL || !lengthGiven || option > K4X_SOCKET_OPT_DROP_MEMBERSHIP) {
        Param();
        return false;
    }
    if (option < K4X_SOCKET_OPT_TCP_NODELAY) {
        k4xErrorRaise(K4X_DEVICE_SOCKET, K4X_SOCKET_ERR_PARAM, K4X_ERROR_PRIORITY_NORMAL,
                      "Unhandled socket option: %d", (int)option);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

s32 k4xSocketGetInt(s32 property)
{
    if (k4xSocketServiceOff())
        return -1;
    s32 v;
    switch (property) {
    case K4X_SOCKET_MAX_SOCKETS: v = K4X_SOCKET_MAX; break;
    case K4X_SOCKET_NETWORK_AVAILABLE: v = k4xEmulatorConfigGetInt("SocketNetworkAvailable"); break;
    // The position of the setting's value in its allowed list.
    case K4X_SOCKET_NETWORK_TYPE: v = k4xEmulatorConfigGetInt("SocketNetworkType"); break;
    case 6: v = 1; break;
    default:
        Param();
        v = -1;
        break;
    }
    QZ_TRACE(SOCKET_VERBOSE, ("k4xSocketGetInt %d -> %d", (int)property, (int)v));
    return v;
}

const char* k4xSocketGetString(s32 property)
{
    if (k4xSocketServiceOff())
        return NoText();
    switch (property) {
    case K4X_SOCKET_DOMAIN_NAME: return DomainName();
    case K4X_SOCKET_HOST_NAME: return HostName();
    case K4X_SOCKET_HTTP_PROXY: {
        const char* proxy = k4xEmulatorConfigGetString("SocketHTTPProxy");
        return Text(proxy != NULL ? proxy : "");
    }
    default: Param(); return NoText();
    }
}

// A host failure answers 1 and records nothing.
k4xResult k4xSocketOptSet(k4xSocket* s, s32 option, const void* value, s32 length)
{
    if (!OptionUsable(s, option, value, length > 0))
        return 1;
    return k4xSocketSetOption_platform(s->host, HostOption(option), value, length) != 0 ? 1 : 0;
}

k4xResult k4xSocketOptGet(k4xSocket* s, s32 option, void* value, s32* length)
{
    // This argument is worked out before OptionUsable runs, so the null test has to come before
    // *length is read.
    if (!OptionUsable(s, option, value, length != NULL && *length > 0))
        return 1;
    return k4xSocketGetOption_platform(s->host, HostOption(option), value, length) != 0 ? 1 : 0;
}

}  // extern "C"
