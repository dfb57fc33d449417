// The command interpreter (/bin/sh) run on the user's terminal in its normal
// mode; returns when it ends (at once when it cannot be started).
#pragma once

void RunCommandInterpreter();
