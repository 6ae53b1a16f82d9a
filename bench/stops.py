#!/usr/bin/env python3
"""The stop, proven: the native agent (build/linux/orvane --agent) on a
private Xvfb, under load (8 keep-alive clients polling GET /api/status, one
process spinning on a core), stops runs at random moments, half by F8
(`xdotool key F8`) and half by POST /api/stop, in three situations chosen at
random: during the countdown, in a long wait with a key and a button held,
and mid-pass in a stream of short steps; then a row of as many runs stopped
by F8 while the run holds Ctrl+Shift in a long wait (F8 then reaches the
desktop as Ctrl+Shift+F8). For each stop: the time from the
stop to idle (mode "idle" and the run's report no longer "running", i.e. its
keys and buttons released), and whether anything is still held afterwards
(the X server's key map and pointer buttons).

  bench/stops.py [runs-per-method] [native] [wine]   (default: 200, native)
  BENCH_STOP_CLIENTS=0   without the 8 polling clients (to see their share)
  BENCH_STOP_BUSY=0      without the process spinning on a core

Under Wine the agent is OrvaneAgent.exe on its own Xvfb and prefix, and
"held" is what the probe window saw pressed and not released (SendInput
feeds Wine's queues, not the X server's key map).

Times are from the stop's start (F8: starting xdotool, tens of ms on a busy
machine; POST: sending the request) and, beside them, from the moment xdotool
exited or the stop's answer arrived; both include the polling (a request
every ~1 ms)."""
import ctypes
import http.client
import json
import os
import random
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import clicks  # noqa: E402  (the X server, the API client, the port lock)

VK_A, VK_LSHIFT, VK_LCONTROL = 0x41, 0xA0, 0xA2


