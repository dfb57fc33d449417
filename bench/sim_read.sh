#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# `romux -r` on the simulated board: a 128 KB read against a 128 KB load
# with verify, as whole processes, each round in a new random order; min /
# median / max of each, and the ratio taken round by round. (The port
# accesses a byte read are port_accesses.sh's.) ROMUX_BENCH_CPU pins it
# (bench_lib.bash).
set -eu
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench_lib.bash"
BUILD=${BUILD:-build}
romux="$BUILD/romux"
runs=${RUNS:-15}
[ -x "$romux" ] || { echo "sim_read: $romux not built"; exit 0; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 131072 /dev/urandom >"$tmp/fw.bin"
export XDG_STATE_HOME="$tmp/state" ROMUX_DELAY_NS=0 ROMUX_LPT3=none \
       ROMUX_LPT1="sim:$tmp/board.ram" ROMUX_LPT2="sim:$tmp/odd.ram"
"$romux" "$tmp/fw.bin" >/dev/null || { echo "sim_read: the load that fills the board failed"; exit 1; }

where=$(bench_pin)
read_ns=()
load_ns=()
ratios=()
for _ in $(seq "$runs"); do
    for side in $(bench_shuffled read load); do
        if [ "$side" = read ]; then
            read_ns+=("$(bench_elapsed_ns "$romux" -r "$tmp/out.bin" 0 1FFFF)")
        else
            load_ns+=("$(bench_elapsed_ns "$romux" "$tmp/fw.bin" -v)")
        fi
    done
    ratios+=("$(awk -v r="${read_ns[-1]}" -v l="${load_ns[-1]}" 'BEGIN { printf "%.4f", r / l }')")
done
cmp -s "$tmp/out.bin" "$tmp/fw.bin" || { echo "sim_read: the read is not what the load wrote"; exit 1; }

spread=$(bench_spread "${ratios[@]}")
bench_judge "$spread" "<=" 1.00
echo "128 KB on the simulated board, whole process, $runs rounds in random order, $where"
bench_header
DECIMALS=1 bench_figure "read (-r 0 1FFFF)" "$(bench_spread_ms "${read_ns[@]}")" ms
DECIMALS=1 bench_figure "load with verify" "$(bench_spread_ms "${load_ns[@]}")" ms
DECIMALS=3 bench_figure "read / load, round by round" "$spread" x "at most 1.00" "$judged"
bench_exit sim_read
