"""The Wine + Xvfb test bench: a private X server, a private Wine prefix, the
probe window, xdotool as the user, screenshots. Everything it starts stops in
close(); if the runner dies instead, its children die with it and the Wine
server ends 60 s after its last program."""
import ctypes
import glob
import json
import os
import signal
import shutil
import struct
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build" / "windows"
WIDTH, HEIGHT = 1280, 800
# The agent is on loopback: never through a proxy of the environment.
urllib.request.install_opener(urllib.request.build_opener(urllib.request.ProxyHandler({})))


def _die_with_runner():
    """Runs in each child before exec: the child is killed when the runner
    ends, however it ends (PR_SET_PDEATHSIG)."""
    ctypes.CDLL("libc.so.6", use_errno=True).prctl(1, signal.SIGKILL)


def poll(what, check, timeout=10.0, interval=0.02):
    """Calls check() until it returns something truthy; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def free_display():
    for n in range(90, 300):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise RuntimeError("no free X display number")


def wine_path(p):
    """A Linux path as Wine sees it (drive Z: is the Linux root)."""
    return "Z:" + str(p).replace("/", "\\")


class Bench:
    def __init__(self):
        self.tmp = Path(tempfile.mkdtemp(prefix="orvane-wine-"))
        self.procs = []
        self.display = free_display()
        self.env = dict(os.environ)
        self.env.update({
            "DISPLAY": f":{self.display}",
            "WINEPREFIX": str(self.tmp / "prefix"),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })
        self.xvfb = None

    # ---- start and stop -------------------------------------------------
    def start(self):
        subprocess.run([str(ROOT / "scripts" / "wine-prefix")], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A prefix of our own: our registry, our files, our Wine server, so
        # nothing another program of this machine runs under Wine is touched.
        shutil.copytree(ROOT / "build" / "wineprefix", self.tmp / "prefix", symlinks=True)
        self.xvfb = subprocess.Popen(
            ["Xvfb", f":{self.display}", "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-noreset",
             "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=_die_with_runner)
        poll("Xvfb", lambda: subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL).returncode == 0)
        # Load-bearing: the first Wine program starts services that keep its
        # stdout/stderr open while the Wine server lives; warm the server up
        # with every output going elsewhere before any pipe is read.
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p60"], env=self.env, **quiet)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, **quiet)
        # Wine's stock System font has no Hangul; a Korean Windows' default
        # font has. Let a Hangul font stand in so screenshots show the text.
        self.wine_run("reg", "add", r"HKCU\Software\Wine\Fonts\Replacements", "/v", "System",
                      "/d", "NanumGothic", "/f")

    def close(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
        subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(5)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ---- Wine programs --------------------------------------------------
    def spawn(self, exe, *args, pipes=False):
        kw = dict(env=self.env, stderr=subprocess.DEVNULL, preexec_fn=_die_with_runner)
        if pipes:
            kw.update(stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        else:
            kw.update(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        p = subprocess.Popen(["wine", str(exe), *map(str, args)], **kw)
        self.procs.append(p)
        return p

    def run_exe(self, exe, *args, timeout=120):
        r = subprocess.run(["wine", str(exe), *map(str, args)], env=self.env, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=timeout, check=True)
        return r.stdout

    def wine_run(self, *args):
        return subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, errors="replace")

    def local_appdata(self):
        found = glob.glob(str(self.tmp / "prefix" / "drive_c" / "users" / "*" / "AppData" / "Local"))
        return Path(found[0]) if found else None

    def data_dir(self):
        return self.local_appdata() / "Orvane"

    # ---- X side ---------------------------------------------------------
    def xdo(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True)

    def find_window(self, name):
        r = subprocess.run(["xdotool", "search", "--name", f"^{name}$"], env=self.env,
                           capture_output=True, text=True)
        ids = r.stdout.split()
        return ids[0] if ids else None

    def window_property(self, wid, prop):
        r = subprocess.run(["xprop", "-id", wid, prop], env=self.env, capture_output=True, text=True)
        return r.stdout.strip()

    def screenshot(self):
        """The whole screen as (width, height, bytes of RGB rows)."""
        raw = subprocess.run(["xwd", "-root", "-silent"], env=self.env, capture_output=True,
                             check=True).stdout
        return decode_xwd(raw)


class Probe:
    """The full-screen probe window and the messages it logged."""

    def __init__(self, bench):
        self.bench = bench
        self.log = bench.tmp / "probe.log"
        bench.spawn(BUILD / "tests" / "wine" / "orvane_probe.exe", wine_path(self.log))
        poll("the probe window", lambda: self.log.exists() and "READY" in self.log.read_text())

    def lines(self):
        out = []
        for line in self.log.read_text().splitlines():
            parts = line.split()
            if len(parts) == 5 and parts[1] != "READY":
                out.append((float(parts[0]), parts[1], int(parts[2]), int(parts[3]), int(parts[4])))
        return out

    def mark(self):
        return len(self.lines())

    def take_front(self):
        """Makes the probe the foreground window with the keyboard, as the
        program the user works in (the browser) is while the agent's windows
        are open: Wine's foreground, and the X focus, which no window manager
        moves here (Wine drops keys that X delivers to a window of another
        process than the foreground one)."""
        mark = self.mark()
        Path(str(self.log) + ".front").touch()
        front = poll("the probe in front", lambda: [l for l in self.lines()[mark:] if l[1] == "FRONT"])
        assert front[0][2:4] == (1, 1), f"the probe could not take the foreground: {front}"
        self.bench.xdo("windowfocus", "--sync", self.bench.find_window("orvane probe"))

    def switch_ime(self, on):
        """Opens or closes the probe's input method; (open now, a context exists)."""
        mark = self.mark()
        Path(str(self.log) + (".ime-on" if on else ".ime-off")).touch()
        line = poll("the probe's input method", lambda: [l for l in self.lines()[mark:] if l[1] == "IME"])
        return line[0][2] == 1, line[0][3] == 1

    def take_double_clicks(self, on):
        """Makes the probe's window take double-clicks as WM_LBUTTONDBLCLK (or not)."""
        mark = self.mark()
        Path(str(self.log) + (".dblclk-on" if on else ".dblclk-off")).touch()
        poll("the probe's double-click switch", lambda: [l for l in self.lines()[mark:] if l[1] == "DBLCLK"])

    def since(self, mark, skip_moves=True):
        """The messages logged after `mark`; the characters that key presses
        make are read with text()."""
        skip = {"WM_CHAR", "WM_MOUSEMOVE"} if skip_moves else {"WM_CHAR"}
        return [l for l in self.lines()[mark:] if l[1] not in skip]

    def text(self, mark):
        """The characters the probe got after `mark` (WM_CHAR, UTF-16 units joined)."""
        units = [l[4] for l in self.lines()[mark:] if l[1] == "WM_CHAR"]
        return b"".join(u.to_bytes(2, "little") for u in units).decode("utf-16-le", errors="replace")


