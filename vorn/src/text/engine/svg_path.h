#pragma once
// The SVG path-data parser: path data to move, line, cubic, quadratic and close commands. Never
// fails: it stops at the first error and returns what it has read.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::text::svg_path {

struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Command {
  enum Kind : uint8_t { MoveTo, LineTo, CubicTo, QuadTo, Close };
  Kind kind = MoveTo;
  Point p[3];  // MoveTo/LineTo: p[0]; CubicTo: c1, c2, end; QuadTo: c, end
  bool operator==(const Command&) const = default;
};

class Lexer {
 public:
  explicit Lexer(std::string_view data, size_t position = 0) : data_(data), position_(position) {}
  // A decimal number with optional sign, fraction and exponent, then separators and one comma.
  std::optional<float> number();
  // A flag: a single "0" or "1", then separators and one comma.
  std::optional<bool> flag();
  void skip_separators();
  void skip_separators_and_comma();
  size_t position() const { return position_; }
  bool done() const { return position_ >= data_.size(); }
  char peek() const { return data_[position_]; }
  void advance() { ++position_; }

 private:
  std::string_view data_;
  size_t position_;
};

std::vector<Command> parse(std::string_view data);

}  // namespace vorn::text::svg_path
