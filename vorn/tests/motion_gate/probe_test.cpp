/*
 * Feeds hand-built JSON recordings to the probe's reader, and checks both what the motion check
 * finds in a good one and how bad ones are refused. Small helpers make the frames, the snaps and
 * the object around them, and a case swaps in a faulty piece while the rest stays valid. The
 * pieces are joined as plain text, so nothing is validated before the reader sees it.
 */
#include <gtest/gtest.h>

#include "vorn/src/motion_gate/check/check.h"
#include "vorn/tools/motion-gate-probe/reader.h"

namespace vorn::tools::motion_gate_probe {
namespace {

// The head is separate so that a case can drop, add or spoil a leading field. It must hold at
// least one field, because a comma follows it.
std::string recording(const std::string& frames, const std::string& tracks, const std::string& head = R"("width":800,"height":600)") {
  return "{" + head + R"(,"fps":60,"scale":2,"warmup":0,"count_numbers":false,"motion_end":null,"loads":[],"inputs":[],)" +
         R"("frames":)" + frames + R"(,"tracks":)" + tracks + "}";
}

// Zero frames give "[]"; the comma is written before each frame but the first.
std::string frames(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    out += std::string(i ? "," : "") + R"({"wants":true,"scrolling":false,"reasons":0,"tooltip":null,"instances":[],"icons":[]})";
  }
  return out + "]";
}

// The same x goes into both rectangles, so they move together. The paint argument is raw JSON,
// which lets a case pass a malformed object.
std::string snap(int frame, float x, const std::string& paint = "null") {
  return "[" + std::to_string(frame) + ",[" + std::to_string(x) + ",50,100,40],[" + std::to_string(x) +
         ",50,100,40],[0,0],1,1,null,128," + paint + "]";
}

// The card rests at 100 for frames 0 and 1 and at 102 from frame 2 on, so the only step is +2.0 at
// frame 2 and exactly one finding is expected.
TEST(MotionGateProbe, ARecordingReadBackGivesTheRunsFindings) {
  std::string snaps;
  for (int f = 0; f < 6; ++f) snaps += (f ? "," : "") + snap(f, f < 2 ? 100 : 102);
  const auto s = read_recording(recording(
      frames(6), R"([{"path":"card","parent":null,"first_text":null,"texts":[],"values":[],"snaps":[)" + snaps + "]}]"));
  ASSERT_TRUE(s.has_value()) << s.error();
  EXPECT_EQ(motion_gate::check::findings_text(motion_gate::check::check((*s)->recording)),
            "jump             card                                         @2    x 100.0 → 102.0 (+2.0 pt) in one frame\n");
  EXPECT_EQ((*s)->recording.grids.size(), 6u);
  EXPECT_EQ((*s)->recording.grids[0], (*s)->recording.grids[5]);  // identical paint lists share one grid
}

TEST(MotionGateProbe, BrokenOrHostileRecordingsGetOneLine) {
  // Left open inside the snaps array; a case appends its snaps and then closes it with "]}]".
  const std::string track = R"([{"path":"card","parent":null,"first_text":null,"texts":[],"values":[],"snaps":[)";
  // Each text is paired with a fragment its error must contain. The width 1e39 is a valid JSON
  // number but exceeds the largest float, about 3.4e38. Snap frames count from 0, so frame 1 is
  // already past a one-frame recording, and a track whose parent is 0 while it is itself track 0
  // names no other track.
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
    const auto s = read_recording(text);
    ASSERT_FALSE(s.has_value()) << text;
    EXPECT_NE(s.error().find(want), std::string::npos) << s.error();
    EXPECT_EQ(s.error().find('\n'), std::string::npos);
  }
  // A recording with no frames and a window of zero size is valid, and the check then has nothing
  // to find.
  const auto empty = read_recording(recording("[]", "[]", R"("width":0,"height":0)"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(motion_gate::check::check((*empty)->recording).empty());
}

}  // namespace
}  // namespace vorn::tools::motion_gate_probe
