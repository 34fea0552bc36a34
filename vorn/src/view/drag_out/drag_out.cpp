/*
 * Turns what an element offers into one drag request and carries the end of the drag back as an
 * outcome. `begin` chooses a picture, derives the frame from it, lists the forms of each item and
 * starts the session. The outcome callback sits in a shared `Pending`: the `live` slot owns it
 * during the drag while the session holds it only weakly, so the session's end, a newer drag or a
 * failed start settles it, whichever comes first. The pixel helpers prepare the picture:
 * `pixel_rect` finds the area, `picture_of` encodes it and `flatten` mixes it over a colour.
 */
#include "vorn/src/view/drag_out/drag_out.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

#include "vorn/src/text/clipboard/content.h"
#include "vorn/src/text/clipboard/file_url.h"
#include "vorn/src/text/clipboard/png_codec.h"
#include "vorn/src/core/color/srgb.h"

namespace vorn::drag_out {

namespace {

// The most memory a picture may take decoded.
constexpr size_t kDecodeLimit = size_t(512) << 20;

// Linear 0.5 becomes about 0.7354, which times 255 rounds to 188. Clamping before the cast keeps
// values outside 0 to 1 within a byte.
uint8_t to_srgb_byte(float m) {
  const float v = m <= 0.0031308f ? m * 12.92f : 1.055f * std::pow(m, 1.0f / 2.4f) - 0.055f;
  return uint8_t(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f));
}

// One drag-out's report: the callback moves in once and out once.
struct Pending {
  OutcomeCallback on_end;
  void finish(DragOutcome outcome) {
    // The member is emptied before the callback runs, so a second finish, even one made from
    // inside the callback, finds nothing to call.
    if (on_end) report(std::exchange(on_end, nullptr), outcome);
  }
  ~Pending() { finish(DragOutcome::Cancelled); }
};

// The latest drag-out: a new one lets go of it, and one that never ended is then cancelled.
std::shared_ptr<Pending>& live() {
  static std::shared_ptr<Pending> slot;
  return slot;
}

}  // namespace

std::optional<PixelRect> pixel_rect(std::array<float, 4> r, float scale, uint32_t surface_width, uint32_t surface_height) {
  // Clamped while still a double, since casting a negative or too large value to uint32_t is
  // undefined. Edges round outward: x 10.3, width 5 at scale 2 spans 20.6 to 30.6, so pixels 20 up
  // to 31, 11 in all.
  auto clamp_to = [](double v, uint32_t limit) { return uint32_t(std::clamp(v, 0.0, double(limit))); };
  const uint32_t x0 = clamp_to(std::floor(double(r[0]) * scale), surface_width);
  const uint32_t y0 = clamp_to(std::floor(double(r[1]) * scale), surface_height);
  const uint32_t x1 = clamp_to(std::ceil((double(r[0]) + r[2]) * scale), surface_width);
  const uint32_t y1 = clamp_to(std::ceil((double(r[1]) + r[3]) * scale), surface_height);
  // A rectangle wholly outside the surface has both edges clamped to the same limit and ends here.
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return PixelRect{x0, y0, x1 - x0, y1 - y0};
}

void unpremultiply(std::vector<uint8_t>& rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 0 || a == 255) continue;
    // Adding a / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap
    // covers a channel larger than its alpha.
    for (size_t c = 0; c < 3; ++c) rgba[i + c] = uint8_t(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
  }
}

std::optional<std::string> encode_png(uint32_t width, uint32_t height, std::string_view rgba) {
  return clipboard::encode_png(width, height, rgba);
}

std::optional<DragImage> picture_of(const PixelRect& rect, float scale, std::vector<uint8_t> rgba) {
  unpremultiply(rgba);
  std::optional<std::string> png =
      encode_png(rect.width, rect.height, std::string_view(reinterpret_cast<const char*>(rgba.data()), rgba.size()));
  if (!png) return std::nullopt;
  return DragImage{std::move(*png), Size{rect.width / scale, rect.height / scale},
                   placement::At{float(rect.x0) / scale, float(rect.y0) / scale}};
}

std::optional<std::string> flatten(std::string_view png, const color::Color& background) {
  std::optional<clipboard::RgbaPixels> pixels = clipboard::decode_png(png, kDecodeLimit);
  if (!pixels) return std::nullopt;
  const float bg[3] = {background.r, background.g, background.b};
  std::vector<uint8_t>& p = pixels->rgba;
  for (size_t i = 0; i + 3 < p.size(); i += 4) {
    const float a = float(p[i + 3]) / 255.0f;
    // The picture's bytes are decoded to linear before mixing and encoded again after; alpha 0
    // leaves the background alone, alpha 255 the picture alone.
    for (size_t c = 0; c < 3; ++c) p[i + c] = to_srgb_byte(bg[c] * (1 - a) + color::srgb_byte_to_linear(p[i + c]) * a);
    p[i + 3] = 255;
  }
  return encode_png(pixels->width, pixels->height, std::string_view(reinterpret_cast<const char*>(p.data()), p.size()));
}

uint32_t operation_mask(uint8_t operations) {
  return (operations & kCopy ? sys::dnd::kCopy : 0) | (operations & kMove ? sys::dnd::kMove : 0) |
         (operations & kLink ? sys::dnd::kLink : 0);
}

