/*
 * Turns a sampler's recording into JSON text and back. Reading parses the text, checks the limits
 * that bound memory, builds a sampler, replays the frames into it and then adds the tracks, whose
 * frame numbers are checked against the frames just counted. The small readers take a value
 * together with its path in the document; a mismatch throws Bad, which read turns into its error
 * text. Writing spells out the same field names by hand, so a field added on one side must be
 * added on the other or the text is refused when read back.
 */
#include "vorn/src/engine/motion_gate/recording_json.h"

#include <cfloat>
#include <cstring>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>

#include "base/src/json_strict.h"

namespace vorn::motion_gate::recording_json {

namespace {

using json::Json;
using namespace motion_gate::check;

// Carries a refusal from any depth of the readers up to read, which is the one place that catches
// it. Other exceptions, such as a failed allocation, are not turned into an error text and pass on
// to read's caller.
struct Bad : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Joins path and complaint into one line, as in "tracks[2].snaps[0].rect[3]: must be a number". It
// never returns, so code after a check may rely on the check having held.
[[noreturn]] void bad(const std::string& where, const std::string& what) { throw Bad(where + ": " + what); }

// Checks both ways: first that each listed name is there, then that each name there is listed.
// Callers look fields up by name straight afterwards without testing for them, which holds only
// because the first loop has passed.
void keys_exactly(const Json& j, const std::string& where, std::initializer_list<const char*> keys) {
  if (!j.is_object()) bad(where, "must be an object");
  for (const char* k : keys) {
    if (!j.contains(k)) bad(where, fmt::format("lacks \"{}\"", k));
  }
  for (const auto& [k, v] : j.items()) {
    bool known = false;
    for (const char* name : keys) known = known || k == name;
    if (!known) bad(where, fmt::format("has an unknown field \"{}\"", k));
  }
}

const Json& array(const Json& j, const std::string& where) {
  if (!j.is_array()) bad(where, "must be an array");
  return j;
}

// Settles the length once, so that callers can index from 0 to n - 1 without looking again.
const Json& sized(const Json& j, const std::string& where, size_t n) {
  if (!j.is_array() || j.size() != n) bad(where, fmt::format("must be an array of {}", n));
  return j;
}

double number(const Json& j, const std::string& where) {
  if (!j.is_number()) bad(where, "must be a number");
  return j.get<double>();
}

// A number that a 32-bit float holds without overflowing.
float f32(const Json& j, const std::string& where) {
  const double v = number(j, where);
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // too. 3.4e38 passes; 1e39 is a valid double but would not fit the float it is narrowed to
  // below.
  if (!(std::abs(v) <= double(FLT_MAX))) bad(where, "is out of the 32-bit float range");
  return float(v);
}

// The default limit is 2^53, up to which a double holds every whole number exactly. Callers that
// store into a narrower type pass that type's greatest value, 0xFFFF for a uint16_t say, so their
// casts lose nothing.
uint64_t whole(const Json& j, const std::string& where, uint64_t max = (uint64_t(1) << 53)) {
  if (!j.is_number_unsigned()) bad(where, "must be a whole number of 0 or more");
  const uint64_t v = j.get<uint64_t>();
  if (v > max) bad(where, fmt::format("must be at most {}", max));
  return v;
}

bool boolean(const Json& j, const std::string& where) {
  if (!j.is_boolean()) bad(where, "must be true or false");
  return j.get<bool>();
}

std::string text(const Json& j, const std::string& where) {
  if (!j.is_string()) bad(where, "must be a string");
  return j.get<std::string>();
}

// Takes exactly N numbers and names the failing one by its index, so a bad third value of "width"
// style paths would end in "[2]".
template <size_t N>
std::array<float, N> floats(const Json& j, const std::string& where) {
  sized(j, where, N);
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = f32(j[i], fmt::format("{}[{}]", where, i));
  return out;
}

color::Color colour(const Json& j, const std::string& where) {
  const auto c = floats<4>(j, where);
  return {c[0], c[1], c[2], c[3]};
}

// Reads the object paint_text writes. Image and effect may be null and then stay unset in the
// result; the other fields must hold a value of their type.
paint::Paint read_paint(const Json& j, const std::string& where) {
  keys_exactly(j, where,
               {"image", "fill", "border", "text_color", "shadow", "gradient_from", "outline", "gradient_to", "hover",
                "press", "effect", "radius", "border_width", "blur", "backdrop_blur", "shadow_blur", "z", "marks",
                "at_once", "instant"});
  paint::Paint p;
  if (!j["image"].is_null()) {
    const Json& im = sized(j["image"], where + ".image", 2);
    // The two image numbers may use all 64 bits, past the 2^53 that whole allows by default.
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    p.image = {{whole(im[0], where + ".image[0]", max), whole(im[1], where + ".image[1]", max)}};
  }
  p.fill = colour(j["fill"], where + ".fill");
  p.border = colour(j["border"], where + ".border");
  p.text_color = colour(j["text_color"], where + ".text_color");
  p.shadow = colour(j["shadow"], where + ".shadow");
  p.gradient_from = colour(j["gradient_from"], where + ".gradient_from");
  p.outline = colour(j["outline"], where + ".outline");
  p.gradient_to = colour(j["gradient_to"], where + ".gradient_to");
  p.hover = f32(j["hover"], where + ".hover");
  p.press = f32(j["press"], where + ".press");
  if (!j["effect"].is_null()) p.effect = floats<4>(j["effect"], where + ".effect");
  p.radius = f32(j["radius"], where + ".radius");
  p.border_width = f32(j["border_width"], where + ".border_width");
  p.blur = f32(j["blur"], where + ".blur");
  p.backdrop_blur = f32(j["backdrop_blur"], where + ".backdrop_blur");
  p.shadow_blur = f32(j["shadow_blur"], where + ".shadow_blur");
  p.z = uint32_t(whole(j["z"], where + ".z", 0xFFFFFFFFu));
  p.marks = uint16_t(whole(j["marks"], where + ".marks", 0xFFFF));
  p.at_once = uint16_t(whole(j["at_once"], where + ".at_once", 0xFFFF));
  p.instant = boolean(j["instant"], where + ".instant");
  return p;
}

// Reads [frame, text] pairs. Frames must exist and may not go backwards, but may repeat: 3, 3, 5
// is accepted and 3, 2 is refused. An empty list is fine.
Entries read_entries(const Json& j, const std::string& where, size_t frames) {
  Entries out;
  array(j, where);
  for (size_t i = 0; i < j.size(); ++i) {
    const std::string at = fmt::format("{}[{}]", where, i);
    sized(j[i], at, 2);
    const uint64_t f = whole(j[i][0], at + "[0]");
    if (f >= frames) bad(at, "names a frame past the recording's frames");
    if (!out.empty() && f < out.back().first) bad(at, "is out of frame order");
    out.emplace_back(size_t(f), text(j[i][1], at + "[1]"));
  }
  return out;
}

// Replays each frame into the recording without any elements; what the elements did comes later
// from read_tracks. It must run first, because the frame count it leaves is the bound for the
// frame numbers in the tracks.
void read_frames(const Json& j, Sampler& s, float scale) {
  array(j, "frames");
  Recording& r = s.recording;
  std::vector<raster::Record> records;
  std::vector<raster::IconKey> icons;
  for (size_t f = 0; f < j.size(); ++f) {
    const std::string where = fmt::format("frames[{}]", f);
    const Json& fr = j[f];
    keys_exactly(fr, where, {"wants", "scrolling", "reasons", "tooltip", "instances", "icons"});
    r.wants_frame.push_back(boolean(fr["wants"], where + ".wants"));
    // The reasons go in as one 16-bit mask that still carries the instant commit in bit 9, the
    // form in which write puts it together.
    r.commit(boolean(fr["scrolling"], where + ".scrolling"), uint16_t(whole(fr["reasons"], where + ".reasons", 0xFFFF)));
    records.clear();
    icons.clear();
    const Json& list = array(fr["instances"], where + ".instances");
    for (size_t i = 0; i < list.size(); ++i) records.push_back(floats<32>(list[i], fmt::format("{}.instances[{}]", where, i)));
    const Json& keys = array(fr["icons"], where + ".icons");
    for (size_t i = 0; i < keys.size(); ++i) {
      const auto k = floats<3>(keys[i], fmt::format("{}.icons[{}]", where, i));
      raster::IconKey bits{};
      // Icon keys are kept as the bit patterns of floats, so the bytes are copied rather than the
      // value converted: 1.0 becomes 0x3F800000, not 1.
      for (size_t c = 0; c < 3; ++c) std::memcpy(&bits[c], &k[c], 4);
      icons.push_back(bits);
    }
    // No elements are sampled here, so the frame is counted by hand.
    ++r.frames;
    // Goes through the sampler's own grid cache, so a run of frames with the same records shares
    // one grid instead of rasterising each anew.
    r.grid(s.grid_for(records, icons, scale));
    s.paint_lists.push_back({records, icons, scale});
    // Passed on even when empty, so that each frame gets its own tooltip entry and the entries
    // stay in step with the frames.
    std::optional<Rect> tip;
    if (!fr["tooltip"].is_null()) tip = floats<4>(fr["tooltip"], where + ".tooltip");
    r.tooltip(tip);
  }
}

// Rebuilds the tracks in document order. A track's place in the array is its identity: by_name and
// the parent fields both refer to it, so no track may be skipped or reordered.
void read_tracks(const Json& j, Recording& r) {
  array(j, "tracks");
  const size_t n = j.size();
  for (size_t t = 0; t < n; ++t) {
    const std::string where = fmt::format("tracks[{}]", t);
    const Json& tj = j[t];
    keys_exactly(tj, where, {"path", "parent", "first_text", "texts", "values", "snaps"});
    Track track;
    track.path = text(tj["path"], where + ".path");
    // The index is entered before the track itself is appended at the end of the loop body, where
    // it lands at that same position t. The path is copied here, since the track is moved from
    // later.
    if (!r.by_name.try_emplace(track.path, t).second) bad(where + ".path", "repeats an earlier track's path");
    if (!tj["parent"].is_null()) {
      const uint64_t p = whole(tj["parent"], where + ".parent");
      // Checked against the number of tracks in the document, not those read so far, so a parent
      // may come later in the list. With 4 tracks, track 1 may name 0, 2 or 3.
      if (p >= n || p == t) bad(where + ".parent", "must name another track");
      track.parent = size_t(p);
    }
    if (!tj["first_text"].is_null()) track.first_text = text(tj["first_text"], where + ".first_text");
    track.texts = read_entries(tj["texts"], where + ".texts", r.frames);
    track.values = read_entries(tj["values"], where + ".values", r.frames);
    const Json& snaps = array(tj["snaps"], where + ".snaps");
    for (size_t k = 0; k < snaps.size(); ++k) {
      const std::string at = fmt::format("{}.snaps[{}]", where, k);
      const Json& sj = sized(snaps[k], at, 9);
      const uint64_t f = whole(sj[0], at + "[0]");
      if (f >= r.frames) bad(at, "names a frame past the recording's frames");
      // Stricter than for texts and values: a track has at most one snap a frame, so an equal
      // frame number is refused as well.
      if (!track.snaps.empty() && f <= track.snaps.back().first) bad(at, "is not after the track's previous snap");
      Snap s;
      s.rect = floats<4>(sj[1], at + ".rect");
      s.vis = floats<4>(sj[2], at + ".vis");
      s.offset = floats<2>(sj[3], at + ".offset");
      s.opacity = f32(sj[4], at + ".opacity");
      s.scale = f32(sj[5], at + ".scale");
      // JSON has no NaN, so a NaN phase travels as null. This is the one snap number for which
      // null is accepted.
      s.phase = sj[6].is_null() ? std::numeric_limits<float>::quiet_NaN() : f32(sj[6], at + ".phase");
      s.flags = uint8_t(whole(sj[7], at + ".flags", 0xFF));
      track.snaps.emplace_back(size_t(f), s);
      // Pushed for each snap, with nothing in it where the paint is null, because paints is
      // matched to snaps by index.
      track.paints.push_back(sj[8].is_null() ? std::nullopt : std::optional<paint::Paint>(read_paint(sj[8], at + ".paint")));
    }
    r.tracks.push_back(std::move(track));
  }
}

}  // namespace

std::expected<std::unique_ptr<Sampler>, std::string> read(std::string_view text_in) {
  auto parsed = json::parse_strict(text_in);
  if (!parsed) return std::unexpected("the recording is not JSON: " + parsed.error().message);
  const Json& j = *parsed;
  // The readers below throw; everything that calls them stays inside this block so that the caller
  // sees only a returned error.
  try {
    keys_exactly(j, "the recording",
                 {"width", "height", "fps", "scale", "warmup", "count_numbers", "motion_end", "loads", "inputs", "frames",
                  "tracks"});
    const float width = f32(j["width"], "width"), height = f32(j["height"], "height");
    if (!(width >= 0 && width <= kMaxSide)) bad("width", fmt::format("must lie from 0 to {}", kMaxSide));
    if (!(height >= 0 && height <= kMaxSide)) bad("height", fmt::format("must lie from 0 to {}", kMaxSide));
    const double fps = number(j["fps"], "fps");
    if (!(fps > 0 && fps <= 1000)) bad("fps", "must be above 0 and at most 1000");
    const float scale = f32(j["scale"], "scale");
    if (!(scale > 0 && scale <= 16)) bad("scale", "must be above 0 and at most 16");
    const Json& frames = array(j["frames"], "frames");
    // Counts the cells before any grid is made, in doubles so that the product cannot wrap. A
    // window of 1280 by 800 has 107 by 67 cells of 12 points, 7169 a frame, so kMaxCells of
    // 67108864 allows 9360 frames. A window of zero size still counts one cell a frame.
    const double cells = std::max(1.0, std::ceil(width / 12.0)) * std::max(1.0, std::ceil(height / 12.0));
    if (cells * double(frames.size()) > kMaxCells) bad("frames", "hold more window cells than a recording may");

    // Built only once size, rate, scale and frame count have passed their limits. If a later field
    // is refused, the exception frees the half-filled sampler.
    auto sampler = std::make_unique<Sampler>(width, height, fps);
    Recording& r = sampler->recording;
    r.warmup = size_t(whole(j["warmup"], "warmup"));
    r.count_numbers = boolean(j["count_numbers"], "count_numbers");
    if (!j["motion_end"].is_null()) r.motion_end = size_t(whole(j["motion_end"], "motion_end"));
    const Json& loads = array(j["loads"], "loads");
    for (size_t i = 0; i < loads.size(); ++i) r.loads.push_back(size_t(whole(loads[i], fmt::format("loads[{}]", i))));
    const Json& inputs = array(j["inputs"], "inputs");
    for (size_t i = 0; i < inputs.size(); ++i) {
      const std::string at = fmt::format("inputs[{}]", i);
      sized(inputs[i], at, 2);
      r.inputs.emplace_back(size_t(whole(inputs[i][0], at + "[0]")), text(inputs[i][1], at + "[1]"));
    }
    // read_frames appends the paint lists itself; the flag makes the sampler's state agree with
    // having them, and the result can be given to write again.
    sampler->keep_paint_lists = true;
    read_frames(frames, *sampler, scale);
    read_tracks(j["tracks"], r);
    return sampler;
  } catch (const Bad& e) {
    return std::unexpected(std::string(e.what()));
  }
}

namespace {

// Shortest text that reads back as the same float; a number JSON cannot hold is written as null
// and refused when read back.
std::string num(float v) { return std::isfinite(v) ? fmt::format("{}", v) : "null"; }

// The counterpart of floats: [1,0.5] for two values, each going through num and so null where it
// is not finite.
template <size_t N>
std::string nums(const std::array<float, N>& v) {
  std::string out = "[";
  for (size_t i = 0; i < N; ++i) out += (i ? "," : "") + num(v[i]);
  return out + "]";
}

// Leaves the escaping of quotes, backslashes and control characters to the JSON library, since
// paths and labels are free text.
std::string quoted(const std::string& text) { return Json(text).dump(); }

std::string colour_text(const color::Color& c) { return nums<4>({c.r, c.g, c.b, c.a}); }

// Field names must match the list in read_paint exactly. In the format text a doubled brace gives
// one brace, and the arguments follow the order of the placeholders.
std::string paint_text(const paint::Paint& p) {
  return fmt::format(
      R"({{"image":{},"fill":{},"border":{},"text_color":{},"shadow":{},"gradient_from":{},"outline":{},)"
      R"("gradient_to":{},"hover":{},"press":{},"effect":{},"radius":{},"border_width":{},"blur":{},)"
      R"("backdrop_blur":{},"shadow_blur":{},"z":{},"marks":{},"at_once":{},"instant":{}}})",
      p.image ? fmt::format("[{},{}]", p.image->first, p.image->second) : "null", colour_text(p.fill),
      colour_text(p.border), colour_text(p.text_color), colour_text(p.shadow), colour_text(p.gradient_from),
      colour_text(p.outline), colour_text(p.gradient_to), num(p.hover), num(p.press), p.effect ? nums<4>(*p.effect) : "null",
      num(p.radius), num(p.border_width), num(p.blur), num(p.backdrop_blur), num(p.shadow_blur), p.z, p.marks, p.at_once,
      p.instant);
}

std::string entries_text(const Entries& entries) {
  std::string out = "[";
  for (size_t i = 0; i < entries.size(); ++i) {
    out += fmt::format("{}[{},{}]", i ? "," : "", entries[i].first, quoted(entries[i].second));
  }
  return out + "]";
}

}  // namespace

// Builds the text by appending, with a comma before every item but the first. Nothing is checked
// here: a value outside the limits is still written, and it is read that refuses it.
std::string write(const Sampler& s) {
  const Recording& r = s.recording;
  // The document has a single scale for all frames: that of the first kept paint list, or 1 when
  // none was kept.
  std::string out = fmt::format(R"({{"width":{},"height":{},"fps":{},"scale":{},"warmup":{},"count_numbers":{},)",
                                num(r.width), num(r.height), r.fps,
                                num(s.paint_lists.empty() ? 1.0f : s.paint_lists.front().scale), r.warmup, r.count_numbers);
  out += fmt::format(R"("motion_end":{},"loads":[)", r.motion_end ? std::to_string(*r.motion_end) : "null");
  for (size_t i = 0; i < r.loads.size(); ++i) out += fmt::format("{}{}", i ? "," : "", r.loads[i]);
  out += R"(],"inputs":[)";
  for (size_t i = 0; i < r.inputs.size(); ++i) out += fmt::format("{}[{},{}]", i ? "," : "", r.inputs[i].first, quoted(r.inputs[i].second));
  out += R"(],"frames":[)";
  // The frame count leads. The lists kept per frame may be shorter, so each lookup tests its
  // length first and falls back to false, 0 or null.
  for (size_t f = 0; f < r.frames; ++f) {
    const bool scrolling = f < r.commits.size() && r.commits[f].first;
    // The recording holds the instant commit apart from the causes, and it is put back here as bit
    // 9. Causes of 5 with an instant commit are written as 5 + 512 = 517.
    const uint16_t reasons =
        uint16_t((f < r.commits.size() ? r.commits[f].second : 0) | (f < r.instant.size() && r.instant[f] ? 1u << 9 : 0));
    const auto& tip = f < r.tooltips.size() ? r.tooltips[f] : std::nullopt;
    out += fmt::format(R"({}{{"wants":{},"scrolling":{},"reasons":{},"tooltip":{},"instances":[)", f ? "," : "",
                       f < r.wants_frame.size() && r.wants_frame[f], scrolling, reasons, tip ? nums<4>(*tip) : "null");
    if (f < s.paint_lists.size()) {
      const auto& list = s.paint_lists[f];
      for (size_t i = 0; i < list.records.size(); ++i) out += (i ? "," : "") + nums<32>(list.records[i]);
      out += R"(],"icons":[)";
      for (size_t i = 0; i < list.icon_keys.size(); ++i) {
        // Turns the key's bits back into the floats they came from, the reverse of the copy in
        // read_frames.
        std::array<float, 3> k;
        std::memcpy(k.data(), list.icon_keys[i].data(), sizeof k);
        out += (i ? "," : "") + nums<3>(k);
      }
    } else {
      // Closes the instances and opens the icons just as the other branch does, so the closing
      // text below fits both.
      out += R"(],"icons":[)";
    }
    out += "]}";
  }
  out += R"(],"tracks":[)";
  for (size_t t = 0; t < r.tracks.size(); ++t) {
    const Track& track = r.tracks[t];
    out += fmt::format(R"({}{{"path":{},"parent":{},"first_text":{},"texts":{},"values":{},"snaps":[)", t ? "," : "",
                       quoted(track.path), track.parent ? std::to_string(*track.parent) : "null",
                       track.first_text ? quoted(*track.first_text) : "null", entries_text(track.texts),
                       entries_text(track.values));
    for (size_t k = 0; k < track.snaps.size(); ++k) {
      const auto& [f, sn] = track.snaps[k];
      // A snap without a paint, or past the end of the paints, is written with null in its ninth
      // place.
      const paint::Paint* p = k < track.paints.size() && track.paints[k] ? &*track.paints[k] : nullptr;
      out += fmt::format("{}[{},{},{},{},{},{},{},{},{}]", k ? "," : "", f, nums<4>(sn.rect), nums<4>(sn.vis),
                         nums<2>(sn.offset), num(sn.opacity), num(sn.scale), num(sn.phase), sn.flags,
                         p ? paint_text(*p) : "null");
    }
    out += "]}";
  }
  return out + "]}";
}

}  // namespace vorn::motion_gate::recording_json
