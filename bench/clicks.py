#!/usr/bin/env python3
"""Whole-run timing of clicks, black box, beside a peer: N left clicks 20 ms
apart at speed 1 and at speed 10 (2 ms gaps), and at speed 1 with a jitter of
20 ms (each click due within ±20 ms of its own nominal time), played by

  native   build/<preset>/orvane --agent on a private Xvfb, timed by the X
           server's own timestamp of each press (bench/xclicklog.c)
  xdotool  `xdotool click --repeat N --delay D 1` on the same server, same timer
  wine     build/<preset>/OrvaneAgent.exe --agent under Wine on its own Xvfb,
           timed by the probe window (tests/wine/probe.cpp: its
           QueryPerformanceCounter at each WM_LBUTTONDOWN)

Drift = (last press - first press) - nominal span, where the nominal span is
the sum of the scaled gaps between the first click and the last. One line per
run; the agent's own report (GET /api/last-run) beside it. With jitter the
line adds the gaps' spread (standard deviation, middle half, extremes; a
click drawn before the one ahead of it is held back to it, so the 20 ms gaps
run from 0 to 60 ms) and whether the drift keeps within 1 % plus one jitter.
xdotool has no jitter row. Then, side by side in each round, 200 clicks
that belong to the logger's (or the probe's) window against the same 200
plain: the cost of finding the window before each click, as drift.

  bench/clicks.py [native] [xdotool] [wine]     (default: all three)
  BENCH_CLICK_ROUNDS=3  rounds of each (default 3; the table shows each)
  BENCH_LINUX_BUILD, BENCH_WINDOWS_BUILD  other build folders (an older build
                        beside this one); BENCH_LABEL names them in the lines.
                        A build without GET /api/last-run shows no report.

The agents use the product's port 8765, taken in turns with the Wine tests
through /tmp/orvane-port-8765.lock."""
import contextlib
import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "wine"))
import winelib  # noqa: E402

LINUX = Path(os.environ.get("BENCH_LINUX_BUILD", ROOT / "build" / "linux"))
WINDOWS = Path(os.environ.get("BENCH_WINDOWS_BUILD", ROOT / "build" / "windows"))
ROUNDS = int(os.environ.get("BENCH_CLICK_ROUNDS", "3"))
LABEL = os.environ.get("BENCH_LABEL", "")
CASES = [(1, 200, 0), (10, 100, 0), (1, 200, 20)]  # (speed, clicks, jitter ms)
GAP_MS = 20
PORT_LOCK = "/tmp/orvane-port-8765.lock"
urllib.request.install_opener(urllib.request.build_opener(urllib.request.ProxyHandler({})))


def load():
    return open("/proc/loadavg").read().split()[:3]


