// The motion step's share of flights and continuity: launched elements whose travel ended are
// forgotten, and keeps and reveals follow the frame just painted.
#include "vorn-motion/src/scene/node.h"
#include "vorn-motion/src/scene/presented.h"
#include "vorn-motion/src/store/typed.h"
#include "vorn/src/engine/runtime/runtime.h"

namespace vorn::runtime {

void Runtime::land_launches() {
  if (flights.travel_rects.empty()) return;
  const size_t before = flights.travel_rects.size();
  // A node still travelling keeps its entry; so does one that is leaving (its exit is drawn where
  // the flight put it).
  std::erase_if(flights.travel_rects, [&](const auto& e) {
    if (motion.scene.store.find(e.first, vorn_motion::scene::kTravel)) return false;
    const auto phase = motion.scene.phase(e.first);
    return !(phase && phase->first == vorn_motion::scene::Phase::Exiting);
  });
  if (flights.travel_rects.size() == before) return;
  flights.launches.keep(flights.travel_rects);
  update_layer_paint_order();
}

bool Runtime::follow_after_paint() {
  if (flights.keeps.empty() && flights.reveals.empty()) return false;
  // A keep pass that moved a scroll offset wants the paint rebuilt before the next pass reads
  // the drawn geometry again; at most three extra builds a frame.
  bool changed = false;
  for (int extra = 0; extra < 3; ++extra) {
    end_takes_over();
    if (!follow_keeps()) break;
    changed |= build();
  }
  if (!flights.keeps.empty() || !flights.reveals.empty()) finish_keeps();
  return changed;
}

}  // namespace vorn::runtime
