#!/usr/bin/env python3
"""Picture waits, black box: how soon after a picture shows a waiting run
clicks at it, and how much processor time the agent takes while it looks.

  native  build/linux/orvane --agent on a private Xvfb (1280x800). A window
          of our own at (100, 100), 400x300, black, gets a 64x48 picture put
          into it (XPutImage, XSync: on the server when the call returns)
          50-150 ms into a run's wait for that picture, which then clicks at
          its centre plus (300, 0): beside the window, where bench/xclicklog.c
          notes the click's arrival. Reaction = arrival - change, both on
          CLOCK_MONOTONIC; for the step's area the window's rectangle, and
          for the whole screen.
  wine    OrvaneAgent.exe --agent under Wine on its own Xvfb (1280x800):
          tests/wine/grab_check.exe shows the picture in a window of its own
          50-150 ms after the run starts and prints the click it gets; the
          reaction is timed here from its "shown" to its "click" lines (the
          pipe's latency included), for an area of 400x300 around it and the
          whole screen.

CPU while waiting: the agent process's user + system time over 5 s of a
wait for a picture that never comes, as a share of one core, for the 400x300
area and the whole screen, beside 5 s of the idle agent.

  bench/image_wait.py [native] [wine]      (default: both)
  BENCH_IMAGE_ROUNDS=40  pictures timed in each"""
import base64
import ctypes
import os
import random
import statistics
import struct
import subprocess
import sys
import time
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import clicks  # noqa: E402  (the X server, the API client, the port lock)
winelib = clicks.winelib

ROUNDS = int(os.environ.get("BENCH_IMAGE_ROUNDS", "40"))
W, H = 64, 48
AREA = (100, 100, 400, 300)
AT = (150, 120)  # where in the window the picture goes


def pattern():
    """The picture, as rows of 32-bit BGRX pixels and as the PNG in base64."""
    px = [((x * 37) & 0xFF, (y * 11) & 0xFF, (x ^ y) & 0xFF) for y in range(H) for x in range(W)]
    bgrx = b"".join(bytes((b, g, r, 0)) for r, g, b in px)
    rows = b"".join(b"\x00" + b"".join(bytes(p) for p in px[y * W:(y + 1) * W]) for y in range(H))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b"")
    return bgrx, base64.b64encode(png).decode()


class Painter:
    """An override-redirect window at AREA on a connection of its own, into
    which the picture is put and from which it is cleared."""

    def __init__(self, display, bgrx):
        x = self.x = ctypes.CDLL("libX11.so.6")
        vp, ul, ci, cu = ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
        x.XOpenDisplay.restype = vp
        for f in ("XDefaultRootWindow",):
            getattr(x, f).restype, getattr(x, f).argtypes = ul, [vp]
        x.XDefaultVisual.restype, x.XDefaultVisual.argtypes = vp, [vp, ci]
        x.XDefaultDepth.restype, x.XDefaultDepth.argtypes = ci, [vp, ci]
        x.XDefaultGC.restype, x.XDefaultGC.argtypes = vp, [vp, ci]
        x.XCreateSimpleWindow.restype = ul
        x.XCreateSimpleWindow.argtypes = [vp, ul, ci, ci, cu, cu, cu, ul, ul]
        x.XChangeWindowAttributes.argtypes = [vp, ul, ul, vp]
        x.XCreateImage.restype = vp
        x.XCreateImage.argtypes = [vp, vp, cu, ci, ci, ctypes.c_char_p, cu, cu, ci, ci]
        x.XPutImage.argtypes = [vp, ul, vp, vp, ci, ci, ci, ci, cu, cu]
        for f in ("XClearWindow", "XMapRaised"):
            getattr(x, f).argtypes = [vp, ul]
        x.XSync.argtypes = [vp, ci]
        self.d = x.XOpenDisplay(display.encode())
        assert self.d, "cannot open the display"
        self.w = x.XCreateSimpleWindow(self.d, x.XDefaultRootWindow(self.d), *AREA, 0, 0, 0)
        buf = ctypes.create_string_buffer(112)  # XSetWindowAttributes on x86-64
        ctypes.c_int.from_buffer(buf, 88).value = 1  # its override_redirect
        x.XChangeWindowAttributes(self.d, self.w, 1 << 9, buf)  # CWOverrideRedirect
        x.XMapRaised(self.d, self.w)
        self.data = ctypes.create_string_buffer(bgrx, len(bgrx))
        self.image = x.XCreateImage(self.d, x.XDefaultVisual(self.d, 0), x.XDefaultDepth(self.d, 0), 2, 0,
                                    self.data, W, H, 32, W * 4)  # ZPixmap
        self.gc = x.XDefaultGC(self.d, 0)
        self.clear()

    def clear(self):
        self.x.XClearWindow(self.d, self.w)
        self.x.XSync(self.d, 0)

    def show(self):
        """Returns the monotonic time at which the server shows the picture."""
        self.x.XPutImage(self.d, self.w, self.gc, self.image, 0, 0, *AT, W, H)
        self.x.XSync(self.d, 0)
        return time.monotonic()


