#pragma once
// A window's image atlas: every image the painter draws in a frame gets a rectangle in an RGBA
// page. Small images share 1024 x 1024 pages, packed in shelves; a large one gets a page of its
// own size. Pixels are copied in only when the image changed, and what a frame did not draw is
// let go when the frame ends. The renderer uploads each page's dirty rows.
#include <cstdint>
#include <optional>
#include <vector>

#include "absl/container/flat_hash_map.h"

namespace vorn::pixels {

class Pixels;

constexpr uint32_t kSharedPageSide = 1024;
constexpr uint32_t kMaxImageSide = 8192;

struct ImagePage {
  std::vector<uint8_t> rgba;  // width * height * 4; empty once a page of its own is released
  bool dirty = false;
  uint32_t dirty_first = 0, dirty_end = 0;  // rows [first, end) changed since the last upload
  uint32_t width = 0, height = 0;
  uint32_t shelf_x = 0, shelf_y = 0, shelf_height = 0;
  bool used_last_frame = false, used_this_frame = false;

  // A page of at most 1024 x 1024 is shared; a larger one belongs to one image.
  bool shared() const { return width <= kSharedPageSide && height <= kSharedPageSide; }
  bool released() const { return rgba.empty(); }
  bool holds_images() const { return shelf_x != 0 || shelf_y != 0 || shelf_height != 0; }
  void mark_rows_dirty(uint32_t first, uint32_t end);
  void mark_all_dirty() { mark_rows_dirty(0, height); }
};

// An image's rectangle in a page and the frame version last copied into it (0: none yet).
struct Slot {
  uint64_t page = 0;
  uint32_t x = 0, y = 0, width = 0, height = 0;
  uint64_t version = 0;
};

// Where `place` put an image, and whether the pixels came from a pre-scaled level.
struct Placement {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  uint64_t page = 0;
  bool from_level = false;
  bool operator==(const Placement&) const = default;
};

class ImageAtlas {
 public:
  ImageAtlas();

  // Places `pixels` for drawing at about target_width x target_height device pixels; copies its
  // bytes when they changed. Nothing for an empty image or one larger than 8192 on a side.
  std::optional<Placement> place(const Pixels& pixels, float target_width, float target_height);
  // Closes the frame's paints: drops the slots of pages not drawn from, releases what emptied and
  // trims the page list. Answers the number of pages kept.
  size_t end_frame();

  std::optional<Slot> slot(uint64_t image_id, uint64_t level) const;
  size_t slot_count() const { return slots_.size(); }

  // Read by the renderer, which uploads the dirty rows and clears the dirty flags.
  std::vector<ImagePage> pages;

 private:
  struct Key {
    uint64_t image = 0, level = 0;
    bool operator==(const Key&) const = default;
  };
  // Seeded per atlas, so the slot order says nothing about another window's.
  struct KeyHash {
    uint64_t seed = 0;
    size_t operator()(const Key& key) const;
  };

  Slot allocate(uint32_t width, uint32_t height);
  std::optional<std::pair<uint32_t, uint32_t>> shelf_fit(ImagePage& page, uint32_t width, uint32_t height);

  absl::flat_hash_map<Key, Slot, KeyHash> slots_;
};

}  // namespace vorn::pixels
