#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""lumaport-convert --watch against its own batch, and what the watch costs while it waits.

1. Speed: N small photos (default 1,000 copies of a fixture) converted by the batch
   (`lumaport-convert -j J -o OUT SRC`), against the same N dropped at once into a watched
   folder (renamed in from a folder beside it, on the same file system) with
   `lumaport-convert --watch -j J -o OUT --report R WATCHED` running: the time from the drop to
   the report's N-th line. Best of --repeat runs each.
2. Idle: the watch's processor time (utime + stime from /proc/PID/stat) over --idle seconds with
   nothing arriving, before the drop and after it.
3. Memory: the watch's resident memory (VmRSS) idle at its start, and its peak (VmHWM) after the
   drop and its conversions. The children that convert are processes of their own and are not
   counted: this is what stays in memory while the folder is watched.

Usage: bench/watch_bench.py [--bin build/release/bin] [--fixture PATH] [--files N] [--jobs J]
                            [--repeat R] [--idle S] [--work DIR]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def fill(folder, fixture, n):
    fresh(folder)
    for i in range(n):
        shutil.copyfile(fixture, os.path.join(folder, f"IMG_{i:05d}.heic"))


def count_lines(path):
    try:
        with open(path, "rb") as f:
            return f.read().count(b"\n")
    except FileNotFoundError:
        return 0


def batch_once(tool, work, fixture, n, jobs):
    src, out = os.path.join(work, "src"), os.path.join(work, "batch-out")
    fill(src, fixture, n)
    fresh(out)
    start = time.monotonic()
    subprocess.run([tool, "-j", str(jobs), "-o", out, src], check=True,
                   stdout=subprocess.DEVNULL)
    seconds = time.monotonic() - start
    assert len(os.listdir(out)) == n, "the batch did not convert every file"
    return seconds


def watch_once(tool, work, fixture, n, jobs, idle):
    drop, watched = os.path.join(work, "drop"), os.path.join(work, "watched")
    out, report = os.path.join(work, "watch-out"), os.path.join(work, "report.jsonl")
    fill(drop, fixture, n)
    fresh(watched)
    fresh(out)
    if os.path.exists(report):
        os.remove(report)
    # Its lines go to a file: a pipe nobody reads would stop it once full.
    log_path = os.path.join(work, "watch.log")
    with open(log_path, "w") as log:
        p = subprocess.Popen([tool, "--watch", "-j", str(jobs), "-o", out, "--report", report,
                              watched], stdout=log, stderr=subprocess.DEVNULL)
    while "Watching" not in open(log_path).read():
        assert p.poll() is None, "the watch did not start"
        time.sleep(0.05)
    rss_start = status_kib(p.pid, "VmRSS")
    ticks = cpu_ticks(p.pid)
    time.sleep(idle)
    idle_before = cpu_ticks(p.pid) - ticks
    names = sorted(os.listdir(drop))
    start = time.monotonic()
    for name in names:
        os.rename(os.path.join(drop, name), os.path.join(watched, name))
    while count_lines(report) < n:
        time.sleep(0.02)
    seconds = time.monotonic() - start
    ticks = cpu_ticks(p.pid)
    time.sleep(idle)
    idle_after = cpu_ticks(p.pid) - ticks
    peak = status_kib(p.pid, "VmHWM")
    p.terminate()
    p.wait(60)
    assert len(os.listdir(out)) == n, "the watch did not convert every file"
    return seconds, idle_before, idle_after, rss_start, peak, p.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(HERE, "..", "build", "release", "bin"))
    ap.add_argument("--fixture",
                    default=os.path.join(HERE, "..", "build", "release", "tests", "fixtures",
                                         "one.heic"))
    ap.add_argument("--files", type=int, default=1000)
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--repeat", type=int, default=2)
    ap.add_argument("--idle", type=float, default=10)
    ap.add_argument("--work", default="/tmp/lumaport-watch-bench")
    args = ap.parse_args()
    tool = os.path.join(args.bin, "lumaport-convert")
    if not os.path.exists(args.fixture):
        sys.exit(f"no fixture at {args.fixture} (build the tests first, or give --fixture)")
    os.makedirs(args.work, exist_ok=True)
    hz = os.sysconf("SC_CLK_TCK")
    batch, watch = [], []
    for r in range(args.repeat):
        batch.append(batch_once(tool, args.work, args.fixture, args.files, args.jobs))
        watch.append(watch_once(tool, args.work, args.fixture, args.files, args.jobs, args.idle))
        print(f"run {r + 1}: batch {batch[-1]:.2f} s, watch {watch[-1][0]:.2f} s", flush=True)
    best_batch = min(batch)
    best = min(watch, key=lambda w: w[0])
    print(f"{args.files} files of {os.path.basename(args.fixture)}, -j {args.jobs}, "
          f"best of {args.repeat}")
    print(f"  batch:            {best_batch:.2f} s ({args.files / best_batch:.1f} files/s)")
    print(f"  watch, dropped:   {best[0]:.2f} s ({args.files / best[0]:.1f} files/s), "
          f"{100 * (best[0] / best_batch - 1):+.1f}% against the batch")
    print(f"  watch idle CPU:   {max(w[1] for w in watch) / hz:.2f} s before the drop, "
          f"{max(w[2] for w in watch) / hz:.2f} s after it, over {args.idle:.0f} s each")
    print(f"  watch memory:     {max(w[3] for w in watch) / 1024:.1f} MiB resident at the start, "
          f"{max(w[4] for w in watch) / 1024:.1f} MiB peak")
    print(f"  watch exit codes: {sorted(set(w[5] for w in watch))}")


if __name__ == "__main__":
    main()
