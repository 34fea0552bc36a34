#pragma once
// Builds small TrueType fonts in memory for tests: a family name, a weight, a few covered code
// points with fixed advances, and optional 'fvar', 'STAT' and 'trak' tables.
#include <cstdint>
#include <string>
#include <vector>

namespace sys::font_collection::tiny {

struct TinyAxis {
  std::string tag;
  float minimum = 0, default_value = 0, maximum = 0;
  bool hidden = false;
};

struct TinyTrack {
  float value = 0;             // track value
  std::vector<int16_t> per_size;
};

struct TinyFont {
  std::string family = "Tiny";
  uint16_t weight = 400;
  bool italic = false;
  uint16_t units_per_em = 1000;
  uint16_t advance = 500;             // every covered glyph
  std::vector<uint32_t> code_points = {' ', 'a', 'b', 'c'};
  std::vector<TinyAxis> axes;                        // 'fvar' when not empty
  std::vector<std::vector<float>> instances;         // one coordinate per axis
  bool stat = false;
  std::vector<float> trak_sizes;                     // 'trak' when tracks are given
  std::vector<TinyTrack> tracks;
};

std::vector<uint8_t> build_tiny_font(const TinyFont& font);

}  // namespace sys::font_collection::tiny
