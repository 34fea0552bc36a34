#pragma once
// What a recording's keycap overlay hears of the script: the keys typed, the chords pressed
// (a physical key press that makes a chord counts as one) and the primary presses, each at the
// moment it falls due. The single-window loop and the desktop run feed their overlays alike.
#include <array>

#include "vorn/src/tooling/script/script.h"

namespace vorn::keycaps { class Overlay; }

namespace vorn::tooling::headless {

// Shows `event`, due at `t` seconds and acting at `at` (the overlay's points), on the overlay;
// kinds the overlay does not show add nothing.
void feed_keycaps(keycaps::Overlay& overlay, const Ev& event, double t, std::array<float, 2> at);

}  // namespace vorn::tooling::headless
