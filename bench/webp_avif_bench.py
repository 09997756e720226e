#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""WebP and AVIF outputs against our JPEG and against libvips, on the 12-megapixel phone photos
of the corpus, two files at a time.

  WebP: size at the SSIM of our default WebP (quality 90) against our JPEG at the lowest quality
        that reaches the same SSIM; wall time of lumaport-convert against `vips copy x.heic
        y.webp[Q=90]`.
  AVIF: wall time of lumaport-convert (quality 70, speed 8: the program's defaults) against
        `heif-enc -A` (libheif's aom plugin at its defaults) on the decoded picture, at the
        quality that gives the same size within 5%, and the SSIM of both. (`vips heifsave
        --compression av1` of vips 8.14 fails on libheif 1.19: "heif_writer callback returned a
        null error text".)

SSIM is ffmpeg's `ssim` filter ("All", over Y, U and V) against our own full-size PNG of the
photo. Needs vips (bench/install-bench-deps.sh) and ffmpeg.

  python3 bench/webp_avif_bench.py --bin build/release/bin [--photos N] [--repeat N]
"""
import argparse
import concurrent.futures
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "..", "..", "shared", "corpus")
PHOTOS = [
    "apple_iphone7plus_portrait_depth_exif_rot90_no_irot.heic",
    "apple_iphone8plus_irot270_p3_grid.heic",
    "apple_iphone13pro_portrait_depth_mattes.heic",
    "samsung_s22plus_motion_photo_irot270.heic",
    "oneplus13_p3_grid.heic",
]


def run(cmd):
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"failed: {' '.join(cmd)}\n{done.stderr}")
    return done


def two_at_a_time(commands, repeat):
    """Wall seconds to run every command, two at once; the fastest of `repeat` runs."""
    best = None
    for _ in range(repeat):
        start = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            list(pool.map(run, commands))
        elapsed = time.monotonic() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def ssim(reference, picture):
    # -noautorotate: the pictures as stored, EXIF Orientation not applied to the JPEG alone
    out = subprocess.run(["ffmpeg", "-hide_banner", "-noautorotate", "-i", reference,
                          "-noautorotate", "-i", picture, "-lavfi",
                          "ssim", "-f", "null", "-"], stderr=subprocess.PIPE, text=True).stderr
    found = re.search(r"All:([0-9.]+)", out)
    if not found:
        sys.exit(f"ffmpeg gave no SSIM for {picture}:\n{out[-500:]}")
    return float(found.group(1))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--photos", type=int, default=len(PHOTOS))
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--avif-only", action="store_true")
    args = ap.parse_args()
    tool = os.path.join(args.bin, "lumaport-convert")
    photos = [os.path.join(CORPUS, p) for p in PHOTOS[:args.photos]]
    work = tempfile.mkdtemp(prefix="lumaport-webp-avif-")
    stem = lambda p: os.path.splitext(os.path.basename(p))[0]
    out = lambda p, tag, ext: os.path.join(work, f"{stem(p)}.{tag}.{ext}")

    refs = {}
    for p in photos:
        refs[p] = out(p, "ref", "png")
        run([tool, p, refs[p]])

    if not args.avif_only:
        webp_part(tool, photos, refs, out, stem, args.repeat)
    avif_part(tool, photos, refs, out, stem, args.repeat)
    print(f"(files in {work})")


def webp_part(tool, photos, refs, out, stem, repeat):
    print("WebP, quality 90 (the default)")
    ours = [[tool, p, out(p, "ours", "webp"), "-q", "90"] for p in photos]
    vips = [["vips", "copy", p, out(p, "vips", "webp") + "[Q=90]"] for p in photos]
    t_ours = two_at_a_time(ours, repeat)
    t_vips = two_at_a_time(vips, repeat)
    print(f"  time, two at a time: ours {t_ours:.1f} s, vips {t_vips:.1f} s, "
          f"vips/ours {t_vips / t_ours:.2f}x")
    ratios = []
    for p in photos:
        webp = out(p, "ours", "webp")
        target = ssim(refs[p], webp)
        # Our JPEG at the lowest quality whose SSIM reaches the WebP's (binary search).
        lo, hi, best = 50, 100, None
        while lo <= hi:
            q = (lo + hi) // 2
            jpeg = out(p, f"q{q}", "jpg")
            run([tool, p, jpeg, "-q", str(q), "--no-gain-map"])
            s = ssim(refs[p], jpeg)
            if s >= target:
                best, hi = (q, os.path.getsize(jpeg), s), q - 1
            else:
                lo = q + 1
        if best is None:
            print(f"  {stem(p)}: no JPEG up to quality 100 reaches SSIM {target:.5f}")
            continue
        size = os.path.getsize(webp)
        ratios.append(size / best[1])
        print(f"  {stem(p)}: WebP {size} B SSIM {target:.5f}; JPEG q{best[0]} {best[1]} B "
              f"SSIM {best[2]:.5f}; WebP/JPEG {size / best[1]:.3f}")
    if ratios:
        print(f"  median WebP/JPEG size at equal SSIM: {statistics.median(ratios):.3f}")


def avif_part(tool, photos, refs, out, stem, repeat):
    print("AVIF, quality 70, speed 8 (the program's defaults)")
    ours = [[tool, p, out(p, "ours", "avif"), "-q", "70"] for p in photos]
    t_ours = two_at_a_time(ours, repeat)
    vips_q = {}
    for p in photos:
        # heif-enc's quality for the same size within 5%: a binary search.
        target = os.path.getsize(out(p, "ours", "avif"))
        lo, hi, chosen = 1, 100, 50
        while lo <= hi:
            q = (lo + hi) // 2
            f = out(p, f"vq{q}", "avif")
            run(["heif-enc", "-A", "-q", str(q), refs[p], "-o", f])
            size = os.path.getsize(f)
            chosen = q
            if abs(size - target) <= 0.05 * target:
                break
            if size < target:
                lo = q + 1
            else:
                hi = q - 1
        vips_q[p] = chosen
    vips = [["heif-enc", "-A", "-q", str(vips_q[p]), refs[p], "-o", out(p, "vips", "avif")]
            for p in photos]
    t_vips = two_at_a_time(vips, repeat)
    print(f"  time, two at a time: ours {t_ours:.1f} s, heif-enc {t_vips:.1f} s, "
          f"heif-enc/ours {t_vips / t_ours:.2f}x")
    for p in photos:
        a, b = out(p, "ours", "avif"), out(p, "vips", "avif")
        # ffmpeg reads AVIF through its own demuxer only in later versions: via PNG.
        pa, pb = a + ".png", b + ".png"
        run(["heif-dec", a, pa])
        run(["heif-dec", b, pb])
        print(f"  {stem(p)}: ours {os.path.getsize(a)} B SSIM {ssim(refs[p], pa):.5f}; "
              f"heif-enc q{vips_q[p]} {os.path.getsize(b)} B SSIM {ssim(refs[p], pb):.5f}")


if __name__ == "__main__":
    main()
