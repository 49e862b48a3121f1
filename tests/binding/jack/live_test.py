#!/usr/bin/env python3
"""vdlive through a JACK server of the test's own: Debian's jackd2 with its dummy driver, under
a private server name (so that it meets no other server), started and ended by pid here.

    live_test.py CASE --bin DIR --bundle VST3-BUNDLE [--rate R] [--period P]

CASE is one of: same-bits, midi, midi-options, options, plain, tmux, no-server, bad-rate, missing-ports,
server-killed, state-files, unwritable-state, save-signals, load. DIR holds vdlive, vdhost, live_probe and live_reference.
Every case prints what it measured; any fault ends it with a line and exit code 1.
"""

import argparse
import glob
import os
import random
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

ARGS = None
WORK = None


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def f32(value):
    """The float nearest to a double, as Python holds it."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def f32_hex(value):
    return "0x%08x" % struct.unpack("<I", struct.pack("<f", value))[0]


TEXTS = {}


def value_text(plain):
    """The value text that hosts show for a float plain value, with its unit."""
    plain = f32(plain)
    if plain not in TEXTS:
        r = subprocess.run([tool("live_reference"), "text", f32_hex(plain)],
                           stdout=subprocess.PIPE, timeout=60, check=True)
        TEXTS[plain] = r.stdout.decode().strip() + " %"
    return TEXTS[plain]


# ---------------------------------------------------------------------------------------------
# Signals and files
# ---------------------------------------------------------------------------------------------

def test_signal(rate, frames):
    """A guitar-like test signal: decaying plucks over noise, loud enough to clip at times."""
    out = []
    state = 12345
    phase = 0.0
    for i in range(frames):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        noise = (state / 0x7FFFFFFF - 0.5) * 0.02
        t = (i % (rate // 4)) / rate
        envelope = 1.2 * (1.0 - 8.0 * t) if t < 0.125 else 0.0
        phase += 2.0 * 3.141592653589793 * (110.0 + 55.0 * ((i // (rate // 4)) % 4)) / rate
        # A cheap sine from the phase, so as not to depend on a libm.
        x = (phase % (2 * 3.141592653589793)) - 3.141592653589793
        sine = -x * (1 - x * x / 6 + x ** 4 / 120 - x ** 6 / 5040 + x ** 8 / 362880)
        out.append(f32(envelope * sine + noise))
    return out


def write_f32(path, samples):
    with open(path, "wb") as f:
        f.write(struct.pack("<%df" % len(samples), *samples))


def read_f32_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_wav(path, rate, samples):
    data = struct.pack("<%df" % len(samples), *samples)
    fmt = struct.pack("<HHIIHH", 3, 1, rate, rate * 4, 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(data)) + data)


def wav_data(path):
    """The sample bytes of a mono 32-bit float WAV file."""
    raw = read_f32_bytes(path)
    check(raw[:4] == b"RIFF" and raw[8:12] == b"WAVE", path + " is not a WAV file")
    at = 12
    while at + 8 <= len(raw):
        cid = raw[at:at + 4]
        size = struct.unpack("<I", raw[at + 4:at + 8])[0]
        if cid == b"fmt ":
            tag, channels = struct.unpack("<HH", raw[at + 8:at + 12])
            bits = struct.unpack("<H", raw[at + 22:at + 24])[0]
            check(tag in (3, 0xFFFE) and channels == 1 and bits == 32,
                  path + " is not mono 32-bit float")
        if cid == b"data":
            return raw[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    fail(path + " has no data chunk")


def first_difference(a, b):
    for i in range(0, min(len(a), len(b)), 4):
        if a[i:i + 4] != b[i:i + 4]:
            return i // 4
    return min(len(a), len(b)) // 4


def find_offset(recording, expected, most):
    """The k for which recording[k:] begins with expected, bit for bit, or None."""
    for k in range(most + 1):
        if recording[4 * k:4 * k + len(expected)] == expected:
            return k
    return None


# ---------------------------------------------------------------------------------------------
# Processes
# ---------------------------------------------------------------------------------------------

def tool(name):
    return os.path.join(ARGS.bin, name)


def end_with_us():
    """In a child before it runs: SIGTERM when this script ends, however it ends (a timeout
    of the test runner included), so that no server or vdlive outlives the case."""
    import ctypes
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


SERVER_NAME = None


def server_name():
    """One name for every server of this case, in turn: a server ended by SIGKILL leaves its
    entry in JACK's registry of servers, which holds a few, and the next one of the same name
    takes the entry back."""
    global SERVER_NAME
    if SERVER_NAME is None:
        SERVER_NAME = "vdtest-%d-%d" % (os.getpid(), random.randrange(1 << 30))
    return SERVER_NAME


class Server:
    """jackd -d dummy under a name of its own.

    Synchronous (-S) unless asked otherwise: the server then waits for the whole graph each
    period, so that a busy machine makes a period late instead of cutting it short, and a file
    played through the graph arrives whole. The load case runs asynchronous, as a server on an
    audio interface does, where a late client is an xrun."""

    def __init__(self, rate, period, sync=True):
        self.name = server_name()
        self.rate, self.period, self.sync = rate, period, sync
        self.log = tempfile.mkstemp(prefix=self.name + "-", suffix=".log", dir=WORK)[1]
        env = dict(os.environ, JACK_NO_AUDIO_RESERVATION="1")
        self.env = dict(env, JACK_DEFAULT_SERVER=self.name)
        # Real-time scheduling where the machine allows it; otherwise without it.
        for extra in ([], ["-r"]):
            self.logfile = open(self.log, "wb")
            self.proc = subprocess.Popen(
                ["jackd", "-n", self.name] + (["-S"] if sync else []) + extra +
                ["-d", "dummy", "-r", str(rate), "-p", str(period)],
                stdin=subprocess.DEVNULL, stdout=self.logfile, stderr=subprocess.STDOUT, env=env,
                preexec_fn=end_with_us)
            if self.wait_ready():
                self.realtime = not extra
                return
            self.stop()
        fail("jackd did not start; its log:\n" + open(self.log, errors="replace").read())

    def wait_ready(self):
        deadline = time.time() + 30
        while time.time() < deadline:
            if self.proc.poll() is not None:
                return False
            r = subprocess.run(["jack_lsp"], env=self.env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, timeout=30)
            if r.returncode == 0 and b"system:playback_1" in r.stdout:
                return True
            time.sleep(0.1)
        return False

    def ports(self):
        r = subprocess.run(["jack_lsp"], env=self.env, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=30)
        return r.stdout.decode().split()

    def log_text(self):
        self.logfile.flush()
        return open(self.log, errors="replace").read()

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                sig = signal.SIGKILL
        self.logfile.close()
        if sig == signal.SIGKILL:
            # Its entry in the registry of servers is left behind: a server of the same name
            # takes it back, and its own clean end frees it.
            Server(self.rate, self.period, self.sync).stop()


def live_env(server, state_home, home=None):
    env = dict(server.env if server else os.environ)
    env["XDG_STATE_HOME"] = state_home
    env["HOME"] = home or os.path.join(WORK, "home")
    env.pop("TMUX", None)
    return env


class Live:
    """vdlive --plain, its lines collected in a file."""

    def __init__(self, server, state_home, args=(), keys_pipe=False, home=None):
        self.out_path = os.path.join(WORK, "vdlive-%d.out" % random.randrange(1 << 30))
        self.out = open(self.out_path, "wb")
        self.proc = subprocess.Popen(
            [tool("vdlive"), "--plain"] + list(args),
            stdin=subprocess.PIPE if keys_pipe else subprocess.DEVNULL,
            stdout=self.out, stderr=subprocess.STDOUT, env=live_env(server, state_home, home),
            preexec_fn=end_with_us)
        self.server = server

    def text(self):
        if not self.out.closed:
            self.out.flush()
        return open(self.out_path, errors="replace").read()

    def wait_for(self, needle, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if needle in self.text():
                return
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        fail("vdlive never said %r; it said:\n%s" % (needle, self.text()))

    def started(self):
        self.wait_for(" frames a period: ")

    def keys(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def end(self, sig=signal.SIGTERM, timeout=60):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            rc = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            fail("vdlive did not end within %d s of signal %d; it said:\n%s"
                 % (timeout, sig, self.text()))
        self.out.close()
        return rc


def probe(server, frames, play=None, record=None, midi=(), extra=()):
    cmd = [tool("live_probe"), "--frames", str(frames)]
    if play:
        cmd += ["--play", play]
    if record:
        cmd += ["--record", record]
    for event in midi:
        cmd += ["--midi", event]
    cmd += list(extra)
    r = subprocess.run(cmd, env=server.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       timeout=900)
    check(r.returncode == 0, "live_probe failed: " + r.stdout.decode(errors="replace"))
    return r.stdout.decode(errors="replace")


def play_through(server, state_home, args, frames, midi=(), new_period=0):
    """vdlive with these options, WORK/in.f32 played through it: (vdlive, its recording).
    With new_period, the server changes to it once vdlive runs, before the file plays."""
    live = Live(server, state_home, args)
    live.started()
    if new_period:
        r = subprocess.run(["jack_bufsize", str(new_period)], env=server.env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        check(r.returncode == 0, "jack_bufsize failed: " + r.stdout.decode(errors="replace"))
        live.wait_for("the server now runs %d frames a period" % new_period)
    probe(server, frames, play=os.path.join(WORK, "in.f32"),
          record=os.path.join(WORK, "rec.f32"), midi=midi)
    check(live.end() == 0, "vdlive did not end cleanly")
    return live, read_f32_bytes(os.path.join(WORK, "rec.f32"))


def state_values(path):
    data = read_f32_bytes(path)
    check(len(data) == 12, "%s holds %d bytes, not 12" % (path, len(data)))
    return list(struct.unpack("<3f", data))


def new_state_home():
    return tempfile.mkdtemp(prefix="state-", dir=WORK)


# ---------------------------------------------------------------------------------------------
# Cases
# ---------------------------------------------------------------------------------------------

SETTINGS = [("Drive", 70.0), ("Tone", 35.0), ("Volume", 80.0)]


def case_same_bits():
    """A file played through vdlive equals vdhost render at blocks of the period. With
    --new-period, the server changes to that period after vdlive has started: the file then
    equals the render at blocks of the new period."""
    rate, period = ARGS.rate, ARGS.new_period or ARGS.period
    frames = rate + period // 2 + 3  # a second and a part period
    samples = test_signal(rate, frames)
    write_wav(os.path.join(WORK, "in.wav"), rate, samples)
    write_f32(os.path.join(WORK, "in.f32"), samples)
    sets = ["%s=%g" % s for s in SETTINGS]
    render = subprocess.run(
        [tool("vdhost"), "render", ARGS.bundle, os.path.join(WORK, "in.wav"),
         os.path.join(WORK, "render.wav"), "--block", str(period), "--quiet"] +
        sum([["--set", s] for s in sets], []),
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    check(render.returncode == 0, "vdhost render failed: " + render.stdout.decode())
    expected = wav_data(os.path.join(WORK, "render.wav"))
    check(len(expected) == 4 * frames, "the render has %d samples" % (len(expected) // 4))

    server = Server(rate, ARGS.period)
    try:
        most = 8 * period
        live, recording = play_through(server, new_state_home(),
                                       sum([["--set", s] for s in sets], []), frames + most,
                                       new_period=ARGS.new_period)
    finally:
        server.stop()
    k = find_offset(recording, expected, most)
    if k is None:
        best = max(range(most + 1), key=lambda j: first_difference(recording[4 * j:], expected))
        fail("no offset up to %d frames gives the render's bits; best %d frames, equal up to "
             "sample %d of %d" % (most, best, first_difference(recording[4 * best:], expected),
                                  frames))
    check(recording[:4 * k] == b"\0" * (4 * k), "the output before the file is not silence")
    print("same bits: %d Hz, period %d%s: %d samples equal vdhost render --block %d bit for "
          "bit at a graph offset of %d frames"
          % (rate, period, " (changed from %d while running)" % ARGS.period
             if ARGS.new_period else "", frames, period, k))


def midi_events(period):
    """(frame, bytes) sent, and (frame, index, value) that the engine must see."""
    sent = sorted([
        (500, [0xB0, 20, 99]),          # controller 20 moves nothing by default
        (1000, [0xB0, 1, 64]),          # Drive 100 * 64 / 127
        (1000 + period - 1, [0xB3, 74, 127]),  # Tone 100, the period's last frame, channel 4
        (5 * period, [0xB0, 7, 90]),     # Volume, at a period's first frame
        (7000, [0xC0, 3]),               # program change 3: the fourth factory preset
        (9001, [0xB0, 1, 0]),            # two at one frame: Drive 0 ...
        (9001, [0xBF, 74, 1]),           # ... and Tone 100 / 127, on channel 16
        (9500, [0xB0, 1, 127]),          # Drive 100
    ], key=lambda e: e[0])
    cc = lambda v: f32(100.0 * v / 127.0)
    lead = FACTORY_PRESETS[3][1]
    engine = [(1000, 0, cc(64)), (1000 + period - 1, 1, cc(127)), (5 * period, 2, cc(90)),
              (7000, 0, lead[0]), (7000, 1, lead[1]), (7000, 2, lead[2]),
              (9001, 0, cc(0)), (9001, 1, cc(1)), (9500, 0, cc(127))]
    engine.sort(key=lambda e: e[0])
    return sent, engine


# The generated factory presets, in program order (the test reads them from vdlive's --help?
# no: from the same list the build writes them from).
FACTORY_PRESETS = []


def load_factory_presets():
    text = open(ARGS.presets_cmake).read()
    body = text[text.index("set(VD_FACTORY_PRESETS"):]
    body = body[:body.index("CACHE INTERNAL")]
    import shlex
    words = shlex.split(body[len("set(VD_FACTORY_PRESETS"):])
    for i in range(0, len(words), 4):
        FACTORY_PRESETS.append((words[i], [float(w) for w in words[i + 1:i + 4]]))
    check(len(FACTORY_PRESETS) == 5, "five factory presets")


def case_midi():
    rate, period = ARGS.rate, ARGS.period
    frames = 12000
    samples = test_signal(rate, frames)
    write_f32(os.path.join(WORK, "in.f32"), samples)
    sent, engine = midi_events(period)
    start = [f32(v) for _, v in SETTINGS]
    ref = subprocess.run(
        [tool("live_reference"), str(rate), str(period), os.path.join(WORK, "in.f32"),
         os.path.join(WORK, "ref.f32")] + [f32_hex(v) for v in start] +
        ["%d:%d=%s" % (f, i, f32_hex(v)) for f, i, v in engine],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    check(ref.returncode == 0, "live_reference failed: " + ref.stdout.decode())
    expected = read_f32_bytes(os.path.join(WORK, "ref.f32"))
    # The same changes applied at the periods' starts instead: the cut must make a difference.
    uncut = subprocess.run(
        [tool("live_reference"), str(rate), str(period), os.path.join(WORK, "in.f32"),
         os.path.join(WORK, "uncut.f32")] + [f32_hex(v) for v in start] +
        ["%d:%d=%s" % (f - f % period, i, f32_hex(v)) for f, i, v in engine],
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    check(uncut.returncode == 0, "live_reference failed")
    check(read_f32_bytes(os.path.join(WORK, "uncut.f32")) != expected,
          "changes at their frames give the same bits as at the periods' starts")

    state_home = new_state_home()
    server = Server(rate, period)
    try:
        most = 8 * period
        live, recording = play_through(
            server, state_home, sum([["--set", "%s=%g" % s] for s in SETTINGS], []),
            frames + most, ["%d:%s" % (f, ",".join("%02x" % b for b in bs)) for f, bs in sent])
    finally:
        server.stop()
    k = find_offset(recording, expected, most)
    if k is None:
        fail("the recording is not the engine cut at the events' frames; equal up to sample %d"
             % first_difference(recording, expected))
    lines = live.text()
    # Changes closer together than the interface looks (1/20 s) share its lines: the ones that
    # last are each on a line.
    for wanted in ["Drive %s" % value_text(cc_value(64)), "Tone 100.00 %",
                   "Volume %s" % value_text(cc_value(90)),
                   "Program change 3: preset 4 %s" % FACTORY_PRESETS[3][0],
                   "Tone %s" % value_text(cc_value(1)), "Drive 100.00 %"]:
        check(wanted in lines.splitlines(), "no line %r in:\n%s" % (wanted, lines))
    values = state_values(os.path.join(state_home, "vd-overdrive", "live.state"))
    check(values == [cc_value(127), cc_value(1), lead_value(2)],
          "the settings file holds %r" % values)
    print("midi: %d events at their frames (%d Hz, period %d) give the engine's bits cut at "
          "those frames, graph offset %d frames; the program change loaded %s"
          % (len(sent), rate, period, k, FACTORY_PRESETS[3][0]))


def case_midi_options():
    """--cc remaps a parameter's controller (its default stops moving it), --channel filters."""
    server = Server(48000, 128)
    state_home = new_state_home()
    try:
        live = Live(server, state_home, ["--cc", "Drive=20", "--channel", "2"])
        live.started()
        # Channel 1 is not taken; CC 1 no longer moves Drive; CC 20 on channel 2 does.
        probe(server, 48000, midi=["100:b0,14,7f", "200:b1,01,40", "300:b1,14,20",
                                   "24000:b1,4a,00"])
        live.wait_for("Tone 0.00 %")
        check(live.end() == 0, "vdlive did not end cleanly")
    finally:
        server.stop()
    lines = [l for l in live.text().splitlines() if l.startswith(("Drive", "Tone", "Volume"))]
    check(lines == ["Drive %s" % value_text(cc_value(32)), "Tone 0.00 %"],
          "the lines %r" % lines)
    values = state_values(os.path.join(state_home, "vd-overdrive", "live.state"))
    check(values == [cc_value(32), 0.0, 100.0], "the settings file holds %r" % values)
    print("midi options: --cc Drive=20 and --channel 2 took exactly the events they name")


