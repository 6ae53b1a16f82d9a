#!/usr/bin/env python3
"""Hostile requests, one row at a time, against a running agent: after each
row the agent answers /api/health and its resident memory has grown by less
than ROW_BOUND_MIB over what it used before the row. The same rows run against
the native test agent (this file's main) and against OrvaneAgent.exe under
Wine (tests/wine/run, test_hostile_rows).

  tests/reliability/hostile_rows.py [AGENT]   (default build/linux/tests/orvane-test-agent)

Prints one line per row with its memory figures, then "N passed, N failed"."""
import json
import os
import resource
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# The agent is on loopback: never through a proxy of the environment.
urllib.request.install_opener(urllib.request.build_opener(urllib.request.ProxyHandler({})))
MiB = 1024 * 1024

# Memory a row may add to the agent's resident set (over what it used just
# before the row), in MiB. Generous against noise (allocator arenas and the
# stacks of connection threads, Wine's own heaps) and far below what an
# unbounded buffer costs: each of the large rows sends 20 MiB or more.
ROW_BOUND_MIB = 24


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmRSS for {pid}")


class Target:
    def __init__(self, port, pid):
        self.port, self.pid = port, pid
        self.host = f"127.0.0.1:{port}"

    def connect(self, timeout=10):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=timeout)
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return s

    def get_json(self, path):
        with urllib.request.urlopen(f"http://{self.host}{path}", timeout=10) as r:
            return json.loads(r.read())

    def healthy(self):
        try:
            return self.get_json("/api/health").get("ready") is True
        except OSError:
            return False


def whole(answer):
    """Whether `answer` holds a whole answer with a Content-Length."""
    head, sep, body = answer.partition(b"\r\n\r\n")
    if not sep:
        return False
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            return len(body) >= int(line.split(b":")[1])
    return False


def answer_of(sock, limit=10.0):
    """The server's answer: what it sends until the answer is whole, it closes
    or `limit` passes."""
    sock.settimeout(0.2)
    out = b""
    end = time.monotonic() + limit
    while time.monotonic() < end and not whole(out):
        try:
            chunk = sock.recv(65536)
        except socket.timeout:
            continue
        except OSError:
            return out
        if not chunk:
            return out
        out += chunk
    return out


def send_quietly(sock, data):
    """Sends as much as the server takes; False once it has closed."""
    try:
        sock.sendall(data)
        return True
    except socket.timeout:
        return True  # not taken in time, but not closed either
    except OSError:
        return False


def status_of(answer):
    parts = answer.split(b" ", 2)
    return int(parts[1]) if len(parts) > 1 and answer.startswith(b"HTTP/1.1 ") else 0


# ---------------------------------------------------------------- the rows
def row_long_path(t, length):
    s = t.connect()
    s.sendall(f"POST /{'a' * (length - 1)} HTTP/1.1\r\nHost: {t.host}\r\nContent-Length: 1\r\n\r\nx".encode())
    status = status_of(answer_of(s))
    s.close()
    assert status == 404, f"answered {status}"


def row_range(t, size):
    head = f"GET / HTTP/1.1\r\nHost: {t.host}\r\nConnection: close\r\nRange: bytes="
    # The whole header stays within its 1 MiB, so the range is parsed.
    digits = min(size, MiB - len(head) - 16)
    s = t.connect()
    s.sendall(head.encode() + b"1" * digits + b"-\r\n\r\n")
    status = status_of(answer_of(s))
    s.close()
    assert status == 416, f"answered {status}"


