"""A hostile mDNS peer for the discovery tests: it floods the group with
packets as large as the engine reads, full of address records for hosts
nobody asked about, and claims every name a probe asks for with an SRV
record of its own. Runs on threads beside the case, on the namespace's
loopback. Its records live a second, so that avahi's cache is its own
again right after the case."""
import socket
import struct
import threading
import time

GROUP = "224.0.0.251"
PORT = 5353


def _name(text):
    out = b""
    for label in text.rstrip(".").split("."):
        raw = label.encode()
        out += bytes([len(raw)]) + raw
    return out + b"\0"


def _read_name(data, at):
    """The first question's name (probes write it uncompressed) and the
    offset after it."""
    labels = []
    while data[at] != 0:
        n = data[at]
        if n & 0xC0:
            raise ValueError("compressed")
        labels.append(data[at + 1:at + 1 + n])
        at += 1 + n
    return labels, at + 1


def flood_packet(serial, limit=8900):
    records = b""
    count = 0
    while True:
        rr = _name("flood-%d-%d.local" % (serial, count)) + struct.pack(
            "!HHIH4s", 1, 1, 1, 4, bytes([10, 0, 1, count % 250 + 1]))
        if 12 + len(records) + len(rr) > limit:
            break
        records += rr
        count += 1
    return struct.pack("!HHHHHH", 0, 0x8400, 0, count, 0, 0) + records


def claim_packet(labels):
    """A response claiming the probed name: an SRV with other data."""
    name = b"".join(bytes([len(l)]) + l for l in labels) + b"\0"
    rdata = struct.pack("!HHH", 0, 0, 1) + _name("thief.local")
    rr = name + struct.pack("!HHIH", 33, 0x8001, 1, len(rdata)) + rdata
    return struct.pack("!HHHHHH", 0, 0x8400, 0, 1, 0, 0) + rr


class HostilePeer:
    def __init__(self, claim_prefix, packets_per_second):
        self.claim_prefix = claim_prefix.encode()
        self.rate = packets_per_second
        self.flooding = True
        self.claiming = True
        self.claims = []  # times of the claims sent
        self.sent = 0
        self.stopped = False
        self.listen = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.listen.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        if hasattr(socket, "SO_REUSEPORT"):
            self.listen.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEPORT, 1)
        self.listen.bind(("", PORT))
        self.listen.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                               socket.inet_aton(GROUP) + socket.inet_aton("127.0.0.1"))
        self.listen.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 255)
        self.listen.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)
        self.listen.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton("127.0.0.1"))
        self.listen.settimeout(0.2)
        self.threads = [threading.Thread(target=self._flood, daemon=True),
                        threading.Thread(target=self._claim, daemon=True)]
        for t in self.threads:
            t.start()

    def _send(self, packet):
        # From port 5353, as the engine takes only those.
        self.listen.sendto(packet, (GROUP, PORT))

    def _flood(self):
        serial = 0
        packets = [flood_packet(i) for i in range(64)]
        start = time.monotonic()
        while not self.stopped:
            if not self.flooding:
                time.sleep(0.05)
                start = time.monotonic()
                serial = 0
                continue
            due = start + serial / self.rate
            wait = due - time.monotonic()
            if wait > 0:
                time.sleep(wait)
            self._send(packets[serial % len(packets)])
            self.sent += 1
            serial += 1

    def _claim(self):
        while not self.stopped:
            try:
                data, _ = self.listen.recvfrom(9000)
            except socket.timeout:
                continue
            except OSError:
                return
            if len(data) < 12 or not self.claiming:
                continue
            flags, questions, _, authority = struct.unpack("!HHHH", data[2:10])
            if flags & 0x8000 or questions == 0 or authority == 0:
                continue  # not a probe
            try:
                labels, _ = _read_name(data, 12)
            except (ValueError, IndexError):
                continue
            if labels and labels[0].startswith(self.claim_prefix):
                self._send(claim_packet(labels))
                self.claims.append(time.monotonic())

    def stop(self):
        self.stopped = True
        for t in self.threads:
            t.join(2)
        self.listen.close()