class XState:
    """What the X server says is held: keycodes down and pointer buttons."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        self.d = self.x.XOpenDisplay(display.encode())
        assert self.d, "cannot open the display"

    def held(self):
        keys = ctypes.create_string_buffer(32)
        self.x.XQueryKeymap(self.d, keys)
        down = [i * 8 + b for i, byte in enumerate(keys.raw) for b in range(8) if byte >> b & 1]
        ul, i = ctypes.c_ulong(), ctypes.c_int()
        mask = ctypes.c_uint()
        self.x.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        self.x.XQueryPointer(self.d, self.x.XDefaultRootWindow(self.d), ctypes.byref(ul), ctypes.byref(ul),
                             ctypes.byref(i), ctypes.byref(i), ctypes.byref(i), ctypes.byref(i),
                             ctypes.byref(mask))
        buttons = mask.value & (0x100 | 0x200 | 0x400)  # Button1..3Mask
        return down, buttons


def load_clients(stop, count=8):
    def client():
        conn = http.client.HTTPConnection("127.0.0.1", 8765, timeout=5)
        while not stop.is_set():
            try:
                conn.request("GET", "/api/status")
                conn.getresponse().read()
            except (OSError, http.client.HTTPException):
                conn = http.client.HTTPConnection("127.0.0.1", 8765, timeout=5)
    threads = [threading.Thread(target=client, daemon=True) for _ in range(count)]
    for t in threads:
        t.start()
    return threads


def situation(rng, kind=None):
    kind = kind or rng.choice(["countdown", "long-wait", "mid-pass"])
    if kind == "held-ctrl-shift":
        return kind, [{"type": "key_down", "key": VK_LCONTROL, "delay_ms": 0},
                      {"type": "key_down", "key": VK_LSHIFT, "delay_ms": 0},
                      {"type": "wait", "ms": 60000, "delay_ms": 0}], 1, 0
    if kind == "countdown":
        return kind, [{"type": "key_down", "key": VK_A, "delay_ms": 0}], 1, 1
    if kind == "long-wait":
        return kind, [{"type": "key_down", "key": VK_A, "delay_ms": 0},
                      {"type": "mouse_down", "x": 640, "y": 400, "button": "left", "delay_ms": 0},
                      {"type": "wait", "ms": 60000, "delay_ms": 0}], 1, 0
    steps = []
    for i in range(200):
        steps.append({"type": "key_down" if i % 2 == 0 else "key_up", "key": VK_A, "delay_ms": 3})
        steps.append({"type": "move", "x": 100 + i, "y": 100 + i, "delay_ms": 2})
    return kind, steps, 100, 0


class ProbeState:
    """Under Wine: what the probe window saw pressed and not released since
    `mark` (SendInput reaches Wine's queues, not the X server's key map)."""

    def __init__(self, probe):
        self.probe = probe
        self.mark = probe.mark()

    def held(self):
        down = {}
        for _, name, _, _, param in self.probe.since(self.mark):
            if name in ("WM_KEYDOWN", "WM_SYSKEYDOWN"):
                down[f"vk{param}"] = True
            elif name in ("WM_KEYUP", "WM_SYSKEYUP"):
                down[f"vk{param}"] = False
            elif name.endswith("BUTTONDOWN"):
                down[name[3]] = True
            elif name.endswith("BUTTONUP"):
                down[name[3]] = False
        return sorted(k for k, v in down.items() if v), 0


def stop_once(api, conn, state, press_f8, method, rng, kind=None):
    kind, steps, repeat, countdown = situation(rng, kind)
    assert api.post("/api/events", {"events": steps}) == {"ok": True}
    assert api.post("/api/play", {"repeat": repeat, "speed": 1, "countdown": countdown}) == {"ok": True}
    time.sleep(rng.uniform(0.02, 0.3))
    t0 = time.monotonic()
    if method == "F8":
        press_f8()
    else:
        api.post("/api/stop", {})
    sent = time.monotonic()
    while True:
        conn.request("GET", "/api/status")
        mode = json.loads(conn.getresponse().read())["mode"]
        conn.request("GET", "/api/last-run")
        run = json.loads(conn.getresponse().read())["run"]
        if mode == "idle" and run["ended"] != "running":
            break
        time.sleep(0.001)
    end = time.monotonic()
    now = state.held()
    later = now
    deadline = time.monotonic() + 3
    while later != ([], 0) and time.monotonic() < deadline:
        time.sleep(0.05)  # held for good, or released after the run said it ended?
        later = state.held()
    return kind, (end - t0) * 1000, (end - sent) * 1000, now, later


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(p * len(s)))]


def measure(runs, state, press_f8):
    """Stops 3 x runs runs under load and prints the figures."""
    rng = random.Random(1)
    stop_load = threading.Event()
    spin = os.environ.get("BENCH_STOP_BUSY", "1") != "0"
    busy = subprocess.Popen([sys.executable, "-c", "while True: pass" if spin else "pass"])
    try:
        api = clicks.Api()
        load_clients(stop_load, int(os.environ.get("BENCH_STOP_CLIENTS", "8")))
        conn = http.client.HTTPConnection("127.0.0.1", 8765, timeout=5)
        results = {"F8": [], "POST /api/stop": []}
        after_sent = {"F8": [], "POST /api/stop": []}
        left_held, late_release = [], []
        for i in range(2 * runs):
            method = "F8" if i % 2 == 0 else "POST /api/stop"
            kind, took, after, at_idle, later = stop_once(api, conn, state, press_f8, method, rng)
            results[method].append(took)
            after_sent[method].append(after)
            if later != ([], 0):
                left_held.append((method, kind, later))
            elif at_idle != ([], 0):
                late_release.append((method, kind, at_idle))
        held = "F8 over Ctrl+Shift"
        results[held], after_sent[held] = [], []
        for i in range(runs):
            kind, took, after, at_idle, later = stop_once(api, conn, state, press_f8, "F8", rng,
                                                          "held-ctrl-shift")
            results[held].append(took)
            after_sent[held].append(after)
            if later != ([], 0):
                left_held.append((held, kind, later))
            elif at_idle != ([], 0):
                late_release.append((held, kind, at_idle))
        for method, times in results.items():
            print(f"{method:<18} {len(times)} stops  time to idle p50 {pct(times, 0.5):.1f}  "
                  f"p99 {pct(times, 0.99):.1f}  max {max(times):.1f} ms  "
                  f"(mean {statistics.mean(times):.1f}); after xdotool/the answer returned: "
                  f"p50 {pct(after_sent[method], 0.5):.1f} p99 {pct(after_sent[method], 0.99):.1f} "
                  f"max {max(after_sent[method]):.1f} ms", flush=True)
        print(f"left held afterwards (3 s later): {len(left_held)} of {3 * runs}"
              + (f": {left_held[:5]}" if left_held else ""), flush=True)
        print(f"still held when idle, released later: {len(late_release)} of {3 * runs}"
              + (f": {late_release[:5]}" if late_release else ""), flush=True)
    finally:
        stop_load.set()
        busy.kill()


def native(runs):
    with clicks.xvfb_session(True) as (xs, _):
        print("native agent on Xvfb (held: the X server's key map and buttons)", flush=True)
        measure(runs, XState(xs.env["DISPLAY"]),
                lambda: subprocess.run(["xdotool", "key", "F8"], env=xs.env, check=True))


def wine(runs):
    clicks.winelib.BUILD = clicks.WINDOWS
    bench = clicks.winelib.Bench()
    try:
        bench.start()
        probe = clicks.winelib.Probe(bench)
        bench.xdo("mousemove", 640, 400)
        agent = clicks.winelib.Agent(bench)
        print("OrvaneAgent.exe under Wine (held: what the probe window saw)", flush=True)
        measure(runs, ProbeState(probe), lambda: bench.xdo("key", "F8"))
        agent.post("/api/quit")
    finally:
        bench.close()


def main():
    args = sys.argv[1:]
    runs = int(args.pop(0)) if args and args[0].isdigit() else 200
    which = set(args) or {"native"}
    with clicks.port_held():
        if "native" in which:
            native(runs)
        if "wine" in which:
            wine(runs)


if __name__ == "__main__":
    main()
