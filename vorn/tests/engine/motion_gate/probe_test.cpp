/*
 * Tests the JSON form of a recording: reading it, writing it, and refusing bad input with a short
 * message. Three helpers assemble the text piece by piece, so a case can spoil one field and leave
 * the others valid. One test reads a written text and checks its findings, another samples a live
 * run and takes it through write and read, and a table holds the broken texts. A recording read
 * back must lead to the same findings as the run it came from.
 */
#include <gtest/gtest.h>

#include "vorn/src/core/motion_rules/check.h"
#include "vorn/src/core/motion_rules/raster.h"
#include "vorn/src/engine/motion_gate/recording_json.h"

namespace vorn::motion_gate::recording_json {
namespace {

// Width and height come in through head, so a case can drop one, give it a bad value or add an
// extra field. The remaining fields stay fixed and well formed.
std::string recording(const std::string& frames, const std::string& tracks, const std::string& head = R"("width":800,"height":600)") {
  return "{" + head + R"(,"fps":60,"scale":2,"warmup":0,"count_numbers":false,"motion_end":null,"loads":[],"inputs":[],)" +
         R"("frames":)" + frames + R"(,"tracks":)" + tracks + "}";
}

std::string frames(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    // The comma goes before each object but the first, so frames(0) gives "[]" and the array is
    // valid for any count.
    out += std::string(i ? "," : "") + R"({"wants":true,"scrolling":false,"reasons":0,"tooltip":null,"instances":[],"icons":[]})";
  }
  return out + "]";
}

// The same x goes into both rectangles, so the element is fully visible wherever it is placed. The
// paint argument is pasted in as raw JSON, which lets a case pass an incomplete object.
std::string snap(int frame, float x, const std::string& paint = "null") {
  return "[" + std::to_string(frame) + ",[" + std::to_string(x) + ",50,100,40],[" + std::to_string(x) +
         ",50,100,40],[0,0],1,1,null,128," + paint + "]";
}

TEST(MotionGateProbe, ARecordingReadBackGivesTheRunsFindings) {
  std::string snaps;
  for (int f = 0; f < 6; ++f) snaps += (f ? "," : "") + snap(f, f < 2 ? 100 : 102);
  const auto s = read(recording(
      frames(6), R"([{"path":"card","parent":null,"first_text":null,"texts":[],"values":[],"snaps":[)" + snaps + "]}]"));
  // Stops the test here with the reader's message, because the lines below dereference the result.
  ASSERT_TRUE(s.has_value()) << s.error();
  // The text is compared with its column padding, so the layout of findings_text is fixed by this
  // line too.
  EXPECT_EQ(check::findings_text(check::check((*s)->recording)),
            "jump             card                                         @2    x 100.0 → 102.0 (+2.0 pt) in one frame\n");
  EXPECT_EQ((*s)->recording.grids.size(), 6u);
  EXPECT_EQ((*s)->recording.grids[0], (*s)->recording.grids[5]);  // identical paint lists share one grid
}

TEST(MotionGateProbe, ASampledRunWrittenAndReadBackIsTheSameRecording) {
  Sampler run(120, 80, 60);
  // Set before the first frame so that the paint records of all twelve frames are kept for
  // write().
  run.keep_paint_lists = true;
  for (size_t f = 0; f < 12; ++f) {
    if (f == 3) run.input("script");
    std::vector<check::SampledElement> elements(2);
    elements[0].path = "app/card";
    elements[0].rect = elements[0].visible = {f < 6 ? 10.0f : 14.5f, 10, 40, 30};
    elements[0].fill_alpha = 1;
    // The phase is present on odd frames (0.25 or 0.75) and absent on even ones, so both forms
    // have to survive the round trip.
    elements[0].loop_phase = f % 2 ? std::optional<double>(0.25 * double(f % 4)) : std::nullopt;
    elements[1].path = "app/card/label";
    elements[1].parent = 0;
    // The quotation marks need escaping in JSON, and the change to "Done" at frame 8 adds a second
    // text entry.
    elements[1].text = f < 8 ? "Save \"now\"" : "Done";
    elements[1].rect = elements[1].visible = {12, 12, 30, 10};
    check::PaintMap paints;
    check::paint::Paint& p = paints[{"app/card", false}];
    p.fill = {f < 9 ? 0.1f : 0.9f, 0.2f, 0.3f, 1};
    // The top bit of a 64-bit number is outside the signed range, so this fails if the value
    // passes through a signed integer on its way.
    p.image = {{1ull << 63, 7}};
    // A value of 1e-7 would become zero if it were printed with six fixed decimals, so it shows
    // whether small floats keep their digits.
    p.effect = std::array<float, 4>{0.5f, 0, 0, 1e-7f};
    p.marks = 64;
    check::raster::Record rec{};
    // Records are in pixels and elements in points. At scale 2 the card's 10, 10, 40, 30 becomes
    // 20, 20, 80, 60.
    rec[0] = elements[0].rect[0] * 2, rec[1] = 20, rec[2] = 80, rec[3] = 60;
    rec[8] = p.fill.r, rec[11] = 1;
    rec[24] = rec[25] = -1e6f, rec[26] = rec[27] = 1e6f;
    const std::vector<check::raster::Record> records = {rec};
    const std::vector<check::raster::IconKey> icons = {{1, 2, 3}};
    // The elements, paints and records are locals of this loop turn, so the sampler has to take
    // what it needs during the call.
    run.frame_with({.wants_frame = f < 10, .reasons = uint16_t(f == 4 ? 0x203 : 0), .scrolling = f == 5,
                    .elements = elements, .paints = &paints, .records = records, .icon_keys = icons, .scale = 2,
                    .tooltip = f == 7 ? std::optional<check::Rect>(check::Rect{1, 2, 3, 4}) : std::nullopt});
  }
  const std::string text = write(run);
  const auto back = read(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  // Writing the result again and comparing the text also catches lost fields that no finding
  // depends on.
  EXPECT_EQ(write(**back), text);
  const auto findings = check::check(run.recording);
  // Two empty reports would be equal as well, so the run must first be shown to produce something:
  // the card jumps 4.5 pt at frame 6.
  EXPECT_FALSE(findings.empty());
  EXPECT_EQ(check::findings_text(check::check((*back)->recording)), check::findings_text(findings));
  for (size_t f = 0; f < 12; ++f) EXPECT_EQ((*back)->recording.grids[f]->cells, run.recording.grids[f]->cells) << f;
}

TEST(MotionGateProbe, BrokenOrHostileRecordingsGetOneLine) {
  // The snaps array is left open, so a case appends its own snaps and then closes everything with
  // "]}]".
  const std::string track = R"([{"path":"card","parent":null,"first_text":null,"texts":[],"values":[],"snaps":[)";
  // Each text is paired with a fragment of the expected message. Some values are just too big for
  // their type: 1e39 is beyond a float, and 70000 is beyond the 65535 of 16-bit reasons.
  const std::pair<std::string, const char*> cases[] = {
      {"", "not JSON"},
      {"[]", "must be an object"},
      {recording(frames(1), "[]", R"("width":800)"), "lacks \"height\""},
      {recording(frames(1), "[]", R"("width":800,"height":600,"extra":1)"), "unknown field \"extra\""},
      {recording(frames(1), "[]", R"("width":1e39,"height":600)"), "width"},
      {recording(frames(1), "[]", R"("width":-1,"height":600)"), "width"},
      {recording(frames(40), "[]", R"("width":16384,"height":16384)"), "more window cells"},
      {recording(frames(1), track + snap(1, 0) + "]}]"), "past the recording's frames"},
      {recording(frames(2), track + snap(1, 0) + "," + snap(0, 0) + "]}]"), "not after"},
      {recording(frames(1), R"([{"path":"a","parent":0,"first_text":null,"texts":[],"values":[],"snaps":[]}])"), "another track"},
      {recording(frames(1), R"([{"path":"a","parent":null,"first_text":null,"texts":[],"values":[],"snaps":[]},)"
                            R"({"path":"a","parent":null,"first_text":null,"texts":[],"values":[],"snaps":[]}])"), "repeats"},
      {recording(frames(1), track + snap(0, 0, "{}") + "]}]"), "lacks \"image\""},
      {recording(R"([{"wants":true,"scrolling":false,"reasons":70000,"tooltip":null,"instances":[],"icons":[]}])", "[]"), "reasons"},
      {recording(R"([{"wants":true,"scrolling":false,"reasons":0,"tooltip":null,"instances":[[1,2]],"icons":[]}])", "[]"), "array of 32"},
  };
  for (const auto& [text, want] : cases) {
    const auto s = read(text);
    ASSERT_FALSE(s.has_value()) << text;
    EXPECT_NE(s.error().find(want), std::string::npos) << s.error();
    // The message must stay on one line even when it quotes a name from the input.
    EXPECT_EQ(s.error().find('\n'), std::string::npos);
  }
  // A window of size zero with no frames is valid input, and the check must cope with the empty
  // lists and find nothing.
  const auto empty = read(recording("[]", "[]", R"("width":0,"height":0)"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(check::check((*empty)->recording).empty());
}

}  // namespace
}  // namespace vorn::motion_gate::recording_json
