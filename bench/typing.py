#!/usr/bin/env python3
"""Typing, black box: a type_text step of 1,000 characters (Hangul, Latin,
digits, an emoji, tabs) at char_delay_ms 0, played by

  native   build/<preset>/orvane --agent on a private Xvfb, into a full-screen
           window that notes each character as it reads its key press
           (bench/xkeylog.c, the X server's timestamps); `xdotool type
           --delay 0` of the same text beside it, into the same window
  wine     build/<preset>/OrvaneAgent.exe --agent under Wine on its own Xvfb,
           into the probe window (its WM_CHAR messages)

Two texts: "mixed" (the characters above, 22 distinct) and "distinct" (1,000
different Hangul syllables). Each line: whether every character arrived, in order; the span from the
first character to the last and the characters per second; the agent's
processor time for the run; the load average.

  bench/typing.py [native] [xdotool] [wine]     (default: all three)
  BENCH_TYPING_ROUNDS=3  rounds of each

The agents use the product's port 8765, taken in turns with the Wine tests
through /tmp/orvane-port-8765.lock."""
import os
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "bench"))
import clicks  # noqa: E402
from clicks import Api, winelib  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_TYPING_ROUNDS", "3"))
TEXTS = {
    "mixed": ("가나다라마바사 abc XYZ 123 😀\t" * 50)[:1000],
    # Every character new: X keycodes are given new keysyms 32 at a time.
    "distinct": "".join(chr(0xAC00 + 7 * i) for i in range(1000)),
}


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def line(who, name, text, got, span_ms, cpu=None):
    ok = "all in order" if got == text else f"WRONG ({len(got)} characters, first difference at " \
        f"{next((i for i, (a, b) in enumerate(zip(got, text)) if a != b), min(len(got), len(text)))})"
    extra = f"; agent cpu {cpu:.0f} ms" if cpu is not None else ""
    print(f"{who:<8} {name:<8} {len(text)} characters: {ok}; span {span_ms:8.1f} ms "
          f"({1000.0 * (len(text) - 1) / max(span_ms, 0.001):6.0f} characters/s){extra}; load {load()}", flush=True)


def typed(x, text, act):
    """The characters and server times noted by xkeylog while act() runs."""
    log = subprocess.Popen([str(x.keylogger), str(len(text)), "30"], env=x.env, stdout=subprocess.PIPE,
                           text=True)
    assert log.stdout.readline().strip() == "READY"
    act()
    out, _ = log.communicate(timeout=120)
    rows = [l.split() for l in out.splitlines() if l.strip()]
    text = "".join(chr(int(c, 16)) if int(c, 16) else "?" for _, c in rows)
    times = [int(t) for t, _ in rows]
    return text, (times[-1] - times[0]) if len(times) > 1 else 0.0


def native(which):
    with clicks.xvfb_session("native" in which) as (x, agent):
        x.keylogger = x.logger.parent / "xkeylog"
        subprocess.run(["cc", "-O2", "-o", str(x.keylogger), str(ROOT / "bench" / "xkeylog.c"), "-lX11"],
                       check=True)
        api = Api() if agent else None
        for name, text in TEXTS.items():
            steps = [{"type": "type_text", "text": text, "delay_ms": 0}]
            for _ in range(ROUNDS if api else 0):
                before = clicks.cpu_ms(agent.pid)
                got, span = typed(x, text, lambda: api.play(steps, 1))
                line("native", name, text, got, span, clicks.cpu_ms(agent.pid) - before)
            for _ in range(ROUNDS if "xdotool" in which else 0):
                cmd = ["xdotool", "type", "--delay", "0", text]
                got, span = typed(x, text, lambda: subprocess.run(cmd, env=x.env, check=True))
                line("xdotool", name, text, got, span)


def wine():
    winelib.BUILD = clicks.WINDOWS
    bench = winelib.Bench()
    try:
        bench.start()
        probe = winelib.Probe(bench)
        agent = winelib.Agent(bench)
        probe.take_front()
        api = Api()
        for name, text in TEXTS.items():
            for _ in range(ROUNDS):
                mark = probe.mark()
                api.play([{"type": "type_text", "text": text, "delay_ms": 0}], 1)
                winelib.poll("the characters", lambda: len(probe.text(mark)) >= len(text), timeout=60)
                chars = [l[0] for l in probe.lines()[mark:] if l[1] == "WM_CHAR"]
                line("wine", name, text, probe.text(mark), chars[-1] - chars[0])
        agent.post("/api/quit")
    finally:
        bench.close()


def main():
    which = set(sys.argv[1:]) or {"native", "xdotool", "wine"}
    with clicks.port_held():
        if which & {"native", "xdotool"}:
            native(which)
        if "wine" in which:
            wine()


if __name__ == "__main__":
    sys.exit(main())
