#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Hex and S-record parsing beside the peers, on the same files: romux's
# loader against `objcopy -O binary` and `srec_cat -o -Binary`, each timed
# as a whole process on files of several MB, so that starting a process
# (about a millisecond, and as noisy as that) is a small part of each run.
#
# What romux runs is build/hex_sink_load: the real loaders (LoadIntelHex,
# LoadMotorolaS) into a sink that keeps the bytes in a
# 256 KB image in memory, as a converter builds its image. A load to a
# board, or a compare (-c) that reads it back, would time the bit-serial
# link instead of the parse. The board's address space is 256 KB and the
# loaders wrap Intel hex and S1 addresses within 128 KB, so a several-MB
# image lands on the same 256 KB again and again: every record is still
# read, checked and stored, which is the parse being timed. The peers do
# the same work and then write their binary image to a file (a few MB to
# the page cache, a small part of their time).
#
# Files: one random image (IMAGE_KB, 4 MB by default) written by the peers
# themselves as Intel hex with 16-byte (objcopy), 32- and 255-byte records
# (srec_cat) and as S28 and S37 (srec_cat); each with LF and with CRLF line
# ends. S19 has 16-bit addresses, so its file is 64 KB chunks of the image
# one after another at the same addresses (the last one stays, in every
# tool; srec_cat is told that this is meant). Before timing, each tool's
# result is checked against the image.
#
# Each round runs every tool on every file, and each tool on a one-record
# file (its start-up), in a new random order; the ratios are taken round by
# round and their median is held against the goal. ROMUX_BENCH_CPU pins it
# (bench_lib.bash).
#
#   ROUNDS=11 IMAGE_KB=4096 BUILD=build bash bench/hex_peers.sh
set -eu
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench_lib.bash"
BUILD=${BUILD:-build}
rounds=${ROUNDS:-11}
image_kb=${IMAGE_KB:-4096}
ours="$BUILD/hex_sink_load"
objcopy_goal=1.5
srec_cat_goal=3
chunk=65536          # the S19 address space
sink=262144          # hex_sink_load's image

fail() {
    echo "hex_peers: FAILED: $*" >&2
    exit 1
}
[ -x "$ours" ] || fail "$ours is not built"
for peer in objcopy srec_cat; do
    command -v "$peer" >/dev/null || fail "$peer is not installed (Debian packages binutils and srecord)"
done
((image_kb * 1024 % chunk == 0)) || fail "IMAGE_KB must be a multiple of 64"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
image="$tmp/image.bin"
head -c $((image_kb * 1024)) /dev/urandom >"$image"
head -c 16 /dev/urandom >"$tmp/one.bin"

# kind   romux option   objcopy input   srec_cat input
kinds=(
    "ihex-16   -h ihex -Intel"
    "ihex-32   -h ihex -Intel"
    "ihex-255  -h ihex -Intel"
    "s19-32    -s srec -Motorola"
    "s28-32    -s srec -Motorola"
    "s37-32    -s srec -Motorola"
)

# The text of binary $1 as kind $2, to stdout, with LF line ends.
write_kind() {
    # srec_cat takes an output's format, then the format's options.
    local in=$1 kind=$2 sc=(srec_cat "$1" -Binary -Execution_Start_Address=0 -o -)
    case $kind in
    ihex-16) objcopy -I binary -O ihex "$in" /dev/stdout ;;
    ihex-32) "${sc[@]}" -Intel -Output_Block_Size=32 ;;
    ihex-255) "${sc[@]}" -Intel -Output_Block_Size=255 ;;
    s28-32) "${sc[@]}" -Motorola -Address_Length=3 -Output_Block_Size=32 ;;
    s37-32) "${sc[@]}" -Motorola -Address_Length=4 -Output_Block_Size=32 ;;
    s19-32)
        # One header, the data records of every chunk, one termination.
        local size count i
        size=$(stat -c %s "$in")
        count=$(((size + chunk - 1) / chunk))
        for ((i = 0; i < count; i++)); do
            tail -c +$((i * chunk + 1)) "$in" | head -c $chunk >"$tmp/chunk.bin"
            srec_cat "$tmp/chunk.bin" -Binary -o - -Motorola -Address_Length=2 -Output_Block_Size=32 >"$tmp/chunk.s19"
            ((i == 0)) && grep '^S0' "$tmp/chunk.s19"
            grep '^S1' "$tmp/chunk.s19"
        done
        echo "S9030000FC"
        ;;
    esac | tr -d '\r'
}

declare -A option ipeer speer bytes data
keys=()
for line in "${kinds[@]}"; do
    read -r kind opt oin sin <<<"$line"
    write_kind "$image" "$kind" >"$tmp/$kind-lf"
    sed 's/$/\r/' "$tmp/$kind-lf" >"$tmp/$kind-crlf"
    write_kind "$tmp/one.bin" "$kind" >"$tmp/$kind.one"
    for ending in lf crlf; do
        key=$kind-$ending
        keys+=("$key")
        option[$key]=$opt
        ipeer[$key]=$oin
        speer[$key]=$sin
        bytes[$key]=$(stat -c %s "$tmp/$key")
    done
    option[$kind.one]=$opt ipeer[$kind.one]=$oin speer[$kind.one]=$sin