class WindowProbe:
    """A framed program window (tests/wine/window_probe.cpp) of its own class
    and title, logging client points; moved and closed through flag files."""

    EXE = "orvane_window_probe.exe"

    def __init__(self, bench, name, cls, title, x, y, width, height):
        self.bench = bench
        self.cls = cls
        self.log = bench.tmp / f"{name}.log"
        if self.log.exists():
            self.log.unlink()
        self.proc = bench.spawn(BUILD / "tests" / "wine" / self.EXE, wine_path(self.log), cls, title,
                                x, y, width, height)
        poll(f"window {name}", lambda: self.log.exists() and "READY" in self.log.read_text())

    def lines(self):
        out = []
        for line in self.log.read_text().splitlines():
            parts = line.split()
            if len(parts) in (5, 6) and parts[1] != "READY":
                out.append((float(parts[0]), parts[1], *map(int, parts[2:])))
        return out

    def mark(self):
        return len(self.lines())

    def presses(self, since=0):
        return [(l[2], l[3]) for l in self.lines()[since:] if l[1] == "WM_LBUTTONDOWN"]

    def placed(self):
        """The client area's (left, top, width, height) on the screen, as last logged."""
        return [l[2:] for l in self.lines() if l[1] == "PLACED"][-1]

    def place(self, x, y, width, height):
        mark = self.mark()
        flag = Path(str(self.log) + ".place")
        flag.with_suffix(".tmp").write_text(f"{x} {y} {width} {height}\n")
        flag.with_suffix(".tmp").rename(flag)
        poll("the window placed", lambda: [l for l in self.lines()[mark:] if l[1] == "PLACED"])

    def close(self):
        Path(str(self.log) + ".quit").touch()
        poll("the window closed", lambda: self.proc.poll() is not None)


