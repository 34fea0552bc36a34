#pragma once
// The expansions the script reader hands out to its sibling files.
#include <string_view>
#include <vector>

#include "vorn/src/tooling/script/script.h"

namespace vorn::tooling::script_parts {

// A chord of the shortcut grammar ("cmd" is the command key); a bad one ends the process with
// the grammar's text.
shortcuts::parse::Shortcut chord(std::string_view text);
// A "key" (or, with `up`, "key-up") event.
void key_event(double t, bool up, const Json& object, std::vector<Ev>& out);
// A "physical" chord: press, release and, with modifiers, their release.
void physical(double t, std::string_view text, const Json& object, std::vector<Ev>& out);
// A "type" event: one key press per character.
void typing(double t, const Json& object, std::vector<Ev>& out);

}  // namespace vorn::tooling::script_parts

namespace vorn::tooling::eased_input {

// A gesture's "dur": `fallback` when not a number, else at least 0.01; above an hour ends the
// process ("{type}: "dur" is at most 3600").
double gesture_dur(std::string_view type, const Json& object, double fallback);
// About 120 steps a second: ceiling(dur × 120).
uint64_t steps(double dur);

}  // namespace vorn::tooling::eased_input
