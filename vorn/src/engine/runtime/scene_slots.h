#pragma once
// Each node's slot in the motion scene, kept from one query to the next: per-node questions
// about the scene (is the node there, its phase, its presented record, its base values) read an
// array in node order instead of the scene's hash map, once per question. A kept slot is trusted
// only while the scene still holds that node's id there; any other entry is looked up again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vorn::runtime {

class Runtime;

class SceneSlots {
 public:
  // Brings every entry up to date with the runtime's node list and scene. What the scene does
  // afterwards is not seen until the next refresh.
  void refresh(const Runtime& rt);

  // Node `i`'s slot as of the last refresh; none when the scene did not hold the node.
  std::optional<uint32_t> at(size_t i) const {
    if (i >= slots_.size() || slots_[i] == kAbsent) return std::nullopt;
    return slots_[i];
  }

 private:
  static constexpr uint32_t kAbsent = UINT32_MAX;
  std::vector<uint32_t> slots_;  // by node index
};

}  // namespace vorn::runtime