@contextlib.contextmanager
def port_held():
    """Holds the product port against the test suites for a bench's sides, between two load lines."""
    print(f"load before: {load()}", flush=True)
    with open(PORT_LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield
    print(f"load after: {load()}", flush=True)


def clicks(n, x=640, y=400):
    return [{"type": "click", "x": x, "y": y, "button": "left", "delay_ms": 0 if i == 0 else GAP_MS}
            for i in range(n)]


def in_window(steps, exe, cls):
    """The same clicks, each belonging to the window (its client area starts
    at the screen's corner, so the points stay where they were)."""
    return [dict(s, window={"exe": exe, "class": cls}) for s in steps]


def nominal_ms(speed, n):
    return (n - 1) * int(GAP_MS / speed)


def cpu_ms(pid):
    """User + system time of a process and all its threads so far (ms)."""
    try:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def spread(times):
    """The gaps' spread of a varied run."""
    gaps = sorted(b - a for a, b in zip(times, times[1:]))
    mean = sum(gaps) / len(gaps)
    deviation = (sum((g - mean) ** 2 for g in gaps) / len(gaps)) ** 0.5
    middle = gaps[len(gaps) * 3 // 4] - gaps[len(gaps) // 4]
    return (f"  gaps: sd {deviation:.1f} ms, middle half {middle:.1f} ms, "
            f"{gaps[0]:.1f}..{gaps[-1]:.1f} ms")


def line(who, speed, n, times, report=None, cpu=None, jitter=0):
    if who != "xdotool" and LABEL:
        who = f"{who}/{LABEL}"
    span_ms = times[-1] - times[0]
    nominal = nominal_ms(speed, n)
    drift = span_ms - nominal
    extra = ""
    if report:
        extra = (f"  report: actual {report['actualMs']} / nominal {report['nominalMs']} ms, "
                 f"late mean {report['meanLateMs']} p99 {report['p99LateMs']} max {report['maxLateMs']} ms")
    if cpu is not None:
        extra += f"; agent cpu {cpu:.0f} ms ({100.0 * cpu / max(span_ms, 1):.1f} % of a core)"
    if jitter:
        target = nominal / 100 + jitter
        extra += spread(times) + f"; drift target ±{target:.1f} ms: {'met' if abs(drift) <= target else 'MISSED'}"
    who = f"{who} ±{jitter}" if jitter else who
    print(f"{who:<9} speed {speed:>2}  {n:>3} clicks  nominal {nominal:>5} ms  span {span_ms:>8.1f} ms  "
          f"drift {drift:>+7.1f} ms ({100.0 * drift / nominal:>+6.2f} %){extra}", flush=True)


class Api:
    BASE = "http://127.0.0.1:8765"

    def __init__(self):
        boot = winelib.poll("the agent's API", self._boot, timeout=30)
        self.token = boot["token"]

    def _boot(self):
        try:
            with urllib.request.urlopen(self.BASE + "/api/boot", timeout=2) as r:
                return json.loads(r.read())
        except OSError:
            return None

    def get(self, path):
        with urllib.request.urlopen(self.BASE + path, timeout=10) as r:
            return json.loads(r.read())

    def post(self, path, body):
        req = urllib.request.Request(self.BASE + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"X-Macro-Token": self.token,
                                              "Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read())

    def play(self, steps, speed, jitter=0):
        assert self.post("/api/events", {"events": steps}) == {"ok": True}
        body = {"repeat": 1, "speed": speed, "countdown": 0}
        if jitter:
            body["jitter"] = jitter  # not sent otherwise: older builds read no such key
        assert self.post("/api/play", body) == {"ok": True}
        winelib.poll("the run's end", lambda: self.get("/api/status")["mode"] == "idle", timeout=60)
        try:
            self.get("/api/last-run")
        except urllib.error.HTTPError as e:
            if e.code == 404:
                return None  # a build from before the report
            raise
        return winelib.poll("the report", lambda: (lambda r: r if r and r["ended"] != "running" else None)(
            self.get("/api/last-run")["run"]))


class XServer:
    """A private Xvfb with the press logger's binary built next to it."""

    def __init__(self, tmp):
        self.display = winelib.free_display()
        self.env = dict(os.environ, DISPLAY=f":{self.display}")
        self.proc = subprocess.Popen(["Xvfb", f":{self.display}", "-screen", "0", "1280x800x24",
                                      "-noreset", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        winelib.poll("Xvfb", lambda: subprocess.run(["xdpyinfo"], env=self.env, stdout=subprocess.DEVNULL,
                                                     stderr=subprocess.DEVNULL).returncode == 0)
        self.logger = tmp / "xclicklog"
        subprocess.run(["cc", "-O2", "-o", str(self.logger), str(ROOT / "bench" / "xclicklog.c"), "-lX11"],
                       check=True)

    def presses(self, n, act, program=False):
        """Server times (ms) of n presses made by act(); with `program`, into a
        window that macros can name as theirs."""
        log = subprocess.Popen([str(self.logger), str(n), "20"] + (["window"] if program else []), env=self.env,
                               stdout=subprocess.PIPE, text=True)
        assert log.stdout.readline().strip() == "READY"
        report = act()
        out, _ = log.communicate(timeout=60)
        times = [int(l.split()[0]) for l in out.splitlines() if l.strip()]
        assert len(times) == n, f"{len(times)} presses of {n}"
        return times, report

    def close(self):
        self.proc.terminate()
        self.proc.wait(5)


def start_native_agent(xserver, tmp):
    """The native agent on `xserver`, with its XDG folders in a private home under tmp."""
    home = tmp / "home"
    env = dict(xserver.env, HOME=str(home), XDG_DATA_HOME=str(home / "data"),
               XDG_CONFIG_HOME=str(home / "config"), XDG_RUNTIME_DIR=str(home / "run"))
    for d in ("data", "config", "run"):
        (home / d).mkdir(parents=True)
    os.chmod(home / "run", 0o700)
    return subprocess.Popen([str(LINUX / "orvane"), "--agent"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@contextlib.contextmanager
def xvfb_session(with_agent):
    """A private Xvfb and, when asked, the native agent on it; both gone afterwards.
    Yields (xserver, agent or None)."""
    tmp = Path(tempfile.mkdtemp(prefix="orvane-bench-"))
    x = XServer(tmp)
    agent = None
    try:
        if with_agent:
            agent = start_native_agent(x, tmp)
        yield x, agent
    finally:
        if agent:
            agent.terminate()
            agent.wait(10)
        x.close()
        shutil.rmtree(tmp, ignore_errors=True)


def native_and_xdotool(which):
    with xvfb_session("native" in which) as (x, agent):
        if agent:
            api = Api()
            for speed, n, jitter in CASES:
                for _ in range(ROUNDS):
                    before = cpu_ms(agent.pid)
                    times, report = x.presses(n, lambda: api.play(clicks(n), speed, jitter))
                    after = cpu_ms(agent.pid)
                    cpu = after - before if before is not None and after is not None else None
                    line("native", speed, n, times, report, cpu, jitter)
            # Side by side: 200 clicks that belong to a window against 200 plain ones.
            for _ in range(ROUNDS):
                for who, steps, program in (("native plain", clicks(200), True),
                                            ("native window", in_window(clicks(200), "xclicklog", "OrvaneClickLog"), True)):
                    times, report = x.presses(200, lambda: api.play(steps, 1), program)
                    line(who, 1, 200, times, report)
        if "xdotool" in which:
            for speed, n, jitter in CASES:
                if jitter:
                    continue
                for _ in range(ROUNDS):
                    cmd = ["xdotool", "mousemove", "640", "400", "click", "--repeat", str(n), "--delay",
                           str(int(GAP_MS / speed)), "1"]
                    times, _ = x.presses(n, lambda: subprocess.run(cmd, env=x.env, check=True))
                    line("xdotool", speed, n, times)


def wine():
    winelib.BUILD = WINDOWS
    bench = winelib.Bench()
    try:
        bench.start()
        probe = winelib.Probe(bench)
        agent = winelib.Agent(bench)
        api = Api()
        for speed, n, jitter in CASES:
            for _ in range(ROUNDS):
                mark = probe.mark()
                report = api.play(clicks(n), speed, jitter)
                presses = winelib.poll("the presses", lambda: (lambda p: p if len(p) >= n else None)(
                    [l[0] for l in probe.since(mark) if l[1] == "WM_LBUTTONDOWN"]))
                line("wine", speed, n, presses, report, jitter=jitter)
        # Side by side: 200 clicks that belong to the probe's window against 200 plain ones.
        for _ in range(ROUNDS):
            for who, steps in (("wine plain", clicks(200)),
                               ("wine window", in_window(clicks(200), "orvane_probe.exe", "OrvaneTestProbe"))):
                mark = probe.mark()
                report = api.play(steps, 1)
                presses = winelib.poll("the presses", lambda: (lambda p: p if len(p) >= 200 else None)(
                    [l[0] for l in probe.since(mark) if l[1] == "WM_LBUTTONDOWN"]))
                line(who, 1, 200, presses, report)
        agent.post("/api/quit")
    finally:
        bench.close()


def main():
    which = set(sys.argv[1:]) or {"native", "xdotool", "wine"}
    with port_held():
        if which & {"native", "xdotool"}:
            native_and_xdotool(which)
        if "wine" in which:
            wine()


if __name__ == "__main__":
    main()
