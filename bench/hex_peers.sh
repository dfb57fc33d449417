#!/usr/bin/env bash
# Hex and S-record parsing beside the peers, on the same files and on the
# same footing: romux's loader (build/hex_sink_load, a whole process that
# loads into a sink through the image writer), `objcopy -O binary` and
# `srec_cat -o -Binary`, each timed as a whole process less its time on a
# one-record file of the same kind (start-up, loading its libraries, the
# fork from bash). Runs are interleaved round by round on one CPU; the
# table gives min/median/max of the net times and the speed ratio against
# each peer beside its goal. A net time is a run on the file less the
# median of the runs on its one-record file.
#
#   ROUNDS=21 CPU=3 BUILD=build bash bench/hex_peers.sh
set -eu
BUILD=${BUILD:-build}
rounds=${ROUNDS:-31}
ours="$BUILD/hex_sink_load"
objcopy_goal=1.5
srec_cat_goal=3

fail() {
    echo "hex_peers: FAILED: $*" >&2
    exit 1
}
[ -x "$ours" ] || fail "$ours is not built"
for peer in objcopy srec_cat; do
    command -v "$peer" >/dev/null || fail "$peer is not installed (Debian packages binutils and srecord)"
done
[ -n "${EPOCHREALTIME:-}" ] || fail "bash 5 or later is needed for its clock"

# Everything on one CPU, so that no run gets a fresher core than another.
if [ -z "${HEX_PEERS_PINNED:-}" ] && command -v taskset >/dev/null; then
    export HEX_PEERS_PINNED=1
    exec taskset -c "${CPU:-$(($(nproc) - 1))}" bash "$0" "$@"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# name  image KB  romux option  objcopy input  srec_cat input  writer
files=(
    "ihex-objcopy-16      128 -h ihex -Intel    objcopy"
    "ihex-objcopy-16      256 -h ihex -Intel    objcopy"
    "ihex-srec_cat-32     128 -h ihex -Intel    srec_cat -Intel"
    "ihex-srec_cat-32     256 -h ihex -Intel    srec_cat -Intel"
    "ihex-srec_cat-255    128 -h ihex -Intel    srec_cat -Intel -Output_Block_Size=255"
    "ihex-srec_cat-255    256 -h ihex -Intel    srec_cat -Intel -Output_Block_Size=255"
    "s19-srec_cat-32       64 -s srec -Motorola srec_cat -Motorola -Address_Length=2"
    "s28-srec_cat-32      128 -s srec -Motorola srec_cat -Motorola -Address_Length=3"
    "s28-srec_cat-32      256 -s srec -Motorola srec_cat -Motorola -Address_Length=3"
    "s37-srec_cat-32      128 -s srec -Motorola srec_cat -Motorola -Address_Length=4"
    "s37-srec_cat-32      256 -s srec -Motorola srec_cat -Motorola -Address_Length=4"
)

# Writes the text of binary $1 to $2 with the writer in the remaining words.
write_text() {
    local in=$1 out=$2 tool=$3
    shift 3
    case $tool in
    objcopy) objcopy -I binary -O ihex "$in" "$out" ;;
    # A start address spares srec_cat's reading a warning per run.
    srec_cat) srec_cat "$in" -Binary -Execution_Start_Address=0 -o "$out" "$@" ;;
    esac
}

head -c 16 /dev/urandom >"$tmp/one.bin"
for kb in 64 128 256; do head -c $((kb * 1024)) /dev/urandom >"$tmp/image$kb.bin"; done

