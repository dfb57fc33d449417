#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Peak memory of a pair load of a 100 MB Intel hex file whose addresses run
# far past the board (each half wraps round it many times), beside a single
# load of the same file: each half streams to its board through a bounded
# queue, so neither grows with the file. The pattern repeats every 16 bytes,
# so a cell that the wrap brings round again gets the same value: no conflict.
# Each round runs both in a new random order; ROMUX_BENCH_CPU pins it
# (bench_lib.bash).
set -eu
export LC_ALL=C
source "$(dirname "$0")/bench_lib.bash"
BUILD=${BUILD:-build}
romux="$BUILD/romux"
runs=${RUNS:-3}
goal_kb=16384
[ -x "$romux" ] || { echo "pair_memory: $romux not built"; exit 0; }
command -v srec_cat >/dev/null || { echo "pair_memory: srec_cat missing"; exit 1; }
[ -x /usr/bin/time ] || { echo "pair_memory: /usr/bin/time missing (apt-get install time)"; exit 1; }
where=$(bench_pin)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
srec_cat -generate 0 0x2A00000 -repeat-data 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 -o "$tmp/big.hex" -intel -output_block_size=32
export XDG_STATE_HOME="$tmp/state" ROMUX_DELAY_NS=0 ROMUX_LPT3=none

peak_kb() {  # the peak resident size of the command, in KB
    # A load that fails early would show a small peak and meet the goal.
    /usr/bin/time -f %M -o "$tmp/peak" "$@" >/dev/null 2>&1 || { echo "pair_memory: $* failed" >&2; exit 1; }
    tail -n 1 "$tmp/peak"
}
run() {
    case $1 in
    single) ROMUX_LPT1="sim:$tmp/one.ram" ROMUX_LPT2=none peak_kb "$romux" "$tmp/big.hex" -h ;;
    pair) ROMUX_LPT1="sim:$tmp/even.ram" ROMUX_LPT2="sim:$tmp/odd.ram" peak_kb "$romux" "$tmp/big.hex" -h -p ;;
    esac
}

declare -A kb
for _ in $(seq "$runs"); do
    for what in $(bench_shuffled single pair); do kb[$what]+="$(run "$what") "; done
done
read -r _ pair _ <<<"$(bench_spread ${kb[pair]})"
echo "peak memory, $(($(stat -c %s "$tmp/big.hex") / 1048576)) MB Intel hex file, $runs shuffled rounds, $where"
bench_header
DECIMALS=0 bench_figure "single load" "$(bench_spread ${kb[single]})" KB
bench_judge_exact "$pair" "<" "$goal_kb"
DECIMALS=0 bench_figure "pair load" "$(bench_spread ${kb[pair]})" KB "< $goal_kb KB" "$judged"
bench_exit pair_memory
