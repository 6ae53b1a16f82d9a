#!/usr/bin/env python3
"""Colour waits, black box: how soon after the screen changes a waiting run
clicks, how much processor time the agent takes while it waits, and what one
sample of the screen costs.

  native  build/linux/orvane --agent on a private Xvfb. A small window of our
          own at (0, 0) turns from black to red (XSetWindowBackground,
          XClearWindow, XSync: the change is on the server when the call
          returns) while a run waits for red at (10, 10), then clicks; the
          click's arrival is noted by bench/xclicklog.c. Reaction = arrival -
          change, both on CLOCK_MONOTONIC.
  wine    OrvaneAgent.exe --agent under Wine on its own Xvfb, the probe window
          (tests/wine/probe.cpp) under it. The root window, seen through the
          probe's hole, turns red the same way. The click is seen in the
          probe's log, read every millisecond: the reaction comes out up to
          that much (and the log's write) longer than it is.

CPU while waiting: the agent process's user + system time over 5 s of a
wait for a colour that never comes, as a share of one core, beside the same
over 5 s of the idle agent.

  bench/color_wait.py [native] [wine]      (default: both)
  BENCH_COLOR_ROUNDS=40  changes timed in each"""
import ctypes
import os
import random
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import clicks  # noqa: E402  (the X server, the API client, the port lock)
winelib = clicks.winelib

ROUNDS = int(os.environ.get("BENCH_COLOR_ROUNDS", "40"))
RED, BLACK = 0xFF0000, 0x000000  # TrueColor 24-bit pixel values


class Screen:
    """Changes a window's background on a connection of its own: the root
    window, or a small override-redirect window at `rect`."""

    def __init__(self, display, rect=None):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        for f in ("XClearWindow", "XMapRaised"):
            getattr(x, f).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.d = x.XOpenDisplay(display.encode())
        assert self.d, "cannot open the display"
        self.w = x.XDefaultRootWindow(self.d)
        if rect:
            self.w = x.XCreateSimpleWindow(self.d, self.w, *rect, 0, 0, BLACK)
            x.XChangeWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                                  ctypes.c_void_p]
            buf = ctypes.create_string_buffer(112)  # XSetWindowAttributes on x86-64
            ctypes.c_int.from_buffer(buf, 88).value = 1  # its override_redirect
            x.XChangeWindowAttributes(self.d, self.w, 1 << 9, buf)  # CWOverrideRedirect
            x.XMapRaised(self.d, self.w)
        self.set(BLACK)

    def set(self, pixel):
        """Returns the monotonic time at which the server has made the change."""
        self.x.XSetWindowBackground(self.d, self.w, pixel)
        self.x.XClearWindow(self.d, self.w)
        self.x.XSync(self.d, 0)
        return time.monotonic()


def wait_step(x, y, ms):
    return {"type": "wait_color", "x": x, "y": y, "color": "#ff0000", "tolerance": 0, "until": "appears",
            "ms": ms, "delay_ms": 0}


def click_step(x, y):
    return {"type": "click", "x": x, "y": y, "button": "left", "delay_ms": 0}


def start(api, steps):
    assert api.post("/api/events", {"events": steps}) == {"ok": True}
    assert api.post("/api/play", {"repeat": 1, "speed": 1, "countdown": 0}) == {"ok": True}


def idle(api):
    winelib.poll("the run's end", lambda: api.get("/api/status")["mode"] == "idle", timeout=30)


def summary(who, reactions, cpu):
    r = sorted(reactions)
    p99 = r[min(len(r) - 1, int(len(r) * 0.99))]
    print(f"{who:<7} reaction after the change over {len(r)} waits: p50 {statistics.median(r):.1f} ms, "
          f"p99 {p99:.1f} ms, max {r[-1]:.1f} ms, min {r[0]:.1f} ms (target p99 <= 30 ms)", flush=True)
    print(f"{who:<7} agent CPU while waiting 5 s: {cpu[1]:.2f} % of a core (target <= 2 %); "
          f"idle agent: {cpu[0]:.2f} %", flush=True)


def cpu_share(pid, seconds=5):
    before = clicks.cpu_ms(pid)
    time.sleep(seconds)
    return 100.0 * (clicks.cpu_ms(pid) - before) / (seconds * 1000)


def cpu_while_waiting(api, pid, x, y):
    """(idle, waiting) shares of a core."""
    idle_share = cpu_share(pid)
    start(api, [wait_step(x, y, 7000), click_step(640, 400)])
    time.sleep(1)
    waiting = cpu_share(pid)
    api.post("/api/stop", {})
    idle(api)
    return idle_share, waiting


def native():
    with clicks.xvfb_session(True) as (x, agent):
        api = clicks.Api()
        tool = x.logger.parent / "xpixelcost"
        subprocess.run(["cc", "-O2", "-o", str(tool), str(clicks.ROOT / "bench" / "xpixelcost.c"), "-lX11"],
                       check=True)
        for line in subprocess.run([str(tool), "2000"], env=x.env, capture_output=True, text=True,
                                   check=True).stdout.splitlines():
            print(f"native  one sample: {line}", flush=True)
        log = subprocess.Popen([str(x.logger), str(ROUNDS), "30"], env=x.env, stdout=subprocess.PIPE, text=True)
        assert log.stdout.readline().strip() == "READY"
        screen = Screen(f":{x.display}", (0, 0, 32, 32))
        changes = []
        for _ in range(ROUNDS):
            screen.set(BLACK)
            start(api, [wait_step(10, 10, 5000), click_step(640, 400)])
            time.sleep(random.uniform(0.05, 0.15))
            changes.append(screen.set(RED))
            idle(api)
        out, _ = log.communicate(timeout=30)
        arrivals = [int(l.split()[1]) / 1e6 for l in out.splitlines() if l.strip()]
        assert len(arrivals) == ROUNDS, f"{len(arrivals)} clicks of {ROUNDS}"
        reactions = [(a - c) * 1000 for a, c in zip(arrivals, changes)]
        screen.set(BLACK)
        summary("native", reactions, cpu_while_waiting(api, agent.pid, 10, 10))


def wine():
    winelib.BUILD = clicks.WINDOWS
    bench = winelib.Bench()
    try:
        bench.start()
        probe = winelib.Probe(bench)
        agent = winelib.Agent(bench)
        api = clicks.Api()
        hole = (1260, 780)
        check = clicks.WINDOWS / "tests" / "wine" / "orvane_pixel_check.exe"
        for line in bench.run_exe(check, *hole, 2000).splitlines()[1:]:
            print(f"wine    one sample: {line}", flush=True)
        screen = Screen(f":{bench.display}")
        reactions = []
        for _ in range(ROUNDS):
            screen.set(BLACK)
            mark = probe.mark()
            start(api, [wait_step(*hole, 5000), click_step(640, 400)])
            time.sleep(random.uniform(0.05, 0.15))
            changed = screen.set(RED)
            while not [l for l in probe.lines()[mark:] if l[1] == "WM_LBUTTONDOWN"]:
                time.sleep(0.001)
            reactions.append((time.monotonic() - changed) * 1000)
            idle(api)
        screen.set(BLACK)
        summary("wine", reactions, cpu_while_waiting(api, agent.proc.pid, *hole))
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
