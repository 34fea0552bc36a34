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
  TrackSizer(LayoutTree& tree, GridItems& items, std::vector<Track>& tracks, int axis, double gap,
             Constraint constraint, std::optional<double> available, const std::vector<Track>* columns, double column_gap)
      : tree_(tree), items_(items), tracks_(tracks), axis_(axis), gap_(gap), constraint_(constraint),
        available_(available), columns_(columns), column_gap_(column_gap) {}

  // `stretch`: the content alignment lets auto tracks take the free space.
  void run(std::optional<double> min_size, std::optional<double> max_size, bool stretch);

  // Whether sizing rows notes the width each item is laid out at (`note_layout_width`).
  bool notes_layouts = true;
  // Whether flexible tracks in an indefinite space grow to the minimum size given to `run`
  // (automatic tracks stretch to it either way).
  bool flexible_reach_min_size = true;

 private:
  double min_content(GridItem& it);
  double max_content(GridItem& it);
  double minimum(GridItem& it);
  double contribution(GridItem& it, Phase phase);
  double limited(GridItem& it, double contribution);
  double content_size(GridItem& it, bool min);
  double column_content_size(GridItem& it, bool min);
  double row_content_size(GridItem& it);
  bool affected(const Track& t, Phase phase) const;
  void distribute(const std::vector<GridItem*>& group, Phase phase, bool flexible_only);
  void maximize(std::optional<double> max_size);
  void expand_flexible(std::optional<double> min_size, std::optional<double> max_size);
  void stretch_auto(std::optional<double> min_size);
  template <class Eligible, class Room, class Give>
  double share_out(size_t from, size_t to, double space, Eligible eligible, Room room, Give give);
  double find_fr_size(size_t from, size_t to, double space) const;
  double used_sum() const;
  double gaps_in(size_t from, size_t to) const { return to > from + 1 ? gap_ * static_cast<double>(to - from - 1) : 0.0; }
  bool crosses_flexible(const GridItem& it) const;
  const Dim& specified_min(const GridItem& it) const;

  LayoutTree& tree_;
  GridItems& items_;
  std::vector<Track>& tracks_;
  int axis_;
  double gap_;
  Constraint constraint_;
  std::optional<double> available_;
  const std::vector<Track>* columns_;  // sized columns, when sizing rows
  double column_gap_;

  // Scratch lists reused across items and calls.
  struct Run {
    size_t from, to;
    int64_t room;
  };
  std::vector<Run> runs_;
  std::vector<Track*> spanned_, affected_;
};

}  // namespace layout_engine::grid
