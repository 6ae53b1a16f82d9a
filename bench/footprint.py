#!/usr/bin/env python3
"""Whole-process figures of the agent on Linux: start-up to the first good
GET /api/health, idle RSS, and context switches over an idle window.

    footprint.py AGENT_BINARY PORT [idle-seconds]

The agent runs with a fresh data folder on a loopback port and is stopped
(SIGTERM, then SIGKILL) at the end, whatever happens."""
import glob
import http.client
import os
import signal
import subprocess
import sys
import tempfile
import time


def health(port):
    try:
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=1)
        c.request("GET", "/api/health")
        ok = c.getresponse().status == 200
        c.close()
        return ok
    except OSError:
        return False


def status_field(pid, name):
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/status"):
        try:
            with open(path) as f:
                for line in f:
                    if line.startswith(name + ":"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    binary, port = sys.argv[1], int(sys.argv[2])
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    data = tempfile.mkdtemp(prefix="orvane-footprint-")
    t0 = time.monotonic()
    proc = subprocess.Popen([binary, "--data", data, "--port", str(port)],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while not health(port):
            if proc.poll() is not None or time.monotonic() - t0 > 10:
                print("agent did not answer /api/health"); return 1
            time.sleep(0.001)
        startup_ms = (time.monotonic() - t0) * 1000
        time.sleep(2)  # let start-up settle
        threads = len(os.listdir(f"/proc/{proc.pid}/task"))
        v0 = status_field(proc.pid, "voluntary_ctxt_switches")
        n0 = status_field(proc.pid, "nonvoluntary_ctxt_switches")
        time.sleep(idle)
        v1 = status_field(proc.pid, "voluntary_ctxt_switches")
        n1 = status_field(proc.pid, "nonvoluntary_ctxt_switches")
        print(f"startup_to_health_ms {startup_ms:.1f}")
        print(f"idle_rss_mb {rss_kb(proc.pid) / 1024:.2f}")
        print(f"threads {threads}")
        print(f"idle_ctxt_switches_{idle:g}s voluntary={v1 - v0} nonvoluntary={n1 - n0}")
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill(); proc.wait()
        subprocess.run(["rm", "-rf", data])
    return 0


if __name__ == "__main__":
    sys.exit(main())