declare -A size option ipeer speer
keys=()
for line in "${files[@]}"; do
    read -r name kb opt oin sin writer <<<"$line"
    key="$name-${kb}k"
    keys+=("$key")
    write_text "$tmp/image$kb.bin" "$tmp/$key" $writer
    write_text "$tmp/one.bin" "$tmp/$key.one" $writer
    size[$key]=$(stat -c %s "$tmp/$key")
    option[$key]=$opt
    ipeer[$key]=$oin
    speer[$key]=$sin
    # Every tool must read the whole file before its time means anything.
    loaded=$("$ours" "$opt" "$tmp/$key") || fail "romux refused $key"
    [ "${loaded%% *}" = $((kb * 1024)) ] || fail "romux loaded ${loaded%% *} bytes of $key"
    objcopy -I "$oin" -O binary "$tmp/$key" "$tmp/out.bin" || fail "objcopy refused $key"
    cmp -s "$tmp/out.bin" "$tmp/image$kb.bin" || fail "objcopy read $key differently"
    srec_cat "$tmp/$key" "$sin" -o "$tmp/out.bin" -Binary || fail "srec_cat refused $key"
    cmp -s "$tmp/out.bin" "$tmp/image$kb.bin" || fail "srec_cat read $key differently"
done

tools=(romux objcopy srec_cat)
run() { # tool key file
    case $1 in
    romux) "$ours" "${option[$2]}" "$3" >/dev/null ;;
    objcopy) objcopy -I "${ipeer[$2]}" -O binary "$3" "$tmp/out.bin" ;;
    srec_cat) srec_cat "$3" "${speer[$2]}" -o "$tmp/out.bin" -Binary ;;
    esac
}

# Microseconds of each run on the file and on its one-record file, timed
# back to back.
declare -A full one
for ((r = 0; r < rounds; r++)); do
    for key in "${keys[@]}"; do
        for tool in "${tools[@]}"; do
            t0=${EPOCHREALTIME/./}
            run "$tool" "$key" "$tmp/$key"
            t1=${EPOCHREALTIME/./}
            run "$tool" "$key" "$tmp/$key.one"
            t2=${EPOCHREALTIME/./}
            full[$tool,$key]+="$((t1 - t0)) "
            one[$tool,$key]+="$((t2 - t1)) "
        done
    done
done

# "min median max" of a list of numbers, less the median of a second list.
stats() {
    local base
    base=$(tr ' ' '\n' <<<"$2" | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    tr ' ' '\n' <<<"$1" | grep . | sort -n |
        awk -v base="$base" '{ v[NR] = $1 - base } END { print v[1], v[int((NR + 1) / 2)], v[NR] }'
}

echo "hex parsing, whole processes less their median one-record run, $rounds interleaved rounds"
echo "net ms: min / median / max; MB/s of text at the median; ratio: peer's median / romux's"
below=0
for key in "${keys[@]}"; do
    printf '\n%s (%d bytes of text)\n' "$key" "${size[$key]}"
    read -r _ ours_med _ <<<"$(stats "${full[romux,$key]}" "${one[romux,$key]}")"
    for tool in "${tools[@]}"; do
        read -r lo med hi <<<"$(stats "${full[$tool,$key]}" "${one[$tool,$key]}")"
        line=$(awk -v lo="$lo" -v med="$med" -v hi="$hi" -v bytes="${size[$key]}" -v tool="$tool" \
            'BEGIN { printf "  %-9s %7.3f %7.3f %7.3f ms %8.1f MB/s", tool, lo / 1e3, med / 1e3, hi / 1e3,
                     (med > 0 ? bytes / med : 0) }')
        if [ "$tool" != romux ]; then
            goal=$([ "$tool" = objcopy ] && echo $objcopy_goal || echo $srec_cat_goal)
            verdict=$(awk -v peer="$med" -v own="$ours_med" -v goal="$goal" 'BEGIN {
                ratio = own > 0 ? peer / own : 0
                printf "   romux %5.2fx  goal %sx  %s", ratio, goal, (ratio >= goal ? "met" : "BELOW GOAL") }')
            [[ $verdict == *BELOW* ]] && below=$((below + 1))
            line+=$verdict
        fi
        echo "$line"
    done
done
echo
echo "hex_peers: $below comparison(s) below goal"
