#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds and installs romux from the source tree as a packager would: tests
# off, with GoogleTest and Google Benchmark hidden from CMake, a Release build
# with warnings as errors. Proves the programs need neither, and that the
# optimiser's extra warnings stay quiet.
#
#   build_alone_test.sh SOURCE_DIR CXX_COMPILER GENERATOR JOBS
set -u
source=$1 compiler=$2 generator=$3 jobs=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

Fail()
{
    echo "FAIL: $*"
    exit 1
}

cmake -S "$source" -B "$work" -G "$generator" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" \
    -DBUILD_TESTING=OFF -DROMUX_WERROR=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; Fail "configure with BUILD_TESTING=OFF failed"; }
cmake --build "$work" -j "$jobs" >"$work/build.log" 2>&1 \
    || { grep -v '^\[[0-9]*/[0-9]*\] ' "$work/build.log"; Fail "Release build of the programs alone failed"; }
cmake --install "$work" --prefix "$work/usr" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; Fail "install of the programs built alone failed"; }
for file in bin/romux bin/romuxpp share/man/man1/romux.1.gz share/man/man1/romuxpp.1.gz; do
    [ -f "$work/usr/$file" ] || Fail "$file not installed by a build with the tests off"
done

version=$(ROMUX_LPT1=none ROMUX_LPT2=none ROMUX_LPT3=none XDG_STATE_HOME=$work/state "$work/romux" --version </dev/null)
[[ "$version" == *1.1* ]] || Fail "romux --version printed \"$version\""
echo "romux builds alone"
