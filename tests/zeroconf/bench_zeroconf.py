"""Service-discovery benchmark (not a test), run in the namespace:

    scripts/netns-run python3 tests/zeroconf/bench_zeroconf.py build/x86_64

The test application (zc_app.k86) runs in the launcher of the build on the
real dnssd.dll; avahi's tools are the yardstick.
1. Search start -> notification 1 for a service avahi publishes, against
   `avahi-browse -r -t -p` started at the same moment. The application's
   time is taken inside it, from the start-search call to the found
   callback; it is also reported from the moment it is told to go (a file
   it looks for every 10 ms) to its line, as avahi's is from its start.
2. Publish -> visible to a running `avahi-browse -r -p`: the application's
   publish against `avahi-publish -s`, each from the moment it is told.
Medians of 20 runs, in milliseconds.
"""
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "discovery"))

from discovery_peer import (ROOT, SERVICE_TYPE, Lines, avahi_publish, publish_to_visible,  # noqa: E402
                            require_namespace, windows_path)

RUNS = 20


class App:
    """The test application in the build's launcher, told steps by files in
    its data folder; its lines are those of ram://zc.txt."""

    def __init__(self, build, case, **settings):
        self.dir = tempfile.mkdtemp(prefix="k4x-zcbench.")
        # A copy of the deliverables: a run saves its preferences into its kit.
        installed = os.path.join(self.dir, "QuorvexSystem")
        shutil.copytree(os.path.join(build, "QuorvexSystem"), installed)
        self.data = os.path.join(self.dir, "data")
        os.mkdir(self.data)
        k86 = os.path.join(self.data, "zc_app.k86")
        shutil.copy(os.path.join(build, "tests", "zeroconf", "zcapps", "zc_app.k86"), k86)
        with open(os.path.join(self.data, "app.vfg"), "w") as f:
            f.write("[k4x]\n")
        args = ["--dll=" + windows_path(k86), "--data=" + windows_path(self.data),
                "--k4x:ErrorDontStop=1", "--k4x:AssertDontStop=1", "--test:case=" + case]
        args += ["--test:%s=%s" % kv for kv in settings.items()]
        self.proc = Lines([os.path.join(ROOT, "scripts", "wine-run"),
                           os.path.join(installed, "QuorvexSystem.exe")] + args)

    def tell(self, step):
        open(os.path.join(self.data, step), "w").close()

    def wait_line(self, prefix, timeout):
        """The first line starting with prefix, and when it was seen."""
        end = time.monotonic() + timeout
        path = os.path.join(self.data + "-ram", "zc.txt")
        while time.monotonic() < end:
            try:
                with open(path) as f:
                    for line in f.read().splitlines():
                        if line.startswith(prefix):
                            return time.monotonic(), line
            except OSError:
                pass
            time.sleep(0.002)
        raise AssertionError("the application wrote no line %r within %d s" % (prefix, timeout))

    def stop(self):
        self.tell("quit")
        try:
            self.proc.proc.wait(30)
        except Exception:
            pass
        self.proc.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


def search_to_found(build):
    pub = avahi_publish("BenchSvc", 9191, "k=v")
    app = App(build, "bench-browse", name="BenchSvc", runs=RUNS)
    inside, ours, theirs = [], [], []
    try:
        pub.expect(lambda l: "Established under name 'BenchSvc'" in l, 15, "established")
        app.wait_line("ext 0", 30)
        for i in range(1, RUNS + 1):
            t0 = time.monotonic()
            app.tell("go%d" % i)
            browse = Lines(["avahi-browse", "-r", "-t", "-p", SERVICE_TYPE])
            at, line = app.wait_line("browse %d " % i, 25)
            if " found " not in line:
                raise AssertionError("run %d: %s" % (i, line))
            inside.append(float(line.split()[3]))
            ours.append((at - t0) * 1000)
            at, _ = browse.expect(lambda l: l.startswith("=;") and ";BenchSvc;" in l, 20, "resolved")
            theirs.append((at - t0) * 1000)
            browse.stop()
            time.sleep(1.2)  # past the peers' one-second answer limit
    finally:
        app.stop()
        pub.stop()
    return inside, ours, theirs


def publish_race(build):
    app = App(build, "bench-publish", name="BenchPub", runs=RUNS)
    runs = iter(range(1, RUNS + 1))
    current = []
    try:
        app.wait_line("ext 0", 30)

        def publish(name):
            current[:] = [next(runs)]
            app.tell("go%d" % current[0])

        return publish_to_visible(publish, lambda: app.tell("unpublish%d" % current[0]), "BenchPub", RUNS)
    finally:
        app.stop()


def summary(values):
    return "median %.0f ms (min %.0f, max %.0f)" % (statistics.median(values), min(values), max(values))


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    require_namespace()
    build = os.path.abspath(sys.argv[1])
    inside, ours, theirs = search_to_found(build)
    print("search start -> notification 1 (%d runs): extension %s; avahi-browse %s; ratio %.2f"
          % (RUNS, summary(inside), summary(theirs), statistics.median(inside) / statistics.median(theirs)))
    print("  told to go -> line seen: application %s; ratio %.2f"
          % (summary(ours), statistics.median(ours) / statistics.median(theirs)))
    ours, theirs = publish_race(build)
    print("publish -> visible to avahi-browse (%d runs): application %s; avahi-publish %s; ratio %.2f"
          % (RUNS, summary(ours), summary(theirs), statistics.median(ours) / statistics.median(theirs)))


if __name__ == "__main__":
    main()
