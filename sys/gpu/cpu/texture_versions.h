#pragma once
// Later versions of a texture kept in storage of their own while the steps of one loop are drawn,
// so that steps writing a texture do not wait for the steps before them that still read or write
// the version before.
//
// A frame's backdrop blurs share one pyramid and one copy of what lies behind them: each blur's
// copy waited for the blur before it to read the copy, and each of its pyramid passes for the
// blur before it to read that level, so the four blurs ran as one chain however little they read
// of each other. A pass that clears all of its target leaves texels that depend on nothing
// before it, and a copy whose readers (until the next write) read only texels it writes leaves
// them nothing else to depend on: each such write starts a version that can live in storage of
// its own. What each texture holds once the steps are drawn stays as drawing them in turn leaves
// it: the last of a texture's versions is drawn into the texture itself, and of each copied
// version before it what later copies leave is pasted into it after.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sys/gpu/cpu/kernel.h"
#include "sys/gpu/cpu/pass_wave.h"

namespace gpu::cpu {

// What one step (a render pass or a copy between textures) of a loop writes and reads.
struct VersionedStep {
  const TextureState* target = nullptr;
  bool whole = false;           // clears all of its target and stores it: the step reads nothing of it
  std::optional<PixelBox> box;  // a copy's: the texels of its target it writes
  // The textures it reads, each with the box of texels read where that is known.
  std::vector<std::pair<const TextureState*, std::optional<PixelBox>>> reads;
  // A copy's: whether what it writes must be in the texture once the steps are drawn. Where
  // only the steps themselves read it (a backdrop blur's copy, read by the blur's first level
  // alone), the version it starts need not be pasted back.
  bool kept = true;
};

struct StepVersions {
  // By step, the version of its target it writes, and by read the version it reads: 0 the
  // texture's own storage, k >= 1 its k-th storage of the back end's own.
  std::vector<std::uint32_t> target;
  std::vector<std::vector<std::uint32_t>> reads;
  // Versions pasted into their texture's own storage once the steps are drawn: `box` of version
  // `version` of the texture step `step` writes. No two boxes of one texture meet, nor do they
  // meet the box of its last copy.
  struct Paste {
    std::uint32_t step = 0, version = 0;
    PixelBox box;
  };
  std::vector<Paste> pastes;
  bool any() const;
};

// The versions of `steps` (in list order) a loop may draw them in. A texture is given versions
// when at least two steps write it and either every one of them clears it whole, or every one is a
// copy whose readers before the next write all read inside the box it writes. Every other
// texture keeps version 0 throughout. Copies not kept (VersionedStep::kept) are not pasted.
void plan_versions(std::span<const VersionedStep> steps, StepVersions& out);

// The steps of a loop drawn in the versions plan_versions gives them: each step writing or reading
// a version is replaced by a copy of itself naming the version's storage, and the pastes follow
// the steps as copies between textures. The storage is kept between lists, so steady frames
// allocate none.
class TextureVersions {
 public:
  // A box holding every texel of the texture that the pass's draws may read, or none where a
  // kernel cannot tell.
  using ReadsWithin = std::function<std::optional<PixelBox>(const RenderPassCommand&, const TextureState&)>;
  // Whether a command after the steps may use the texture.
  using UsedAfter = std::function<bool(const TextureState&)>;
  // Rewrites `steps` (in list order) in place; the replacements live until clear(). A copy
  // whose texels no later list reads (TextureToTextureCopy::read_by_later_lists) into a texture
  // nothing after the steps uses is not pasted back.
  void apply(std::vector<WaveStep>& steps, const ReadsWithin& reads_within, const UsedAfter& used_after);
  void clear();  // once the steps are drawn
  void end_list();  // the storage of textures no list has drawn for a while goes

 private:
  std::shared_ptr<TextureState> storage(const TextureState& t, std::uint32_t version);
  Texture moved(const Texture& t) const;
  TextureView moved(const TextureView& v) const;
  BindGroup moved(const BindGroup& group);

  std::deque<RenderPassCommand> passes_;
  std::deque<TextureToTextureCopy> copies_;
  std::vector<VersionedStep> steps_;
  StepVersions versions_;
  std::unordered_map<const TextureState*, std::uint32_t> copy_writes_;
  std::vector<const TextureState*> reads_;
  std::vector<const TextureToTextureCopy*> pasted_;  // by paste, the copy whose version it pastes
  // While a step is replaced: the textures it names in place of others, and the groups made.
  std::vector<std::pair<const TextureState*, std::shared_ptr<TextureState>>> moved_;
  std::vector<std::pair<BindGroup, BindGroup>> groups_;
  // By texture serial, its versions' storage and the last list that used them.
  struct Store {
    std::vector<std::shared_ptr<TextureState>> storage;
    std::uint64_t used = 0;
  };
  std::unordered_map<std::uint64_t, Store> stores_;
  std::uint64_t lists_ = 0;
};

}  // namespace gpu::cpu
