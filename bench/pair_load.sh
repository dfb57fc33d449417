#!/usr/bin/env bash
# A 16-bit pair from one 256 KB image with verify: `romux fw.bin -p -v` on two
# simulated boards against the two single-chip loads it replaces,
# `-e -1 -v` then `-o -2 -v`. Rounds are interleaved so that a change in the
# machine's load hits both sides alike; the medians are compared.
# For reference, the two single-chip loads also run at the same time as two
# processes: what this machine gives two loads at once, whatever the program
# does. A pair near that figure has no overhead of its own; the rest of the
# way to 0.5x is the machine's (CPUs that slow down when both are busy).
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

# Each process of the two at once has only its own port, so that neither
# finds the other's board file locked.
both_at_once() {
    ROMUX_LPT2=none "$romux" "$tmp/fw.bin" -e -1 -v >/dev/null &
    ROMUX_LPT1=none "$romux" "$tmp/fw.bin" -o -2 -v >/dev/null
    wait $!
}

pair=()
singles=()
together=()
# A run that keeps two CPUs busy comes out slower right after another one
# (on the machines seen here), so each comes after a single-chip load.
for _ in $(seq "$runs"); do
    even=$(elapsed_ns "$romux" "$tmp/fw.bin" -e -1 -v)
    pair+=("$(elapsed_ns "$romux" "$tmp/fw.bin" -p -v)")
    odd=$(elapsed_ns "$romux" "$tmp/fw.bin" -o -2 -v)
    together+=("$(elapsed_ns both_at_once)")
    singles+=($((even + odd)))
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# Each round's figures are taken together, so that a machine that speeds up
# or slows down between rounds moves both sides of a ratio alike.
ratios() {
    local -n over=$1
    for i in "${!over[@]}"; do awk -v a="${over[$i]}" -v b="${singles[$i]}" 'BEGIN { printf "%.4f\n", a / b }'; done
}
pair_ns=$(median "${pair[@]}")
singles_ns=$(median "${singles[@]}")
together_ns=$(median "${together[@]}")
pair_ratio=$(median $(ratios pair))
together_ratio=$(median $(ratios together))
awk -v p="$pair_ns" -v s="$singles_ns" -v t="$together_ns" -v pr="$pair_ratio" -v tr="$together_ratio" \
    -v goal="$goal" -v runs="$runs" -v cpus="$(nproc)" 'BEGIN {
    printf "256 KB image, verify on, two simulated boards, %d interleaved rounds, %d CPUs (medians)\n", runs, cpus
    printf "romux fw.bin -p -v:                     %7.1f ms\n", p / 1e6
    printf "romux fw.bin -e -1 -v; ... -o -2 -v:    %7.1f ms\n", s / 1e6
    printf "the same two as two processes at once:  %7.1f ms, %.2fx of one after the other in a round\n", t / 1e6, tr
    printf "pair / two single-chip loads in a round: %.2fx (goal: at most %.2fx) %s\n", pr, goal, pr <= goal ? "met" : "NOT MET"
}'
