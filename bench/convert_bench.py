#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Conversion throughput of lumaport-convert against other converters a user would batch.

Sets (made or picked at the first run, kept in the work folder):
  single12   three 12-megapixel single-picture HEIC made from real photographs: photos of the
             corpus (AVIF/HEIC) decoded with heif-dec to PNG, scaled to 4032x3024 with vips,
             encoded with heif-enc (x265 preset ultrafast to keep the set quick to make, quality 85, 4:2:0).
  grid12     two of the same pictures at 4096x3072 as phone-style grids of 512x512 HEVC tiles
             (vips cuts the tiles, heif-enc -T builds the grid), as iPhones and OnePlus write.
  phone      the real phone and camera photos of ../shared/corpus (the 200-megapixel
             Samsung file left out: it alone would take longer than the rest together).
  tenbit     one of the 12-MP pictures encoded with 10 bits per sample (heif-enc -b 10).
  avif       the AVIF photographs of the corpus.
Every converter writes JPEG at quality 90; the program's own batch (lumaport /AUTOMATE on a
folder, as many worker threads as files at a time, settings in a private registry file) too (and PNG for single12 with --png), one process per
file, one file at a time and two at a time; lumaport-convert with its default (every core for
the file's decoding) and with --one-core; and lumaport-convert's own batch (`lumaport-convert
-j N -o DIR` on a folder of the set: a process per file, N at a time, the last file on every
core). For each tool: wall time of the batch, CPU time
(user + system of its processes) and the ratio to lumaport-convert (> 1: ours is faster).
The machine is shared, so wall times wander; CPU time is steadier.
The other converters run twice: on bookworm's own libheif 1.15 ("Debian 12", unpacked by
install-bench-deps.sh: as Debian 12 ships them) and on the libheif 1.19 from bookworm-backports
that this project installs system-wide ("libheif19"). After each table, the fastest of each kind
against ours: lumaport-convert one process per file, the program's /AUTOMATE and
lumaport-convert -j N (wall time; > 1: ours is faster).
"convertimage threads" is the library called by that many threads of one process, one file
each at a time (bench/warm_batch.cpp): what the program's workers do, with warm buffers.
Also printed: the peak memory (maximum resident set) of one 12-MP conversion per tool, and the
floor of each set: decode alone plus JPEG encode alone (bench/floor_probe.cpp), one core.

With --repeat N every measurement (the floor, each batch) is taken N times and the fastest
kept: this shared virtual machine's speed wanders by 10-30% from minute to minute.

Usage: bench/convert_bench.py [--bin build/release/bin] [--work DIR] [--sets a,b] [--png]
                              [--tools a,b] [--repeat N]
