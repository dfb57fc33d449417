#!/usr/bin/env bash
# A 16-bit pair from one 256 KB image with verify: `romux fw.bin -p -v` on two
# simulated boards against the two single-chip loads it replaces,
# `-e -1 -v` then `-o -2 -v`. Rounds are interleaved so that a change in the
# machine's load hits both sides alike; the medians are compared.
set -eu
BUILD=${BUILD:-build}
romux="$BUILD/romux"
runs=${RUNS:-21}
goal=0.55
[ -x "$romux" ] || { echo "pair_load: $romux not built"; exit 0; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 262144 /dev/urandom >"$tmp/fw.bin"
export XDG_STATE_HOME="$tmp" ROMUX_DELAY_NS=0 ROMUX_LPT3=none \
       ROMUX_LPT1="sim:$tmp/even.ram" ROMUX_LPT2="sim:$tmp/odd.ram"

elapsed_ns() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null || { echo "pair_load: $* failed" >&2; exit 1; }
    end=$(date +%s%N)
    echo $((end - start))
}

pair=()
singles=()
for _ in $(seq "$runs"); do
    pair+=("$(elapsed_ns "$romux" "$tmp/fw.bin" -p -v)")
    even=$(elapsed_ns "$romux" "$tmp/fw.bin" -e -1 -v)
    odd=$(elapsed_ns "$romux" "$tmp/fw.bin" -o -2 -v)
    singles+=($((even + odd)))
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
pair_ns=$(median "${pair[@]}")
singles_ns=$(median "${singles[@]}")
awk -v p="$pair_ns" -v s="$singles_ns" -v goal="$goal" -v runs="$runs" -v cpus="$(nproc)" 'BEGIN {
    printf "256 KB image, verify on, two simulated boards, %d interleaved rounds, %d CPUs\n", runs, cpus
    printf "romux fw.bin -p -v:                     %7.1f ms (median)\n", p / 1e6
    printf "romux fw.bin -e -1 -v; ... -o -2 -v:    %7.1f ms (median)\n", s / 1e6
    printf "pair / two single-chip loads: %.2fx (goal: at most %.2fx) %s\n", p / s, goal, p / s <= goal ? "met" : "NOT MET"
}'