def wait_step(image, area, ms, dx=0):
    step = {"type": "wait_image", "image": image, "until": "appears", "ms": ms, "action": "click", "delay_ms": 0}
    if area:
        step.update(x=area[0], y=area[1], w=area[2], h=area[3])
    if dx:
        step["dx"] = dx
    return step


def start(api, steps):
    assert api.post("/api/events", {"events": steps}) == {"ok": True}
    assert api.post("/api/play", {"repeat": 1, "speed": 1, "countdown": 0}) == {"ok": True}


def idle(api):
    winelib.poll("the run's end", lambda: api.get("/api/status")["mode"] == "idle", timeout=30)


def cpu_share(pid, seconds=5):
    before = clicks.cpu_ms(pid)
    time.sleep(seconds)
    return 100.0 * (clicks.cpu_ms(pid) - before) / (seconds * 1000)


def cpu_while_waiting(api, pid, image, area):
    start(api, [wait_step(image, area, 8000)])
    time.sleep(1)
    waiting = cpu_share(pid)
    api.post("/api/stop", {})
    idle(api)
    return waiting


def summary(who, what, reactions):
    r = sorted(reactions)
    p99 = r[min(len(r) - 1, int(len(r) * 0.99))]
    print(f"{who:<7} {what}: reaction over {len(r)} pictures: p50 {statistics.median(r):.1f} ms, "
          f"p99 {p99:.1f} ms, max {r[-1]:.1f} ms, min {r[0]:.1f} ms", flush=True)


def native():
    bgrx, image = pattern()
    with clicks.xvfb_session(True) as (x, agent):
        api = clicks.Api()
        painter = Painter(f":{x.display}", bgrx)
        for name, area in (("400x300 area", AREA), ("whole screen", None)):
            log = subprocess.Popen([str(x.logger), str(ROUNDS), "30"], env=x.env, stdout=subprocess.PIPE, text=True)
            assert log.stdout.readline().strip() == "READY"
            painter.x.XMapRaised(painter.d, painter.w)  # above the logger's window
            painter.clear()
            changes = []
            for _ in range(ROUNDS):
                painter.clear()
                start(api, [wait_step(image, area, 5000, dx=300)])
                time.sleep(random.uniform(0.05, 0.15))
                changes.append(painter.show())
                idle(api)
            out, _ = log.communicate(timeout=30)
            arrivals = [int(line.split()[1]) / 1e6 for line in out.splitlines() if line.strip()]
            assert len(arrivals) == ROUNDS, f"{len(arrivals)} clicks of {ROUNDS}"
            summary("native", name, [(a - c) * 1000 for a, c in zip(arrivals, changes)])
        painter.clear()
        idle_share = cpu_share(agent.pid)
        area_share = cpu_while_waiting(api, agent.pid, image, AREA)
        screen_share = cpu_while_waiting(api, agent.pid, image, None)
        print(f"native  agent CPU while waiting 5 s: 400x300 area {area_share:.2f} % of a core, whole screen "
              f"(1280x800) {screen_share:.2f} %; idle agent {idle_share:.2f} %", flush=True)


def wine():
    _, image = pattern()
    winelib.BUILD = clicks.WINDOWS
    bench = winelib.Bench()
    try:
        bench.start()
        winelib.Probe(bench)
        agent = winelib.Agent(bench)
        api = clicks.Api()
        shower = clicks.WINDOWS / "tests" / "wine" / "orvane_grab_check.exe"
        around = (400, 250, 400, 300)  # the picture goes to (500, 300)
        for name, area in (("400x300 area", around), ("whole screen", None)):
            reactions = []
            for _ in range(ROUNDS):
                proc = bench.spawn(shower, 500, 300, "show", random.randint(50, 150), pipes=True)
                start(api, [wait_step(image, area, 5000)])
                assert proc.stdout.readline().strip() == "shown"
                shown = time.monotonic()
                clicked = proc.stdout.readline().split()
                reactions.append((time.monotonic() - shown) * 1000)
                assert clicked == ["click", "32", "24"], clicked
                proc.wait(10)
                idle(api)
            summary("wine", name, reactions)
        idle_share = cpu_share(agent.proc.pid)
        area_share = cpu_while_waiting(api, agent.proc.pid, image, around)
        screen_share = cpu_while_waiting(api, agent.proc.pid, image, None)
        print(f"wine    agent CPU while waiting 5 s: 400x300 area {area_share:.2f} % of a core, whole screen "
              f"(1280x800) {screen_share:.2f} %; idle agent {idle_share:.2f} %", flush=True)
        agent.post("/api/quit")
    finally:
        bench.close()


def main():
    which = set(sys.argv[1:]) or {"native", "wine"}
    with clicks.port_held():
        if "native" in which:
            native()
        if "wine" in which:
            wine()


if __name__ == "__main__":
    main()
