#pragma once
// Bounds-checked readers for the few OpenType tables the text engine reads itself. Font files
// found on disk are untrusted: every read checks its range and a malformed table reads as absent.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sys::font_collection {

using Bytes = std::span<const uint8_t>;

constexpr uint32_t tag(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

// A big-endian cursor that never reads outside its bytes.
class Reader {
 public:
  explicit Reader(Bytes bytes) : bytes_(bytes) {}
  bool has(size_t offset, size_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  std::optional<uint16_t> u16(size_t at) const {
    if (!has(at, 2)) return std::nullopt;
    return uint16_t((bytes_[at] << 8) | bytes_[at + 1]);
  }
  std::optional<int16_t> i16(size_t at) const {
    auto v = u16(at);
    if (!v) return std::nullopt;
    return int16_t(*v);
  }
  std::optional<uint32_t> u32(size_t at) const {
    if (!has(at, 4)) return std::nullopt;
    return (uint32_t(bytes_[at]) << 24) | (uint32_t(bytes_[at + 1]) << 16) |
           (uint32_t(bytes_[at + 2]) << 8) | uint32_t(bytes_[at + 3]);
  }
  std::optional<int32_t> i32(size_t at) const {
    auto v = u32(at);
    if (!v) return std::nullopt;
    return int32_t(*v);
  }
  Bytes bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// 'head': units per em (absent when the table is short or the value is 0).
std::optional<uint16_t> read_units_per_em(Bytes head);

// 'OS/2': weight class, the italic bit of fsSelection, and whether the face has serifs: its
// PANOSE serif style when the PANOSE describes Latin text, else its IBM family class (unclassified
// faces read as without serifs).
struct Os2Style {
  uint16_t weight = 400;
  bool italic = false;
  bool serif = false;
};
std::optional<Os2Style> read_os2(Bytes os2);

// 'name': the family name (typographic family 16 preferred over 1), Windows Unicode or Mac Roman.
std::optional<std::string> read_family_name(Bytes name);

// 'fvar': axes and named instances.
struct Axis {
  uint32_t tag = 0;
  float minimum = 0, default_value = 0, maximum = 0;
  bool hidden = false;
};
struct Fvar {
  std::vector<Axis> axes;
  std::vector<std::vector<float>> instances;  // one coordinate per axis
};
std::optional<Fvar> read_fvar(Bytes fvar);

// 'trak': the horizontal track data, raw.
struct TrackEntry {
  float value = 0;                 // track value (16.16 read as float)
  std::vector<float> per_size;     // font units, one per size; zeros when out of range
};
struct TrakData {
  std::vector<float> sizes;        // points
  std::vector<TrackEntry> tracks;  // in table order
};
std::optional<TrakData> read_trak(Bytes trak);

}  // namespace sys::font_collection
