#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the README's marked examples on a simulated board and compares what
# they print with what the README shows, so that the README says what the
# programs do. A marked example is an HTML comment (invisible in the rendered
# page) holding shell commands, followed by the indented block it checks:
#
#   <!-- checked: COMMANDS -->                 the block is their output (stdout and stderr)
#   <!-- checked, numbers aside: COMMANDS -->  the same, every run of digits counting as one number
#   <!-- checked, runs: COMMANDS -->           the block is commands run after them; each must succeed
#
# COMMANDS may take several lines up to "-->". Each example runs in a new
# folder of its own, with `romux` from BIN_DIR and the scripts of SCRIPTS_DIR
# first on PATH, LPT1 a simulated board in that folder and no other port.
#
#   readme_examples_test.sh README BIN_DIR SCRIPTS_DIR
set -u
readme=$(realpath "$1") bin=$(realpath "$2") scripts=$(realpath "$3")
skip=77

if ! command -v srec_cat >/dev/null; then
    echo "README examples: Skipped"
    echo "srec_cat (package srecord) is not installed"
    exit $skip
fi

work=$(mktemp -d /tmp/romux-readme.XXXXXX)
trap 'rm -rf "$work"' EXIT

examples=0 failures=0

# Runs one example; its mode, commands and block are in mode, commands, block.
Check() {
    local dir="$work/$examples" got expected status
    mkdir -p "$dir"
    local -a environment=(env -u ROMUX_TRACE "PATH=$bin:$scripts:$PATH" "HOME=$dir" "XDG_STATE_HOME=$dir/state"
        "ROMUX_LPT1=sim:$dir/board.ram" ROMUX_LPT2=none ROMUX_LPT3=none ROMUX_DELAY_NS=0)
    if [ "$mode" = runs ]; then
        got=$(cd "$dir" && "${environment[@]}" bash -e -c "$commands"$'\n'"$block" 2>&1 </dev/null)
        status=$?
        [ $status -eq 0 ] && return
        echo "README line $line: the example ended with status $status:"
        printf '%s\n' "$block" "$got"
        failures=$((failures + 1))
        return
    fi
    got=$(cd "$dir" && "${environment[@]}" bash -c "$commands" 2>&1 </dev/null)
    expected=$block
    if [ "$mode" = "numbers aside" ]; then
        got=$(sed -E 's/[0-9]+/N/g' <<<"$got")
        expected=$(sed -E 's/[0-9]+/N/g' <<<"$expected")
    fi
    [ "$got" = "$expected" ] && return
    echo "README line $line: the example prints otherwise than the README shows:"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") | sed 's/^/  /'
    failures=$((failures + 1))
}

state=text mode="" commands="" block="" line=0 number=0
while IFS= read -r text || [ -n "$text" ]; do
    number=$((number + 1))
    case $state in
    text)
        if [[ $text =~ ^'<!-- checked'(, numbers aside|, runs)?:(.*)$ ]]; then
            mode=${BASH_REMATCH[1]#, } commands=${BASH_REMATCH[2]} block="" line=$number
            if [[ $commands == *'-->' ]]; then
                commands=${commands%-->}
                state=block
            else
                state=commands
            fi
        fi
        ;;
    commands)
        if [ "$text" = "-->" ]; then state=block; else commands+=$'\n'"$text"; fi
        ;;
    block)
        if [[ $text == '    '* ]]; then
            block+="${block:+$'\n'}${text#    }"
        elif [ -n "$block" ] || [ -n "$text" ]; then
            examples=$((examples + 1))
            Check
            state=text
        fi
        ;;
    esac
done <"$readme"
if [ "$state" = block ] && [ -n "$block" ]; then
    examples=$((examples + 1))
    Check
fi

# A marker that no longer parses would check nothing and pass.
if [ $examples -eq 0 ]; then
    echo "README: no checked examples found"
    exit 1
fi
[ $failures -eq 0 ] || { echo "$failures of $examples README examples differ"; exit 1; }
