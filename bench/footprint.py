#!/usr/bin/env python3
"""Whole-process figures of the agent on Linux: start-up to the first good
GET /api/health, idle RSS, context switches over an idle window and over a
window with 6 idle keep-alive connections open (one browser tab's worth),
the time a fresh GET /api/status takes while 46 idle keep-alive and 40
slow clients (half a header sent, then nothing) hold connections open, and
what the page's progress polling costs during a run: GET /api/progress's
time, and the agent's processor time over windows of a long run polled as
the page polls it (status every 1.1 s, with or without progress every 0.5 s).

    footprint.py AGENT_BINARY PORT [idle-seconds]

The agent runs with a fresh data folder on a loopback port and is stopped
(SIGTERM, then SIGKILL) at the end, whatever happens."""
import glob
import http.client
import os
import signal
import socket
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


def switches(pid):
    return (status_field(pid, "voluntary_ctxt_switches"),
            status_field(pid, "nonvoluntary_ctxt_switches"))


def keep_alive_connections(port, count):
    conns = []
    for _ in range(count):
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
        c.request("GET", "/api/status")
        c.getresponse().read()
        conns.append(c)
    return conns


def wakeups_with_idle_connections(pid, port, count, seconds):
    """Context switches of all the agent's threads while `count` keep-alive
    connections sit idle (shorter than the server's 5-second keep-alive time,
    so that no thread ends inside the window)."""
    conns = keep_alive_connections(port, count)
    time.sleep(0.2)
    v0, n0 = switches(pid)
    time.sleep(seconds)
    v1, n1 = switches(pid)
    for c in conns:
        c.close()
    return v1 - v0, n1 - n0


def fresh_request_in_a_crowd(pid, port, idle, slow, rounds):
    conns = keep_alive_connections(port, idle)
    stalled = []
    for _ in range(slow):
        s = socket.create_connection(("127.0.0.1", port), timeout=10)
        s.sendall(b"GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Slow: " % port)
        stalled.append(s)
    times = []
    for _ in range(rounds):
        t = time.monotonic()
        c = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
        c.request("GET", "/api/status", headers={"Connection": "close"})
        ok = c.getresponse().status == 200
        c.close()
        times.append((time.monotonic() - t) * 1000 if ok else float("inf"))
    crowd_rss = rss_kb(pid)
    for c in conns:
        c.close()
    for s in stalled:
        s.close()
    return times, crowd_rss


def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


def call(conn, method, path, body=None, token=""):
    headers = {"Content-Type": "application/json", "X-Macro-Token": token} if body is not None else {}
    conn.request(method, path, body=body, headers=headers)
    reply = conn.getresponse()
    data = reply.read()
    if reply.status != 200:
        raise RuntimeError(f"{method} {path}: {reply.status} {data[:100]!r}")
    return data


def polled_cpu_ms(pid, conn, seconds, progress):
    """The agent's processor time over `seconds` while one keep-alive client
    polls as the page does during a run."""
    c0, start, next_status, next_progress = cpu_ms(pid), time.monotonic(), 0.0, 0.0
    while (now := time.monotonic() - start) < seconds:
        if now >= next_status:
            call(conn, "GET", "/api/status"); next_status += 1.1
        if progress and now >= next_progress:
            call(conn, "GET", "/api/progress"); next_progress += 0.5
        time.sleep(0.01)
    return cpu_ms(pid) - c0


def progress_cost(pid, port, window, requests):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=15)
    token = __import__("json").loads(call(conn, "GET", "/api/boot"))["token"]
    steps = '[{"type":"click","x":1,"y":1,"button":"left","delay_ms":5},{"type":"wait","ms":600000,"delay_ms":0}]'
    call(conn, "POST", "/api/events", '{"events":%s}' % steps, token)
    call(conn, "POST", "/api/play", '{"repeat":1,"speed":1,"countdown":0}', token)
    times = []
    for _ in range(requests):
        t = time.perf_counter()
        call(conn, "GET", "/api/progress")
        times.append((time.perf_counter() - t) * 1e6)
    times.sort()
    rounds = [(polled_cpu_ms(pid, conn, window, False), polled_cpu_ms(pid, conn, window, True)) for _ in range(2)]
    call(conn, "POST", "/api/stop", "{}", token)
    conn.close()
    return times, rounds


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
        window = 4.0
        v, n = wakeups_with_idle_connections(proc.pid, port, 6, window)
        print(f"six_idle_keepalive_ctxt_switches_{window:g}s voluntary={v} nonvoluntary={n}"
              f" per_second={(v + n) / window:.1f}")
        times, crowd_rss = fresh_request_in_a_crowd(proc.pid, port, 46, 40, 5)
        print("fresh_request_ms_with_46_idle_40_slow " +
              " ".join(f"{t:.1f}" for t in times) + f" max={max(times):.1f}")
        print(f"rss_mb_with_86_connections_open {crowd_rss / 1024:.2f}")
        times, rounds = progress_cost(proc.pid, port, 5.0, 2000)
        print(f"progress_request_us p50={times[len(times) // 2]:.0f} p99={times[int(len(times) * 0.99)]:.0f}"
              f" max={times[-1]:.0f} (2000 on one keep-alive connection, during a run)")
        for status_only, with_progress in rounds:
            print(f"run_polled_cpu_ms_5s status_only={status_only:.0f} with_progress={with_progress:.0f}")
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
