"""dnssd.dll against avahi on the namespace's loopback: browse and resolve
a service avahi publishes, a service registered through dnssd.dll as
avahi-browse sees it, name conflicts both ways, and a registration against
a peer that floods the group and claims every name.

    python3 interop.py PROBE_EXE DNSSD_DLL CASE   (inside scripts/netns-run)
    python3 interop.py --list             (the cases, for CMake)
"""
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import time

from discovery_peer import (avahi_browse, avahi_host, avahi_publish, probe,
                            require_namespace)
from hostile_peer import HostilePeer


def poll(what, test, timeout):
    """Runs test() until it gives something true; that, or fails."""
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        last = test()
        if last:
            return last
        time.sleep(0.3)
    raise AssertionError("%s not seen within %.0f s (last: %r)" % (what, timeout, last))


def browse_avahi_service(build):
    pub = avahi_publish("AvahiSvc", 9090, "k=v", "a=1")
    browser = None
    try:
        pub.expect(lambda l: "Established under name 'AvahiSvc'" in l, 15, "established")
        browser = probe(build, "browse", "_k4xtest._tcp")
        browser.expect(lambda l: l == "found AvahiSvc _k4xtest._tcp. local.", 10, "found")
        _, resolved = browser.expect(lambda l: l.startswith("resolved AvahiSvc "), 10, "resolved")
        _, name, host, port, txt = resolved.split(" ", 4)
        assert host == avahi_host() + ".", resolved
        assert port == "9090", resolved
        assert sorted(txt.split("|")) == ["a=1", "k=v"], resolved
        browser.expect(lambda l: l == "address AvahiSvc 127.0.0.1", 10, "address 127.0.0.1")
        # Found once: later queries and answers bring nothing new.
        later = browser.drain(3)
        assert not [l for l in later if l.startswith(("found", "removed"))], later
        pub.stop()
        browser.expect(lambda l: l == "removed AvahiSvc", 10, "removed")
    finally:
        pub.stop()
        if browser:
            browser.stop()


def unescape(text):
    """avahi-browse -p writes \\DDD for spaces and other bytes."""
    return re.sub(r"\\(\d{3}|.)",
                  lambda m: chr(int(m.group(1))) if len(m.group(1)) == 3 else m.group(1), text)


def resolved_entry(name):
    for f in avahi_browse():
        if len(f) >= 10 and unescape(f[3]) == name:
            return f
    return None


def registered_service_seen_by_avahi(build):
    reg = probe(build, "register", "SimSvc", "_k4xtest._tcp", "8080", "k=v", "a=1")
    browser = probe(build, "browse", "_k4xtest._tcp")  # another process on this machine
    try:
        reg.expect(lambda l: l == "registered SimSvc", 15, "registered SimSvc")
        f = poll("SimSvc in avahi-browse", lambda: resolved_entry("SimSvc"), 10)
        # =;lo;IPv4;name;type;domain;host;address;port;txt
        assert f[4] == "_k4xtest._tcp" and f[5] == "local", f
        assert f[6].endswith(".local") and f[6] != avahi_host(), f
        assert f[7] == "127.0.0.1", f
        assert f[8] == "8080", f
        assert sorted(f[9].split(" ")) == ['"a=1"', '"k=v"'], f
        browser.expect(lambda l: l.startswith("resolved SimSvc %s. 8080 " % f[6]), 10,
                       "resolved SimSvc")
        browser.expect(lambda l: l == "address SimSvc 127.0.0.1", 10, "address")

        reg.send("update k=w b=2")
        reg.expect(lambda l: l == "updated 0", 10, "updated 0")
        poll("the new TXT in avahi-browse",
             lambda: (resolved_entry("SimSvc") or [""] * 10)[9] in ('"b=2" "k=w"', '"k=w" "b=2"'),
             10)
        browser.expect(lambda l: l.startswith("resolved SimSvc ") and l.endswith("k=w|b=2"), 10,
                       "a second resolve reply with the new TXT")

        reg.send("quit")
        reg.expect(lambda l: l == "deallocated", 10, "deallocated")
        browser.expect(lambda l: l == "removed SimSvc", 10, "removed after the goodbye")
        poll("SimSvc gone from avahi-browse", lambda: resolved_entry("SimSvc") is None, 10)
    finally:
        reg.stop()
        browser.stop()


def conflict_renames_ours(build):
    pub = avahi_publish("SimSvc", 7000)
    reg = None
    try:
        pub.expect(lambda l: "Established under name 'SimSvc'" in l, 15, "established")
        reg = probe(build, "register", "SimSvc", "_k4xtest._tcp", "8080", "k=v")
        reg.expect(lambda l: l == "registered SimSvc (2)", 15, "registered SimSvc (2)")
        mine = poll("SimSvc (2) in avahi-browse", lambda: resolved_entry("SimSvc (2)"), 10)
        assert mine[8] == "8080", mine
        theirs = resolved_entry("SimSvc")
        assert theirs and theirs[8] == "7000", theirs
    finally:
        pub.stop()
        if reg:
            reg.stop()


def conflict_renames_avahis(build):
    reg = probe(build, "register", "SimSvc", "_k4xtest._tcp", "8080", "k=v")
    pub = None
    try:
        reg.expect(lambda l: l == "registered SimSvc", 15, "registered SimSvc")
        pub = avahi_publish("SimSvc", 7000)
        _, line = pub.expect(lambda l: "Established under name" in l, 15, "established")
        assert "'SimSvc'" not in line, line
        later = reg.drain(2)
        assert not [l for l in later if l.startswith("registered")], later
        mine = resolved_entry("SimSvc")
        assert mine and mine[8] == "8080", mine
    finally:
        reg.stop()
        if pub:
            pub.stop()


def flood_then_conflict(build):
    """Under a flood of 190 packets a second, a peer claims each name we
    probe for: past fifteen conflicts the attempts come five seconds
    apart, and once it stops claiming the next attempt is registered."""
    peer = HostilePeer("SimFlood", 190)
    reg = None
    try:
        reg = probe(build, "register", "SimFlood", "_k4xtest._tcp", "8080", "k=v")
        poll("18 claims", lambda: len(peer.claims) >= 18, 60)
        peer.claiming = False
        gaps = [b - a for a, b in zip(peer.claims[15:], peer.claims[16:])]
        assert all(g >= 4.5 for g in gaps), "claims %s apart" % gaps
        reg.expect(lambda l: l.startswith("registered SimFlood"), 12, "registered SimFlood ...")
        assert peer.sent > 190 * 10, "%d flood packets sent" % peer.sent
    finally:
        if reg:
            reg.stop()
        peer.stop()


CASES = {
    "browse-avahi-service": browse_avahi_service,
    "registered-service-seen-by-avahi": registered_service_seen_by_avahi,
    "conflict-renames-ours": conflict_renames_ours,
    "conflict-renames-avahis": conflict_renames_avahis,
    "flood-then-conflict": flood_then_conflict,
}

if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:
        print(";".join(CASES))
        sys.exit(0)
    if len(sys.argv) != 4 or sys.argv[3] not in CASES:
        raise SystemExit("usage: interop.py PROBE_EXE DNSSD_DLL {%s}" % ",".join(CASES))
    require_namespace()
    try:
        CASES[sys.argv[3]]((sys.argv[1], sys.argv[2]))
    except AssertionError as e:
        print("FAILED:", e)
        sys.exit(1)
    print("passed")