done
for key in "${keys[@]}"; do
    [ "${key%%-*}" = s19 ] && overlapping=1 || overlapping=0
    # The image each peer must give: S19's last chunk, else the whole image.
    if ((overlapping)); then
        tail -c $chunk "$image" >"$tmp/expected.bin"
    else
        cp "$image" "$tmp/expected.bin"
    fi
    # romux's sink keeps the last 256 KB (S19: the last chunk, at 0).
    taken=$("$ours" "${option[$key]}" "$tmp/$key" "$tmp/sink.bin") || fail "romux refused $key"
    [ "$taken" = $((image_kb * 1024)) ] || fail "romux took $taken data bytes of $key"
    if ((overlapping)); then
        head -c $chunk "$tmp/sink.bin" | cmp -s - "$tmp/expected.bin" || fail "romux read $key differently"
    else
        tail -c $sink "$image" | cmp -s - "$tmp/sink.bin" || fail "romux read $key differently"
    fi
    data[$key]=$taken
done

# The peers' options for a file: srec_cat would stop at S19's repeated
# addresses (and warn at every one) unless told they are meant.
srec_cat_input() {
    [ "${1%%-*}" = s19 ] && echo "-disable-sequence-warnings -contradictory-bytes=ignore -redundant-bytes=ignore"
    return 0
}
run() { # tool key
    case $1 in
    romux) "$ours" "${option[$2]}" "$tmp/$2" ;;
    objcopy) objcopy -I "${ipeer[$2]}" -O binary "$tmp/$2" "$tmp/out.bin" ;;
    srec_cat) srec_cat $(srec_cat_input "$2") "$tmp/$2" "${speer[$2]}" -o "$tmp/out.bin" -Binary ;;
    esac
}
for key in "${keys[@]}"; do
    for tool in objcopy srec_cat; do
        run "$tool" "$key" >/dev/null 2>"$tmp/err" || fail "$tool refused $key: $(head -n 3 "$tmp/err")"
        [ -s "$tmp/err" ] && fail "$tool warned on $key: $(head -n 3 "$tmp/err")"
        if [ "${key%%-*}" = s19 ]; then tail -c $chunk "$image"; else cat "$image"; fi | cmp -s - "$tmp/out.bin" ||
            fail "$tool read $key differently"
    done
done

where=$(bench_pin)
tools=(romux objcopy srec_cat)
jobs=()
for key in "${keys[@]}" ihex-32.one; do
    for tool in "${tools[@]}"; do jobs+=("$tool,$key"); done
done
declare -A times
for ((r = 0; r < rounds; r++)); do
    for job in $(bench_shuffled "${jobs[@]}"); do
        tool=${job%%,*} key=${job#*,}
        ns=$(bench_elapsed_ns run "$tool" "$key")
        times[$job]+="$((ns / 1000)) "
    done
done

# "min median max" in ms of a job's runs; the ratios of two jobs round by round.
ms() { bench_spread ${times[$1]} | awk '{ printf "%.3f %.3f %.3f", $1 / 1e3, $2 / 1e3, $3 / 1e3 }'; }
ratios() {
    local -a a=(${times[$1]}) b=(${times[$2]})
    local i
    for i in "${!a[@]}"; do awk -v a="${a[$i]}" -v b="${b[$i]}" 'BEGIN { printf "%.4f\n", a / b }'; done
}

echo "hex and S-record parsing beside objcopy and srec_cat: whole processes, $image_kb KB images,"
echo "$rounds shuffled rounds, $where"
echo
echo "start-up, each tool on a one-record file:"
bench_header
for tool in "${tools[@]}"; do DECIMALS=3 bench_figure "  $tool" "$(ms "$tool,ihex-32.one")" ms; done
for key in "${keys[@]}"; do
    printf '\n%s, %d bytes of text, %d of data:\n' "$key" "${bytes[$key]}" "${data[$key]}"
    for tool in "${tools[@]}"; do
        read -r _ med _ <<<"$(ms "$tool,$key")"
        rate=$(awk -v b="${bytes[$key]}" -v m="$med" 'BEGIN { printf "%.0f", b / m / 1e3 }')
        DECIMALS=3 bench_figure "  $tool ($rate MB/s of text)" "$(ms "$tool,$key")" ms
    done
    for peer in objcopy srec_cat; do
        goal=$([ $peer = objcopy ] && echo $objcopy_goal || echo $srec_cat_goal)
        spread=$(bench_spread $(ratios "$peer,$key" "romux,$key"))
        bench_judge "$spread" ">=" "$goal"
        bench_figure "  $peer / romux, by round" "$spread" x ">= ${goal}x" "$judged"
    done
done
echo
bench_exit hex_peers
