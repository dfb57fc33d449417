// SPDX-License-Identifier: GPL-2.0-or-later
// Keys for the program under test, given stage by stage: every time the
// program waits for a key the script does not hold yet, the screen is taken
// and the next stage's keys are given. With no stage left the run stops
// right there, so that a test can look at the screen at the Nth key wait.
#pragma once
#include "screen_reader.h"

#include "platform/console/headless.h"
#include "screen/keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

// `before` runs when the stage's wait is reached (after the screen was
// taken), to change the world as a user would between two keys: make a
// drive ready, a disk writable.
struct Stage {
    std::string keys;
    std::function<void()> before = nullptr;
};

struct ScriptRun {
    // shots[i]: the screen when the keys of stage i + 1 were asked for; the
    // last one is the screen when the run ended.
    std::vector<Shot> shots;
    bool returned = false;  // false: it stopped at a key wait after the last stage
    size_t stagesLeft = 0;  // stages the program never asked for
};

// Shots also take the bells sounded since the last look; a test that counts
// bells itself runs without them.
enum class Shots { Taken, None };

inline std::string KeyOf(ScanCode scan) { return ExtendedKey(static_cast<uint8_t>(scan)); }
inline std::string Keys(ScanCode scan, int times)
{
    std::string keys;
    for (int i = 0; i < times; ++i) keys += KeyOf(scan);
    return keys;
}

namespace detail {
struct KeysRanOut {};
inline std::deque<Stage> stages;
inline std::vector<Shot> shots;
inline Shots taking = Shots::Taken;

inline void GiveStage()
{
    Stage stage = std::move(stages.front());
    stages.pop_front();
    if (stage.before) stage.before();
    HeadlessKeys(stage.keys);
}

inline void NextStage()
{
    if (taking == Shots::Taken) shots.push_back(TakeShot());
    if (stages.empty()) throw KeysRanOut{};
    GiveStage();
}
}  // namespace detail

inline ScriptRun RunKeyScript(const std::function<void()>& body, std::vector<Stage> stages,
                              Shots shots = Shots::Taken)
{
    detail::stages.assign(stages.begin(), stages.end());
    detail::shots.clear();
    detail::taking = shots;
    if (shots == Shots::Taken) HeadlessBellsTaken();
    if (!detail::stages.empty()) detail::GiveStage();
    SetHeadlessOutOfKeys(detail::NextStage);
    ScriptRun run;
    try {
        body();
        run.returned = true;
        if (shots == Shots::Taken) detail::shots.push_back(TakeShot());
    } catch (const detail::KeysRanOut&) {
        run.returned = false;
    }
    SetHeadlessOutOfKeys(nullptr);
    run.stagesLeft = detail::stages.size();
    run.shots = std::move(detail::shots);
    return run;
}

// One stage of keys: true when body returned, false when it waits for more.
inline bool RunWithKeys(const std::string& keys, const std::function<void()>& body)
{
    return RunKeyScript(body, {{keys}}, Shots::None).returned;
}

// For a body that must finish on the script: any key wait past the last stage
// or any key left over is a failure.
inline std::vector<Shot> RunStages(const std::function<void()>& body, std::vector<Stage> stages)
{
    ScriptRun run = RunKeyScript(body, std::move(stages));
    if (!run.returned) {
        std::fputs("key script: the program waits for a key after the last stage\n", stderr);
        ADD_FAILURE() << "the program waits for a key after the last stage";
    } else if (run.stagesLeft != 0 || HeadlessKeysLeft() != 0) {
        ADD_FAILURE() << "the program returned with keys left over";
    }
    return run.shots;
}

}  // namespace testkit
