#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A 16-bit pair from one 256 KB image with verify: `romux fw.bin -p -v` on two
# simulated boards against the two single-chip loads it replaces,
# `-e -1 -v` then `-o -2 -v`. Each round runs all of them in a new random
# order, and the ratios are taken round by round, so that a change in the
# machine's load hits both sides alike.
# For reference, the two single-chip loads also run at the same time as two
# processes: what this machine gives two loads at once, whatever the program
# does. A pair near that figure has no overhead of its own; the rest of the
# way to 0.5x is the machine's (CPUs that slow down when both are busy).
# ROMUX_BENCH_CPU pins it (bench_lib.bash): give two CPUs or more, or the
# pair's two boards take turns on one.
set -eu
export LC_ALL=C
source "$(dirname "$0")/bench_lib.bash"
BUILD=${BUILD:-build}
romux="$BUILD/romux"
runs=${RUNS:-21}
goal=0.55
[ -x "$romux" ] || { echo "pair_load: $romux not built"; exit 0; }
where=$(bench_pin)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 262144 /dev/urandom >"$tmp/fw.bin"
export XDG_STATE_HOME="$tmp" ROMUX_DELAY_NS=0 ROMUX_LPT3=none \
       ROMUX_LPT1="sim:$tmp/even.ram" ROMUX_LPT2="sim:$tmp/odd.ram"

# Each process of the two at once has only its own port, so that neither
# finds the other's board file locked.
both_at_once() {
    ROMUX_LPT2=none "$romux" "$tmp/fw.bin" -e -1 -v >/dev/null &
    ROMUX_LPT1=none "$romux" "$tmp/fw.bin" -o -2 -v >/dev/null
    wait $!
}

run() {
    case $1 in
    even) bench_elapsed_ns "$romux" "$tmp/fw.bin" -e -1 -v ;;
    odd) bench_elapsed_ns "$romux" "$tmp/fw.bin" -o -2 -v ;;
    pair) bench_elapsed_ns "$romux" "$tmp/fw.bin" -p -v ;;
    together) bench_elapsed_ns both_at_once ;;
    esac
}

declare -A ns
pair=()
singles=()
together=()
pair_ratios=()
together_ratios=()
for _ in $(seq "$runs"); do
    for what in $(bench_shuffled even odd pair together); do ns[$what]=$(run "$what"); done
    single=$((ns[even] + ns[odd]))
    pair+=("${ns[pair]}")
    singles+=("$single")
    together+=("${ns[together]}")
    pair_ratios+=("$(awk -v a="${ns[pair]}" -v b="$single" 'BEGIN { printf "%.4f", a / b }')")
    together_ratios+=("$(awk -v a="${ns[together]}" -v b="$single" 'BEGIN { printf "%.4f", a / b }')")
done

pair_spread=$(bench_spread "${pair_ratios[@]}")
echo "256 KB image, verify on, two simulated boards, $runs shuffled rounds, $(nproc) CPUs, $where"
bench_header
bench_figure "romux fw.bin -p -v" "$(bench_spread_ms "${pair[@]}")" ms
bench_figure "romux fw.bin -e -1 -v; ... -o -2 -v" "$(bench_spread_ms "${singles[@]}")" ms
bench_figure "the same two as two processes at once" "$(bench_spread_ms "${together[@]}")" ms
bench_figure "  at once / one after the other, by round" "$(bench_spread "${together_ratios[@]}")" x
if [ "$(nproc)" -ge 2 ]; then
    bench_judge "$pair_spread" "<=" "$goal"
else
    judged=UNRESOLVED  # one CPU: the two boards take turns, whatever the program does
    bench_count "$judged"
    echo "pair_load: the goal is for two CPUs; this process may use one (taskset -c 0,1, or ROMUX_BENCH_CPU=0,1)"
fi
bench_figure "pair / two single-chip loads, by round" "$pair_spread" x "<= ${goal}x" "$judged"
bench_exit pair_load
