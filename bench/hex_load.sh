#!/usr/bin/env bash
# The Intel hex loader's own work (no link) on a 128 KB image, beside
# `objcopy -I ihex -O binary` converting the same file.
set -eu
BUILD=${BUILD:-build}
bench="$BUILD/bench_hex_load"
runs=${RUNS:-50}
[ -x "$bench" ] || { echo "hex_load: $bench not built (Google Benchmark missing?)"; exit 0; }
command -v objcopy >/dev/null || { echo "hex_load: objcopy not installed"; exit 0; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 131072 /dev/urandom >"$tmp/image.bin"
objcopy -I binary -O ihex "$tmp/image.bin" "$tmp/image.hex"
size=$(stat -c %s "$tmp/image.hex")

objcopy -I ihex -O binary "$tmp/image.hex" "$tmp/back.bin"
cmp -s "$tmp/image.bin" "$tmp/back.bin" || { echo "hex_load: objcopy round trip differs"; exit 1; }
start=$(date +%s%N)
for _ in $(seq "$runs"); do objcopy -I ihex -O binary "$tmp/image.hex" "$tmp/back.bin"; done
end=$(date +%s%N)
objcopy_ns=$(( (end - start) / runs ))

ROMUX_BENCH_HEX="$tmp/image.hex" "$bench" --benchmark_filter='BM_LoadIntelHex128K' \
    --benchmark_format=csv 2>/dev/null >"$tmp/bench.csv"
awk -F, -v size="$size" -v objcopy_ns="$objcopy_ns" '
    function ns(t, unit) { return unit == "ms" ? t * 1e6 : unit == "us" ? t * 1e3 : unit == "s" ? t * 1e9 : t }
    $1 ~ /BM_LoadIntelHex128K/ { own = ns($3, $5) }
    END {
        if (own <= 0) { print "hex_load: no benchmark result"; exit 1 }
        printf "hex text: %d bytes (128 KB image written by objcopy)\n", size
        printf "romux Intel hex loader, own work: %7.2f ms %8.1f MB/s\n", own / 1e6, size / own * 1e3
        printf "objcopy -I ihex -O binary:        %7.2f ms %8.1f MB/s (whole process)\n", objcopy_ns / 1e6, size / objcopy_ns * 1e3
        printf "loader / objcopy speed: %.1fx\n", objcopy_ns / own
    }' "$tmp/bench.csv"
