# SPDX-License-Identifier: GPL-2.0-or-later
# What the shell benches share (sourced, not a bench of its own): the CPU
# they run on, rounds in a shuffled order, and each figure printed as
# min / median / max beside its goal, as the compiled benches print them.
# Needs bash 5 (EPOCHREALTIME) and the C locale, which each bench sets.
[ -n "${EPOCHREALTIME:-}" ] || { echo "bench: bash 5 or later is needed for its clock" >&2; exit 1; }

# ROMUX_BENCH_CPU names the CPUs to run on as taskset -c takes them ("3",
# "2,5", "4-7"); the bench and all it starts stay there. Unset or empty,
# nothing is pinned. Prints where the bench runs, for its heading.
bench_pin() {
    if [ -z "${ROMUX_BENCH_CPU:-}" ]; then
        echo "not pinned (ROMUX_BENCH_CPU unset)"
        return
    fi
    command -v taskset >/dev/null || { echo "ROMUX_BENCH_CPU needs taskset (util-linux)" >&2; exit 1; }
    taskset -cp "$ROMUX_BENCH_CPU" $$ >/dev/null || { echo "ROMUX_BENCH_CPU=$ROMUX_BENCH_CPU: not a CPU list" >&2; exit 1; }
    echo "on CPU $ROMUX_BENCH_CPU"
}

# The words given, one a line, in a fresh random order.
bench_shuffled() {
    printf '%s\n' "$@" | shuf
}

# "min median max" of the numbers given.
bench_spread() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[1], v[int((NR + 1) / 2)], v[NR] }'
}

# The same of nanosecond figures, in milliseconds.
bench_spread_ms() {
    bench_spread "$@" | awk '{ printf "%.6f %.6f %.6f\n", $1 / 1e6, $2 / 1e6, $3 / 1e6 }'
}

# Nanoseconds of a command's run (to the microsecond, by bash's own clock:
# a `date` before and after would time its own start and end too); the
# bench stops when the command fails.
bench_elapsed_ns() {
    local start end
    start=${EPOCHREALTIME/./}
    "$@" >/dev/null || { echo "bench: $* failed" >&2; exit 1; }
    end=${EPOCHREALTIME/./}
    echo $(((end - start) * 1000))
}

bench_header() {
    printf '%-44s %10s %10s %10s\n' "" min median max
}

# NAME "MIN MEDIAN MAX" UNIT [GOAL VERDICT]: one figure line; the figures
# are printed with the decimals given in DECIMALS (default 2).
bench_figure() {
    local name=$1 unit=$3 goal=${4:-} verdict=${5:-}
    read -r lo med hi <<<"$2"
    printf '%-44s %10.*f %10.*f %10.*f %-8s' "$name" "${DECIMALS:-2}" "$lo" "${DECIMALS:-2}" "$med" \
        "${DECIMALS:-2}" "$hi" "$unit"
    [ -n "$goal" ] && printf ' goal: %s  %s' "$goal" "$verdict"
    printf '\n'
}

# "met" when A OP B holds (OP one of <= < >= >), else "NOT MET".
bench_verdict() {
    awk -v a="$1" -v b="$3" -v op="$2" 'BEGIN {
        ok = op == "<=" ? a <= b : op == "<" ? a < b : op == ">=" ? a >= b : a > b
        print ok ? "met" : "NOT MET" }'
}

# Rounds that spread wider than this share of their median, with the goal
# among them, cannot tell whether the goal is met: the machine is too busy
# for the figure. BENCH_RESOLVE sets another share.
bench_resolve=${BENCH_RESOLVE:-0.25}
bench_unresolved=0
bench_missed=0

# "MIN MEDIAN MAX" OP GOAL: sets judged to "met" or "NOT MET" by the
# median, or to "UNRESOLVED" when the rounds lie on both sides of the goal
# and spread too wide to say; each verdict but "met" is counted for
# bench_exit. (Not in $(...): the count would stay in the subshell.)
bench_judge() {
    judged=$(awk -v spread="$1" -v op="$2" -v g="$3" -v wide="$bench_resolve" '
        function meets(a) { return op == "<=" ? a <= g : op == "<" ? a < g : op == ">=" ? a >= g : a > g }
        BEGIN {
            split(spread, v, " ")
            lo = v[1]; med = v[2]; hi = v[3]
            agreed = meets(lo) == meets(hi)
            tight = med != 0 && (hi - lo) / (med < 0 ? -med : med) <= wide
            print (agreed || tight) ? (meets(med) ? "met" : "NOT MET") : "UNRESOLVED"
        }')
    bench_count "$judged"
    [ "$judged" != UNRESOLVED ] || echo "(rounds $1 lie on both sides of the goal $2 $3 and spread by more than" \
        "$bench_resolve of their median: this machine is too busy now to tell)"
}

# A figure that is exact (a count): sets judged to "met" or "NOT MET" as
# A OP B holds, counted like bench_judge's.
bench_judge_exact() {
    judged=$(bench_verdict "$@")
    bench_count "$judged"
}

bench_count() {
    case $1 in
    "NOT MET") bench_missed=$((bench_missed + 1)) ;;
    UNRESOLVED) bench_unresolved=$((bench_unresolved + 1)) ;;
    esac
}

# Ends the bench: 0 when every goal was met, 1 when one was missed, 2 when
# none was missed but one could not be told on this machine.
bench_exit() {
    local name=$1
    if [ "$bench_missed" -gt 0 ]; then
        echo "$name: $bench_missed goal(s) NOT MET"
        exit 1
    fi
    if [ "$bench_unresolved" -gt 0 ]; then
        echo "$name: $bench_unresolved figure(s) cannot be resolved on this machine now (said above): not passed"
        exit 2
    fi
    exit 0
}
