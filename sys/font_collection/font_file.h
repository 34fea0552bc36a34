#pragma once
// Font files on disk: reading one whole in a single read, and reading only its catalogue (the
// faces it holds and the few tables that name and classify them) by positioned reads, so a file
// can be registered without reading its glyph data.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sys/font_collection/font_collection.h"

namespace sys::font_collection {

// The whole file, or null when it cannot be read (missing, a folder, unreadable, empty).
FontBytes read_whole_file(const std::string& path);

// What the catalogue says of one face: enough to register it and to choose it by family,
// weight and slant. The colour and bitmap flags are read from the table directory and are
// confirmed by the font reader when the face is loaded.
struct CatalogueFace {
  uint32_t index = 0;
  std::string family;
  uint16_t weight = 400;
  bool italic = false;
  bool serif = false;
  bool variable_weight = false;
  float weight_min = 400, weight_max = 400;
  uint16_t units_per_em = 1000;
  bool color = false;
  bool bitmap_only = false;
};

// The faces of a plain OpenType or TrueType file or collection. Absent when the file is of
// another kind (compressed web fonts) or lacks a table the catalogue needs; the caller then
// reads and registers it whole. Faces without a family name or usable units per em are left
// out, as whole registration leaves them out.
std::optional<std::vector<CatalogueFace>> read_catalogue(const std::string& path);

// The characters a face's Unicode character maps name, as inclusive ranges in ascending order:
// a superset of what the font reader finds glyphs for, so a character outside every range is
// surely missing. The ranges are disjoint and do not touch. Absent when the file or its map cannot be read this way.
using CharRange = std::pair<uint32_t, uint32_t>;
std::optional<std::vector<CharRange>> read_char_ranges(const std::string& path, uint32_t face_index);

// Weight, slant, serifs and weight axis of a face from its 'OS/2' and 'fvar' tables. Without a
// usable 'OS/2' the weight, slant and serifs passed in stay and the answer is false.
bool classify_face(std::span<const uint8_t> os2, std::span<const uint8_t> fvar, uint16_t& weight, bool& italic,
                   bool& serif, bool& variable_weight, float& weight_min, float& weight_max);

}  // namespace sys::font_collection