def cc_value(v):
    return f32(100.0 * v / 127.0)


def lead_value(i):
    return f32(FACTORY_PRESETS[3][1][i])


def case_plain():
    """--plain: one line per change, keys from a pipe."""
    server = Server(48000, 128)
    state_home = new_state_home()
    try:
        live = Live(server, state_home, keys_pipe=True)
        live.started()
        before = live.text()
        steps = [
            (b"\x1b[C", ["Drive 1.00 %"]),
            (b"\x1b[5~", ["Drive 11.00 %"]),
            (b"t", ["Tone chosen, 50.00 %"]),
            (b"-", ["Tone 40.00 %"]),
            (b"\r42.5\r", ["Type a value for Tone and press Enter", "Tone 42.50 %"]),
            (b"2", ["Preset 2 %s: Drive 25.00 %%, Tone 55.00 %%, Volume 95.00 %%"
                    % FACTORY_PRESETS[1][0]]),
            (b"b", ["Bypass on"]),
            (b"b", ["Bypass off"]),
            (b"v\x1b[D", ["Volume chosen, 95.00 %", "Volume 94.00 %"]),
        ]
        seen = before
        for keys, lines in steps:
            live.keys(keys)
            live.wait_for(lines[-1])
            time.sleep(0.2)
            now = live.text()
            # The server's xruns have lines of their own, whenever they come.
            new = [l for l in now[len(seen):].splitlines() if not l.startswith("xruns ")]
            check(new == lines, "keys %r gave the lines %r, not %r" % (keys, new, lines))
            seen = now
        live.keys(b"q")
        check(live.proc.wait(timeout=60) == 0, "q did not end vdlive cleanly")
    finally:
        server.stop()
    check("\x1b" not in live.text(), "--plain drew on the screen")
    values = state_values(os.path.join(state_home, "vd-overdrive", "live.state"))
    check(values == [25.0, 55.0, 94.0], "the settings file holds %r" % values)
    print("plain: %d key steps, each gave exactly its lines; the settings file holds %r"
          % (len(steps), values))


