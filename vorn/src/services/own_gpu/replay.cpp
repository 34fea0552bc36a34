/*
 * Turns a run of render passes into a flat list of numbers and looks up an earlier run with the
 * same list. `shape_of` writes the list, `Runs::find` compares it word by word, and `Runs::keep`
 * stores a run under it. A kept run also needs weak references to its objects, because a matching
 * address alone doesn't prove the same object. `Runs::submitted` advances the clock by which idle
 * runs age; the mutex guards that clock, the runs and the reuse count.
 */
#include "vorn/src/services/own_gpu/replay.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vorn/src/services/own_gpu/handles.h"

namespace vorn::gpu::metal::replay {

namespace {
// Runs unused for this many submissions are forgotten; at most this many are kept.
constexpr std::uint64_t MOST_IDLE_SUBMISSIONS = 4;
constexpr std::size_t MOST_RUNS = 8;

std::uint64_t address(const void* p) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(p)); }

// A null object writes address 0 but leaves no weak reference: an empty one counts as expired, and
// `alive` would then reject the run for good.
template <class T>
void add_object(Shape& out, const std::shared_ptr<T>& object, bool with_objects) {
  out.words.push_back(address(object.get()));
  // Neighbouring draws mostly share their objects: one reference each is enough.
  if (with_objects && object && (out.objects.empty() || out.objects.back().lock().get() != object.get())) {
    out.objects.emplace_back(std::shared_ptr<const void>(object));
  }
}

bool alive(const std::vector<std::weak_ptr<const void>>& objects) {
  return std::none_of(objects.begin(), objects.end(), [](const auto& o) { return o.expired(); });
}
}  // namespace

// `shape_of` reads the colour texture without checking it, so passes have to get through here
// first. A texture of another back end, or one without its raw part, gives false.
bool reusable(const ::gpu::RenderPassCommand& pass) {
  if (pass.desc.timestamps) return false;
  const auto& texture = pass.desc.color.view.texture();
  const auto* own = texture ? dynamic_cast<const handles::MetalTexture*>(texture.custom()) : nullptr;
  return own && own->raw && !own->raw->drawable;
}

void shape_of(std::span<const ::gpu::RenderPassCommand* const> passes, Shape& out, bool with_objects) {
  out.words.clear();
  out.objects.clear();
  for (const auto* pass : passes) {
    const auto& color = pass->desc.color;
    out.words.push_back(pass->draws.size());
    add_object(out, color.view.texture().state().custom, with_objects);
    // Format, load and store share a word: a load value of 1 with store set makes the low byte 3.
    out.words.push_back(std::uint64_t(color.view.format()) << 8 | std::uint64_t(color.load) << 1 | (color.store ? 1 : 0));
    for (const double c : color.clear) out.words.push_back(std::bit_cast<std::uint64_t>(c));
    for (const auto& draw : pass->draws) {
      add_object(out, draw.pipeline, with_objects);
      for (std::size_t i = 0; i < draw.groups.size(); ++i) {
        add_object(out, draw.groups[i], with_objects);
        // The count goes before the offsets so that lists of different lengths can't run together:
        // one offset of 256 writes 1, 256.
        out.words.push_back(draw.dynamic_offsets[i].size());
        for (const std::uint32_t o : draw.dynamic_offsets[i]) out.words.push_back(o);
      }
      for (const auto& vb : draw.vertex_buffers) {
        if (!vb.buffer) {
          out.words.push_back(0);
          continue;
        }
        add_object(out, vb.buffer.state().custom, with_objects);
        out.words.push_back(vb.offset);
      }
      const auto& s = draw.scissor;
      out.words.push_back(std::uint64_t(s.x) << 32 | s.y);
      out.words.push_back(std::uint64_t(s.width) << 32 | s.height);
      const auto& v = draw.viewport;
      // Floats are compared by bit pattern, so 0.0 and -0.0 count as different; that costs a new
      // translation, never a wrong match.
      const float numbers[6] = {v.x, v.y, v.width, v.height, v.min_depth, v.max_depth};
      for (int k = 0; k < 6; k += 2) {
        out.words.push_back(std::uint64_t(std::bit_cast<std::uint32_t>(numbers[k])) << 32 |
                            std::bit_cast<std::uint32_t>(numbers[k + 1]));
      }
      out.words.push_back(std::uint64_t(draw.first_vertex) << 32 | draw.vertex_count);
      out.words.push_back(std::uint64_t(draw.first_instance) << 32 | draw.instance_count);
      if (draw.indexed) {
        add_object(out, draw.index.buffer.state().custom, with_objects);
        out.words.push_back(draw.index.offset);
        out.words.push_back(std::uint64_t(draw.index.format) << 32 | draw.first_index);
        // The cast to 32 bits first stops sign extension: -1 becomes 0xFFFFFFFF with the upper
        // half zero.
        out.words.push_back(std::uint64_t(std::uint32_t(draw.base_vertex)));
      } else {
        out.words.push_back(0);
      }
      out.words.push_back(draw.immediates.size());
      // Packs eight bytes to a word, the first lowest, and pads the last word with zeros. Bytes 1,
      // 2, 3 write the size 3 and then 0x030201; the size tells them from 1, 2, 3, 0.
      for (std::size_t k = 0; k < draw.immediates.size(); k += 8) {
        std::uint64_t word = 0;
        for (std::size_t b = k; b < std::min(k + 8, draw.immediates.size()); ++b) word |= std::uint64_t(draw.immediates[b]) << (8 * (b - k));
        out.words.push_back(word);
      }
    }
  }
}

std::shared_ptr<const Run> Runs::find(const Shape& shape, std::uint64_t swaps) {
  std::lock_guard lock(mutex_);
  for (const auto& run : runs_) {
    if (run->swaps != swaps || run->shape.words.size() != shape.words.size()) continue;
    if (std::memcmp(run->shape.words.data(), shape.words.data(), shape.words.size() * sizeof(std::uint64_t)) != 0) {
      continue;
    }
    // Checks the kept run's references, not the caller's, so a shape made only for searching can
    // do without objects.
    if (!alive(run->shape.objects)) continue;
    run->last_used = submissions_;
    ++reused_;
    return run;
  }
  return nullptr;
}

void Runs::keep(std::shared_ptr<Run> run) {
  std::lock_guard lock(mutex_);
  run->last_used = submissions_;
  // At 8 runs the least recently used one leaves before the new one enters; among equals, the one
  // kept earliest goes.
  if (runs_.size() >= MOST_RUNS) {
    auto oldest = std::min_element(runs_.begin(), runs_.end(),
                                   [](const auto& a, const auto& b) { return a->last_used < b->last_used; });
    runs_.erase(oldest);
  }
  runs_.push_back(std::move(run));
}

void Runs::submitted(std::uint64_t swaps) {
  std::lock_guard lock(mutex_);
  ++submissions_;
  // A run last used at submission 10 survives through 14, where the difference is 4, and goes at
  // 15.
  std::erase_if(runs_, [&](const auto& run) {
    return run->swaps != swaps || submissions_ - run->last_used > MOST_IDLE_SUBMISSIONS || !alive(run->shape.objects);
  });
}

std::uint64_t Runs::reused() const {
  std::lock_guard lock(mutex_);
  return reused_;
}

std::size_t Runs::size() const {
  std::lock_guard lock(mutex_);
  return runs_.size();
}

}  // namespace vorn::gpu::metal::replay
