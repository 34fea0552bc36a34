/*
 * Binds an inner group's opacity to the recorder's live source, then moves that finished child
 * into the box it returns.
 */
#include "vorn/src/view/el/el_recorder.h"

namespace vorn::el {

El recorder(const recorder::Element& element) {
  El level = group().key("level");
  live::Bound bound;
  bound.source = element.shared()->live;
  bound.attribute = live::Attribute::Opacity;
  level.rare.deref_mut().live.push_back(std::move(bound));
  El box = group();
  box.role = "recorder";
  return std::move(box).child(std::move(level));
}

}  // namespace vorn::el
