#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the build into a temporary prefix and checks the installed copy as
# a user meets it: the programs run without a self-check warning, the manual
# pages render without a warning and name every option that --help names,
# the completion offers the right words, and the Debian package holds the
# same files with its library dependencies filled in and passes lintian.
#
#   install_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
failures=0

Fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Every port "none" and the state directory inside the test's folder, so that
# nothing outside it is opened or written.
RunInstalled()
{
    XDG_STATE_HOME=$work/state ROMUX_LPT1=none ROMUX_LPT2=none ROMUX_LPT3=none "$@" </dev/null
}

CheckUsagePage()  # program, line the usage page must hold
{
    local program=$1 expected=$2
    RunInstalled "$program" -? >"$work/out" 2>"$work/err"
    local status=$?
    [ "$status" = 0 ] || Fail "$program -? exited $status"
    grep -q "self-check" "$work/err" && Fail "$program -? warns: $(cat "$work/err")"
    grep -qxF "$expected" "$work/out" || Fail "$program -? did not print \"$expected\""
}

# The options a program's --help lists: each line that begins with one,
# "-1, -2, -3" as three, and an option with arguments ("-x FILE [END]") by
# its name alone.
HelpOptions()  # program
{
    RunInstalled "$1" --help | awk '/^ +-/ {
        sub(/^ +/, ""); split($0, columns, /  +/)
        count = split(columns[1], names, /, /)
        for (i = 1; i <= count; i++) { split(names[i], words, / /); print words[1] }
    }'
}

CheckManPage()  # page, start of its rendered NAME line, program it tells of
{
    local page=$1 name=$2 program=$3
    MANWIDTH=80 LC_ALL=C man --warnings -l "$page" >"$work/man" 2>"$work/manerr" || Fail "man -l $page failed"
    [ -s "$work/manerr" ] && Fail "man -l $page: $(cat "$work/manerr")"
    grep -q "^ *$name" "$work/man" || Fail "man -l $page: no NAME line \"$name\""
    zcat "$page" | groff -ww -z -man 2>"$work/manerr"
    [ -s "$work/manerr" ] && Fail "groff -ww $page: $(cat "$work/manerr")"
    lexgrog "$page" >/dev/null || Fail "lexgrog finds no NAME line in $page"
    local options option pattern
    options=$(HelpOptions "$program")
    [ -n "$options" ] || Fail "no option found in $program --help"
    for option in $options; do
        pattern=$(printf '%s' "$option" | sed 's/[^[:alnum:]-]/\\&/g')
        grep -qE -- "(^|[^[:alnum:]-])$pattern([^[:alnum:]-]|\$)" "$work/man" ||
            Fail "$page does not name $option, which $program --help names"
    done
    for section in BUGS AUTHORS COPYRIGHT; do
        grep -q "^$section\$" "$work/man" || Fail "$page has no $section section"
    done
    grep -q "<$bug_address>" "$work/man" || Fail "$page does not name the bug address $bug_address"
    grep -q "GPL-2.0-or-later" "$work/man" || Fail "$page does not give the licence"
}

# Output that cannot be written (a full disk) is an error, not success.
CheckWriteError()  # program, argument
{
    RunInstalled "$1" "$2" >/dev/full 2>"$work/err"
    local status=$?
    [ "$status" = 1 ] || Fail "$1 $2 >/dev/full exited $status"
    grep -q "write error" "$work/err" || Fail "$1 $2 >/dev/full: no error line: $(cat "$work/err")"
}

Complete()  # words of the command line, the last one being completed
{
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _romux; ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}"' \
        complete "$prefix/share/bash-completion/completions/romux" "$@" | sort | tr '\n' ' '
}

CheckCompletion()  # expected words (sorted, blank-separated), command line
{
    local expected=$1
    shift
    local got
    got=$(cd "$work/files" && Complete "$@")
    [ "$got" = "$expected" ] || Fail "completing \"$*\": got \"$got\", expected \"$expected\""
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    Fail "cmake --install failed"
    exit 1
}

for file in bin/romux bin/romuxpp share/man/man1/romux.1.gz share/man/man1/romuxpp.1.gz \
    share/bash-completion/completions/romux share/bash-completion/completions/romuxpp share/doc/romux/copyright; do
    [ -f "$prefix/$file" ] || Fail "$file not installed"
done
cmp -s "$build/romux" "$prefix/bin/romux" || Fail "installed romux differs from the built one"

CheckUsagePage "$prefix/bin/romux" "Usage : ROMUX <filename> <option>"
CheckUsagePage "$prefix/bin/romuxpp" "        ROMUXPP filename           ; Load binary file"

# The warning looked for above must be the one an altered file gives.
cp "$prefix/bin/romux" "$work/altered"
printf '\0' | dd of="$work/altered" bs=1 seek=$(($(stat -c %s "$work/altered") - 1)) conv=notrunc status=none
RunInstalled "$work/altered" -? >/dev/null 2>"$work/err"
grep -q "self-check" "$work/err" || Fail "an altered romux gives no self-check warning"