// When several bits are set the first match wins: copy, then move, then link.
DragOutcome outcome_for(uint32_t op) {
  if (op & sys::dnd::kCopy) return DragOutcome::Copied;
  if (op & (sys::dnd::kGeneric | sys::dnd::kMove | sys::dnd::kDelete)) return DragOutcome::Moved;
  if (op & sys::dnd::kLink) return DragOutcome::Linked;
  return DragOutcome::Cancelled;
}

float fan_offset(size_t index) { return 3.0f * float(std::min<size_t>(index, 4)); }

// `finish` also runs from a destructor, where an escaping exception would end the program, so
// nothing may pass this point.
void report(OutcomeCallback callback, DragOutcome outcome) {
  try {
    if (callback) callback(outcome);
  } catch (...) {
    std::fprintf(stderr, "vorn: drag end callback panicked\n");
  }
}

void begin(sys::dnd::DragSession& session, DragOutStart start, std::optional<DragImage> snapshot, OutcomeCallback on_end) {
  live().reset();  // lets go of the previous drag-out; one never ended hears Cancelled
  auto pending = std::make_shared<Pending>();
  pending->on_end = std::move(on_end);
  DragItem& item = start.item;

  // The item's own image wins over the snapshot.
  std::optional<DragImage> picture = item.image ? std::move(item.image) : std::move(snapshot);
  if (picture && item.background) {
    // If flattening fails the picture keeps its transparency and the drag goes on.
    if (std::optional<std::string> flat = flatten(picture->png, *item.background)) picture->png = std::move(*flat);
  }

  sys::dnd::DragRequest request;
  sys::dnd::Frame frame;
  // A picture that cannot be read counts as none, and the frame then comes from the files or the
  // visible area.
  const std::optional<clipboard::content::ClipboardImage> loaded =
      picture ? clipboard::content::ClipboardImage::from_png(picture->png) : std::nullopt;
  if (loaded) {
    Size size = picture->size.value_or(Size{float(loaded->width), float(loaded->height)});
    Size origin{};
    if (const auto* at = std::get_if<placement::At>(&picture->placement)) {
      origin = {at->x, at->y};
    } else if (std::holds_alternative<placement::OverElement>(picture->placement)) {
      origin = start.rect_origin;
      size = picture->size.value_or(start.rect_size);
      size = {std::max(size[0], 1.0f), std::max(size[1], 1.0f)};
    } else {
      // Centred on the press: a 40 x 20 picture pressed at (100, 80) starts at (80, 70).
      origin = {start.press_point[0] - size[0] / 2, start.press_point[1] - size[1] / 2};
    }
    frame = {origin[0], origin[1], size[0], size[1]};
    request.picture_png = picture->png;
    if (std::optional<clipboard::RgbaPixels> pixels = clipboard::decode_png(picture->png, kDecodeLimit)) {
      request.picture_pixels = sys::dnd::Pixels{pixels->width, pixels->height,
                                                std::string(pixels->rgba.begin(), pixels->rgba.end())};
    }
  } else if (!item.files.empty()) {
    frame = {start.press_point[0] - 32, start.press_point[1] - 32, 64, 64};
    request.icon_for = item.files.front();
  } else {
    frame = {start.visible_origin[0], start.visible_origin[1], std::max(start.visible_size[0], 1.0f),
             std::max(start.visible_size[1], 1.0f)};
  }

  for (const std::string& path : item.files) {
    sys::dnd::DragItem offered;
    offered.forms.emplace_back("text/uri-list", clipboard::file_url(path));
    // The path stands in as plain text only if the item has no text of its own; otherwise the
    // first file would offer two plain text forms.
    if (!item.text) offered.forms.emplace_back("text/plain;charset=utf-8", path);
    request.items.push_back(std::move(offered));
  }
  if (item.png || item.text) {
    // Image and text are further forms of the first file's item, or of a single new item when
    // there are no files.
    if (request.items.empty()) request.items.emplace_back();
    if (item.png) request.items.front().forms.emplace_back("image/png", *item.png);
    if (item.text) request.items.front().forms.emplace_back("text/plain;charset=utf-8", *item.text);
  }
  if (request.items.empty()) return pending->finish(DragOutcome::Cancelled);
  for (size_t i = 0; i < request.items.size(); ++i) {
    request.items[i].frame = {frame.x + fan_offset(i), frame.y + fan_offset(i), frame.width, frame.height};
  }
  request.mask = operation_mask(item.operations);
  request.ignore_modifiers = std::popcount(request.mask) <= 1;

  // The slot must own `pending` before the session starts, because the session's callback holds it
  // weakly and the local reference ends with this function. Once a newer drag has emptied the
  // slot, a late end finds nothing to lock.
  live() = pending;
  const bool started = session.begin(std::move(request), [weak = std::weak_ptr<Pending>(pending)](uint32_t op) {
    if (const std::shared_ptr<Pending> p = weak.lock()) p->finish(outcome_for(op));
  });
  if (!started) {
    // The local reference keeps `pending` alive past this reset, so the finish below still
    // reports.
    live().reset();
    pending->finish(DragOutcome::Cancelled);
  }
}

}  // namespace vorn::drag_out
