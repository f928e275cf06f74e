"""Discovery benchmark (not a test), run in the namespace:

    scripts/netns-run python3 tests/discovery/bench_discovery.py \
        build/x86_64/tests/discovery/dnssd_probe.exe build/x86_64/QuorvexSystem/dnssd.dll

1. Browse start -> first resolved result with address, for a service avahi
   publishes: dnssd.dll (dnssd_probe: browse, resolve, A query) against
   `avahi-browse -r -t -p` started at the same moment.
2. Register -> visible to a running `avahi-browse -r -p`: dnssd.dll's
   DNSServiceRegister against `avahi-publish -s`.
Medians of 20 runs, in milliseconds, measured here from the moment each
side is told to start to the line that shows the result.
"""
import statistics
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import time

from discovery_peer import (SERVICE_TYPE, Lines, avahi_publish, probe, publish_to_visible,
                            require_namespace)

RUNS = 20


def browse_to_resolved(build):
    pub = avahi_publish("BenchSvc", 9191, "k=v")
    bench = probe(build, "bench-browse", SERVICE_TYPE, "BenchSvc")
    ours, theirs, inside = [], [], []
    try:
        pub.expect(lambda l: "Established under name 'BenchSvc'" in l, 15, "established")
        for _ in range(RUNS):
            t0 = time.monotonic()
            bench.send("go")
            browse = Lines(["avahi-browse", "-r", "-t", "-p", SERVICE_TYPE])
            at, _ = bench.expect(lambda l: l.startswith("address BenchSvc "), 20, "address")
            ours.append((at - t0) * 1000)
            _, line = bench.expect(lambda l: l.startswith("elapsed "), 5, "elapsed")
            inside.append(float(line.split()[1]))
            at, _ = browse.expect(lambda l: l.startswith("=;") and ";BenchSvc;" in l, 20,
                                  "resolved")
            theirs.append((at - t0) * 1000)
            browse.stop()
            time.sleep(1.2)  # past the peers' one-second answer limit
    finally:
        bench.stop()
        pub.stop()
    return ours, theirs, inside


def register_to_visible(build):
    bench = probe(build, "bench-register", SERVICE_TYPE, "9292")
    try:
        return publish_to_visible(lambda name: bench.send("go " + name), lambda: bench.send("stop"),
                                  "BenchReg", RUNS)
    finally:
        bench.stop()


def report(title, ours, theirs):
    mo, mt = statistics.median(ours), statistics.median(theirs)
    print("%s: dnssd.dll median %.0f ms (min %.0f, max %.0f); avahi median %.0f ms "
          "(min %.0f, max %.0f); ratio %.2f" % (title, mo, min(ours), max(ours), mt,
                                                min(theirs), max(theirs), mo / mt))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    require_namespace()
    build = (sys.argv[1], sys.argv[2])
    ours, theirs, inside = browse_to_resolved(build)
    report("browse -> resolved with address (%d runs)" % RUNS, ours, theirs)
    print("  dnssd.dll measured inside the program from the browse call: median %.0f ms"
          % statistics.median(inside))
    ours, theirs = register_to_visible(build)
    report("register -> visible to avahi-browse (%d runs)" % RUNS, ours, theirs)


if __name__ == "__main__":
    main()