for program in romux romuxpp; do
    CheckWriteError "$prefix/bin/$program" --help
    CheckWriteError "$prefix/bin/$program" --version
done

# The package's maintainer is where the manual pages and the README send bug
# reports.
maintainer=$(sed -n 's/^set(CPACK_PACKAGE_CONTACT "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
bug_address=$(sed -n 's/.*<\(.*\)>.*/\1/p' <<<"$maintainer")
[ -n "$bug_address" ] || Fail "no maintainer address in $build/CPackConfig.cmake"
grep -qF "$bug_address" "$source/README.md" || Fail "README.md does not name the bug address $bug_address"
CheckManPage "$prefix/share/man/man1/romux.1.gz" "romux - load ROM images" "$prefix/bin/romux"
CheckManPage "$prefix/share/man/man1/romuxpp.1.gz" "romuxpp - romux for slower boards" "$prefix/bin/romuxpp"

mkdir -p "$work/files" && touch "$work/files/fw.hex" "$work/files/fw.bin" "$work/files/rom.s19"
CheckCompletion "fw.bin fw.hex " romux fw
CheckCompletion "--help --version -? -a -r -t -x " romux -
CheckCompletion "-1 -2 -3 -b -c -d -e -f -h -k -m -o -p -s -v -w -z " romuxpp fw.hex -
CheckCompletion "-v " romux fw.hex -h -v
CheckCompletion "-1 -2 -3 " romux -t -
CheckCompletion "-1 -2 -3 " romux -x 50 -
CheckCompletion "fw.bin fw.hex " romux -r fw
CheckCompletion "-1 -2 -3 -b -h -p -s -v " romux -r fw.hex 0 -
CheckCompletion "" romux --help -

if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
    if cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
        deb=$(ls "$work"/package/*.deb)
        listing=$(dpkg-deb -c "$deb")
        for file in usr/bin/romux usr/bin/romuxpp usr/share/man/man1/romux.1.gz usr/share/man/man1/romuxpp.1.gz \
            usr/share/bash-completion/completions/romux usr/share/doc/romux/copyright \
            usr/share/doc/romux/changelog.Debian.gz usr/share/lintian/overrides/romux; do
            grep -q " \./$file\$" <<<"$listing" || Fail "package lacks /$file"
        done
        [ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || Fail "package Maintainer is not $maintainer"
        depends=$(dpkg-deb -f "$deb" Depends)
        for library in libc6 libncursesw6 libstdc++6; do
            grep -q "$library" <<<"$depends" || Fail "package Depends lacks $library: $depends"
        done
        [ "$(dpkg-deb -f "$deb" Recommends)" = bash-completion ] ||
            Fail "package does not recommend bash-completion: $(dpkg-deb -f "$deb" Recommends)"
        dpkg-deb -x "$deb" "$work/unpacked"
        cmp -s "$build/romux" "$work/unpacked/usr/bin/romux" || Fail "packaged romux differs from the built one"
        zcat "$work/unpacked/usr/share/doc/romux/changelog.Debian.gz" >"$work/changelog"
        changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
        [ "$changelog_version" = "$(dpkg-deb -f "$deb" Version)" ] ||
            Fail "changelog's newest entry is $changelog_version, the package $(dpkg-deb -f "$deb" Version)"
        # dpkg into a root of the test's own, whose database has none of the
        # libraries: the package unpacks and is removed without a file left.
        root=$work/root
        mkdir -p "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info" && touch "$root/var/lib/dpkg/status"
        # dpkg looks for ldconfig and start-stop-daemon, which a user's PATH may lack.
        InRoot() { PATH=$PATH:/usr/sbin:/sbin HOME=$work dpkg --root="$root" --force-not-root --log=/dev/null "$@" >>"$work/dpkg.log" 2>&1; }
        InRoot --force-depends -i "$deb" || Fail "dpkg -i failed: $(cat "$work/dpkg.log")"
        [ -x "$root/usr/bin/romux" ] || Fail "dpkg -i did not install /usr/bin/romux"
        InRoot -r romux || Fail "dpkg -r failed: $(cat "$work/dpkg.log")"
        left=$(cd "$root" && find . -path ./var -prune -o ! -name . -print)
        [ -z "$left" ] || Fail "dpkg -r left behind: $left"
        if command -v lintian >/dev/null; then
            lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1 ||
                Fail "lintian: $(grep -v "^running with root privileges" "$work/lintian")"
        fi
    else
        cat "$work/cpack.log"
        Fail "cpack failed"
    fi
else
    Fail "cpack or dpkg-deb missing (run make deps)"
fi

[ "$failures" = 0 ] && echo "install checks passed"
exit $((failures != 0))
