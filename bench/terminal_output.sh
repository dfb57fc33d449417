#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Terminal output of the menu program per action (see terminal_output.py).
set -e
cd "$(dirname "$0")/.."
python3 bench/terminal_output.py "${BUILD:-build}/romux"
