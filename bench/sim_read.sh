#!/usr/bin/env bash
# `romux -r` on the simulated board.
# The port accesses, counted from the trace: a read of N bytes must cost the
# protocol's 178 a byte and nothing more, so two reads of different lengths
# differ by exactly 178 for each byte between them (356 with -v); what is
# the same in both is the one sequence at the end of a run that leaves the
# shift chain holding the last address read with its own byte.
# The time: a 128 KB read against a 128 KB load with verify, as whole
# processes, rounds interleaved and pinned to one CPU; medians compared.
set -eu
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

# Port accesses (register writes and reads, no settle delays) of one run on
# the port whose registers begin with that digit (3 for LPT1 at 378h, 2 for
# LPT2 at 278h).
accesses() {  # digit, arguments
    local digit=$1
    shift
    rm -f "$tmp/trace"
    ROMUX_TRACE="$tmp/trace" "$romux" "$@" >/dev/null 2>&1 || { echo "sim_read: $* failed" >&2; exit 1; }
    grep -c -E "^(out|in) $digit" "$tmp/trace"
}

status=0
short=4096
long=16384
# Board addresses short and long bytes long on the port of digit, each byte
# read once (or twice with -v).
count() {  # label, digit, goal, options
    local label=$1 digit=$2 goal=$3
    shift 3
    local a b per_byte rest fixed verdict
    a=$(accesses "$digit" -r "$tmp/out.bin" 0 "$(printf '%X' $((short - 1)))" "$@")
    b=$(accesses "$digit" -r "$tmp/out.bin" 0 "$(printf '%X' $((long - 1)))" "$@")
    per_byte=$(( (b - a) / (long - short) ))
    rest=$(( (b - a) % (long - short) ))
    fixed=$(( a - per_byte * short ))
    verdict=$([ "$per_byte" = "$goal" ] && [ "$rest" = 0 ] && echo met || echo "NOT MET")
    [ "$verdict" = met ] || status=1
    printf '%-14s %5d bytes: %8d port accesses; %5d bytes: %8d\n' "$label" "$short" "$a" "$long" "$b"
    printf '%-14s per byte: %d%s (goal: %d) %s; once a run: %d\n' "" "$per_byte" \
        "$([ "$rest" = 0 ] || echo " and $rest over")" "$goal" "$verdict" "$fixed"
}
count "-r" 3 178
count "-r -v" 3 356 -v
count "-r -p, LPT1" 3 178 -p
count "-r -p, LPT2" 2 178 -p

cpu=$(( $(nproc) > 1 ? 1 : 0 ))
elapsed_ns() {
    local start end
    start=$(date +%s%N)
    taskset -c "$cpu" "$romux" "$@" >/dev/null || { echo "sim_read: $* failed" >&2; exit 1; }
    end=$(date +%s%N)
    echo $((end - start))
}

read_ns=()
load_ns=()
for _ in $(seq "$runs"); do
    read_ns+=("$(elapsed_ns -r "$tmp/out.bin" 0 1FFFF)")
    load_ns+=("$(elapsed_ns "$tmp/fw.bin" -v)")
done
cmp -s "$tmp/out.bin" "$tmp/fw.bin" || { echo "sim_read: the read is not what the load wrote"; exit 1; }

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
awk -v r="$(median "${read_ns[@]}")" -v l="$(median "${load_ns[@]}")" -v runs="$runs" 'BEGIN {
    printf "128 KB on the simulated board, whole process, %d interleaved rounds on one CPU\n", runs
    printf "read (-r 0 1FFFF):   %7.1f ms (median)\n", r / 1e6
    printf "load with verify:    %7.1f ms (median)\n", l / 1e6
    printf "read / load: %.2fx (goal: at most 1.00x) %s\n", r / l, r <= l ? "met" : "NOT MET"
}'
# The counts are exact, so a count off the goal fails the bench; a time is
# only told, as a busy machine moves it.
exit $status
