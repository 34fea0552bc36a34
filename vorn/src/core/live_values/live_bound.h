#pragma once
// The element side of live values: the four-lane value word and one attribute binding with what
// it last read. Kept apart from the cross-thread machinery so that elements stay light.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "vorn-motion/src/spring.h"

namespace vorn::live {

using Lanes = std::array<float, 4>;
using Word = unsigned __int128;

Word pack(const Lanes& lanes);
Lanes unpack(Word word);

struct Source;

// What a runtime's identity is, for per-window ramp start times.
struct Token {};

enum class Attribute : uint8_t { Opacity = 0, Offset, Scale, FillColor, Frame, Blur, Trim };

struct ReadResult {
  struct Unchanged { friend bool operator==(Unchanged, Unchanged) = default; };
  struct Set { Lanes value; friend bool operator==(const Set&, const Set&) = default; };
  struct Animate { Lanes value; friend bool operator==(const Animate&, const Animate&) = default; };
  struct Timed {
    Lanes from, to;
    double seconds;
    friend bool operator==(const Timed&, const Timed&) = default;
  };
  std::variant<Unchanged, Set, Animate, Timed> change;
  bool still_moving = false;
};

// One attribute binding of an element to a source, with what it last read.
struct Bound {
  bool seen = false;
  Word last_value = 0;
  uint64_t last_seq = 0;
  std::shared_ptr<Source> source;
  std::optional<vorn_motion::spring::Spring> motion{};
  std::optional<vorn_motion::spring::Spring> fall_motion{};
  Attribute attribute = Attribute::Opacity;

  double attach(const std::shared_ptr<const Token>& token, double now) const;
  ReadResult read(const std::shared_ptr<const Token>& token, double now);
};

}  // namespace vorn::live
