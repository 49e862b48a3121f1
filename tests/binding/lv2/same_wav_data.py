"""Exits 0 when two RIFF WAVE files hold the same bytes in their data chunks."""
import struct
import sys


def data_chunk(path):
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        sys.exit(f"{path}: not a RIFF WAVE file")
    pos = 12
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        if tag == b"data":
            return blob[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    sys.exit(f"{path}: no data chunk")


sys.exit(0 if data_chunk(sys.argv[1]) == data_chunk(sys.argv[2]) else 1)
