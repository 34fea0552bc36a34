/*
 * Gives each drawn image a rectangle on a page and remembers it in a slot keyed by image id and
 * level. place looks the slot up, has allocate find room if there is none, and copies bytes only
 * when the slot's version differs from the frame's. end_frame must follow a frame's place calls:
 * it drops slots by page use and rotates the used flags that allocate checks before reusing a
 * page. Slots name pages by index, so end_frame empties a page in the middle of the list without
 * moving it.
 */
#include "vorn/src/core/pixels/image_atlas.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "base/src/fx_hash.h"
#include "vorn/src/core/pixels/pixels.h"

namespace vorn::pixels {

namespace {

// The bytes `place` copies from: the frame's own picture or one of its levels.
struct SourceImage {
  const std::vector<uint8_t>* rgba = nullptr;
  uint32_t width = 0, height = 0;
  uint64_t level = 0;
  bool from_level = false;
};

// Without levels the picture itself. With levels, the smallest one still at least the drawn size:
// the walk moves on while the next level covers the target and stops before the first that does
// not. Level 0 is never tested.
SourceImage choose_source(const Frame& frame, float target_width, float target_height) {
  if (!frame.levels || frame.levels->empty()) return {&frame.rgba, frame.width, frame.height, 0, false};
  const std::vector<Level>& levels = *frame.levels;
  // For an 800 x 800 picture with levels of 800, 400 and 200 and a target of 300, the walk moves
  // on to 400 and stops there, as 200 is too small. The floor of 1 keeps it from reaching an empty
  // level.
  const float tw = std::min(float(frame.width), std::max(1.0f, target_width));
  const float th = std::min(float(frame.height), std::max(1.0f, target_height));
  size_t i = 0;
  while (i + 1 < levels.size() && float(levels[i + 1].width) >= tw && float(levels[i + 1].height) >= th) ++i;
  return {&levels[i].rgba, levels[i].width, levels[i].height, i, true};
}

bool placeable(uint32_t width, uint32_t height) {
  return width != 0 && height != 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// A fresh page: rows marked for upload before it was released belong to its old size.
void recreate(ImagePage& page, uint32_t width, uint32_t height) {
  page.width = width;
  page.height = height;
  page.rgba.assign(size_t(width) * height * 4, 0);
  page.shelf_x = page.shelf_y = page.shelf_height = 0;
  page.dirty = false;
}

}  // namespace

// Keeps a single span: rows 10 to 20 and then 50 to 60 give 10 to 60, so unchanged rows in between
// count as dirty too.
void ImagePage::mark_rows_dirty(uint32_t first, uint32_t end) {
  if (!dirty) {
    dirty = true;
    dirty_first = first;
    dirty_end = end;
    return;
  }
  dirty_first = std::min(dirty_first, first);
  dirty_end = std::max(dirty_end, end);
}

size_t ImageAtlas::KeyHash::operator()(const Key& key) const {
  FxState state;
  state.add(seed);
  state.add(key.image);
  state.add(key.level);
  return size_t(state.finish());
}

ImageAtlas::ImageAtlas() : slots_(0, KeyHash{(uint64_t(std::random_device{}()) << 32) | std::random_device{}()}) {}

// Fills the current shelf from left to right, then opens the next one below its tallest image;
// space left on a closed shelf is not tried again. On a 1024 page, 500 x 200 after 600 x 300 would
// end at 1100, so it lands at (0, 300). A call that finds no room may still have closed the shelf.
std::optional<std::pair<uint32_t, uint32_t>> ImageAtlas::shelf_fit(ImagePage& page, uint32_t width, uint32_t height) {
  if (page.width < width || page.height < height) return std::nullopt;
  if (page.shelf_x + width > page.width) {
    page.shelf_y += page.shelf_height;
    page.shelf_x = 0;
    page.shelf_height = 0;
  }
  if (page.shelf_y + height > page.height) return std::nullopt;
  std::pair<uint32_t, uint32_t> at{page.shelf_x, page.shelf_y};
  page.shelf_x += width;
  page.shelf_height = std::max(page.shelf_height, height);
  return at;
}

Slot ImageAtlas::allocate(uint32_t width, uint32_t height) {
  const bool small = width <= kSharedPageSide && height <= kSharedPageSide;
  const uint32_t page_width = small ? kSharedPageSide : width, page_height = small ? kSharedPageSide : height;
  for (size_t i = 0; i < pages.size(); ++i) {
    ImagePage& page = pages[i];
    // A released page keeps its index but has no bytes; it takes the size wanted now, so the fit
    // below succeeds on it.
    if (page.released()) recreate(page, page_width, page_height);
    if (auto at = shelf_fit(page, width, height)) return {i, at->first, at->second, width, height, 0};
  }
  auto at_corner = [&](size_t i) {
    ImagePage& page = pages[i];
    page.shelf_x = width;
    page.shelf_y = 0;
    page.shelf_height = height;
    return Slot{i, 0, 0, width, height, 0};
  };
  if (small) {
    // A shared page nobody drew from this frame or the last one gives its room up.
    for (size_t i = 0; i < pages.size(); ++i) {
      const ImagePage& page = pages[i];
      // Placements already handed out this frame point into used pages, so those must stay intact.
      // After end_frame only page 0 can qualify, as the other undrawn pages have lost their slots
      // and shelves.
      if (!page.shared() || !page.holds_images() || page.used_this_frame || page.used_last_frame) continue;
      absl::erase_if(slots_, [i](const auto& entry) { return entry.second.page == i; });
      return at_corner(i);
    }
  }
  pages.emplace_back();
  recreate(pages.back(), page_width, page_height);
  return at_corner(pages.size() - 1);
}

std::optional<Placement> ImageAtlas::place(const Pixels& pixels, float target_width, float target_height) {
  return pixels.with_frame([&](const Frame& frame) -> std::optional<Placement> {
    if (!placeable(frame.width, frame.height)) return std::nullopt;
    const SourceImage source = choose_source(frame, target_width, target_height);
    // A level of a size the atlas cannot hold is as good as no picture.
    if (!placeable(source.width, source.height)) return std::nullopt;

    // id() takes no lock, which matters here: the frame's mutex is held for the whole callback and
    // is not recursive.
    const Key key{pixels.id(), source.level};
    auto it = slots_.find(key);
    // set_levels can change a level's size without a new version. The old rectangle no longer
    // fits, and a new slot starts at version 0, which forces the copy.
    if (it != slots_.end() && (it->second.width != source.width || it->second.height != source.height)) {
      slots_.erase(it);
      it = slots_.end();
    }
    if (it == slots_.end()) it = slots_.emplace(key, allocate(source.width, source.height)).first;
    Slot& slot = it->second;

    ImagePage& page = pages[slot.page];
    page.used_this_frame = true;
    if (slot.version != frame.version) {
      // Rows are copied one by one because the strides differ: a slot at (10, 3) on a 1024 page
      // starts at byte 3 * 4096 + 40 = 12328.
      const size_t row_bytes = size_t(slot.width) * 4, page_row = size_t(page.width) * 4;
      const uint8_t* from = source.rgba->data();
      uint8_t* to = page.rgba.data() + size_t(slot.y) * page_row + size_t(slot.x) * 4;
      for (uint32_t r = 0; r < slot.height; ++r) std::memcpy(to + r * page_row, from + r * row_bytes, row_bytes);
      slot.version = frame.version;
      page.mark_rows_dirty(slot.y, slot.y + slot.height);
    }
    return Placement{slot.x, slot.y, slot.width, slot.height, slot.page, source.from_level};
  });
}

size_t ImageAtlas::end_frame() {
  // The first page, when shared, keeps its images through frames that do not draw from it, until
  // allocate needs the room.
  const bool keep_first = !pages.empty() && pages[0].shared();
  absl::erase_if(slots_, [&](const auto& entry) {
    const uint64_t page = entry.second.page;
    return !pages[page].used_this_frame && !(page == 0 && keep_first);
  });

  std::vector<bool> referred(pages.size(), false);
  size_t kept = 0;
  for (const auto& [key, slot] : slots_) {
    referred[slot.page] = true;
    kept = std::max<size_t>(kept, slot.page + 1);
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    ImagePage& page = pages[i];
    page.used_last_frame = page.used_this_frame;
    page.used_this_frame = false;
    if (referred[i]) continue;
    page.shelf_x = page.shelf_y = page.shelf_height = 0;
    page.dirty = false;
    // An emptied shared page keeps its buffer for the next small image; a larger one frees its
    // memory and counts as released.
    if (!page.shared()) {
      page.rgba.clear();
      page.rgba.shrink_to_fit();
    }
  }
  // Only pages after the last one in use can go, since removing an earlier one would shift the
  // indices held in slots.
  pages.resize(kept);
  return kept;
}

std::optional<Slot> ImageAtlas::slot(uint64_t image_id, uint64_t level) const {
  auto it = slots_.find(Key{image_id, level});
  if (it == slots_.end()) return std::nullopt;
  return it->second;
}

}  // namespace vorn::pixels
