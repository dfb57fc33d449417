#!/usr/bin/env bash
# A 128 KB load with verify on the simulated board, as a whole process,
# against the same load by the program as it was before the link and the
# board were made faster (commit 571957c, built here in a temporary
# folder). Rounds are interleaved and pinned to one CPU; medians compared.
set -eu
BUILD=${BUILD:-build}
romux="$BUILD/romux"
runs=${RUNS:-15}
reference=571957c
goal=0.5
[ -x "$romux" ] || { echo "sim_load: $romux not built"; exit 0; }
top=$(git rev-parse --show-toplevel 2>/dev/null) || { echo "sim_load: needs the git history"; exit 1; }
git -C "$top" cat-file -e "$reference^{commit}" 2>/dev/null || { echo "sim_load: commit $reference not in this clone"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A plain copy of that commit's tree: nothing is registered in the clone.
mkdir "$tmp/old"
git -C "$top" archive "$reference" | tar -x -C "$tmp/old"
cmake -S "$tmp/old" -B "$tmp/old/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$tmp/old/build" -j "$(nproc)" --target romux >/dev/null
old="$tmp/old/build/romux"

head -c 131072 /dev/urandom >"$tmp/fw.bin"
export XDG_STATE_HOME="$tmp/state" ROMUX_DELAY_NS=0 ROMUX_LPT2=none ROMUX_LPT3=none
cpu=$(( $(nproc) > 1 ? 1 : 0 ))

elapsed_ns() {
    local start end
    rm -f "$tmp/board.ram"
    start=$(date +%s%N)
    ROMUX_LPT1="sim:$tmp/board.ram" taskset -c "$cpu" "$@" >/dev/null || { echo "sim_load: $* failed" >&2; exit 1; }
    end=$(date +%s%N)
    echo $((end - start))
}

now=()
before=()
for _ in $(seq "$runs"); do
    now+=("$(elapsed_ns "$romux" "$tmp/fw.bin" -v)")
    before+=("$(elapsed_ns "$old" "$tmp/fw.bin" -v)")
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
awk -v n="$(median "${now[@]}")" -v b="$(median "${before[@]}")" -v goal="$goal" -v runs="$runs" 'BEGIN {
    printf "128 KB load with verify on the simulated board, whole process, %d interleaved rounds on one CPU\n", runs
    printf "now:                %7.1f ms (median)\n", n / 1e6
    printf "before (571957c):   %7.1f ms (median)\n", b / 1e6
    printf "now / before: %.2fx (goal: at most %.2fx) %s\n", n / b, goal, n / b <= goal ? "met" : "NOT MET"
}'