def tmux(socket, *args, check_rc=True):
    r = subprocess.run(["tmux", "-L", socket, "-f", "/dev/null"] + list(args),
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    if check_rc:
        check(r.returncode == 0, "tmux %s: %s" % (" ".join(args), r.stdout.decode()))
    return r.stdout.decode(errors="replace")


def case_tmux():
    """The screen at 80 x 24, keys sent through tmux as a person types them."""
    server = Server(48000, 128)
    state_home = new_state_home()
    socket = "vdtest-%d" % os.getpid()
    env = live_env(server, state_home)
    command = " ".join("%s=%s" % (k, shell_quote(env[k]))
                       for k in ("JACK_DEFAULT_SERVER", "XDG_STATE_HOME", "HOME"))
    command = "env %s %s; echo vdlive-exit-$?; sleep 30" % (command, shell_quote(tool("vdlive")))
    screens = []

    def screen():
        return tmux(socket, "capture-pane", "-p", "-t", "vd")

    def wait_screen(needles, what):
        deadline = time.time() + 60
        while time.time() < deadline:
            s = screen()
            if all(n in s for n in needles):
                screens.append(s)
                return s
            time.sleep(0.1)
        fail("%s: the screen never showed %r; it shows:\n%s" % (what, needles, screen()))

    def row(s, name):
        for line in s.splitlines():
            if (" " + name + " ") in line and "[" in line:
                return line
        fail("no row for %s on:\n%s" % (name, s))

    try:
        tmux(socket, "new-session", "-d", "-s", "vd", "-x", "80", "-y", "24", command)
        s = wait_screen(["Drive", "Tone", "Volume", "xruns", "In ", "Out"], "start")
        check("0.00 %" in row(s, "Drive") and "CC 1" in row(s, "Drive"), "Drive's row: " + s)
        check("50.00 %" in row(s, "Tone") and "CC 74" in row(s, "Tone"), "Tone's row: " + s)
        check("100.00 %" in row(s, "Volume") and "CC 7" in row(s, "Volume"), "Volume's row")
        lines = s.splitlines()
        check(len(lines) <= 24 and all(len(l) <= 80 for l in lines), "the screen exceeds 80x24")
        tmux(socket, "send-keys", "-t", "vd", "Right", "Right", "PageUp")
        s = wait_screen(["12.00 %"], "Right Right PageUp")
        check("12.00 %" in row(s, "Drive") and row(s, "Drive").lstrip().startswith(">"),
              "Drive is not 12.00 % and chosen: " + s)
        tmux(socket, "send-keys", "-t", "vd", "Down", "Enter", "3", "3", ".", "7", "5", "Enter")
        typed = value_text(33.75)  # the plug-ins' text, which truncates through float steps
        s = wait_screen([typed], "a typed value")
        check(typed in row(s, "Tone"), "Tone is not %s: %s" % (typed, s))
        tmux(socket, "send-keys", "-t", "vd", "Down", "PageDown", "Left")
        s = wait_screen(["89.00 %"], "Volume down")
        check("89.00 %" in row(s, "Volume"), "Volume is not 89.00 %: " + s)
        tmux(socket, "send-keys", "-t", "vd", "3")
        name, values = FACTORY_PRESETS[2]
        s = wait_screen(["Preset 3 " + name], "preset 3")
        for (param, _), v in zip(SETTINGS, values):
            check(value_text(v) in row(s, param), "%s after preset 3: %s" % (param, s))
        check("(changed)" not in s, "preset 3 shows as changed")
        tmux(socket, "send-keys", "-t", "vd", "Left")
        wait_screen(["Preset 3 %s (changed)" % name], "a change after the preset")
        tmux(socket, "send-keys", "-t", "vd", "b")
        s = wait_screen(["Bypass ON"], "bypass")
        tmux(socket, "send-keys", "-t", "vd", "b")
        wait_screen(["Bypass off"], "bypass off")
        # A loud input: the input meter marks the clip, and sound shows on both meters.
        write_f32(os.path.join(WORK, "loud.f32"), [1.5 if i % 100 < 50 else -1.5
                                                   for i in range(24000)])
        probe(server, 24000, play=os.path.join(WORK, "loud.f32"))
        s = wait_screen(["CLIP"], "a clipping input")
        meters = [l for l in s.splitlines() if l.startswith((" In ", " Out "))]
        check(len(meters) == 2 and "CLIP" in meters[0] and "#" in meters[1],
              "the meters after a loud input: %r" % meters)
        tmux(socket, "send-keys", "-t", "vd", "s", "M", "y", " ", "t", "o", "n", "e", "Enter")
        s = wait_screen(["saved the preset"], "save a user preset")
        preset_path = os.path.join(WORK, "home", ".vst3", "presets", "Quintare",
                                   "Vardane overdrive example", "My tone.vstpreset")
        check(os.path.isfile(preset_path), "no user preset at " + preset_path)
        tmux(socket, "send-keys", "-t", "vd", "q")
        wait_screen(["vdlive-exit-0"], "q")
    finally:
        tmux(socket, "kill-server", check_rc=False)
        server.stop()
    values = state_values(os.path.join(state_home, "vd-overdrive", "live.state"))
    check(values == [values_of(2)[0], values_of(2)[1] , values_of(2)[2] - 1.0],
          "the settings file holds %r" % values)
    # The user preset reads back as a preset of ours, with the values saved.
    server = Server(48000, 128)
    try:
        live = Live(server, new_state_home(), ["--preset", preset_path])
        live.started()
        check(valuesline(values) in live.text(), "the user preset loads as %s" % live.text())
        live.end()
    finally:
        server.stop()
    print("tmux: %d screens at 80x24 followed the keys (steps, typed value, preset, bypass, "
          "clip mark, user preset); the settings file holds %r" % (len(screens), values))


def values_of(i):
    return FACTORY_PRESETS[i][1]


def valuesline(values):
    return ", ".join("%s %s" % (n, value_text(v)) for (n, _), v in zip(SETTINGS, values))


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def case_no_server():
    env = dict(os.environ, JACK_DEFAULT_SERVER="vdtest-none-%d" % os.getpid(),
               XDG_STATE_HOME=new_state_home(), HOME=os.path.join(WORK, "home"))
    r = subprocess.run([tool("vdlive"), "--plain"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=120)
    err = r.stderr.decode().splitlines()
    check(r.returncode == 3, "exit code %d, not 3" % r.returncode)
    check(len(err) == 1 and "no JACK server is running" in err[0] and "jackd" in err[0],
          "stderr: %r" % err)
    check(r.stdout == b"", "stdout: %r" % r.stdout)
    print("no server: exit 3 and the one line %r" % err[0])


def case_missing_ports():
    """Ports that do not exist: a line each, and vdlive runs with the others connected."""
    server = Server(48000, 128)
    try:
        live = Live(server, new_state_home(),
                    ["--in", "nowhere:capture_9", "--out", "nowhere:playback_9", "--out",
                     "system:playback_2", "--midi", "nowhere:midi"])
        live.started()
        lines = live.text().splitlines()
        for port, ours in (("nowhere:capture_9", "vd-overdrive:in"),
                           ("nowhere:playback_9", "vd-overdrive:out"),
                           ("nowhere:midi", "vd-overdrive:midi_in")):
            said = [l for l in lines if port in l]
            check(len(said) == 1 and ours in said[0] and "unconnected" in said[0],
                  "for %s the lines %r" % (port, lines))
        r = subprocess.run(["jack_lsp", "-c", "vd-overdrive:out"], env=server.env,
                           stdout=subprocess.PIPE, timeout=30)
        check(b"system:playback_2" in r.stdout, "the port that exists is not connected: %r"
              % r.stdout)
        check(live.proc.poll() is None, "vdlive ended")
        check(live.end() == 0, "vdlive did not end cleanly")
    finally:
        server.stop()
    print("missing ports: one line each for the 3 that do not exist, the one that does "
          "connected, vdlive running")


def case_options():
    """--help, bad options and preset files that are not ours: before any server is asked."""
    env = dict(os.environ, JACK_DEFAULT_SERVER="vdtest-none-%d" % os.getpid(),
               XDG_STATE_HOME=new_state_home(), HOME=os.path.join(WORK, "home"))
    open(os.path.join(WORK, "garbage.vstpreset"), "wb").write(b"VST3" + b"\0" * 10)
    cases = [
        (["--help"], 0, "usage: vdlive", "stdout"),
        (["--cc", "Drive=128"], 2, "--cc takes a controller number from 0 to 127", "stderr"),
        (["--set", "Gain=3"], 2, "NAME Drive, Tone or Volume", "stderr"),
        (["--channel", "0"], 2, "--channel takes 1 to 16", "stderr"),
        (["--bogus"], 2, "unknown option --bogus", "stderr"),
        (["--preset", os.path.join(WORK, "none.vstpreset")], 4, "cannot read the preset",
         "stderr"),
        (["--preset", os.path.join(WORK, "garbage.vstpreset")], 4, "truncated header",
         "stderr"),
    ]
    for args, code, text, stream in cases:
        r = subprocess.run([tool("vdlive")] + args, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=60)
        said = (r.stdout if stream == "stdout" else r.stderr).decode()
        check(r.returncode == code and text in said,
              "%r: exit %d and %r, not %d and %r" % (args, r.returncode, said, code, text))
        if stream == "stderr":
            check(len(said.splitlines()) == 1, "%r: more than one line: %r" % (args, said))
    print("options: %d cases gave their exit codes and lines" % len(cases))


def case_bad_rate():
    """A server at a rate the overdrive is not defined at: one line, its own exit code."""
    refused = [r for r in (4000, 2000, 1000, 500, 100)
               if subprocess.run([tool("live_reference"), "supported", str(r)]).returncode == 1]
    if not refused:
        print("bad rate: the engine takes every rate down to 100 Hz; nothing to refuse")
        sys.exit(77)
    rate = refused[0]
    server = Server(rate, 128)
    try:
        r = subprocess.run([tool("vdlive"), "--plain"], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           env=live_env(server, new_state_home()), timeout=120)
    finally:
        server.stop()
    err = r.stderr.decode().splitlines()
    check(r.returncode == 5, "exit code %d, not 5" % r.returncode)
    check(len(err) == 1 and "%d Hz" % rate in err[0] and "not defined" in err[0],
          "stderr %r" % err)
    print("bad rate: exit 5 and the one line %r" % err[0])


def case_server_killed():
    for sig in (signal.SIGTERM, signal.SIGKILL):
        state_home = new_state_home()
        server = Server(48000, 128)
        live = Live(server, state_home, ["--set", "Drive=33", "--set", "Tone=44"])
        live.started()
        probe(server, 4800, midi=["100:b0,07,40"])
        live.wait_for("Volume 50.39 %")
        server.stop(sig)
        try:
            rc = live.proc.wait(timeout=60)
        except subprocess.TimeoutExpired:
            live.proc.kill()
            fail("vdlive still runs 60 s after the server got signal %d" % sig)
        check(rc == 0, "vdlive ended with %d after the server's end" % rc)
        text = live.text()
        check("the JACK server has shut down" in text, "no shutdown line: " + text)
        values = state_values(os.path.join(state_home, "vd-overdrive", "live.state"))
        check(values == [33.0, 44.0, cc_value(64)], "the settings file holds %r" % values)
        print("server ended by signal %d: vdlive ended cleanly (exit 0), the settings file "
              "holds %r" % (sig, values))


def case_state_files():
    server = Server(48000, 128)
    defaults = "Drive 0.00 %, Tone 50.00 %, Volume 100.00 %"
    cases = [
        ("empty", b"", "0 bytes long"),
        ("cut short", struct.pack("<3f", 1, 2, 3)[:7], "7 bytes long"),
        ("one byte more", struct.pack("<3f", 1, 2, 3) + b"\0", "longer than the 12 bytes"),
        ("another plug-in's", b"VST3" + b"\0" * 60, "longer than the 12 bytes"),
        ("not a number", struct.pack("<3f", 1, float("nan"), 3), "not a number"),
        ("unreadable (a folder)", None, "cannot be read"),
    ]
    try:
        for what, content, why in cases:
            state_home = new_state_home()
            folder = os.path.join(state_home, "vd-overdrive")
            os.makedirs(folder)
            path = os.path.join(folder, "live.state")
            if content is None:
                os.makedirs(path)
            else:
                open(path, "wb").write(content)
            live = Live(server, state_home)
            live.started()
            check(live.end() == 0, what + ": vdlive did not end cleanly")
            lines = live.text().splitlines()
            bad = [l for l in lines if "settings file" in l]
            check(len(bad) == 1 and why in bad[0] and "defaults" in bad[0],
                  "%s: the lines %r" % (what, lines))
            check(defaults in live.text(), "%s: not the defaults: %r" % (what, lines))
            aside = [n for n in os.listdir(folder) if n.startswith("live.state.bad-")]
            check(len(aside) == 1, "%s: kept aside as %r" % (what, aside))
            if content is not None:
                check(open(os.path.join(folder, aside[0]), "rb").read() == content,
                      what + ": the file kept aside is not the old one")
            check(state_values(path) == [0.0, 50.0, 100.0], what + ": no defaults saved")
            print("state file %s: one line (%s), the defaults, kept as %s"
                  % (what, why, aside[0]))
        # A good file is taken, and nothing set aside.
        state_home = new_state_home()
        os.makedirs(os.path.join(state_home, "vd-overdrive"))
        open(os.path.join(state_home, "vd-overdrive", "live.state"), "wb").write(
            struct.pack("<3f", 12.5, 99.0, 3.0))
        live = Live(server, state_home)
        live.started()
        live.end()
        check("Drive 12.50 %, Tone 99.00 %, Volume 3.00 %" in live.text(), live.text())
        check(os.listdir(os.path.join(state_home, "vd-overdrive")) == ["live.state"],
              "a good file was moved")
    finally:
        server.stop()


def case_unwritable_state():
    server = Server(48000, 128)
    try:
        state_home = new_state_home()
        # A file where the folder should be: no user, root included, can write into it.
        open(os.path.join(state_home, "vd-overdrive"), "wb").write(b"x")
        live = Live(server, state_home, ["--set", "Drive=5"])
        live.started()
        live.wait_for("cannot save the settings")
        probe(server, 4800, midi=["100:b0,01,7f"])
        live.wait_for("Drive 100.00 %")
        check(live.proc.poll() is None, "vdlive ended")
        check(live.end() == 0, "vdlive did not end cleanly")
        lines = [l for l in live.text().splitlines() if "cannot save" in l]
        check(len(lines) == 2, "one line when the save fails, one at the exit: %r" % lines)
        print("unwritable state folder: %r, and vdlive kept running and following MIDI"
              % lines[0])
    finally:
        server.stop()


def case_save_signals():
    """A save cut by SIGTERM or SIGKILL at random moments leaves the old file or the new."""
    server = Server(48000, 128)
    rng = random.Random(27)
    state_home = new_state_home()
    path = os.path.join(state_home, "vd-overdrive", "live.state")
    try:
        live = Live(server, state_home, ["--set", "Drive=0"])
        live.started()
        live.end()
        old = state_values(path)
        runs = 0
        for sig in (signal.SIGTERM, signal.SIGKILL) * 6:
            live = Live(server, state_home, keys_pipe=True)
            live.started()
            live.keys(b"\x1b[C")  # Drive + 1: saved after a second at rest, and at exit
            time.sleep(rng.uniform(0.8, 1.3))
            live.end(sig)
            new = state_values(path)
            check(new in (old, [old[0] + 1.0] + old[1:]),
                  "after signal %d the file holds %r (old %r)" % (sig, new, old))
            leftovers = [n for n in os.listdir(os.path.dirname(path)) if n != "live.state"
                         and not n.startswith("live.state.tmp-")]
            check(not leftovers, "stray files %r" % leftovers)
            old = new
            runs += 1
        print("save and signals: %d runs ended by SIGTERM or SIGKILL around a save; the file "
              "was the old or the new one every time, last %r" % (runs, old))
    finally:
        server.stop()


def blame(log, clients):
    """For each client, the xruns in a server's log in which it was still running its period
    while the player before it in the graph had finished: what the client itself may have
    caused. Also the count of all xruns in the log.

    For each xrun the server names every client that had not finished its period, with its
    state: Triggered (due, but not started: the machine did not run it in time, or a client
    before it was late) or Running (inside its process callback)."""
    running = dict((c, 0) for c in clients)
    groups = 0
    names = []
    for line in log.splitlines():
        if "was not finished" in line:
            names.append(line)
        elif "Process error" in line and names:
            groups += 1
            if not any("client = vd-probe-play was not finished" in n for n in names):
                for c in clients:
                    if any("client = %s was not finished, state = Running" % c in n
                           for n in names):
                        running[c] += 1
            names = []
    return running, groups


def case_load():
    """60 s at 64 frames a period: no xrun that vdlive causes.

    A shared or virtual machine stalls now and then, and JACK then reports xruns that no
    client caused (the dummy driver's own lateness among them). The server names the clients
    it found unfinished; a twin of ours, a client that only copies, runs beside vdlive in the
    same place in the graph (player -> twin -> recorder), so that the machine's stalls fall on
    both alike. vdlive's share must stay within that of the twin: at most twice the twin's
    count and three more. A vdlive that waited, allocated or called the system in its
    callback would be found running at the end of a period far more often than a client
    doing nothing; so would one whose period cost approached the budget."""
    rate, period = 48000, 64
    seconds = ARGS.seconds
    server = Server(rate, period, sync=False)
    try:
        live = Live(server, new_state_home(), ["--set", "Drive=100", "--set", "Volume=100"])
        live.started()
        samples = test_signal(rate, rate)
        write_f32(os.path.join(WORK, "in.f32"), samples * seconds)
        out = probe(server, rate * seconds, play=os.path.join(WORK, "in.f32"),
                    extra=["--xruns", "--twin", "vd-twin"])
        total = int(out.split("xruns")[1].split()[0])
        running, groups = blame(server.log_text(), ["vd-overdrive", "vd-twin"])
        check(live.proc.poll() is None, "vdlive ended during the run")
        ours, twin = running["vd-overdrive"], running["vd-twin"]
        check(ours <= 2 * twin + 3,
              "the server found vd-overdrive running at the end of a period %d times in %d s, "
              "its idle twin %d times:\n%s" % (ours, seconds, twin, server.log_text()))
        # The server's report does name a client that overruns: the probe stalls on purpose.
        # The server writes its report when it next runs, which a loaded machine may delay; and
        # on a machine so loaded that the whole graph is late, the server finds every client
        # still Triggered and the stall goes unseen: up to three stalls, one must be seen.
        reported = "client = vd-probe-play was not finished, state = Running"
        for _ in range(3):
            probe(server, rate, extra=["--stall", str(rate // 2)])
            deadline = time.time() + 10
            log = server.log_text()
            while reported not in log and time.time() < deadline:
                time.sleep(0.2)
                log = server.log_text()
            if reported in log:
                break
        check(reported in log, "a stalled client was not reported by the server; its log:\n" + log)
        check(live.end() == 0, "vdlive did not end cleanly")
    finally:
        server.stop()
    print("load: %d s at %d frames a period (%s): the server reported %d xruns (%d in its "
          "log); vd-overdrive was found still running %d times, its idle twin %d times"
          % (seconds, period, "real-time" if server.realtime else "not real-time", total,
             groups, ours, twin))


CASES = {
    "same-bits": case_same_bits,
    "midi": case_midi,
    "plain": case_plain,
    "tmux": case_tmux,
    "no-server": case_no_server,
    "server-killed": case_server_killed,
    "missing-ports": case_missing_ports,
    "options": case_options,
    "midi-options": case_midi_options,
    "bad-rate": case_bad_rate,
    "state-files": case_state_files,
    "unwritable-state": case_unwritable_state,
    "save-signals": case_save_signals,
    "load": case_load,
}


def main():
    global ARGS, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    parser.add_argument("--bin", required=True)
    parser.add_argument("--bundle", default="")
    parser.add_argument("--presets-cmake", required=True)
    parser.add_argument("--rate", type=int, default=48000)
    parser.add_argument("--period", type=int, default=128)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--new-period", type=int, default=0)
    ARGS = parser.parse_args()
    load_factory_presets()
    WORK = tempfile.mkdtemp(prefix="vdlive-%s-" % ARGS.case)
    os.makedirs(os.path.join(WORK, "home"))
    try:
        CASES[ARGS.case]()
    finally:
        # A client ended by SIGKILL leaves its semaphore under the server's name; the name is
        # this case's own, and its servers have ended.
        if SERVER_NAME:
            for path in glob.glob("/dev/shm/jack_sem.*_%s_*" % SERVER_NAME):
                os.remove(path)
        if os.environ.get("VD_KEEP_WORK"):
            print("work files in " + WORK)
        else:
            shutil.rmtree(WORK, ignore_errors=True)


if __name__ == "__main__":
    main()
