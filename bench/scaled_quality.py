#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Quality of lumaport-convert's scaled pictures: each file converted to PNG at a longest side of
2048 pixels, against a reference made by converting it at full size (PNG) and resizing that with
`vips resize --kernel lanczos3` to the same size. PSNR over the RGB samples (ImageMagick's
compare), one row per picture written. With --against DIR, a second build's scaled pictures are
judged against the same reference (from that build's full-size picture), side by side: how the
figure moves from one build to the other (for one, decoding without HEVC's in-loop filters).

Set: the real phone photos of the corpus (convert_bench.py's phone set) and the 12-megapixel
single-picture HEIC of convert_bench.py's single12 set.

Usage: bench/scaled_quality.py [--bin build/release/bin] [--against DIR] [--work DIR]
Needs: vips, ImageMagick (bench/install-bench-deps.sh).
"""
import argparse
import glob
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import convert_bench as cb  # noqa: E402

SIDE = 2048


def outputs(stem):
    # one picture: stem.png; several: stem-1.png, stem-2.png, ...
    one = stem + ".png"
    return [one] if os.path.exists(one) else sorted(glob.glob(glob.escape(stem) + "-*.png"))


def size_of(png):
    w, h = subprocess.run(["vipsheader", "-f", "width", png], capture_output=True, text=True), \
        subprocess.run(["vipsheader", "-f", "height", png], capture_output=True, text=True)
    return int(w.stdout), int(h.stdout)


def psnr(a, b):
    r = subprocess.run(["compare", "-metric", "PSNR", a, b, "null:"], capture_output=True,
                       text=True)
    text = r.stderr.strip().split()[0]
    return float("inf") if text == "inf" else float(text)


def scaled_against_reference(binary, source, work, tag):
    """[(picture, PSNR in dB)] for one file through one build."""
    base = os.path.join(work, tag + "_" + os.path.splitext(os.path.basename(source))[0])
    for f in outputs(base + "_full") + outputs(base + "_small"):
        os.remove(f)
    subprocess.run([binary, source, base + "_full.png"], check=True, capture_output=True)
    subprocess.run([binary, source, base + "_small.png", "--resize", str(SIDE)], check=True,
                   capture_output=True)
    rows = []
    for full, small in zip(outputs(base + "_full"), outputs(base + "_small")):
        fw, fh = size_of(full)
        sw, sh = size_of(small)
        ref = small[:-4] + "_ref.png"
        # vips rounds the size its own way: the reference is cut to ours where they differ
        subprocess.run(["vips", "resize", full, ref, str(sw / fw), "--vscale", str(sh / fh),
                        "--kernel", "lanczos3"], check=True)
        subprocess.run(["convert", ref, "-crop", f"{sw}x{sh}+0+0", "+repage", "-depth", "8",
                        ref], check=True)
        rows.append((os.path.basename(small), psnr(small, ref)))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(cb.ROOT, "build", "release", "bin"))
    ap.add_argument("--against")
    ap.add_argument("--work", default="/tmp/lumaport-scaled-quality")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    sets = cb.make_sets(args.work, {"single12"})
    files = [os.path.join(cb.CORPUS, n) for n in cb.PHONE] + sets["single12"]
    builds = [("this build", args.bin)] + ([("--against", args.against)] if args.against else [])
    print(f"PSNR (dB) of the picture scaled to {SIDE} px against vips resize --kernel lanczos3 "
          "of the full-size picture:")
    print(f"  {'picture':60s}" + "".join(f" {name:>11s}" for name, _ in builds))
    worst = {name: float("inf") for name, _ in builds}
    for source in files:
        results = []
        for k, (name, bindir) in enumerate(builds):
            results.append(scaled_against_reference(os.path.join(bindir, "lumaport-convert"),
                                                    source, args.work, f"b{k}"))
        for i, (picture, _) in enumerate(results[0]):
            values = [r[i][1] if i < len(r) else float("nan") for r in results]
            for (name, _), v in zip(builds, values):
                worst[name] = min(worst[name], v)
            print(f"  {picture[3:]:60s}" + "".join(f" {v:11.2f}" for v in values), flush=True)
    print("  lowest" + " " * 54 + "".join(f" {worst[name]:11.2f}" for name, _ in builds))


if __name__ == "__main__":
    main()
