#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A 128 KB load with verify on the simulated board, as a whole process,
# against the same load by the program as it was before the link and the
# board were made faster (commit 571957c, built here in a temporary
# folder). Each round runs both, in a new random order; the ratio is taken
# round by round, so that a machine that speeds up or slows down between
# rounds moves both sides alike. ROMUX_BENCH_CPU pins it (bench_lib.bash).
set -eu
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench_lib.bash"
BUILD=${BUILD:-build}
romux="$BUILD/romux"
runs=${RUNS:-15}
reference=571957c
goal=0.5
[ -x "$romux" ] || { echo "sim_load: $romux not built"; exit 0; }
top=$(git -C "$here" rev-parse --show-toplevel 2>/dev/null) || { echo "sim_load: needs the git history"; exit 1; }
git -C "$top" cat-file -e "$reference^{commit}" 2>/dev/null || { echo "sim_load: commit $reference not in this clone"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A plain copy of that commit's tree: nothing is registered in the clone.
mkdir "$tmp/old"
git -C "$top" archive "$reference" | tar -x -C "$tmp/old"
cmake -S "$tmp/old" -B "$tmp/old/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$tmp/old/build" -j "${JOBS:-$(nproc)}" --target romux >/dev/null
old="$tmp/old/build/romux"
where=$(bench_pin)  # after the build, which may use every CPU

head -c 131072 /dev/urandom >"$tmp/fw.bin"
export XDG_STATE_HOME="$tmp/state" ROMUX_DELAY_NS=0 ROMUX_LPT2=none ROMUX_LPT3=none \
       ROMUX_LPT1="sim:$tmp/board.ram"

# Each load starts from a board file that is not there yet.
load() {
    rm -f "$tmp/board.ram"
    bench_elapsed_ns "$1" "$tmp/fw.bin" -v
}

declare -A ns
now=()
before=()
ratios=()
for _ in $(seq "$runs"); do
    for side in $(bench_shuffled now before); do
        ns[$side]=$(load "$([ "$side" = now ] && echo "$romux" || echo "$old")")
    done
    now+=("${ns[now]}")
    before+=("${ns[before]}")
    ratios+=("$(awk -v n="${ns[now]}" -v b="${ns[before]}" 'BEGIN { printf "%.4f", n / b }')")
done

spread=$(bench_spread "${ratios[@]}")
bench_judge "$spread" "<=" "$goal"
echo "128 KB load with verify on the simulated board, whole process, $runs shuffled rounds, $where"
bench_header
bench_figure "now" "$(bench_spread_ms "${now[@]}")" ms
bench_figure "before ($reference)" "$(bench_spread_ms "${before[@]}")" ms
DECIMALS=3 bench_figure "now / before, round by round" "$spread" x "<= ${goal}x" "$judged"
bench_exit sim_load
