"""Helpers for the discovery tests and benchmark: the dnssd_probe program
under Wine and avahi's command-line tools, run inside scripts/netns-run
(DBUS_SYSTEM_BUS_ADDRESS and K4X_AVAHI_HOST come from there)."""
import os
import queue
import subprocess
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVICE_TYPE = "_k4xtest._tcp"


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Lines:
    """A child process whose output lines are read on a thread."""

    def __init__(self, argv, stdin=False):
        self.argv = argv
        self.proc = subprocess.Popen(
            argv, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.seen = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.rstrip("\n")))
        self.lines.put((time.monotonic(), None))

    def expect(self, test, timeout, what):
        """The first line (from now on) for which test(line) holds, with its time."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError("%s: no line %s within %.1f s; output so far:\n%s" % (
                    " ".join(self.argv[-4:]), what, timeout, "\n".join(self.seen)))
            try:
                at, line = self.lines.get(timeout=left)
            except queue.Empty:
                continue
            if line is None:
                raise AssertionError("%s ended before a line %s; output:\n%s" % (
                    " ".join(self.argv[-4:]), what, "\n".join(self.seen)))
            self.seen.append(line)
            if test(line):
                return at, line

    def drain(self, seconds):
        """Every line within the next seconds."""
        got = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            try:
                _, line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            except queue.Empty:
                continue
            if line is None:
                break
            self.seen.append(line)
            got.append(line)
        return got

    def send(self, text):
        self.proc.stdin.write(text + "\n")
        self.proc.stdin.flush()

    def stop(self):
        # A program reading its input ends by itself at its end, releasing
        # what it registered, so that no record of it outlives it in
        # avahi's cache and misleads the cases after it.
        if self.proc.stdin is not None and self.proc.poll() is None:
            try:
                self.proc.stdin.close()
                self.proc.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                pass
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def probe(build, *args):
    """dnssd_probe under Wine driving a dnssd.dll; build is the pair of
    their paths (probe program, library)."""
    exe, dll = build
    return Lines([os.path.join(ROOT, "scripts", "wine-run"), exe, "--dll", windows_path(dll)]
                 + list(args), stdin=True)


def avahi_publish(name, port, *txt):
    return Lines(["avahi-publish", "-s", name, SERVICE_TYPE, str(port)] + list(txt))


def avahi_browse():
    """One avahi-browse -r -t -p dump: the resolved ('=') lines, split."""
    out = subprocess.run(["avahi-browse", "-r", "-t", "-p", SERVICE_TYPE],
                         capture_output=True, text=True, timeout=20).stdout
    return [l.split(";") for l in out.splitlines() if l.startswith("=;")]


def publish_to_visible(publish, unpublish, our_prefix, runs):
    """Publishing against avahi-publish, as a running `avahi-browse -r -p`
    sees it: publish(name) and unpublish() drive the program measured.
    The milliseconds from each start to the service resolved in the
    browse, ours and avahi's, one of each per run in turn."""
    watch = Lines(["avahi-browse", "-r", "-p", SERVICE_TYPE])
    ours, theirs = [], []

    def visible(name):
        at, _ = watch.expect(lambda l: l.startswith("=;") and (";%s;" % name) in l, 20, name)
        return at

    def gone(name):
        watch.expect(lambda l: l.startswith("-;") and (";%s;" % name) in l, 20, "gone")

    try:
        time.sleep(1)
        for i in range(1, runs + 1):
            name = "%s%d" % (our_prefix, i)
            t0 = time.monotonic()
            publish(name)
            ours.append((visible(name) - t0) * 1000)
            unpublish()
            gone(name)

            name = "AvahiReg%d" % i
            t0 = time.monotonic()
            pub = avahi_publish(name, 9293)
            theirs.append((visible(name) - t0) * 1000)
            pub.stop()
            gone(name)
            time.sleep(0.5)
    finally:
        watch.stop()
    return ours, theirs


def avahi_host():
    return os.environ.get("K4X_AVAHI_HOST", "") + ".local"


def require_namespace():
    if not os.environ.get("DBUS_SYSTEM_BUS_ADDRESS") or not os.environ.get("K4X_AVAHI_HOST"):
        raise SystemExit("discovery tests run inside scripts/netns-run "
                         "(no private bus or avahi here)")
