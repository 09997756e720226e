#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Photos made ready to share: lumaport-convert scaling to a longest side of 2048 pixels while it
converts, against vipsthumbnail --size 2048, ImageMagick's convert -resize and lumaport-convert's
own full-size conversion of the same files; and the peak memory of one scaled conversion.

Set: 16 single-picture 12-megapixel HEIC (the three pictures of convert_bench.py's single12
set, repeated by hard links as a user's folder repeats a camera's pictures), then the real phone
photos of the corpus (convert_bench.py's phone set). Every tool writes JPEG at quality 90, one
process per file, two at a time. Medians of --repeat runs (default 3): this shared virtual
machine's speed wanders from minute to minute, and the tools run side by side in each round.
Peak memory: the maximum resident set of one process converting the corpus's 200-megapixel
photo, and one 12-megapixel photo, to 2048 pixels.

With --before DIR (another build's bin folder, say main's), that build's lumaport-convert runs
beside the others, scaled and at full size, and its peak memory is measured too: a change and
what it changed, side by side in one run.

Usage: bench/share_bench.py [--bin build/release/bin] [--before DIR] [--work DIR] [--repeat N]
Needs: bench/install-bench-deps.sh (vips, ImageMagick), libheif-examples.
"""
import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import convert_bench as cb  # noqa: E402

SIDE = 2048
BIG = "samsung_s24ultra_200mp_grid768_irot270.heic"


def tools(bindir, before=None):
    q = str(cb.QUALITY)
    ours = os.path.join(bindir, "lumaport-convert")
    theirs = os.path.join(before, "lumaport-convert") if before else None
    return [
        ("lumaport-convert --resize 2048",
         lambda i, o: [ours, i, o, "--quality", q, "--resize", str(SIDE)]),
        ("lumaport-convert full size", lambda i, o: [ours, i, o, "--quality", q]),
    ] + ([
        ("before: --resize 2048",
         lambda i, o: [theirs, i, o, "--quality", q, "--resize", str(SIDE)]),
        ("before: full size", lambda i, o: [theirs, i, o, "--quality", q]),
    ] if theirs else []) + [
        ("vipsthumbnail --size 2048",
         lambda i, o: ["vipsthumbnail", i, "--size", str(SIDE), "-o", f"{o}[Q={q}]"]),
        ("ImageMagick convert -resize",
         lambda i, o: ["/usr/bin/convert", i, "-resize", f"{SIDE}x{SIDE}>", "-quality", q, o]),
    ]


def peak_kib(cmd):
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    return usage.ru_maxrss if os.waitstatus_to_exitcode(status) == 0 else -1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(cb.ROOT, "build", "release", "bin"))
    ap.add_argument("--work", default="/tmp/lumaport-share-bench")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--before", help="another build's bin folder, run beside this one")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    sets = cb.make_sets(args.work, {"single12", "phone"})
    single = sets["single12"]
    files = [single[k % len(single)] for k in range(16)] + sets["phone"]
    folder = cb.linked_set(args.work, files, "share_in")
    inputs = sorted(os.path.join(folder, n) for n in os.listdir(folder))
    walls = {name: [] for name, _ in tools(args.bin, args.before)}
    for _ in range(args.repeat):
        for k, (name, make) in enumerate(tools(args.bin, args.before)):
            out = os.path.join(args.work, "out", str(k))
            cb.into_empty(out, lambda: None)
            cmds = [make(i, os.path.join(out, os.path.splitext(os.path.basename(i))[0] + ".jpg"))
                    for i in inputs]
            wall, cpu, peak, failures = cb.batch(cmds, 2)
            walls[name].append(wall)
            print(f"  {name:32s} {wall:7.2f} s wall {cpu:7.2f} s CPU "
                  f"{peak / 1024:6.0f} MB peak, {failures} failed", flush=True)
    print(f"\n{len(inputs)} files ({len(single)} 12-MP pictures repeated to 16, "
          f"{len(sets['phone'])} phone photos), JPEG q{cb.QUALITY}, two at a time; medians of "
          f"{args.repeat}:")
    ours = statistics.median(walls["lumaport-convert --resize 2048"])
    for name, times in walls.items():
        m = statistics.median(times)
        print(f"  {name:32s} {m:7.2f} s   {m / ours:5.2f}x lumaport-convert --resize 2048's time")
    builds = [("", args.bin)] + ([("before: ", args.before)] if args.before else [])
    big = os.path.join(cb.CORPUS, BIG)
    out = os.path.join(args.work, "peak.jpg")
    print("\nPeak memory (maximum resident set) of one conversion to 2048 pixels:")
    for label, source in [("200 MP", big)] + [("12 MP", s) for s in single]:
        for tag, bindir in builds:
            kib = peak_kib([os.path.join(bindir, "lumaport-convert"), source, out, "--resize",
                            str(SIDE)])
            print(f"  {tag + label:16s} {kib / 1024:7.1f} MB  ({os.path.basename(source)})")


if __name__ == "__main__":
    main()
