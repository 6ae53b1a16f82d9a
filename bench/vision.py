#!/usr/bin/env python3
"""The picture search alone, side by side with OpenCV 4.6 on the same bytes.

bench/vision_search.cpp (orvane_vision_bench, preset bench) makes 1920x1080
frames of screen-like content, times Matcher::find on one thread and writes
each frame and the template as .npy files. This script then times OpenCV's
matchTemplate (TM_CCOEFF_NORMED, then minMaxLoc; cv2.setNumThreads(1), so
one core as well) on the same frames and says whether both found the same
place. For the 125 % case OpenCV is given the template already at 125 %
(one search; without knowing the size it would need one per size tried),
while the matcher searches the range 80-150 %.

Last, the capture of the screen (x11::ScreenGrab, orvane_grab_bench) on a
private 1920x1080 Xvfb: the whole screen and a 400x300 area, through MIT-SHM
and through plain XGetImage.

  bench/vision.py [rounds]      (default 100)

OpenCV comes from Debian's python3-opencv, which lives beside Debian's own
python3 (/usr/bin/python3): the script runs itself under that one."""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BENCH = ROOT / "build" / "bench" / "bench" / "orvane_vision_bench"
GRAB = ROOT / "build" / "bench" / "bench" / "orvane_grab_bench"


def ensure_opencv():
    try:
        import cv2  # noqa: F401
        return
    except ImportError:
        pass
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", __file__] + sys.argv[1:])
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", "python3-opencv"],
                   check=True, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
    os.execv("/usr/bin/python3", ["/usr/bin/python3", __file__] + sys.argv[1:])


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def opencv(frame, templ, rounds, grey=False):
    import cv2
    f = frame[:, :, :3].copy()
    t = templ[:, :, :3].copy()
    if grey:
        f = cv2.cvtColor(f, cv2.COLOR_BGR2GRAY)
        t = cv2.cvtColor(t, cv2.COLOR_BGR2GRAY)
    times = []
    for _ in range(rounds):
        a = time.perf_counter()
        r = cv2.matchTemplate(f, t, cv2.TM_CCOEFF_NORMED)
        _, score, _, place = cv2.minMaxLoc(r)
        times.append((time.perf_counter() - a) * 1000)
    return statistics.median(sorted(times)), place, score


def main():
    ensure_opencv()
    import cv2
    import numpy as np
    cv2.setNumThreads(1)
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    print(f"load before: {load()}; OpenCV {cv2.__version__}, one thread", flush=True)
    with tempfile.TemporaryDirectory() as folder:
        out = subprocess.run([str(BENCH), str(rounds), folder], capture_output=True, text=True, check=True).stdout
        print(out, end="", flush=True)
        ours, ours_scores = {}, {}
        for line in out.splitlines():
            s = re.match(r"(\S+)\s+orvane find:.*score ([\d.-]+)", line)
            if s:
                ours_scores[s.group(1)] = float(s.group(2))
            m = re.match(r"(\S+)\s+orvane find: p50 ([\d.]+) ms.*found \((\d+), (\d+)\)", line)
            if m:
                ours[m.group(1)] = (float(m.group(2)), (int(m.group(3)), int(m.group(4))))
        t = np.load(f"{folder}/template.npy")
        t125 = np.load(f"{folder}/template125.npy")
        rows = [("same", "same.npy", t), ("125%", "125.npy", t125), ("absent", "absent.npy", t)]
        for name, frame_file, templ in rows:
            frame = np.load(f"{folder}/{frame_file}")
            p50, place, score = opencv(frame, templ, max(5, rounds // 5))
            mine, where = ours[name]
            if name == "absent":  # nothing to find: compare how close each one's best came
                same = f"ours {where} score {ours_scores[name]:.4f}"
            else:
                same = "same place" if tuple(place) == where else f"OTHER PLACE than ours {where}"
            print(f"{name:<9} OpenCV TM_CCOEFF_NORMED: p50 {p50:.1f} ms, found {tuple(place)} score {score:.4f} "
                  f"({same}); ours {mine:.2f} ms: {p50 / mine:.0f}x faster", flush=True)
            if name == "125%":
                print(f"{name:<9} (ours searched 80-150 %; OpenCV searched the one right size)", flush=True)
            if name == "same":
                g50, gplace, _ = opencv(frame, templ, max(5, rounds // 5), grey=True)
                print(f"{name:<9} OpenCV on grey: p50 {g50:.1f} ms, found {tuple(gplace)}", flush=True)
    grab(rounds)
    print(f"load after: {load()}", flush=True)


def grab(rounds):
    """The capture of the screen on a private 1920x1080 Xvfb."""
    if not GRAB.exists():
        print("grab      (no orvane_grab_bench: the X11 backend was not built)")
        return
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-noreset", "-nolisten", "tcp", "-screen", "0",
                             "1920x1080x24"], pass_fds=(w,), stderr=subprocess.DEVNULL)
    os.close(w)
    try:
        display = os.read(r, 16).decode().strip()
        out = subprocess.run([str(GRAB), str(rounds)], env=dict(os.environ, DISPLAY=f":{display}"),
                             capture_output=True, text=True, check=True).stdout
        print(out, end="", flush=True)
    finally:
        os.close(r)
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
