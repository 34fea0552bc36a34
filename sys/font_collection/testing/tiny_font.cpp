/*
 * Writes a TrueType font byte by byte. Each table is built in its own big-endian Out buffer and
 * stored under its tag; the end of the function then lays out the directory and the padded tables.
 * Glyph 0 stands for missing characters, and the code point at sorted position i gets glyph i + 1.
 * The glyph count derived from this has to agree in 'maxp', 'hhea', 'hmtx' and 'loca', so a change
 * to the numbering touches all of them.
 */
#include "sys/font_collection/testing/tiny_font.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace sys::font_collection::tiny {

namespace {

struct Out {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(uint8_t(v)); }
  void u16(uint32_t v) { u8(v >> 8); u8(v); }
  void u32(uint32_t v) { u16(v >> 16); u16(v); }
  // 1.5 becomes 98304, written 00 01 80 00. Going through int32_t gives negative values their
  // two's complement form: -1 is FF FF 00 00.
  void fixed(float v) { u32(uint32_t(int32_t(std::lround(double(v) * 65536.0)))); }
  void pad4() { while (b.size() % 4) u8(0); }
};

// The tag must have four characters.
uint32_t tag_of(const std::string& t) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

}  // namespace

std::vector<uint8_t> build_tiny_font(const TinyFont& f) {
  std::vector<uint32_t> cps = f.code_points;
  // Format 12 needs its groups in ascending order, and the first and last characters in 'OS/2' are
  // taken from the ends. The code points should be distinct, as each one gets a group.
  std::sort(cps.begin(), cps.end());
  uint16_t glyphs = uint16_t(cps.size() + 1);
  std::map<std::string, std::vector<uint8_t>> tables;

  Out head;
  head.u32(0x00010000); head.u32(0x00010000); head.u32(0); head.u32(0x5F0F3CF5);
  head.u16(0); head.u16(f.units_per_em);
  for (int i = 0; i < 4; ++i) head.u32(0);  // created, modified
  head.u16(0); head.u16(0); head.u16(f.advance); head.u16(f.units_per_em);
  // The italic bit here is bit 1, while 'OS/2' below uses bit 0; both follow the same flag. The
  // fourth word, 0, selects the short offsets that 'loca' is written with.
  head.u16(f.italic ? 2 : 0); head.u16(8); head.u16(2); head.u16(0); head.u16(0);
  tables["head"] = head.b;

  Out hhea;
  hhea.u32(0x00010000); hhea.u16(800); hhea.u16(uint16_t(-200)); hhea.u16(0); hhea.u16(f.advance);
  hhea.u16(0); hhea.u16(0); hhea.u16(f.advance); hhea.u16(1); hhea.u16(0); hhea.u16(0);
  for (int i = 0; i < 4; ++i) hhea.u16(0);
  // Every glyph has a full advance and bearing pair in 'hmtx', so the metric count equals the
  // glyph count.
  hhea.u16(0); hhea.u16(glyphs);
  tables["hhea"] = hhea.b;

  Out maxp;
  maxp.u32(0x00010000); maxp.u16(glyphs);
  for (int i = 0; i < 13; ++i) maxp.u16(i == 0 ? 4 : i == 1 ? 1 : i == 5 ? 2 : 0);
  tables["maxp"] = maxp.b;

  Out hmtx;
  for (uint16_t g = 0; g < glyphs; ++g) { hmtx.u16(f.advance); hmtx.u16(0); }
  tables["hmtx"] = hmtx.b;

  Out loca;  // short offsets, every glyph empty
  // One entry more than there are glyphs, since a glyph ends where the next begins. Four code
  // points make 5 glyphs and 6 entries.
  for (uint16_t g = 0; g <= glyphs; ++g) loca.u16(0);
  tables["loca"] = loca.b;
  tables["glyf"] = {0, 0, 0, 0};

  Out post;
  post.u32(0x00030000); post.u32(0); post.u16(0); post.u16(0); post.u32(0);
  for (int i = 0; i < 4; ++i) post.u32(0);
  tables["post"] = post.b;

  Out os2;
  os2.u16(4); os2.u16(f.advance); os2.u16(f.weight); os2.u16(5); os2.u16(0);
  for (int i = 0; i < 10; ++i) os2.u16(0);
  os2.u16(0);  // family class
  for (int i = 0; i < 10; ++i) os2.u8(0);  // panose
  for (int i = 0; i < 4; ++i) os2.u32(0);
  os2.u32(0x20202020);
  // Lands at byte 62, where read_os2 looks for it: 10 bytes of leading words, 20 of metrics, 2 of
  // class, 10 of PANOSE, 16 of ranges and 4 of vendor tag. Bit 0 is italic, bit 6 regular.
  os2.u16(f.italic ? 0x01 : 0x40);
  // The field has 16 bits, so a code point such as 0x1F600 is written as 0xFFFF.
  os2.u16(cps.empty() ? 0 : std::min<uint32_t>(cps.front(), 0xFFFF));
  os2.u16(cps.empty() ? 0 : std::min<uint32_t>(cps.back(), 0xFFFF));
  os2.u16(800); os2.u16(uint16_t(-200)); os2.u16(0); os2.u16(800); os2.u16(200);
  os2.u32(0); os2.u32(0); os2.u16(500); os2.u16(700); os2.u16(0); os2.u16(' '); os2.u16(1);
  tables["OS/2"] = os2.b;

  // cmap: format 12 covers every plane.
  Out cmap;
  // One encoding record, Windows with full Unicode; its subtable starts at 12, after the 4-byte
  // header and this 8-byte record.
  cmap.u16(0); cmap.u16(1); cmap.u16(3); cmap.u16(10); cmap.u32(12);
  // The length counts the 16-byte subtable header and 12 bytes per group: 64 for four code points.
  cmap.u16(12); cmap.u16(0); cmap.u32(16 + 12 * uint32_t(cps.size())); cmap.u32(0);
  cmap.u32(uint32_t(cps.size()));
  for (size_t i = 0; i < cps.size(); ++i) { cmap.u32(cps[i]); cmap.u32(cps[i]); cmap.u32(uint32_t(i + 1)); }
  tables["cmap"] = cmap.b;

  Out name;
  std::vector<std::pair<uint16_t, std::string>> names = {{1, f.family}, {2, f.italic ? "Italic" : "Regular"}, {4, f.family}};
  // Strings start after the 6-byte header and the records: at 42 for three names.
  name.u16(0); name.u16(uint16_t(names.size())); name.u16(uint16_t(6 + 12 * names.size()));
  Out storage;
  for (auto& [id, text] : names) {
    name.u16(3); name.u16(1); name.u16(0x409); name.u16(id);
    // The storage size is taken before this text is appended, so it is the text's own offset.
    // Lengths are in bytes, two per character.
    name.u16(uint16_t(text.size() * 2)); name.u16(uint16_t(storage.b.size()));
    // Each char becomes one UTF-16 unit, so names are expected to be ASCII.
    for (char c : text) storage.u16(uint8_t(c));
  }
  name.b.insert(name.b.end(), storage.b.begin(), storage.b.end());
  tables["name"] = name.b;

  if (!f.axes.empty()) {
    Out fvar;
    uint16_t axis_count = uint16_t(f.axes.size());
    fvar.u16(1); fvar.u16(0); fvar.u16(16); fvar.u16(2); fvar.u16(axis_count); fvar.u16(20);
    fvar.u16(uint16_t(f.instances.size())); fvar.u16(uint16_t(4 + 4 * axis_count));
    for (const TinyAxis& a : f.axes) {
      fvar.u32(tag_of(a.tag)); fvar.fixed(a.minimum); fvar.fixed(a.default_value); fvar.fixed(a.maximum);
      fvar.u16(a.hidden ? 1 : 0); fvar.u16(256);
    }
    for (const auto& inst : f.instances) {
      fvar.u16(257); fvar.u16(0);
      // Each instance must have one coordinate per axis, because the record size written above
      // assumes it.
      for (float c : inst) fvar.fixed(c);
    }
    tables["fvar"] = fvar.b;
  }
  if (f.stat) {
    Out stat;
    // A header alone, with no axes and no axis values; the last word names the style string, name
    // ID 2.
    stat.u16(1); stat.u16(1); stat.u16(8); stat.u16(0); stat.u32(0); stat.u16(0); stat.u32(0); stat.u16(2);
    tables["STAT"] = stat.b;
  }
  if (!f.tracks.empty()) {
    Out trak;
    uint16_t n_tracks = uint16_t(f.tracks.size()), n_sizes = uint16_t(f.trak_sizes.size());
    trak.u32(0x00010000); trak.u16(0); trak.u16(12); trak.u16(0); trak.u16(0);
    // The 12-byte table header, the 8-byte track data header and 8 bytes per track. Two tracks and
    // three sizes put the sizes at 36 and the values at 48, with the second track's row at 54.
    uint32_t size_table = 12 + 8 + 8u * n_tracks;
    uint32_t values_at = size_table + 4u * n_sizes;
    trak.u16(n_tracks); trak.u16(n_sizes); trak.u32(size_table);
    for (size_t i = 0; i < f.tracks.size(); ++i) {
      trak.fixed(f.tracks[i].value); trak.u16(256); trak.u16(uint16_t(values_at + i * 2 * n_sizes));
    }
    for (float s : f.trak_sizes) trak.fixed(s);
    for (const TinyTrack& t : f.tracks) {
      // Short rows are filled with zeros and long ones cut, so each row keeps the width its offset
      // was computed from.
      for (size_t j = 0; j < n_sizes; ++j) trak.u16(uint16_t(j < t.per_size.size() ? t.per_size[j] : 0));
    }
    tables["trak"] = trak.b;
  }

  Out out;
  uint16_t n = uint16_t(tables.size());
  uint16_t pow2 = 1, log2 = 0;
  // Largest power of two not above n. Ten tables give 8 and 3, so the directory header holds 128,
  // 3 and 160 - 128 = 32.
  while (pow2 * 2 <= n) { pow2 *= 2; ++log2; }
  out.u32(0x00010000); out.u16(n); out.u16(pow2 * 16); out.u16(log2); out.u16(n * 16 - pow2 * 16);
  uint32_t offset = 12 + 16u * n;
  std::vector<uint8_t> body;
  for (auto& [t, data] : tables) {  // std::map keeps tags sorted, as the directory needs
    uint32_t sum = 0;
    std::vector<uint8_t> padded = data;
    while (padded.size() % 4) padded.push_back(0);
    for (size_t i = 0; i < padded.size(); i += 4) {
      // The checksum adds big-endian 32-bit words and wraps on overflow, hence the padded copy.
      sum += (uint32_t(padded[i]) << 24) | (uint32_t(padded[i + 1]) << 16) | (uint32_t(padded[i + 2]) << 8) | padded[i + 3];
    }
    // The length is the unpadded one, while offsets advance by padded sizes and so stay multiples
    // of 4.
    out.u32(tag_of(t)); out.u32(sum); out.u32(offset + uint32_t(body.size())); out.u32(uint32_t(data.size()));
    body.insert(body.end(), padded.begin(), padded.end());
  }
  out.b.insert(out.b.end(), body.begin(), body.end());
  return out.b;
}

}  // namespace sys::font_collection::tiny
