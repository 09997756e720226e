#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan), replays the kept regression
# inputs, then fuzzes each target for SECONDS (default 30), seeded with the test corpus.
#
# A crash inside libheif or its codecs is contained by the program's helper processes (the file
# fails, the program lives on): such findings are listed and kept in build/fuzz/findings/, and
# the run goes on. A crash in our own code fails the run.
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
out="$here/build/fuzz"
mkdir -p "$out"
corpus="$here/../shared/corpus"

cd "$here"
cmake --preset fuzz >"$out.configure.log" 2>&1 || { cat "$out.configure.log"; exit 1; }
cmake --build --preset fuzz -j "$(nproc)" >"$out.build.log" 2>&1 || { tail -40 "$out.build.log"; exit 1; }

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Where a crash happened: "libheif" when the first frame below the C library and the sanitizers
# is in libheif or a codec it loads, "ours" otherwise.
crash_site() {
    local frame
    frame=$(grep -E '^ +#[0-9]+ ' "$1" | grep -vE 'libc\.so|sanitizer|libFuzzer|fuzzer::|__assert|abort|raise|pthread_kill|libstdc\+\+' | head -n 1 || true)
    if echo "$frame" | grep -qE 'libheif|libde265|libavcodec|libdav1d|libaom|libx265'; then
        echo libheif
    else
        echo ours
    fi
}

status=0
for target in reader convert; do
    bin="$out/bin/fuzz_$target"
    work="$out/corpus-$target"
    findings="$out/findings/$target"
    mkdir -p "$work" "$findings"
    if [ -d "$corpus" ]; then
        # Seeds small enough to keep each run quick; the big photos are for the long runs.
        find "$corpus/" -maxdepth 1 -type f \( -iname '*.heic' -o -iname '*.heif' -o -iname '*.hif' \
            -o -iname '*.avif' \) -size -600k -exec cp -n {} "$work/" \;
    fi
    for kept in "$here/fuzz/regressions/$target"/*; do
        [ -f "$kept" ] || continue
        if ! "$bin" -runs=1 "$kept" >"$out/replay.log" 2>&1; then
            site=$(crash_site "$out/replay.log")
            if [ "$site" = ours ]; then
                echo "fuzz_$target: kept input $(basename "$kept") crashes our code again:"
                tail -40 "$out/replay.log"
                status=1
            fi
        fi
    done
    echo "fuzz_$target: fuzzing for $seconds s"
    # Fork mode goes on after a crash, so one libheif abort does not end the search.
    "$bin" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=600000 \
        -artifact_prefix="$findings/" "$work" >"$out/fuzz-$target.log" 2>&1 || true
    grep -E '#[0-9]+: cov:' "$out/fuzz-$target.log" | tail -n 1 | sed 's/^/  /'
    for crash in "$findings"/crash-*; do
        [ -f "$crash" ] || continue
        if "$bin" -runs=1 "$crash" >"$crash.log" 2>&1; then
            echo "  finding $(basename "$crash"): does not fail again on its own (see $crash.log)"
            continue
        fi
        site=$(crash_site "$crash.log")
        reason=$(grep -m1 -E 'Assertion|ERROR: AddressSanitizer|runtime error|deadly signal' "$crash.log" || true)
        echo "  finding $(basename "$crash"): in $site: ${reason:0:160}"
        if [ "$site" = ours ]; then
            tail -40 "$crash.log"
            status=1
        fi
    done
done
exit $status
