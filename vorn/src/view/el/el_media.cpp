// Media elements in the tree: a video shows its element's native surface as the box's content;
// an audio element is an empty box that keeps its element pulled while it is shown.
#include "vorn/src/view/el/el.h"
#include "vorn/src/media/video/element.h"

namespace vorn::el {

namespace {

El media_box(const video::Element& element, const native_surface::Presentation& shown, const char* role) {
  El el = group();
  el.role = role;
  el.visual.cold.deref_mut().video = NativeSurface{element.surface().shared(), 1, shown.pack()};
  return el;
}

}  // namespace

El video(const video::Element& element, const native_surface::Presentation& shown) {
  return media_box(element, shown, "video");
}

El video(const video::Element& element) { return media_box(element, {}, "video"); }

El audio(const video::Element& element) { return media_box(element, {}, "audio").size(0, 0); }

}  // namespace vorn::el