def row_tiny_header_lines(t):
    conns = []
    line = b"a:b\r\n"
    head = f"POST /api/events HTTP/1.1\r\nHost: {t.host}\r\nContent-Type: application/json\r\nContent-Length: 64\r\n".encode()
    lines = line * ((MiB - len(head) - 2) // len(line))
    for _ in range(20):
        s = t.connect()
        send_quietly(s, head + lines + b"\r\n")
        conns.append(s)
    peak = rss_kib(t.pid)
    # Then a body, a byte at a time, on every connection that is still open.
    for _ in range(10):
        for s in conns:
            send_quietly(s, b" ")
        time.sleep(0.1)
    for s in conns:
        s.close()
    return peak


def row_endless_chunk_line(t):
    token = t.get_json("/api/boot")["token"]
    s = t.connect()
    s.sendall(f"POST /api/events HTTP/1.1\r\nHost: {t.host}\r\nX-Macro-Token: {token}\r\n"
              f"Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n".encode())
    # Hex digits for 10 s at most: the agent must close the connection first.
    block = b"1" * 65536
    started = time.monotonic()
    open_ = True
    while open_ and time.monotonic() - started < 10:
        open_ = send_quietly(s, block)
    s.close()
    assert not open_, "the connection was still open after 10 s of one chunk-size line"


def row_idle_connections(t):
    request = f"GET /api/health HTTP/1.1\r\nHost: {t.host}\r\n\r\n".encode()
    idle = []
    for _ in range(600):
        s = t.connect()
        if send_quietly(s, request):
            answer_of(s, 5)
        idle.append(s)
    started = time.monotonic()
    fresh = t.connect(timeout=5)
    fresh.sendall(request.replace(b"\r\n\r\n", b"\r\nConnection: close\r\n\r\n"))
    status = status_of(answer_of(fresh, 5))
    took = time.monotonic() - started
    fresh.close()
    for s in idle:
        s.close()
    assert status == 200, f"the fresh request was answered {status}"
    assert took < 1.0, f"the fresh request took {took:.2f} s"


ROWS = [
    ("POST to a 2,000-character path", lambda t: row_long_path(t, 2000)),
    ("POST to a 4,000-character path", lambda t: row_long_path(t, 4000)),
    ("POST to an 8,000-character path", lambda t: row_long_path(t, 8000)),
    ("Range of 8 KiB", lambda t: row_range(t, 8 * 1024)),
    ("Range of 64 KiB", lambda t: row_range(t, 64 * 1024)),
    ("Range of 1 MiB", lambda t: row_range(t, MiB)),
    ("20 connections of 1 MiB tiny header lines, then a trickled body", row_tiny_header_lines),
    ("an endless chunk-size line", row_endless_chunk_line),
    ("600 idle keep-alive connections", row_idle_connections),
]


def run_rows(target, report=print, restart=None):
    """Runs every row; returns the number of failed rows. `restart`, when
    given, starts the agent again after a row it did not survive and returns
    the new Target, so that every row is tried."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
    failed = 0
    for name, row in ROWS:
        base = rss_kib(target.pid)
        started = time.monotonic()
        error = ""
        peak = None
        try:
            peak = row(target)
        except Exception as e:  # noqa: BLE001 - every row is reported
            error = f"{type(e).__name__}: {e}"
        healthy = target.healthy()
        after = rss_kib(target.pid) if healthy else 0
        # What the row leaves behind once the threads of its connections have
        # ended (they end at once natively; Wine takes a moment to give their
        # memory back).
        settle = time.monotonic() + 5
        while healthy and (after - base) / 1024 >= ROW_BOUND_MIB and time.monotonic() < settle:
            time.sleep(0.2)
            after = rss_kib(target.pid)
        grew = (max(after, peak or 0) - base) / 1024
        ok = not error and healthy and grew < ROW_BOUND_MIB
        failed += not ok
        why = error or ("" if healthy else "no answer on /api/health") or \
            ("" if grew < ROW_BOUND_MIB else f"memory grew {grew:.1f} MiB")
        report(f"{'PASS' if ok else 'FAIL'} {name}: {time.monotonic() - started:.1f} s, RSS {base} -> "
               f"{after} KiB{f' (peak {peak})' if peak else ''}, bound +{ROW_BOUND_MIB} MiB"
               f"{'; ' + why if why else ''}")
        if not healthy and restart:
            target = restart()
    return failed


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_agent(agent, data):
    """The test agent on a free port, once it answers; None when it does not start."""
    port = free_port()
    proc = subprocess.Popen([agent, "--data", data, "--port", str(port)],
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    target = Target(port, proc.pid)
    target.proc = proc
    end = time.monotonic() + 15
    while not target.healthy():
        if time.monotonic() > end or proc.poll() is not None:
            proc.kill()
            return None
        time.sleep(0.1)
    return target


def main():
    agent = sys.argv[1] if len(sys.argv) > 1 else str(ROOT / "build/linux/tests/orvane-test-agent")
    started = []
    with tempfile.TemporaryDirectory(prefix="orvane-hostile-") as data:
        def restart():
            if started:
                last = started[-1].proc
                if last.poll() is not None:
                    print(f"     (the agent ended with {last.returncode}; started again)")
                last.kill()
                last.wait()
            target = start_agent(agent, data)
            if not target:
                raise SystemExit("FAIL the test agent did not start")
            started.append(target)
            return target

        try:
            failed = run_rows(restart(), restart=restart)
        finally:
            for t in started:
                t.proc.kill()
                t.proc.wait()
    print(f"{len(ROWS) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
