#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A 1 MB image linked into an ELF file by the m68k binutils, and the same
# file turned into Intel hex by its objcopy, loaded side by side: first the
# reading alone (build/hex_sink_load, a whole process that loads into a
# sink in memory), then the whole romux load onto a simulated board, where
# the bit-serial link is nearly all of the time. The goal: the ELF load
# costs no more than the hex load, the ratio taken round by round. Each round runs
# both in a new random order; min / median / max of each. ROMUX_BENCH_CPU
# pins it (bench_lib.bash). The image
# is 128 KB of random bytes eight times over, so a cell that the wrap (Intel
# hex addresses at 128 KB, the board's at 256 KB) brings round again gets
# the same value: no address conflict.
#
#   ROUNDS=31 BOARD_ROUNDS=5 ROMUX_BENCH_CPU=3 BUILD=build bash bench/elf_load.sh
set -eu
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench_lib.bash"
BUILD=${BUILD:-build}
rounds=${ROUNDS:-31}
board_rounds=${BOARD_ROUNDS:-5}
sink="$BUILD/hex_sink_load"
romux="$BUILD/romux"
goal=1.00  # ELF median / hex median, at most

fail() {
    echo "elf_load: FAILED: $*" >&2
    exit 1
}
[ -x "$sink" ] || fail "$sink is not built"
[ -x "$romux" ] || fail "$romux is not built"
for tool in m68k-linux-gnu-as m68k-linux-gnu-ld m68k-linux-gnu-objcopy; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (Debian package binutils-m68k-linux-gnu)"
done
where=$(bench_pin)

sink=$(realpath "$sink")
romux=$(realpath "$romux")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
head -c 131072 /dev/urandom >eighth.bin
for _ in 1 2 3 4 5 6 7 8; do cat eighth.bin; done >image.bin
printf '    .section .rom,"ax"\n    .incbin "image.bin"\n' >rom.s
printf 'SECTIONS { .rom 0 : { *(.rom) } }\n' >rom.ld
m68k-linux-gnu-as -o rom.o rom.s
m68k-linux-gnu-ld -T rom.ld -o image.elf rom.o
m68k-linux-gnu-objcopy -O ihex image.elf image.hex
m68k-linux-gnu-objcopy -O binary image.elf out.bin
cmp -s out.bin image.bin || fail "objcopy's binary of the ELF file is not the image"
elf=$("$sink" -f image.elf elf.sink 2>&1) || fail "the ELF file did not load: $elf"
hex=$("$sink" -h image.hex hex.sink 2>&1) || fail "the hex file did not load: $hex"
[ "$elf" = "$hex" ] || fail "the ELF file gave $elf bytes, the hex file $hex"
cmp -s elf.sink hex.sink || fail "the ELF and hex files loaded different bytes"

export XDG_STATE_HOME="$tmp/state" ROMUX_DELAY_NS=0 ROMUX_LPT2=none ROMUX_LPT3=none ROMUX_LPT1="sim:$tmp/board.ram"
unset ROMUX_TRACE

# Nanoseconds of one run; romux's lines on standard error (the wrap of
# the hex file's addresses) are not the bench's.
timed() { bench_elapsed_ns "$@" 2>/dev/null; }

# compare TITLE ROUNDS ELF-COMMAND... -- HEX-COMMAND...
compare() {
    local title=$1 n=$2
    shift 2
    local elf_cmd=() hex_cmd=()
    while [ "$1" != -- ]; do elf_cmd+=("$1"); shift; done
    shift
    hex_cmd=("$@")
    local elf_times=() hex_times=() ratios=()
    for ((r = 0; r < n; r++)); do
        for side in $(bench_shuffled elf hex); do
            rm -f board.ram
            if [ "$side" = elf ]; then
                elf_times+=("$(timed "${elf_cmd[@]}")")
            else
                hex_times+=("$(timed "${hex_cmd[@]}")")
            fi
        done
        ratios+=("$(awk -v e="${elf_times[-1]}" -v h="${hex_times[-1]}" 'BEGIN { printf "%.4f", e / h }')")
    done
    local spread
    spread=$(bench_spread "${ratios[@]}")
    bench_judge "$spread" "<=" "$goal"
    printf '\n%s, %d rounds in random order, %s\n' "$title" "$n" "$where"
    bench_header
    DECIMALS=3 bench_figure "ELF (-f)" "$(bench_spread_ms "${elf_times[@]}")" ms
    DECIMALS=3 bench_figure "hex (-h)" "$(bench_spread_ms "${hex_times[@]}")" ms
    DECIMALS=3 bench_figure "ELF / hex, round by round" "$spread" x "at most $goal" "$judged"
    return 0
}

printf 'a 1 MB image: ELF %d bytes, Intel hex %d bytes\n' "$(stat -c %s image.elf)" "$(stat -c %s image.hex)"
compare "reading into a sink (hex_sink_load, whole process)" "$rounds" "$sink" -f image.elf -- "$sink" -h image.hex
compare "romux onto a simulated board (whole process)" "$board_rounds" "$romux" image.elf -f -- "$romux" image.hex -h
echo
bench_exit elf_load
