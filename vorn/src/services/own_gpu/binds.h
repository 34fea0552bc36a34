#pragma once
// The lazy binding render and compute passes share: bind groups with their dynamic offsets,
// the storage lengths and the immediate data are kept here and sent to the stages' encoders
// only when dirty, just before a draw or dispatch.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vorn/src/services/own_gpu/group.h"

namespace vorn::gpu::metal::pass {

inline constexpr std::uint32_t MOST_IMMEDIATE_BYTES = 4096;

// Where one stage's binding calls go.
class StageSink {
 public:
  virtual ~StageSink() = default;
  virtual void buffer(const std::shared_ptr<::metal::Buffer>& buffer, std::uint64_t offset, std::uint32_t index) = 0;
  virtual void texture(const std::shared_ptr<::metal::Texture>& texture, std::uint32_t index) = 0;
  virtual void sampler(const std::shared_ptr<::metal::SamplerState>& sampler, std::uint32_t index) = 0;
  virtual void bytes(std::span<const std::uint8_t> bytes, std::uint32_t index) = 0;
};

struct SinkStage {
  layout::Stage stage;
  StageSink* sink;
  const std::vector<std::pair<std::uint32_t, std::uint32_t>>* sizes;  // the pipeline's list for the stage
};

class LazyBinds {
 public:
  LazyBinds();
  // A newly bound pipeline: another slot plan resends every group and restarts the immediate data.
  void pipeline_bound(const layout::LayoutRaw* before, const layout::LayoutRaw& now);
  // Index 8 or more is refused; no group empties the place.
  void set_bind_group(std::uint32_t index, const std::shared_ptr<const layout::GroupRaw>& group,
                      std::vector<std::uint32_t> offsets, KeepList& keep);
  // Past 4096 bytes stops.
  void set_immediates(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  // Whether some storage swapped its Metal buffer since; every bound group is then resent.
  bool take_swaps();
  void flush(const layout::LayoutRaw& plan, std::span<const SinkStage> stages, KeepList& keep);
  const std::vector<std::uint8_t>& immediates() const { return immediates_; }

 private:
  void all_dirty();
  std::array<std::optional<std::pair<std::shared_ptr<const layout::GroupRaw>, std::vector<std::uint32_t>>>, 8> groups_;
  std::uint32_t dirty_ = 0;
  bool sizes_dirty_ = false;
  std::vector<std::uint8_t> immediates_;
  bool immediates_dirty_ = false;
  std::uint64_t swaps_ = 0;
};

}  // namespace vorn::gpu::metal::pass
