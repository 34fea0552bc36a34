#pragma once
// Paint attributes: the hot record every element carries inline, and the rare values in the
// shared cold part.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vorn/src/core/color/color.h"
#include "base/src/cold.h"
#include "vorn/src/view/el/owned.h"

namespace vorn_motion::curve { struct Anim; }
namespace vorn_motion::transition { struct Transition; }
namespace vorn::shape { struct Shape; }
namespace vorn::pixels { class Pixels; }

namespace vorn::el {

struct IconRecord {
  const char* name;
  const char* svg_body;
  float design_size;
};

struct Shadow {
  float x = 0, y = 0, blur = 0, spread = 0;
  color::Color color;
  bool inset = false;
  friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct Outline {
  color::Color color;
  float width = 0;
  float offset = 0;
  friend bool operator==(const Outline&, const Outline&) = default;
};

namespace effect {
struct EffectSlot {
  float amount = 0;
  std::array<float, 4> params{};
  bool flag = false;
};
// Parameters compare bit for bit (they may hold packed ids); the amount by value.
bool operator==(const EffectSlot& a, const EffectSlot& b);
}  // namespace effect

struct GradientStop {
  float offset = 0;
  color::Color color;
  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

struct LinearGeometry {
  float angle = 0;  // radians
  friend bool operator==(const LinearGeometry&, const LinearGeometry&) = default;
};
struct RadialGeometry {
  std::array<float, 2> center{};  // fractions of the element's size
  float radius_x = 0, radius_y = 0;
  friend bool operator==(const RadialGeometry&, const RadialGeometry&) = default;
};

struct Gradient {
  static constexpr size_t kMaxStops = 8;
  std::vector<GradientStop> stops;  // sorted by offset, at most kMaxStops
  std::variant<LinearGeometry, RadialGeometry> geometry;
  friend bool operator==(const Gradient&, const Gradient&) = default;
};

// Stops with a non-finite offset are dropped, the rest clamped to [0, 1] and stably sorted; a
// single stop covers the whole range; at most eight are kept. No stops left: nothing.
std::optional<Gradient> normalize_gradient_stops(std::variant<LinearGeometry, RadialGeometry> geometry,
                                                 std::vector<GradientStop> stops);

// A video or native surface shown as content; its handle crosses threads.
struct NativeSurface {
  std::shared_ptr<void> handle;
  uint64_t kind = 0;
  uint64_t word = 0;
  friend bool operator==(const NativeSurface& a, const NativeSurface& b) {
    return a.handle == b.handle && a.word == b.word;
  }
};

// Shared pixels with their signature and placement.
struct ImageRef {
  std::shared_ptr<pixels::Pixels> pixels;
  uint64_t id = 0, version = 0;
  friend bool operator==(const ImageRef& a, const ImageRef& b) {
    return a.pixels == b.pixels && a.id == b.id && a.version == b.version;
  }
};

namespace visual {

struct VisualCold {
  std::optional<uint64_t> layer_key;
  std::vector<Shadow> shadows;
  std::optional<float> clip_radius;
  std::optional<NativeSurface> video;
  std::optional<effect::EffectSlot> effect;
  Owned<vorn_motion::curve::Anim> blur_anim;
  const IconRecord* icon = nullptr;
  color::Color icon_color;
  Owned<std::array<color::Color, 2>> fill_gradient;  // top, bottom
  Owned<Gradient> gradient;
  Rc<shape::Shape> shape;
  std::optional<ImageRef> image;
  std::array<std::shared_ptr<const void>, 2> shared_refs;  // compared by identity
  std::shared_ptr<const std::string> shared_text;           // compared by content
  Owned<vorn_motion::curve::Anim> offset_anim;
  Owned<vorn_motion::curve::Anim> scale_anim;
  Owned<vorn_motion::curve::Anim> rotation_anim;
  Owned<vorn_motion::transition::Transition> own_transition;
  std::optional<color::Color> border_bottom_color;
  std::optional<std::array<float, 2>> border_dash;  // dash, gap
  std::optional<std::array<float, 4>> edge_fade;    // left, top, right, bottom
  std::optional<std::array<float, 4>> clip_radii;
  std::optional<Outline> outline;
  // Opacities of a hover group's child at rest and while the group is hovered; the rest one is
  // also the child's animated "group-rest" value.
  std::optional<std::array<float, 2>> pair;
  std::optional<std::array<float, 4>> quad;
  // The point the element's scale and zoom apply about, as fractions of its box; absent: the centre.
  std::optional<std::array<float, 2>> origin;
  float number = 0;
  float backdrop_blur = 0;
  float icon_turn = 0;
  float enter_delay = 0;
  uint16_t word = 0;
  uint8_t byte = 0;
  std::array<bool, 2> switches{true, true};
  bool icon_color_set = false;
  uint8_t keep_size = 0;  // the content keeps its own size while the element travels
  bool instant_motion = false;
  std::array<uint8_t, 2> bytes{};
  std::optional<bool> image_fit;  // true cover, false contain, absent fill
  // Where a fitted image sits in the box, horizontally then vertically: 0 start, 1 centre, 2 end.
  std::array<uint8_t, 2> image_align{1, 1};
  // Hover: the element's own (on, off) hover curves; the key of a group of elements that light up
  // together; and whether the element takes hover for itself, switching its ancestors off.
  std::shared_ptr<const std::pair<vorn_motion::curve::Anim, vorn_motion::curve::Anim>> hover_transition;
  std::optional<std::string> hover_key;
  bool hover_alone = false;

  friend bool operator==(const VisualCold& a, const VisualCold& b);
};

// The cold fields every comparison takes by value: all but the shared parts (shape, shared
// references and text, the video) and the boxed ones (the gradients, the own transition), which
// the element's equality compares by value and memo reuse by identity.
bool same_plain_cold(const VisualCold& a, const VisualCold& b);

// One-byte paint marks (0 or 1 each) that travel with the hot record, so the retained node has
// them without a cold part.
struct PaintMarks {
  uint8_t continuous = 0;    // corners drawn as continuous curves (their radii travel negated)
  uint8_t hover_group = 0;   // children fade between their group-hover pair as this is hovered
  uint8_t hover_track = 0;   // follows the pointer's hover although it shows no hover colour
  uint8_t cache_layer = 0;   // the subtree is painted into a cached layer kept between frames
  uint8_t no_snap = 0;       // neither it nor its subtree snaps to device pixels
  uint8_t own_layer = 0;     // its subtree glides as one layer while its transform changes
  uint8_t input_method = 0;  // claims the window's input-method area when no caret does
  friend bool operator==(const PaintMarks&, const PaintMarks&) = default;
};

// The paint values almost every element sets, kept inline.
struct Visual {
  cold::Cold<VisualCold> cold;  // first: the one field dropping an element reads (el.h)
  color::Color fill, border_color, hover_color, press_color;
  std::array<float, 4> radii{};
  std::array<float, 2> offset{};
  float border_width = 0;
  float opacity = 1.0f;
  float scale = 1.0f;
  float blur = 0;
  float rotation = 0;
  uint32_t paint_tag = 0;  // handed with the effect slot to the renderer; 0 for none
  PaintMarks marks;
  bool ride_trailing = false;

  // Floats by value, integers exactly, then the cold parts: same allocation, or field by field
  // with an absent part standing for the defaults.
  friend bool operator==(const Visual& a, const Visual& b);
};

// The inline (hot) fields of two visuals are equal; the cold parts are left to the caller.
bool same_hot(const Visual& a, const Visual& b);

}  // namespace visual
}  // namespace vorn::el
