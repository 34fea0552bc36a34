#pragma once
// The track sizing algorithm of one grid axis: base sizes and growth limits from the items'
// contributions, maximising, flexible tracks, stretching auto tracks.
#include <cstdint>
#include <optional>
#include <vector>

#include "sys/layout_engine/grid_items.h"

namespace layout_engine::grid {

// How a grid sizes one axis: under a definite available size, or a min- or max-content
// constraint, or (rows of a grid whose height follows them) in an indefinite size, where tracks
// still grow to their limits but auto minimums stay minimums.
enum class Constraint : uint8_t { Definite, MinContent, MaxContent, Indefinite };

enum class Phase : uint8_t { IntrinsicMin, ContentMin, MaxContentMin, IntrinsicMax, MaxContentMax };

class TrackSizer {
 public:
  TrackSizer(LayoutTree& tree, GridItems& items, std::vector<Track>& tracks, int axis, float gap,
             Constraint constraint, std::optional<float> available, const std::vector<Track>* columns, float column_gap)
      : tree_(tree), items_(items), tracks_(tracks), axis_(axis), gap_(gap), constraint_(constraint),
        available_(available), columns_(columns), column_gap_(column_gap) {}

  // `stretch`: the content alignment lets auto tracks take the free space.
  void run(std::optional<float> min_size, std::optional<float> max_size, bool stretch);

 private:
  float min_content(GridItem& it);
  float max_content(GridItem& it);
  float minimum(GridItem& it);
  float contribution(GridItem& it, Phase phase);
  float limited(GridItem& it, float contribution);
  float content_size(GridItem& it, bool min);
  bool affected(const Track& t, Phase phase) const;
  void distribute(const std::vector<GridItem*>& group, Phase phase, bool flexible_only);
  void maximize(std::optional<float> max_size);
  void expand_flexible(std::optional<float> min_size, std::optional<float> max_size);
  void stretch_auto(std::optional<float> min_size);
  template <class Eligible, class Room, class Give>
  float share_out(size_t from, size_t to, float space, Eligible eligible, Room room, Give give);
  float find_fr_size(size_t from, size_t to, float space) const;
  float used_sum() const;
  float gaps_in(size_t from, size_t to) const { return to > from + 1 ? gap_ * static_cast<float>(to - from - 1) : 0.0f; }
  bool crosses_flexible(const GridItem& it) const;
  const Dim& specified_min(const GridItem& it) const;

  LayoutTree& tree_;
  GridItems& items_;
  std::vector<Track>& tracks_;
  int axis_;
  float gap_;
  Constraint constraint_;
  std::optional<float> available_;
  const std::vector<Track>* columns_;  // sized columns, when sizing rows
  float column_gap_;

  // Scratch lists reused across items and calls.
  struct Run {
    size_t from, to;
    int64_t room;
  };
  std::vector<Run> runs_;
  std::vector<Track*> spanned_, affected_;
};

}  // namespace layout_engine::grid
