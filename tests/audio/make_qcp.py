#!/usr/bin/env python3
"""QCP files for the audio tests, which no tool writes: RIFF "QLCM" with
fmt, vrat and data chunks of 20 ms packets.
  make_qcp.py OUT SECONDS [CODEC] [--truncate]
CODEC pcm16 (the project's own converter decodes it: 160 16-bit samples
per packet, a 1 kHz tone at 8000 Hz, half full scale), qcelp or evrc
(recognised by the converter and refused)."""
import math
import struct
import sys

CODECS = {
    "pcm16": (0x6B347850, 0x4B58, 0x4351, bytes([0x50, 0x43, 0x4D, 0x31, 0x36, 0x00, 0x00, 0x01])),
    "qcelp": (0x5E7F6D41, 0xB115, 0x11D0, bytes([0xBA, 0x91, 0x00, 0x80, 0x5F, 0xB4, 0xB9, 0x6E])),
    "evrc": (0xE689D48D, 0x9076, 0x46B5, bytes([0x91, 0xEF, 0x73, 0x6A, 0x51, 0x00, 0xCE, 0xB4])),
}


def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def main():
    out, seconds = sys.argv[1], float(sys.argv[2])
    codec = sys.argv[3] if len(sys.argv) > 3 and not sys.argv[3].startswith("--") else "pcm16"
    d1, d2, d3, d4 = CODECS[codec]
    packets = int(round(seconds * 50))
    samples = [int(16384 * math.sin(2 * math.pi * 1000 * i / 8000)) for i in range(packets * 160)]
    data = struct.pack("<%dh" % len(samples), *samples)
    name = (b"PCM16 stand-in" if codec == "pcm16" else codec.upper().encode()).ljust(80, b"\0")
    fmt = struct.pack("<BB", 1, 0) + struct.pack("<IHH", d1, d2, d3) + d4
    fmt += struct.pack("<H", 1) + name + struct.pack("<HHHHH", 128, 320, 160, 8000, 16)
    fmt += struct.pack("<II", 0, 0) + b"\0" * 20
    vrat = struct.pack("<II", 0, packets)
    body = b"QLCM" + chunk(b"fmt ", fmt) + chunk(b"vrat", vrat) + chunk(b"data", data)
    riff = b"RIFF" + struct.pack("<I", len(body)) + body
    if "--truncate" in sys.argv:
        riff = riff[: len(riff) - 1000]
    with open(out, "wb") as f:
        f.write(riff)


main()