Needs: bench/install-bench-deps.sh (vips, ImageMagick), libheif-examples, g++.
"""
import argparse
import glob
import os
import resource
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(ROOT, "..", "shared", "corpus")
PHONE = [
    "apple_iphone7plus_portrait_depth_exif_rot90_no_irot.heic",
    "apple_iphone8plus_irot270_p3_grid.heic",
    "apple_iphone13pro_portrait_depth_mattes.heic",
    "apple_iphone16_hdr_gainmap_tmap_irot270.heic",
    "apple_visionpro_spatial_stereo_pair.heic",
    "samsung_s22plus_motion_photo_irot270.heic",
    "xiaomi_m2012k11ag_grid_no_colr.heic",
    "oneplus13_p3_grid.heic",
    "sony_a7s3_10bit_422_grid_camera.hif",
]
AVIF = [
    "linku_hato_10bit_420_3082x2048.avif",
    "immich_photo_8bit_422_srgb.avif",
    "xiph_abandoned_film_grain.avif",
    "libvips_iphonexs_photo_ricc_exif.avif",
    "ms_summer_in_tomsk_grid5x4_6400x2880.avif",
]
# Real photographs the 12-MP sets are made from.
PHOTOS = [
    "libvips_iphonexs_photo_ricc_exif.avif",
    "linku_hato_10bit_420_3082x2048.avif",
    "immich_photo_8bit_422_srgb.avif",
    "xiph_abandoned_film_grain.avif",
]
QUALITY = 90


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def make_sets(work, wanted):
    sets = {}
    src = os.path.join(work, "src")
    os.makedirs(src, exist_ok=True)
    pngs = []
    if {"single12", "grid12", "tenbit"} & wanted:
        for name in PHOTOS:
            base = os.path.join(src, os.path.splitext(name)[0])
            png = base + "_12mp.png"
            if not os.path.exists(png):
                run(["heif-dec", os.path.join(CORPUS, name), base + ".png"])
                # 4032x3024 (or portrait), cropped to fill
                w, h = (3024, 4032) if "iphonexs" in name else (4032, 3024)
                run(["vips", "thumbnail", base + ".png", png, str(w), "--height", str(h),
                     "--size", "force"])
            pngs.append(png)
    if "single12" in wanted:
        out = os.path.join(work, "single12")
        os.makedirs(out, exist_ok=True)
        for png in pngs[:3]:
            heic = os.path.join(out, os.path.basename(png).replace(".png", ".heic"))
            if not os.path.exists(heic):
                run(["heif-enc", "-q", "85", "-p", "preset=ultrafast", png, "-o", heic])
        sets["single12"] = sorted(glob.glob(os.path.join(out, "*.heic")))
    if "grid12" in wanted:
        out = os.path.join(work, "grid12")
        os.makedirs(out, exist_ok=True)
        for png in pngs[:2]:
            heic = os.path.join(out, os.path.basename(png).replace(".png", "_grid.heic"))
            if os.path.exists(heic):
                continue
            tiles = os.path.join(work, "tiles")
            shutil.rmtree(tiles, ignore_errors=True)
            os.makedirs(tiles)
            w, h = (3072, 4096) if "iphonexs" in png else (4096, 3072)
            big = os.path.join(tiles, "big.png")
            run(["vips", "thumbnail", png, big, str(w), "--height", str(h), "--size", "force"])
            for ty in range(h // 512):
                for tx in range(w // 512):
                    run(["vips", "crop", big, os.path.join(tiles, f"tile-{ty:02d}-{tx:02d}.png"),
                         str(tx * 512), str(ty * 512), "512", "512"])
            os.remove(big)
            run(["heif-enc", "-q", "85", "-p", "preset=ultrafast", "-T",
                 os.path.join(tiles, "tile-00-00.png"), "-o", heic])
            shutil.rmtree(tiles)
        sets["grid12"] = sorted(glob.glob(os.path.join(out, "*.heic")))
    if "tenbit" in wanted:
        out = os.path.join(work, "tenbit")
        os.makedirs(out, exist_ok=True)
        for png in pngs[:1]:
            heic = os.path.join(out, os.path.basename(png).replace(".png", "_10bit.heic"))
            if not os.path.exists(heic):
                run(["heif-enc", "-q", "85", "-p", "preset=ultrafast", "-b", "10", png, "-o", heic])
        sets["tenbit"] = sorted(glob.glob(os.path.join(out, "*.heic")))
    if "phone" in wanted:
        sets["phone"] = [os.path.join(CORPUS, n) for n in PHONE]
    if "avif" in wanted:
        sets["avif"] = [os.path.join(CORPUS, n) for n in AVIF]
    return sets


DEB12 = os.path.join(ROOT, "build", "bench-deb12")


def deb12_env():
    """Environment that runs a tool on bookworm's own libheif (unpacked by
    install-bench-deps.sh), without the backports' plugins, which it cannot load: the tools as
    Debian 12 ships them. None when it is not unpacked."""
    lib = os.path.join(DEB12, "root", "usr", "lib", "x86_64-linux-gnu")
    if not os.path.exists(os.path.join(lib, "libheif.so.1")):
        return None
    env = dict(os.environ)
    env["LD_LIBRARY_PATH"] = lib
    env["LIBHEIF_PLUGIN_PATH"] = os.path.join(DEB12, "no-plugins")
    return env


def tools(bindir, ext):
    """(name, command maker, environment or None, one of the others to beat)."""
    q = str(QUALITY)
    heif_convert = lambda i, o: ["heif-convert", "-q", q, i, o]
    vips = lambda i, o: ["vips", "copy", i, o + (f"[Q={q}]" if ext == "jpg" else "")]
    magick = lambda i, o: ["/usr/bin/convert", i, "-quality", q, o]
    found = [("lumaport-convert", lambda i, o: [os.path.join(bindir, "lumaport-convert"), i, o,
                                                "--quality", q], None, False),
             ("lumaport-convert 1 core", lambda i, o: [os.path.join(bindir, "lumaport-convert"), i,
                                                       o, "--quality", q, "--one-core"], None,
              False)]
    env = deb12_env()
    if env:
        deb12_convert = lambda i, o: [os.path.join(DEB12, "root", "usr", "bin", "heif-convert"),
                                      "-q", q, i, o]
        found += [("heif-convert Debian 12", deb12_convert, env, True),
                  ("vips copy Debian 12", vips, env, True),
                  ("ImageMagick Debian 12", magick, env, True)]
    found += [("heif-convert libheif19", heif_convert, None, True),
              ("vips copy libheif19", vips, None, True),
              ("ImageMagick libheif19", magick, None, True)]
    return found


def linked_set(work, files, name):
    """A fresh folder `name` of files 0.heic, 1.avif, ... with the set's contents (.heic or .avif,
    as the program's folder scan takes them), so that outputs are named k.ext as the others'.
    Hard links (copies across file systems), not symbolic ones: lumaport-convert converts a file
    named twice once, and a set that repeats a photo must cost every tool the same."""
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for k, f in enumerate(files):
        ext_in = ".avif" if f.endswith(".avif") else ".heic"
        target = os.path.join(folder, f"{k}{ext_in}")
        try:
            os.link(os.path.realpath(f), target)
        except OSError:
            shutil.copyfile(f, target)
    return folder


def tool_batch(bindir, work, files, ext, jobs):
    """lumaport-convert's own batch: `lumaport-convert -j JOBS -o DIR` on a folder of the set,
    writing `ext` (JPEG at QUALITY) into a fresh folder. Returns the command and its output
    folder."""
    folder = linked_set(work, files, "tool_in")
    out = os.path.join(work, "out", "lumaport-convert_batch")
    return [os.path.join(bindir, "lumaport-convert"), "-j", str(jobs), "-f", ext, "-q",
            str(QUALITY), "-o", out, folder], out


def program_batch(bindir, work, files, ext, threads):
    """The program's own batch: `lumaport /AUTOMATE` on a folder of the set, with `threads`
    workers, writing JPEG at QUALITY into a fresh folder. Returns the command and its output
    folder."""
    folder = linked_set(work, files, "automate_in")
    out = os.path.join(work, "out", "lumaport_AUTOMATE")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    reg = os.path.join(work, "HKEY_CURRENT_USER.reg")
    with open(reg, "w", encoding="utf-8") as r:
        r.write("Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_CURRENT_USER\\Software\\Tarnwick\\lumaport\\Settings]\r\n"
                f'"output"="{out}/"\r\n'
                '"samefolder"=dword:00000000\r\n"keepfolder"=dword:00000000\r\n'
                f'"codec"=dword:{0 if ext == "jpg" else 1:08x}\r\n'
                f'"jpgquality"=dword:{QUALITY:08x}\r\n"overwrite"=dword:00000000\r\n'
                f'"threads"=dword:{threads:08x}\r\n"checkupdates"=dword:00000000\r\n')
    os.environ["LUMAPORT_HKCU_FILE"] = reg
    os.environ["LUMAPORT_HKLM_FILE"] = os.path.join(work, "HKEY_LOCAL_MACHINE.reg")
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    return [os.path.join(bindir, "lumaport"), "/AUTOMATE", folder], out


def batch(cmds, parallel, env=None):
    """Runs the commands, `parallel` at a time; returns wall s, CPU s, peak RSS KiB, failures."""
    start = time.monotonic()
    pending = list(cmds)
    running = {}
    cpu = 0.0
    peak = 0
    failures = 0
    while pending or running:
        while pending and len(running) < parallel:
            cmd = pending.pop(0)
            p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 env=env)
            running[p.pid] = p
        pid, status, usage = os.wait4(-1, 0)
        if pid in running:
            running.pop(pid)
            cpu += usage.ru_utime + usage.ru_stime
            peak = max(peak, usage.ru_maxrss)
            if os.waitstatus_to_exitcode(status) != 0:
                failures += 1
    return time.monotonic() - start, cpu, peak, failures


def into_empty(out, measure):
    """measure() after emptying the output folder `out`, so that every run writes new files."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    return measure()


