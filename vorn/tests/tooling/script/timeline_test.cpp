/*
 * Checks how command-line options and script events together decide which frames a headless run
 * covers, and how mark references become times. Options go through the real argument parser into
 * Timeline::of, which returns a timeline or an error text. The marks are events of the script
 * itself, so the same event list serves resolve_mark and the options that name a mark.
 */
#include "vorn/src/tooling/script/timeline.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vorn::tooling::headless {
namespace {

Ev mark(std::string name, double t) { return {target::Offset{}, kind::Mark{std::move(name)}, t}; }
Ev move(double t) { return {target::Offset{}, kind::Move{}, t}; }

// parse_split returns a pair, and only its first part, the parsed options, matters here.
args::Args options(std::vector<std::string> arguments) {
  return args::Args::parse_split(std::move(arguments)).first;
}

TEST(Timeline, FramesFromOptionsAndScriptEnd) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<Ev> events;
    // In order: frame rate, seconds per frame, start frame, frame count, and two frame numbers
    // that agree in every case below.
    Timeline want;
  };
  // A script's end gets one more second: (2.5 + 1) * 60 = 210, and counting frame 0 makes 211. An
  // "end" mark is taken exactly, 1.0 * 60 = 60, even with a later event. Start 2 at 10 fps is
  // frame 20, so ten frames end on 20 + 10 - 1 = 29.
  const Case cases[] = {
      {"nothing", {}, {}, {60, 1.0 / 60, 0, 0, 0, 0}},
      {"video to a script's end", {"--video", "o.mp4"}, {move(0), move(2.5)}, {60, 1.0 / 60, 0, 211, 210, 210}},
      {"video to the end mark", {"--video", "o.mp4"}, {mark("end", 1.0), move(2.5)}, {60, 1.0 / 60, 0, 61, 60, 60}},
      {"duration 0 is one frame", {"--duration", "0"}, {}, {60, 1.0 / 60, 0, 1, 0, 0}},
      {"frame count 0 is none", {"--frames", "0", "--out", "d"}, {}, {60, 1.0 / 60, 0, 0, 0, 0}},
      {"half a frame a second runs at one", {"--fps", "0.5", "--frames", "3"}, {}, {1, 1, 0, 3, 2, 2}},
      {"start 2, 10 frames at 10 fps", {"--start", "2", "--frames", "10", "--fps", "10"}, {},
       {10, 0.1, 20, 10, 29, 29}},
      {"a snapshot past the frames", {"--frames", "10", "--at", "100"}, {}, {60, 1.0 / 60, 0, 10, 6000, 6000}},
      {"a snapshot after a script", {"--snap", "s.png"}, {move(2)}, {60, 1.0 / 60, 0, 0, 180, 180}},
  };
  for (const Case& c : cases) {
    auto got = Timeline::of(options(c.arguments), c.events);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// "ui-ready" must match as a whole name before its hyphen can be read as a minus sign. "intro-5"
// would be 1 - 5 = -4 and is held at 0. "intro+x" names a known mark and so reports the bad
// offset, while "outro+1" reports the unknown mark without its offset.
TEST(Timeline, MarkReferences) {
  const std::vector<Ev> events = {mark("intro", 1.0), mark("ui-ready", 2.0), mark("menu-open", 3.0)};
  struct Case {
    std::string reference;
    std::optional<double> time;
    std::string error;
  };
  const Case cases[] = {
      {"intro+0.25", 1.25, ""},
      {"intro-5", 0.0, ""},
      {"ui-ready", 2.0, ""},
      {"menu-open+1", 4.0, ""},
      {"intro+x", std::nullopt,
       "invalid mark time \"intro+x\": expected an exact mark name or NAME+SECONDS/NAME-SECONDS "
       "(marks: intro, ui-ready, menu-open)"},
      {"outro", std::nullopt, "no mark \"outro\" in the script (marks: intro, ui-ready, menu-open)"},
      {"outro+1", std::nullopt, "no mark \"outro\" in the script (marks: intro, ui-ready, menu-open)"},
      {"", std::nullopt, "no mark \"\" in the script (marks: intro, ui-ready, menu-open)"},
  };
  for (const Case& c : cases) {
    auto got = resolve_mark(c.reference, events);
    if (c.time) {
      ASSERT_TRUE(got) << c.reference << ": " << got.error();
      EXPECT_DOUBLE_EQ(*got, *c.time) << c.reference;
    } else {
      ASSERT_FALSE(got) << c.reference;
      EXPECT_EQ(got.error(), c.error);
    }
  }
  // Quotes in the name are escaped in the message, and a script without marks lists "none".
  EXPECT_EQ(resolve_mark("a\"b", {}).error(), "no mark \"a\\\"b\" in the script (marks: none)");

  auto at = Timeline::of(options({"--at", "mark:intro+0.5"}), events);
  ASSERT_TRUE(at);
  // (1.0 + 0.5) * 60 = 90 at the default 60 frames a second.
  EXPECT_EQ(at->at_frame, 90u);
  // The start is resolved first, so its failure is the one reported.
  auto both = Timeline::of(options({"--start", "mark:nope", "--at", "mark:never"}), events);
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error(), "no mark \"nope\" in the script (marks: intro, ui-ready, menu-open)");
}

}  // namespace
}  // namespace vorn::tooling::headless
