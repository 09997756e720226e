#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Peak memory and the time around the conversion, against the converters a user would batch.

1. Big pictures: the 200-megapixel Samsung photo of ../shared/corpus and the 12-megapixel grids
   of convert_bench.py's grid12 set (made there at its first run), to JPEG (quality 90) and PNG,
   one file at a time: lumaport-convert (every core, and --one-core), heif-convert and
   `vips copy` (libheif 1.19). For each: the median wall time and peak resident memory of the
   process (its maximum RSS, as /usr/bin/time -v reports it) over --repeat runs, the output
   size, and whether it failed.
2. Helper start: `lumaport-heifhost` from its start to ready for a first request (its request
   channel closed at once, so it ends there), median wall time and peak memory.
3. The program's start: `lumaport` with no file, from its start to its window shown (the
   "lumaport.startup" debug message), offscreen and on an X server (Xvfb), median of --repeat x 4.
4. The program's batch, `lumaport /AUTOMATE` on a folder of 1, 3 and 20 files (the 12-MP grid
   and single-picture sets repeated), against `lumaport-convert -j 2 -o DIR` on the same folder:
   median wall time and the difference, the time the program spends around the conversion.

Usage: bench/memory_bench.py [--bin build/release/bin] [--work DIR] [--repeat N]
                             [--parts big,start,window,batch]
Needs what convert_bench.py needs (bench/install-bench-deps.sh).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

import convert_bench as cb

BIG = "samsung_s24ultra_200mp_grid768_irot270.heic"


def once(cmd, env=None, stdin=subprocess.DEVNULL):
    """Wall s, peak RSS KiB and exit code of one process."""
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, env=env)
    _, status, usage = os.wait4(p.pid, 0)
    return time.monotonic() - start, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def medians(runs):
    return (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs),
            max(r[2] != 0 for r in runs))


def big_pictures(args, sets):
    files = [os.path.join(cb.CORPUS, BIG)] + sets["grid12"]
    for ext in ("jpg", "png"):
        print(f"\n== one file at a time -> {ext.upper()}: median of {args.repeat} ==")
        print(f"{'file':46} {'tool':24} {'wall s':>7} {'peak MiB':>9} {'MB out':>7} {'fails':>5}")
        for f in files:
            for tool, make, env, _ in cb.tools(args.bin, ext):
                if "Debian 12" in tool or "ImageMagick" in tool:
                    continue
                out = os.path.join(args.work, "out", "memory")
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                target = os.path.join(out, f"0.{ext}")
                runs = []
                for _ in range(args.repeat):
                    if os.path.exists(target):
                        os.remove(target)
                    runs.append(once(make(f, target), env))
                wall, peak, failed = medians(runs)
                size = os.path.getsize(target) if os.path.exists(target) else 0
                failed = failed or size == 0
                print(f"{os.path.basename(f)[:46]:46} {tool:24} {wall:7.2f} {peak / 1024:9.0f} "
                      f"{size / 1e6:7.1f} {'yes' if failed else '':>5}")
                sys.stdout.flush()


def helper_start(args):
    helper = os.path.join(args.bin, "lumaport-heifhost")
    runs = [once([helper]) for _ in range(args.repeat * 4)]
    wall, peak, _ = medians(runs)
    print(f"\n== helper start to ready: median of {len(runs)} ==")
    print(f"lumaport-heifhost {wall:.3f} s, {peak / 1024:.1f} MiB peak")


def shown_after(program, env):
    """Seconds from the program's start to its window shown; the program is then ended."""
    start = time.monotonic()
    p = subprocess.Popen([program], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, env=env, text=True)
    shown = None
    for line in p.stderr:
        if "lumaport.startup: window shown" in line:
            shown = time.monotonic() - start
            break
    p.kill()
    p.wait()
    return shown


def window_start(args):
    program = os.path.join(args.bin, "lumaport")
    # Settings of its own (no update check at start), as a user's first start.
    cb.program_batch(args.bin, args.work, [], "jpg", 2)
    env = dict(os.environ, QT_LOGGING_RULES="lumaport.startup.debug=true")
    print(f"\n== lumaport start to window shown: median of {args.repeat * 4} ==")
    displays = [("offscreen", dict(env, QT_QPA_PLATFORM="offscreen"))]
    xvfb = None
    if shutil.which("Xvfb"):
        xvfb = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        displays.append(("Xvfb", dict(env, QT_QPA_PLATFORM="xcb", DISPLAY=":97")))
    try:
        for name, e in displays:
            shown_after(program, e)  # warm-up
            runs = [shown_after(program, e) for _ in range(args.repeat * 4)]
            if None in runs:
                print(f"{name:10} never showed its window")
                continue
            print(f"{name:10} {statistics.median(runs):.3f} s (min {min(runs):.3f}, "
                  f"max {max(runs):.3f})")
    finally:
        if xvfb:
            xvfb.kill()
            xvfb.wait()


def batches(args, sets):
    pool = sets["grid12"] + sets["single12"]
    print(f"\n== the program's batch against lumaport-convert -j 2, JPEG: median of "
          f"{args.repeat} ==")
    print(f"{'files':>5} {'/AUTOMATE s':>12} {'-j 2 s':>8} {'difference s':>13}")
    for count in (1, 3, 20):
        files = [pool[k % len(pool)] for k in range(count)]
        automate, tool = [], []
        for _ in range(args.repeat):
            cmd, out = cb.program_batch(args.bin, args.work, files, "jpg", 2)
            automate.append(cb.into_empty(out, lambda: cb.batch([cmd], 1))[0])
            cmd, out = cb.tool_batch(args.bin, args.work, files, "jpg", 2)
            tool.append(cb.into_empty(out, lambda: cb.batch([cmd], 1))[0])
        a, t = statistics.median(automate), statistics.median(tool)
        print(f"{count:5} {a:12.2f} {t:8.2f} {a - t:13.2f}")
        sys.stdout.flush()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(cb.ROOT, "build", "release", "bin"))
    ap.add_argument("--work", default="/tmp/lumaport-bench")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--parts", default="big,start,window,batch")
    args = ap.parse_args()
    parts = set(args.parts.split(","))
    os.makedirs(args.work, exist_ok=True)
    sets = cb.make_sets(args.work, {"grid12", "single12"})
    print(f"{os.cpu_count()} cores; load average at start {os.getloadavg()[0]:.1f}")
    if "big" in parts:
        big_pictures(args, sets)
    if "start" in parts:
        helper_start(args)
    if "window" in parts:
        window_start(args)
    if "batch" in parts:
        batches(args, sets)


if __name__ == "__main__":
    main()
