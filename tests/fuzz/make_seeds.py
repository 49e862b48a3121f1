#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/, one small file per case.

Each target's input format is described at the top of its source; the cases here are the
documented edge cases of the behaviour under test, so that a fuzz run starts from every branch
the documentation names. Rerun after changing a format:  python3 tests/fuzz/make_seeds.py
"""
import math
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


def reset(target):
    shutil.rmtree(os.path.join(HERE, "corpus", target), ignore_errors=True)


def image(*values):
    return struct.pack("<3f", *values)


# ---- fuzz_state: rounds of flags, endDelta, readLimit, filler, writeCap, length, contents
def state_round(contents, flags=0, delta=0, limit=255, filler=0, cap=255):
    return bytes([flags, delta & 0xFF, limit, filler, cap, len(contents)]) + bytes(contents)


def state_seeds():
    t = "fuzz_state"
    reset(t)
    nan = struct.unpack("<f", b"\x00\x00\xc0\x7f")[0]
    write(t, "defaults", state_round(image(0.0, 50.0, 100.0)))
    write(t, "clamped", state_round(image(150.0, -5.0, math.inf)))
    write(t, "nan_refused", state_round(image(10.0, 20.0, 30.0)) + state_round(image(1.0, nan, 2.0)))
    write(t, "lengths_0_11_13", state_round(b"") + state_round(image(1, 2, 3)[:11])
          + state_round(image(1, 2, 3) + b"\x00"))
    write(t, "short_reads", state_round(image(25.0, 75.0, 12.5), limit=4))
    write(t, "seek_tell_fail", state_round(image(1, 2, 3), flags=1) + state_round(image(1, 2, 3), flags=2)
          + state_round(image(1, 2, 3), flags=4))
    write(t, "no_read_count", state_round(image(1, 2, 3), flags=8))
    write(t, "lying_length", state_round(image(1, 2, 3)[:11], flags=16, delta=1, filler=0x42)
          + state_round(image(4, 5, 6) + b"\xff" * 4, delta=-4))
    write(t, "read_result_false", state_round(image(33.0, 66.0, 99.0), flags=32))
    write(t, "positioned_elsewhere", state_round(image(5.0, 6.0, 7.0), flags=64))
    write(t, "short_save", state_round(image(1, 2, 3), cap=8) + state_round(image(9, 8, 7), cap=12))
    write(t, "load_then_flush", state_round(image(80.0, 20.0, 60.0), flags=128)
          + state_round(image(-0.0, 100.0, 1e-45), flags=128))


# ---- fuzz_text_to_value: selector, UTF-16LE text
def utf16(s):
    return s.encode("utf-16-le")


def text_seeds():
    t = "fuzz_text_to_value"
    reset(t)
    cases = {
        "50": "50", "50_00": "50.00", "12_5_percent": "12.5 %", "150": "150", "minus_5": "-5",
        "7_point": "7.", "point_25": ".25", "comma": "1,5", "leading_space": " 50", "abc": "abc",
        "two_points": "1.2.3", "lone_minus": "-", "empty": "", "digits_400": "9" * 400,
        "tiny_fraction": "0." + "0" * 30 + "1", "embedded_zero": "12\u00003",
    }
    for i, (name, text) in enumerate(sorted(cases.items())):
        write(t, name, bytes([i % 3]) + utf16(text))
    write(t, "unknown_id", bytes([3]) + struct.pack("<I", 0x12345678) + utf16("42.5"))


# ---- fuzz_value_to_text: selector, normalized double
def value_seeds():
    t = "fuzz_value_to_text"
    reset(t)
    cases = {
        "zero": 0.0, "half": 0.5, "one": 1.0, "0_123": 0.123, "0_12345": 0.12345, "0_29": 0.29,
        "0_003": 0.003, "0_0005": 0.0005, "0_99999": 0.99999, "1_5": 1.5, "minus_0_0325": -0.0325,
        "minus_zero": -0.0, "nan": math.nan, "inf": math.inf, "minus_inf": -math.inf,
        "huge": 1e300, "minus_huge": -1e300, "subnormal": 5e-324, "e123": 1e123, "e124": 1e124,
    }
    for i, (name, v) in enumerate(sorted(cases.items())):
        write(t, name, bytes([i % 3]) + struct.pack("<d", v))
    write(t, "unknown_id", bytes([3]) + struct.pack("<I", 0xFFFFFFFF) + struct.pack("<d", 0.5))


# ---- fuzz_process: rate, setup, then operations
def block(samples_kind, layout, bus_bytes, signal, fp, queues):
    """samples_kind: the samples byte (plus a u16 where its kind needs one)."""
    return bytes([0]) + bytes(samples_kind) + bytes([layout]) + bytes(bus_bytes) + bytes(signal) \
        + bytes([fp]) + bytes(queues)


def noise(level=0):
    return bytes([1 | (level << 2)]) + bytes((i * 37 + 11) & 0xFF for i in range(32))


def point(offset_kind, value_kind, extra):
    return bytes([offset_kind | (value_kind << 2)]) + bytes(extra)


def process_seeds():
    t = "fuzz_process"
    reset(t)
    mono = 1 | (1 << 2)  # one input bus, one output bus
    b64 = [1, 64, 0]  # samples kind 1: a u16, 64 % 4097 = 64
    automation = bytes([3]) \
        + bytes([0 << 1]) + bytes([1]) + point(0, 0, struct.pack("<H", 32768)) \
        + bytes([1 << 1]) + bytes([2]) + point(0, 0, struct.pack("<H", 0)) + point(2, 0, struct.pack("<H", 65535)) \
        + bytes([2 << 1]) + bytes([1]) + point(1, 0, struct.pack("<H", 20) + struct.pack("<H", 6000))
    write(t, "mono_automation", bytes([6, 3]) + block(b64, mono, [1, 1], noise(), 0, automation) * 4)
    write(t, "disabled_silence", bytes([5, 1]) + block(b64, mono, [1, 1], noise(), 3, bytes([0])))
    write(t, "zero_samples_flush", bytes([6, 3]) + block([0], mono, [1, 1], b"", 0, automation))
    write(t, "negative_samples", bytes([6, 3]) + block([2 | (5 << 2)], mono, [1, 1], b"", 0, bytes([0])))
    write(t, "no_buses", bytes([6, 3]) + block(b64, 0, [], b"", 0, bytes([0])))
    write(t, "null_arrays", bytes([6, 3]) + block(b64, mono | 16 | 32, [1, 1], noise(), 0, bytes([0])))
    write(t, "null_channels", bytes([6, 3]) + block(b64, mono, [1 | 4, 1 | 8], b"", 0, bytes([0])))
    write(t, "two_buses_stereo", bytes([7, 3]) + block(b64, 2 | (2 << 2), [2, 2, 2, 2],
                                                         noise() * 4, 0, bytes([0])))
    write(t, "negative_counts", bytes([7, 3]) + block(b64, 3 | (3 << 2), [], b"", 0, bytes([0])))
    write(t, "in_place", bytes([6, 3]) + block(b64, mono | 64, [1, 1], noise(3), 0, automation))
    write(t, "large_block", bytes([8, 3]) + block([3, 0x00, 0x40], mono, [1, 1], noise(2), 0, automation))
    write(t, "subnormal_input", bytes([9, 3]) + block(b64, mono, [1, 1], noise(1), 1 | 2 | (3 << 2), bytes([0])))
    odd_queues = bytes([4 | 0x80, 9]) + bytes([1]) \
        + bytes([3 << 1 | 8]) + struct.pack("<I", 0xDEADBEEF) + bytes([100, 1]) + point(3, 1, struct.pack("<i", -5) + struct.pack("<d", math.nan)) \
        + bytes([0 << 1 | (1 << 4)]) + bytes([2]) + point(0, 1, struct.pack("<d", math.inf)) + point(3, 3, struct.pack("<i", 1 << 30) + bytes([200])) \
        + bytes([1 << 1]) + bytes([1]) + point(0, 2, bytes([128]))
    write(t, "odd_queues", bytes([6, 3]) + block(b64, mono, [1, 1], noise(), 0, odd_queues))
    write(t, "state_and_reactivation", bytes([6, 3]) + block(b64, mono, [1, 1], noise(), 0, automation)
          + bytes([12]) + image(150.0, -5.0, math.inf) + bytes([13]) + bytes([14, 1])
          + block(b64, mono, [1, 1], noise(), 0, bytes([0])) + bytes([15, 3])
          + block(b64, mono, [1, 1], noise(), 0, bytes([0])))
    write(t, "no_setup", bytes([0, 3 | 4]) + block(b64, mono, [1, 1], noise(), 0, bytes([0])))
    # A refused rate (index 3: NaN) after a good one, then a block at the good rate.
    write(t, "bad_rate", bytes([6, 3 | 8, 3]) + block(b64, mono, [1, 1], noise(), 0, automation))
    # Blocks whose data says 64-bit samples, then an undefined size, then 32-bit again.
    write(t, "sample_sizes", bytes([6, 3]) + block(b64, mono, [1, 1], noise(), 1 << 4, automation)
          + block(b64, 2 | (2 << 2), [2, 1 | 8, 2, 2], noise() * 2, 2 << 4, bytes([0]))
          + block(b64, mono, [1, 1], noise(), 3 << 4, bytes([0]))
          + block(b64, mono, [1, 1], noise(), 0, bytes([0])))
    # A 64-bit block in place: the output's 32-bit pointer is the input's buffer.
    write(t, "sample_sizes_in_place", bytes([6, 3]) + block(b64, mono | 64, [1, 1], noise(), 1 << 4,
                                                              bytes([0])))


# ---- fuzz_lv2: rate, features, then operations
def lv2_run(length, layout, signal, noise_bytes=b""):
    return bytes([0, length, layout, signal]) + noise_bytes


def lv2_controls(which, *kinds):
    return bytes([4, which]) + b"".join(kinds)


def lv2_seeds():
    t = "fuzz_lv2"
    reset(t)
    noise16 = bytes(range(0, 256, 16))
    steady = lv2_run(63 << 2, 0, 1, noise16)
    write(t, "defaults", bytes([1, 3, 5]) + steady * 3)
    write(t, "every_rate_refused", bytes([7, 3]))
    write(t, "nan_rate_no_log", bytes([11, 0]))
    write(t, "absurd_rate_bits", bytes([200, 3]) + struct.pack("<d", 1e-300))
    write(t, "lowest_and_highest", bytes([3, 0]) + steady + bytes([5]) + steady)
    write(t, "top_rate", bytes([4, 4 | 1]) + steady)
    write(t, "in_place", bytes([0, 3, 5]) + lv2_run(60 << 2, 1, 1, noise16) + steady)
    write(t, "missing_ports", bytes([1, 3, 5]) + lv2_run(17 << 2, 2, 1, noise16)
          + lv2_run(17 << 2, 3, 1, noise16) + lv2_run(17 << 2, 4, 1, noise16) + steady)
    write(t, "long_run", bytes([2, 3, 1]) + bytes([0, 1]) + struct.pack("<H", 20000) + bytes([0, 1]) + noise16)
    write(t, "odd_lengths", bytes([1, 3, 5]) + lv2_run(3, 0, 1, noise16) + lv2_run(2, 0, 2)
          + lv2_run(15 << 2, 0, 1, noise16) + lv2_run(16 << 2, 0, 1, noise16))
    write(t, "controls_out_of_range", bytes([1, 3, 5]) + lv2_controls(0, bytes([2, 1]), bytes([2, 0]), bytes([0, 250]))
          + steady + lv2_controls(0, bytes([3, 0]), bytes([3, 1]), bytes([3, 2])) + steady)
    write(t, "control_float_bits", bytes([1, 3, 5]) + lv2_controls(0, bytes([1]) + struct.pack("<f", 1e-45),
                                                                  bytes([1]) + struct.pack("<f", -0.0),
                                                                  bytes([1]) + struct.pack("<f", 99.99)) + steady)
    write(t, "reconnect_controls", bytes([1, 3, 5]) + steady + lv2_controls(1, bytes([0, 100]), bytes([0, 0]), bytes([0, 50]))
          + bytes([3, 2, 3, 3, 3, 3, 3, 4, 1]) + steady + bytes([3, 2, 0]) + steady)
    write(t, "ports_out_of_range", bytes([1, 3, 5]) + bytes([3, 5, 2, 3, 7, 2, 3, 200]) + struct.pack("<I", 0xFFFFFFFF)
          + bytes([2]) + steady)
    write(t, "bad_samples_then_activate", bytes([1, 3, 5]) + lv2_run(63 << 2, 0, 3) + lv2_run(63 << 2, 0, 1 | (3 << 2), noise16)
          + bytes([5]) + steady + bytes([6, 7]) + steady)
    write(t, "subnormal_level", bytes([1, 3, 5]) + lv2_run(63 << 2, 0, 1 | (1 << 2), noise16) + lv2_run(63 << 2, 0, 2 | (1 << 2)))


# ---- fuzz_samples: rate, drive, tone, volume, block, flags [, three glide values], f32 samples
def samples(values):
    return struct.pack("<%dI" % len(values), *values) if values and isinstance(values[0], int) \
        else struct.pack("<%df" % len(values), *values)


def samples_seeds():
    t = "fuzz_samples"
    reset(t)
    hot = bytes([6, 255, 255, 255])
    sine = [0.9 * math.sin(2 * math.pi * 220 * k / 48000) for k in range(600)]
    limit = 1e8
    above = struct.unpack("<f", struct.pack("<I", struct.unpack("<I", struct.pack("<f", limit))[0] + 1))[0]
    write(t, "full_scale_square", hot + bytes([0, 0]) + samples([1.0 if (k // 24) % 2 else -1.0 for k in range(800)]))
    write(t, "one_nan", hot + bytes([64, 0]) + samples(sine[:300] + [math.nan] + sine[:299]))
    write(t, "nan_payloads", hot + bytes([17, 1]) + samples([0x7FC00000, 0xFFC00001, 0x7F800001, 0xFFFFFFFF] * 64))
    write(t, "infinities", bytes([0, 0, 0, 0, 5, 0]) + samples([math.inf, -math.inf] * 100))
    write(t, "huge", hot + bytes([255, 2, 0, 128, 50]) + samples([3.4e38, -3.4e38, 1e37] * 150))
    write(t, "limit_and_above", hot + bytes([0, 0]) + samples([limit, -limit, above, -above] * 100))
    write(t, "subnormals", bytes([8, 128, 128, 128, 16, 0]) + samples([0x00000001, 0x807FFFFF, 0x00400000, 0x80000001] * 100))
    write(t, "subnormals_flushed", bytes([8, 128, 128, 128, 16, 1]) + samples([0x00000001, 0x807FFFFF, 0x00400000, 0x80000001] * 100))
    write(t, "every_other_nan", bytes([11, 200, 30, 255, 1, 0]) + samples([math.nan if k % 2 else sine[k] for k in range(400)]))


# ---- fuzz_preset: the bytes of a preset file. The factory presets (factory_*.vstpreset) are
# copies of a build's presets/ files, kept apart from this script (tests/fuzz/CMakeLists.txt).
OURS = b"02AE63D77B52150F11433F0E755F61B0"


def preset(chunks, cls=OURS, version=1, list_offset=None, count=None, entries=None):
    """chunks: (id, bytes) in file order; entries: (id, offset, size) to list instead."""
    body = b"".join(data for _, data in chunks)
    offset = 48 + len(body) if list_offset is None else list_offset
    if entries is None:
        entries, at = [], 48
        for cid, data in chunks:
            entries.append((cid, at, len(data)))
            at += len(data)
    listed = b"".join(cid + struct.pack("<qq", o, n) for cid, o, n in entries)
    n = len(entries) if count is None else count
    return b"VST3" + struct.pack("<i", version) + cls + struct.pack("<q", offset) + body \
        + b"List" + struct.pack("<i", n) + listed


def preset_seeds():
    t = "fuzz_preset"
    folder = os.path.join(HERE, "corpus", t)
    for name in os.listdir(folder) if os.path.isdir(folder) else []:
        if not name.startswith("factory_"):
            os.remove(os.path.join(folder, name))
    info = b'<?xml version="1.0" encoding="utf-8"?>\n<MetaInfo>\n\t<Attr id="Name" value="x" type="string"/>\n</MetaInfo>\n'
    comp = image(50.0, 60.0, 88.0)
    good = [(b"Comp", comp), (b"Info", info)]
    size = len(preset(good))
    write(t, "good", preset(good))
    write(t, "empty", b"")
    write(t, "header_47", preset(good)[:47])
    write(t, "magic", b"VST2" + preset(good)[4:])
    write(t, "version_2", preset(good, version=2))
    write(t, "other_class", preset(good, cls=b"F" * 32))
    write(t, "list_0", preset(good, list_offset=0))
    write(t, "list_negative", preset(good, list_offset=-1))
    write(t, "list_in_header", preset(good, list_offset=40))
    write(t, "list_beyond", preset(good, list_offset=size + 1))
    write(t, "list_tag", preset(good).replace(b"List", b"Lisp"))
    write(t, "count_negative", preset(good, count=-1))
    write(t, "count_too_big", preset(good, count=3))
    write(t, "chunk_past_end", preset(good, entries=[(b"Comp", 48, 12), (b"Info", 60, 4096)]))
    write(t, "chunk_wraps", preset(good, entries=[(b"Comp", 2**63 - 1, 12), (b"Info", 60, len(info))]))
    write(t, "chunk_in_header", preset(good, entries=[(b"Comp", 36, 12)]))
    write(t, "chunk_in_list", preset(good, entries=[(b"Comp", 48 + 12 + len(info), 12)]))
    write(t, "comp_11", preset([(b"Comp", comp[:11]), (b"Info", info)]))
    write(t, "comp_nan", preset([(b"Comp", image(1.0, math.nan, 2.0))]))
    write(t, "comp_clamped", preset([(b"Comp", image(150.0, -5.0, math.inf))]))
    write(t, "two_comps", preset([(b"Comp", comp), (b"Comp", image(1.0, 2.0, 3.0))]))
    write(t, "no_comp", preset([(b"Cont", b""), (b"Info", info)]))
    write(t, "no_chunks", preset([]))
    write(t, "unknown_ids", preset([(b"Xtra", b"\x01\x02\x03"), (b"Comp", comp), (b"Cont", b"")]))


# ---- fuzz_clap: host bits, then operations (see tests/fuzz/fuzz_clap.cpp)
def clap_event(kind, time, id_index, value):
    """One event: kind (0 value, 1 mod, 2 gesture, 3 short; +4 another space), a frame, a
    parameter index (0..2, or 3 with a u32 id behind), a value as u8 0..100 (value kind 0) or
    a double (value kind 1)."""
    out = bytes([kind]) + struct.pack("<H", time) + bytes([id_index])
    if id_index >= 3:
        out += struct.pack("<I", 0xDEADBEEF)
    if isinstance(value, int):
        return out + bytes([0, value])
    return out + bytes([1]) + struct.pack("<d", value)


def clap_events(*events):
    return bytes([len(events)]) + b"".join(events)


def clap_block(frames_kind, layout, signal, events=clap_events()):
    return bytes([5, frames_kind, layout, signal]) + events


def clap_seeds():
    t = "fuzz_clap"
    reset(t)
    all_ext = 0x0F
    activate48 = bytes([0, 1])
    start = bytes([2])
    steady = clap_block(252, 0, 0)  # 63 frames (252 = 63 << 2)
    write(t, "defaults", bytes([all_ext]) + activate48 + start + steady)
    write(t, "no_host", bytes([0x10]) + activate48 + start + steady + bytes([8, 0, 255]))
    write(t, "no_init_no_extensions", bytes([0x20]) + activate48 + steady)
    write(t, "every_rate", bytes([all_ext]) + b"".join(bytes([0, r, 1]) for r in range(11)))
    write(t, "rate_bits", bytes([all_ext, 0, 200]) + struct.pack("<d", 5000.0) + steady)
    write(t, "events_at_frames", bytes([all_ext]) + activate48 + start + clap_block(
        252, 0, 0, clap_events(clap_event(0, 10, 0, 80), clap_event(1, 20, 1, 30),
                               clap_event(0, 5, 2, 40), clap_event(0, 9999, 0, 20))))
    write(t, "odd_events", bytes([all_ext]) + activate48 + clap_block(
        1, 0, 0, clap_events(clap_event(2, 0, 0, 10), clap_event(3, 0, 1, 10),
                             clap_event(4, 0, 2, 10), clap_event(0, 1, 3, 10),
                             clap_event(0, 2, 0, math.nan), clap_event(1, 3, 1, math.inf))) +
          struct.pack("<H", 4000))
    write(t, "layouts", bytes([all_ext]) + activate48 + b"".join(
        clap_block(252, layout, 0) for layout in (0, 1, 2, 3, 4, 8, 12, 16, 32, 17)))
    write(t, "bad_samples", bytes([all_ext]) + activate48 + clap_block(252, 0, 7) +
          clap_block(252, 1, 6))
    write(t, "before_activation", bytes([all_ext]) + steady + bytes([4, 3, 1]) + activate48)
    write(t, "flush_inactive_then_active", bytes([all_ext]) +
          bytes([7]) + clap_events(clap_event(0, 0, 0, 70), clap_event(1, 0, 1, 20)) +
          activate48 + bytes([7]) + clap_events(clap_event(1, 0, 2, -50.0)) + steady + bytes([4]))
    write(t, "state", bytes([all_ext]) + bytes([8, 5, 255, 8, 0, 4]) +
          bytes([9, 12]) + image(10.0, 20.0, 30.0) + bytes([1]) +
          bytes([9, 11]) + image(1.0, 2.0, 3.0)[:11] + bytes([0]) +
          bytes([9, 13]) + image(1.0, 2.0, 3.0) + b"\x00" + bytes([0]) +
          bytes([9, 12]) + image(math.nan, 2.0, 3.0) + bytes([0]) + activate48 +
          bytes([9, 12]) + image(-5.0, 250.0, math.inf) + bytes([3]) + steady)
    write(t, "text", bytes([all_ext]) + bytes([10, 1]) + struct.pack("<d", 50.0) + bytes([15, 4]) +
          b"50 %" + bytes([10, 0]) + struct.pack("<d", -1e300) + bytes([3, 5]) + b" 1.2 " +
          bytes([10, 3]) + struct.pack("<I", 7) + struct.pack("<d", math.nan) + bytes([0, 0]))
    write(t, "presets", bytes([all_ext]) + b"".join(bytes([11, k, kind, loc])
                                                  for k in range(7) for kind in (0, 1)
                                                  for loc in (0, 1)) + activate48 + steady)


if __name__ == "__main__":
    preset_seeds()
    state_seeds()
    text_seeds()
    value_seeds()
    process_seeds()
    lv2_seeds()
    samples_seeds()
    clap_seeds()
