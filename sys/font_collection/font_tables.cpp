/*
 * Decodes single OpenType tables from raw bytes into plain values. Each function wraps its table
 * in a Reader, whose accessors give an empty optional past the end, and returns nothing when a
 * field it cannot do without is missing. Offsets found in a table are widened to size_t before
 * they are added, so a sum cannot wrap at 16 bits. Where an optional is dereferenced without a
 * test, a has() check on the whole block has come first, so the two must change together. The
 * functions share no state and may be called in any order.
 */
#include "sys/font_collection/font_tables.h"

namespace sys::font_collection {

namespace {

// 16.16 fixed point: 0x00018000 is 98304, and 98304 / 65536 gives 1.5. A double holds each 32-bit
// integer exactly, so rounding happens once, on the way to float.
float fixed_to_float(int32_t v) { return float(double(v) / 65536.0); }

}  // namespace

std::optional<uint16_t> read_units_per_em(Bytes head) {
  auto upem = Reader(head).u16(18);
  if (!upem || *upem == 0) return std::nullopt;
  return upem;
}

std::optional<Os2Style> read_os2(Bytes os2) {
  Reader r(os2);
  auto weight = r.u16(4);
  // The furthest field read, so a table must have at least 64 bytes.
  auto selection = r.u16(62);
  if (!weight || !selection) return std::nullopt;
  bool serif = false;
  auto family_class = r.u16(30), panose = r.u16(32);  // class in the high byte; family type, serif style
  const uint8_t panose_family = panose ? uint8_t(*panose >> 8) : 0, serif_style = panose ? uint8_t(*panose) : 0;
  // Styles 0, 1 and those above 13 do not settle the matter here, so such faces fall through to
  // the family class. A PANOSE word of 0x020B is family 2, style 11: sans.
  if (panose_family == 2 && serif_style >= 2 && serif_style <= 13) {
    serif = serif_style <= 10;  // 11 to 13 are the sans styles
  } else if (family_class) {
    const uint8_t c = uint8_t(*family_class >> 8);
    serif = (c >= 1 && c <= 5) || c == 7;  // oldstyle, transitional, modern, clarendon, slab, freeform
  }
  return Os2Style{*weight, (*selection & 1) != 0, serif};
}

std::optional<std::string> read_family_name(Bytes name) {
  Reader r(name);
  auto count = r.u16(2), storage = r.u16(4);
  if (!count || !storage) return std::nullopt;
  // Best record: typographic family before family; Windows Unicode before Mac Roman.
  int best_rank = -1;
  std::string best;
  for (size_t i = 0; i < *count; ++i) {
    size_t rec = 6 + i * 12;
    auto platform = r.u16(rec), encoding = r.u16(rec + 2), language = r.u16(rec + 4),
         name_id = r.u16(rec + 6), length = r.u16(rec + 8), offset = r.u16(rec + 10);
    // A record cut off by the end of the table ends the scan, since later ones lie further on; a
    // name already found is kept.
    if (!platform || !encoding || !language || !name_id || !length || !offset) break;
    if (*name_id != 1 && *name_id != 16) continue;
    size_t start = size_t(*storage) + *offset;
    // A string outside the table costs only its own record.
    if (!r.has(start, *length)) continue;
    bool windows = *platform == 3 && (*encoding == 1 || *encoding == 10);
    bool mac = *platform == 1 && *encoding == 0;
    bool english = windows ? *language == 0x409 : (mac && *language == 0);
    if (!windows && !mac) continue;
    // Each weight exceeds the sum of those below it, so name ID decides first, then platform, then
    // language. A Mac typographic name in another language scores 8 and beats a Windows English
    // family name at 4 + 2 = 6.
    int rank = (*name_id == 16 ? 8 : 0) + (windows ? 4 : 0) + (english ? 2 : 0);
    // On equal rank the earlier record stays.
    if (rank <= best_rank) continue;
    std::string text;
    if (windows) {
      // UTF-16BE to UTF-8; unpaired surrogates become U+FFFD.
      for (size_t k = 0; k + 1 < *length; k += 2) {
        uint32_t c = (uint32_t(name[start + k]) << 8) | name[start + k + 1];
        if (c >= 0xD800 && c < 0xDC00 && k + 3 < *length) {
          uint32_t lo = (uint32_t(name[start + k + 2]) << 8) | name[start + k + 3];
          if (lo >= 0xDC00 && lo < 0xE000) {
            // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
            // k uses up the low surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
            k += 2;
          } else {
            // Only the first unit is consumed, so the one after it is still decoded by itself.
            c = 0xFFFD;
          }
        } else if (c >= 0xD800 && c < 0xE000) {
          c = 0xFFFD;
        }
        if (c < 0x80) {
          text += char(c);
        } else if (c < 0x800) {
          text += char(0xC0 | (c >> 6));
          text += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
          text += char(0xE0 | (c >> 12));
          text += char(0x80 | ((c >> 6) & 0x3F));
          text += char(0x80 | (c & 0x3F));
        } else {
          text += char(0xF0 | (c >> 18));
          text += char(0x80 | ((c >> 12) & 0x3F));
          text += char(0x80 | ((c >> 6) & 0x3F));
          text += char(0x80 | (c & 0x3F));
        }
      }
    } else {
      for (size_t k = 0; k < *length; ++k) {
        uint8_t b = name[start + k];
        // Mac Roman agrees with ASCII below 0x80 only; the upper half is not mapped.
        text += b < 0x80 ? char(b) : '?';
      }
    }
    // Leaves best_rank alone, so an empty name cannot shut out a lower-ranked one with text.
    if (text.empty()) continue;
    best_rank = rank;
    best = std::move(text);
  }
  if (best_rank < 0) return std::nullopt;
  return best;
}

std::optional<Fvar> read_fvar(Bytes fvar) {
  Reader r(fvar);
  auto axes_offset = r.u16(4), axis_count = r.u16(8), axis_size = r.u16(10),
       instance_count = r.u16(12), instance_size = r.u16(14);
  if (!axes_offset || !axis_count || !axis_size || !instance_count || !instance_size) return std::nullopt;
  // Records longer than the 20 bytes known here are accepted, because the loop steps by the
  // table's own size.
  if (*axis_size < 20) return std::nullopt;
  Fvar out;
  for (size_t i = 0; i < *axis_count; ++i) {
    size_t at = size_t(*axes_offset) + i * *axis_size;
    auto t = r.u32(at);
    auto mn = r.i32(at + 4), df = r.i32(at + 8), mx = r.i32(at + 12);
    auto flags = r.u16(at + 16);
    // A cut axis record rejects the whole table, as the coordinates of each instance are matched
    // to axes by position.
    if (!t || !mn || !df || !mx || !flags) return std::nullopt;
    out.axes.push_back({*t, fixed_to_float(*mn), fixed_to_float(*df), fixed_to_float(*mx), (*flags & 1) != 0});
  }
  size_t instances_at = size_t(*axes_offset) + size_t(*axis_count) * *axis_size;
  // Four bytes of name ID and flags, then one 16.16 value per axis: 12 bytes for two axes.
  // Anything after that in a record is skipped.
  size_t coords_size = 4 + size_t(*axis_count) * 4;
  if (*instance_size < coords_size) return out;  // instances unreadable: axes only
  for (size_t i = 0; i < *instance_count; ++i) {
    size_t at = instances_at + i * *instance_size;
    // Also covers the unchecked i32 reads below; instances before a cut are kept.
    if (!r.has(at, coords_size)) break;
    std::vector<float> coords;
    for (size_t a = 0; a < *axis_count; ++a) coords.push_back(fixed_to_float(*r.i32(at + 4 + a * 4)));
    out.instances.push_back(std::move(coords));
  }
  return out;
}

std::optional<TrakData> read_trak(Bytes trak) {
  Reader r(trak);
  if (!r.has(0, 8)) return std::nullopt;
  auto horiz = r.u16(6);
  // An offset of 0 means the table has no horizontal data.
  if (!horiz || *horiz == 0 || !r.has(*horiz, 4)) return std::nullopt;
  auto n_tracks = r.u16(*horiz), n_sizes = r.u16(*horiz + 2);
  auto size_table = r.u32(*horiz + 4);
  if (!n_tracks || !n_sizes || !size_table || *n_tracks == 0 || *n_sizes == 0) return std::nullopt;
  // An 8-byte header and 8 bytes per track; the entry reads in the loop below depend on this.
  if (!r.has(*horiz, 8 + size_t(*n_tracks) * 8)) return std::nullopt;
  if (!r.has(*size_table, size_t(*n_sizes) * 4)) return std::nullopt;
  TrakData out;
  for (size_t j = 0; j < *n_sizes; ++j) out.sizes.push_back(fixed_to_float(*r.i32(*size_table + j * 4)));
  for (size_t i = 0; i < *n_tracks; ++i) {
    size_t entry = size_t(*horiz) + 8 + i * 8;
    TrackEntry track;
    track.value = fixed_to_float(*r.i32(entry));
    // Counted from the start of the table, like the size table's offset, not from the horizontal
    // data.
    size_t values = *r.u16(entry + 6);
    bool fits = r.has(values, size_t(*n_sizes) * 2);
    // A track whose values do not fit is still listed, with zeros, so per_size keeps the same
    // length as sizes.
    for (size_t j = 0; j < *n_sizes; ++j) track.per_size.push_back(fits ? float(*r.i16(values + j * 2)) : 0.0f);
    out.tracks.push_back(std::move(track));
  }
  return out;
}

}  // namespace sys::font_collection