def fastest_of(n, measure):
    """measure() n times; the result with the smallest first element (wall or CPU seconds)."""
    return min((measure() for _ in range(n)), key=lambda r: r[0] if isinstance(r, tuple) else r)


def unwritten(folder, count):
    """How many of inputs 0..count-1 left no output in `folder` (k.ext, or k-1.ext ... for
    several images): some converters exit with 0 after refusing to write a file."""
    names = [n for n in os.listdir(folder) if os.path.getsize(os.path.join(folder, n)) > 0]
    return sum(1 for k in range(count)
               if not any(n.startswith(f"{k}.") or n.startswith(f"{k}-") for n in names))


def out_size(folder):
    return sum(os.path.getsize(f) for f in glob.glob(os.path.join(folder, "*")))


def tuned_env():
    """The memory settings lumaport-convert and the program's helpers start themselves with
    (heifconvert/shared/conversion_memory.h), for the floor probe and the in-process batch, so
    that the floor is the best a process can do and not the cost of glibc's defaults."""
    header = os.path.join(ROOT, "heifconvert", "shared", "conversion_memory.h")
    text = open(header, encoding="utf-8").read()
    start = text.index("kConversionMallocTunables =")
    value = "".join(part for part in text[start:text.index(";", start)].split('"')[1::2])
    env = dict(os.environ)
    env["GLIBC_TUNABLES"] = value
    return env