class Agent:
    """build/windows/OrvaneAgent.exe --agent, spoken to over its HTTP API."""

    BASE = "http://127.0.0.1:8765"

    def __init__(self, bench):
        # The product's port is fixed: another program's agent on this machine
        # (a test agent, scripts/run) must be gone first.
        poll("127.0.0.1:8765 to be free (another agent runs on this machine)",
             lambda: not self.answers(), timeout=90, interval=0.5)
        self.proc = bench.spawn(BUILD / "OrvaneAgent.exe", "--agent")
        boot = poll("the agent's API", lambda: self.answers() and self.get("/api/boot"), timeout=30)
        self.token = boot["token"]

    @classmethod
    def answers(cls):
        try:
            urllib.request.urlopen(cls.BASE + "/api/health", timeout=2).read()
            return True
        except OSError:
            return False

    def get(self, path):
        with urllib.request.urlopen(self.BASE + path, timeout=10) as r:
            return json.loads(r.read())

    def post(self, path, body=None):
        """The answer's JSON, or raises HTTPError with the agent's message."""
        req = urllib.request.Request(self.BASE + path, data=json.dumps(body or {}).encode(),
                                     method="POST", headers={"X-Macro-Token": self.token,
                                                             "Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                return json.loads(r.read())
        except urllib.error.HTTPError as e:
            raise AssertionError(f"POST {path}: {e.code} {e.read().decode(errors='replace')}") from None

    def status(self):
        return self.get("/api/status")

    def events(self):
        return self.get("/api/events")["events"]


def decode_xwd(raw):
    """Decodes the XWD image that xwd writes for Xvfb's depth-24 screen: 32
    bits per pixel, or 24 packed bits when xwd picks the DirectColor visual
    (its colour maps are identity ramps on Xvfb)."""
    fields = struct.unpack(">25I", raw[:100])
    header_size, width, height, byte_order = fields[0], fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    stride = bits_per_pixel // 8
    assert stride in (3, 4) and bytes_per_line >= width * stride, f"unexpected xwd image: {fields}"
    data = raw[header_size + ncolors * 12:]
    # Byte position of each channel inside a pixel word.
    offsets = [((m & -m).bit_length() - 1) // 8 for m in masks]
    if byte_order != 0:
        offsets = [stride - 1 - o for o in offsets]
    rgb = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * bytes_per_line:y * bytes_per_line + width * stride]
        out = y * width * 3
        for channel, offset in enumerate(offsets):
            rgb[out + channel:out + width * 3:3] = row[offset::stride]
    return width, height, bytes(rgb)


def pixel(image, x, y):
    width, _, rgb = image
    i = (y * width + x) * 3
    return tuple(rgb[i:i + 3])


def write_png(image, path):
    width, height, rgb = image
    rows = b"".join(b"\x00" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b"")
    Path(path).write_bytes(png)
