#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the seed files of fuzz_elf in tests/fuzz/corpus/fuzz_elf: small ELF
# images linked by the cross binutils (m68k big-endian with the file's
# headers in its first segment, AVR and ARM little-endian, the host's
# ELF64, and an AVR file without section headers), each after the byte
# that picks the offset. Needs binutils, binutils-m68k-linux-gnu,
# binutils-avr and binutils-arm-none-eabi.
#
#   bash tests/fuzz/elf_corpus.sh
set -eu
out=$(cd "$(dirname "$0")" && pwd)/corpus/fuzz_elf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"
cd "$tmp"

# seed NAME SELECTOR: the selector byte, then NAME.elf.
seed() {
    printf "\\x$2" >"$out/$1"
    cat "$1.elf" >>"$out/$1"
}

cat >m68k.s <<'EOF'
    .section .vectors,"ax"
    .long 0x00020000, start
    .text
start:
    move.l #0x12345678,%d0
    bra start
    .data
    .long 0xCAFEBABE
    .bss
    .space 64
EOF
cat >m68k.ld <<'EOF'
MEMORY { ROM (rx) : ORIGIN = 0x180, LENGTH = 0x8000
         RAM (rw) : ORIGIN = 0x18000, LENGTH = 0x4000 }
SECTIONS {
  .text : { *(.vectors) *(.text) } > ROM
  .data : { *(.data) } > RAM AT> ROM
  .bss : { *(.bss) } > RAM
}
EOF
m68k-linux-gnu-as -m68000 -o m68k.o m68k.s
m68k-linux-gnu-ld -s -z max-page-size=0x100 -T m68k.ld -o m68k_headers_in_segment.elf m68k.o
seed m68k_headers_in_segment 00

cat >avr.s <<'EOF'
    .text
main:
    ldi r16, 0x42
    rjmp main
    .data
    .byte 0x5A, 0xA5
    .section .eeprom,"aw",@progbits
    .byte 0x11, 0x22
EOF
avr-as -mmcu=atmega328p -o avr.o avr.s
avr-ld -s -m avr5 -o avr_eeprom.elf avr.o
seed avr_eeprom 01
# No section headers: e_shoff, e_shentsize, e_shnum and e_shstrndx zeroed.
cp avr_eeprom.elf avr_no_sections.elf
printf '\0\0\0\0' | dd of=avr_no_sections.elf bs=1 seek=32 conv=notrunc status=none
printf '\0\0\0\0\0\0' | dd of=avr_no_sections.elf bs=1 seek=46 conv=notrunc status=none
seed avr_no_sections 02

cat >arm.s <<'EOF'
    .syntax unified
    .thumb
    .text
reset:
    b reset
    .data
    .word 0xDEADBEEF
EOF
cat >arm.ld <<'EOF'
SECTIONS {
  .text 0 : { *(.text) }
  .data 0x20000000 : AT(ADDR(.text) + SIZEOF(.text)) { *(.data) }
}
EOF
arm-none-eabi-as -mcpu=cortex-m3 -o arm.o arm.s
arm-none-eabi-ld -s -z max-page-size=0x10 -T arm.ld -o arm.elf arm.o
seed arm 03

cat >host.s <<'EOF'
    .text
    .fill 16, 1, 0x90
    .data
    .quad 0x1122334455667788
EOF
cat >host.ld <<'EOF'
SECTIONS {
  .text 0x2000 : { *(.text) }
  .data 0x700000 : AT(ADDR(.text) + SIZEOF(.text)) { *(.data) }
}
EOF
as -o host.o host.s
ld -s -z max-page-size=0x10 -T host.ld -o host64.elf host.o
seed host64 00
ls -l "$out"