def floor_of(bindir, work, files):
    probe = os.path.join(work, "floor_probe")
    src = os.path.join(HERE, "floor_probe.cpp")
    if not os.path.exists(probe) or os.path.getmtime(probe) < os.path.getmtime(src):
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "libheif"], check=True,
                               capture_output=True, text=True).stdout.split()
        run(["g++", "-O2", "-std=c++17", src, "-o", probe, *flags, "-ljpeg",
             "-I", os.path.join(ROOT, "heifconvert", "include"), "-L", bindir, "-lheif-convert",
             f"-Wl,-rpath,{os.path.abspath(bindir)}"])
    out = subprocess.run([probe, *files], check=True, capture_output=True, text=True,
                         env=tuned_env()).stdout
    return float(out.split()[0])


def warm_batch(bindir, work, files, ext, threads):
    """convertimage called by `threads` threads of one process (bench/warm_batch.cpp), as the
    program's workers call it. Returns wall s, CPU s, peak RSS KiB, failures, output folder."""
    tool = os.path.join(work, "warm_batch")
    src = os.path.join(HERE, "warm_batch.cpp")
    if not os.path.exists(tool) or os.path.getmtime(tool) < os.path.getmtime(src):
        run(["g++", "-O2", "-std=c++17", src, "-I", os.path.join(ROOT, "heifconvert", "include"),
             "-L", bindir, "-lheif-convert", f"-Wl,-rpath,{os.path.abspath(bindir)}",
             "-pthread", "-o", tool])
    out = os.path.join(work, "out", "warm_batch")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    p = subprocess.Popen([tool, str(threads), out, ext, *files], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, env=tuned_env())
    text = p.stdout.read()
    _, _, usage = os.wait4(p.pid, 0)
    wall, cpu, fails = text.split()
    return float(wall), float(cpu), usage.ru_maxrss, int(fails), out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default=os.path.join(ROOT, "build", "dev", "bin"))
    ap.add_argument("--work", default="/tmp/lumaport-bench")
    ap.add_argument("--sets", default="single12,grid12,phone,tenbit,avif")
    ap.add_argument("--png", action="store_true", help="also PNG output of single12")
    ap.add_argument("--tools", default="", help="comma-separated subset of tool names")
    ap.add_argument("--repeat", type=int, default=1, help="take each measurement N times, keep the fastest")
    args = ap.parse_args()
    wanted = set(args.sets.split(","))
    os.makedirs(args.work, exist_ok=True)
    sets = make_sets(args.work, wanted)
    runs = [(name, sets[name], "jpg") for name in args.sets.split(",") if name in sets]
    if args.png and "single12" in sets:
        runs.append(("single12", sets["single12"], "png"))

    print(f"JPEG quality {QUALITY}; {os.cpu_count()} cores; "
          f"load average at start {os.getloadavg()[0]:.1f}; fastest of {args.repeat} run(s) each")
    for name, files, ext in runs:
        print(f"\n== {name} -> {ext.upper()}: {len(files)} files ==")
        floor = (fastest_of(args.repeat, lambda: floor_of(args.bin, args.work, files))
                 if ext == "jpg" else None)
        if floor:
            print(f"floor (decode alone + JPEG encode alone, one core): {floor:.2f} s CPU")
        print(f"{'tool':22} {'at a time':>9} {'wall s':>8} {'CPU s':>8} {'wall x':>7} "
              f"{'CPU x':>7} {'peak MiB':>9} {'MB out':>7} {'fails':>5}")
        for parallel in (1, 2):
            ours = None
            program = None
            if not args.tools or "lumaport /AUTOMATE" in args.tools.split(","):
                cmd, out = program_batch(args.bin, args.work, files, ext, parallel)
                wall, cpu, peak, fails = fastest_of(
                    args.repeat, lambda: into_empty(out, lambda: batch([cmd], 1)))
                program = (wall, cpu, peak, fails, out_size(out), len(os.listdir(out)))
            tool_run = None
            if not args.tools or "lumaport-convert -j" in args.tools.split(","):
                cmd, out = tool_batch(args.bin, args.work, files, ext, parallel)
                wall, cpu, peak, fails = fastest_of(
                    args.repeat, lambda: into_empty(out, lambda: batch([cmd], 1)))
                # Its exit code says only that some file failed; the outputs say how many.
                fails = max(fails, unwritten(out, len(files)))
                tool_run = (wall, cpu, peak, fails, out_size(out))
            fastest = {}  # "Debian 12" / "libheif19" -> (wall, tool)
            for tool, make, env, rival in tools(args.bin, ext):
                if args.tools and tool not in args.tools.split(","):
                    continue
                out = os.path.join(args.work, "out", tool.replace(" ", "_"))
                cmds = [make(f, os.path.join(out, f"{k}.{ext}")) for k, f in enumerate(files)]
                wall, cpu, peak, fails = fastest_of(
                    args.repeat, lambda: into_empty(out, lambda: batch(cmds, parallel, env)))
                # A file that failed with an exit code left no output either.
                fails = max(fails, unwritten(out, len(files)))
                if ours is None:
                    ours = (wall, cpu)
                if rival:  # one that fails files did less work: it counts all the same
                    kind = "Debian 12" if tool.endswith("Debian 12") else "libheif19"
                    if kind not in fastest or wall < fastest[kind][0]:
                        fastest[kind] = (wall, tool + (f" ({fails} failed)" if fails else ""))
                print(f"{tool:22} {parallel:>9} {wall:8.2f} {cpu:8.2f} {wall / ours[0]:7.2f} "
                      f"{cpu / ours[1]:7.2f} {peak / 1024:9.0f} {out_size(out) / 1e6:7.1f} "
                      f"{fails:>5}")
                if tool == "lumaport-convert" and floor:
                    print(f"{'':22} our CPU time is {cpu / floor:.2f} x the floor")
                if tool == "lumaport-convert" and (
                        not args.tools or "convertimage threads" in args.tools.split(",")):
                    w = fastest_of(args.repeat,
                                   lambda: warm_batch(args.bin, args.work, files, ext, parallel))
                    print(f"{'convertimage threads':22} {parallel:>9} {w[0]:8.2f} {w[1]:8.2f} "
                          f"{w[0] / ours[0]:7.2f} {w[1] / ours[1]:7.2f} {w[2] / 1024:9.0f} "
                          f"{out_size(w[4]) / 1e6:7.1f} {w[3]:>5}"
                          + (f"  ({w[1] / floor:.2f} x the floor)" if floor else ""))
                if tool == "lumaport-convert" and program:
                    pw, pc, pp, pf, size, count = program
                    print(f"{'lumaport /AUTOMATE':22} {parallel:>9} {pw:8.2f} {pc:8.2f} "
                          f"{pw / ours[0]:7.2f} {pc / ours[1]:7.2f} {pp / 1024:9.0f} "
                          f"{size / 1e6:7.1f} {pf:>5}  ({count} files written)")
                if tool == "lumaport-convert" and tool_run:
                    tw, tc, tp, tf, size = tool_run
                    print(f"{'lumaport-convert -j ' + str(parallel):22} {parallel:>9} {tw:8.2f} "
                          f"{tc:8.2f} {tw / ours[0]:7.2f} {tc / ours[1]:7.2f} {tp / 1024:9.0f} "
                          f"{size / 1e6:7.1f} {tf:>5}")
            for kind, (wall, tool) in sorted(fastest.items()):
                line = f"  fastest other ({kind}): {tool}: lumaport-convert {wall / ours[0]:.2f}x"
                if program:
                    line += f", lumaport /AUTOMATE {wall / program[0]:.2f}x"
                if tool_run:
                    line += f", lumaport-convert -j {parallel} {wall / tool_run[0]:.2f}x"
                print(line + " as fast")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
