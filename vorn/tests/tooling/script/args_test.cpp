/*
 * Pins down how command-line arguments become an Args value, which ones are left for the app, and
 * when the result asks for a headless run. Bad input ends the process instead of returning an
 * error, so those cases run as death tests in child processes, while valid lists are parsed in
 * place and compared field by field. Most tests use parse_split, which returns the options and the
 * leftovers as a pair. parse_from also records the leftovers for the whole process, so the one
 * test that calls it depends on being the first to do so.
 */
#include "vorn/src/core/dev_options/args.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn::tooling::args {
namespace {

using Strings = std::vector<std::string>;

// Drops the leftover arguments. Pass only valid lists: a malformed one would exit the test program
// itself.
Args parsed(Strings arguments) { return Args::parse_split(std::move(arguments)).first; }

// GoogleTest runs suites whose names end in DeathTest before the others, so the forks happen
// before other tests can start threads.
TEST(ArgsDeathTest, EveryMalformedOptionStopsWithItsMessageAndStatusTwo) {
  struct Case {
    Strings arguments;
    std::string message;
  };
  // Values are quoted back untrimmed, so " auto" yields two spaces after the colon. "auto" must
  // match exactly, while " 0 " is read as the number 0 and then refused for its range. "0x10" as a
  // size means width 0 and height 10, which fails on the width, and a capital X does not separate
  // the two. Fractions such as 2.9 are refused, not rounded. For --crop, "1,2,3" is a bad
  // rectangle and not a key, but "12" is taken as a key and fails only because --snap is absent.
  const Case cases[] = {
      {{"--size"}, "--size needs a value"},
      {{"--snap", "a.png", "--fps"}, "--fps needs a value"},
      {{"--at", "soon"}, "not a number: soon"},
      {{"--duration", " auto"}, "not a number:  auto"},
      {{"--every", "0x10"}, "not a number: 0x10"},
      {{"--frames", "-1"}, "--frames is a whole number, at least 0: -1"},
      {{"--frames", "nan"}, "--frames is a whole number, at least 0: nan"},
      {{"--frames", "1.5"}, "--frames is a whole number, at least 0: 1.5"},
      {{"--frames", "inf"}, "--frames is a whole number, at least 0: inf"},
      {{"--every", "0"}, "--every is a whole number above 0: 0"},
      {{"--every", "-1"}, "--every is a whole number above 0: -1"},
      {{"--every", "nan"}, "--every is a whole number above 0: nan"},
      {{"--every", "inf"}, "--every is a whole number above 0: inf"},
      {{"--every", "2.9"}, "--every is a whole number above 0: 2.9"},
      {{"--cols", "0"}, "--cols is a whole number above 0: 0"},
      {{"--cols", "-3"}, "--cols is a whole number above 0: -3"},
      {{"--cols", "nan"}, "--cols is a whole number above 0: nan"},
      {{"--fps", "0"}, "--fps is a number above 0: 0"},
      {{"--fps", "-1"}, "--fps is a number above 0: -1"},
      {{"--fps", "nan"}, "--fps is a number above 0: nan"},
      {{"--fps", "inf"}, "--fps is a number above 0: inf"},
      {{"--duration", "-1"}, "--duration is auto or seconds, at least 0: -1"},
      {{"--size", "1280X800"}, "--size is WxH, both above 0: 1280X800"},
      {{"--size", "0x10"}, "--size is WxH, both above 0: 0x10"},
      {{"--size", "1280x"}, "--size is WxH, both above 0: 1280x"},
      {{"--scale", " 0 "}, "--scale is a number above 0:  0 "},
      {{"--scroll-bars", "sometimes"}, "--scroll-bars is when-scrolling, always or automatic: sometimes"},
      {{"--keys-theme", " dark"}, "--keys-theme is auto, light or dark"},
      {{"--crop", "1,2,3"}, "--crop is x,y,w,h in points, or an element's key or path"},
      {{"--crop", "1,2,3,4,"}, "--crop is x,y,w,h in points, or an element's key or path"},
      {{"--html-widths", "360,"}, "--html-widths is a list of widths above 0, at most 8192: 360,"},
      {{"--html-widths", "0,640"}, "--html-widths is a list of widths above 0, at most 8192: 0,640"},
      {{"--html-widths", "360,1e30"}, "--html-widths is a list of widths above 0, at most 8192: 360,1e30"},
      {{"--snap-on-patch"}, "live editing requires the vorn/hot feature; use scripts/vorn-dev"},
      {{"--whole-window", "--variant", "2"}, "--variant needs --playground"},
      {{"--crop", "12"}, "--crop KEY needs --snap"},
      {{"--whole-window", "--snap", "x.png"}, "--whole-window needs --playground and --snap"},
  };
  for (const Case& c : cases) {
    // The matcher sees all of the child's standard error, so Eq demands exactly the message and
    // one newline, with no other output.
    EXPECT_EXIT(Args::parse_split(c.arguments), testing::ExitedWithCode(2), testing::Eq(c.message + "\n"))
        << c.message;
  }
}

TEST(ArgsDeathTest, HelpPrintsTheUsageAndStopsReading) {
  const std::string_view text = usage();
  // The text does not end in a newline, so 51 newlines mean 52 lines. Adding or removing a usage
  // line means changing this number.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 51);
  EXPECT_TRUE(text.starts_with("usage: <app> [window]\n  --snap out.png        render offscreen"));
  EXPECT_TRUE(text.ends_with("\n  other arguments are passed to the app (vorn::tooling::extra_args)"));
  // "--scale 0" would exit with status 2 if it were read, so status 0 shows that reading ended at
  // -h. The help text is matched on standard error, with the final newline added when it is
  // printed.
  EXPECT_EXIT(Args::parse_split({"--snap", "a.png", "-h", "--scale", "0"}), testing::ExitedWithCode(0),
              testing::Eq(std::string(text) + "\n"));
}

TEST(Args, ValuesDefaultsAndLaterOptions) {
  const Args none = parsed({});
  // An empty list must equal a default-built Args, so parsing adds no defaults of its own.
  EXPECT_EQ(none, Args{});
  EXPECT_EQ(none.fps, 60);
  EXPECT_EQ(none.every, 1u);
  EXPECT_EQ(none.cols, 10u);
  EXPECT_EQ(none.keys_theme, KeycapTheme::Auto);
  EXPECT_FALSE(none.wants_headless());

  struct Case {
    Strings arguments;
    std::function<void(const Args&)> check;
  };
  // Finite values too large for the field saturate: 1e30 is above the 64-bit maximum of about
  // 1.8e19 and becomes that maximum, whereas "inf" is refused.
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  // --out takes the next argument even if it looks like an option, while --playground and --keys,
  // whose value is optional, leave "--snap" or "--pointer" to be read as options. Repeats differ
  // by option: --fps and --html-widths keep the last value, --crop rectangles accumulate. A number
  // and a mark given to --at replace each other. For --start, a later number clears the mark, but
  // a later mark keeps the number, so "3" then "mark:a" leaves both set. Needs between options are
  // checked after the whole list is read, so --variant may come before --playground.
  const Case cases[] = {
      {{"--out", "--snap"}, [](const Args& a) { EXPECT_EQ(a.out, "--snap"); EXPECT_FALSE(a.snap); }},
      {{"--playground", "--snap", "x.png"},
       [](const Args& a) { EXPECT_EQ(a.playground, Playground{}); EXPECT_EQ(a.snap, "x.png"); }},
      {{"--playground", "buttons"}, [](const Args& a) { EXPECT_EQ(a.playground->story, "buttons"); }},
      {{"--keys", "top"}, [](const Args& a) { EXPECT_EQ(a.keys, KeycapCorner::Top); }},
      {{"--keys", "--pointer"},
       [](const Args& a) { EXPECT_EQ(a.keys, KeycapCorner::BottomLeft); EXPECT_TRUE(a.pointer); }},
      {{"--keys"}, [](const Args& a) { EXPECT_EQ(a.keys, KeycapCorner::BottomLeft); }},
      {{"--at", "mark:intro+0.5"}, [](const Args& a) { EXPECT_EQ(a.at_mark, "intro+0.5"); EXPECT_FALSE(a.at); }},
      {{"--at", "mark:"}, [](const Args& a) { EXPECT_EQ(a.at_mark, ""); }},
      {{"--at", "2", "--at", "mark:end"}, [](const Args& a) { EXPECT_EQ(a.at_mark, "end"); EXPECT_FALSE(a.at); }},
      {{"--at", "mark:end", "--at", "2"}, [](const Args& a) { EXPECT_EQ(a.at, 2); EXPECT_FALSE(a.at_mark); }},
      {{"--start", "mark:a", "--start", "1.5"},
       [](const Args& a) { EXPECT_EQ(a.start, 1.5); EXPECT_FALSE(a.start_mark); }},
      {{"--start", "3", "--start", "mark:a"}, [](const Args& a) { EXPECT_EQ(a.start, 3); EXPECT_EQ(a.start_mark, "a"); }},
      {{"--size", "1280x800"}, [](const Args& a) { EXPECT_EQ(a.size, (std::array<float, 2>{1280, 800})); }},
      {{"--size", "1280 x 800"}, [](const Args& a) { EXPECT_EQ(a.size, (std::array<float, 2>{1280, 800})); }},
      {{"--every", "3"}, [](const Args& a) { EXPECT_EQ(a.every, 3u); }},
      {{"--cols", "1e30"}, [=](const Args& a) { EXPECT_EQ(a.cols, most); }},
      {{"--frames", "0"}, [](const Args& a) { EXPECT_EQ(a.frames, 0u); }},
      {{"--frames", " 1e30 "}, [=](const Args& a) { EXPECT_EQ(a.frames, most); }},
      {{"--duration", "0"}, [](const Args& a) { EXPECT_EQ(a.duration, VideoLength{video_length::Seconds{0}}); }},
      {{"--crop", "1,2,3,4", "--crop", " 5, 6,7,-8"},
       [](const Args& a) { EXPECT_EQ(a.crops, (std::vector<Crop>{{1, 2, 3, 4}, {5, 6, 7, -8}})); }},
      {{"--crop", "header", "--snap", "s.png"}, [](const Args& a) { EXPECT_EQ(a.crop_key, "header"); }},
      {{"--html-widths", "1", "--html-widths", "360,640, 1000,640"},
       [](const Args& a) { EXPECT_EQ(a.html_widths, (std::vector<float>{360, 640, 1000, 640})); }},
      {{"--scroll-bars", " always "}, [](const Args& a) { EXPECT_EQ(a.scroll_bars, ScrollBarMode::Always); }},
      {{"--scroll-bars", "auto"}, [](const Args& a) { EXPECT_EQ(a.scroll_bars, ScrollBarMode::Automatic); }},
      {{"--duration", "auto"}, [](const Args& a) { EXPECT_EQ(a.duration, VideoLength{video_length::Auto{}}); }},
      {{"--duration", "2.5"}, [](const Args& a) { EXPECT_EQ(a.duration, VideoLength{video_length::Seconds{2.5}}); }},
      {{"--fps", "30", "--fps", "24"}, [](const Args& a) { EXPECT_EQ(a.fps, 24); }},
      {{"--variant", "2", "--playground"},
       [](const Args& a) { EXPECT_EQ(a.variant, "2"); EXPECT_EQ(a.playground, Playground{}); }},
  };
  for (const Case& c : cases) {
    // A failure inside a check reports only the lambda's line; the trace adds the arguments that
    // led to it.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    c.check(parsed(c.arguments));
  }
}

TEST(Args, OtherArgumentsStayInOrderAndTheFirstParseKeepsThem) {
  // Only exact option names are recognised, so "--scale=2" is left over and sets no scale. A bare
  // "--" does not end option reading either: --window after it is still taken, along with its
  // value.
  const Strings arguments = {"--verbose", "main", "-", "--", "--scale=2", "", "--window", "quick"};
  auto [a, rest] = Args::parse_split(arguments);
  EXPECT_EQ(a.window, "quick");
  EXPECT_EQ(rest, (Strings{"--verbose", "main", "-", "--", "--scale=2", ""}));

  // The leftovers are stored once per process and the second call does not replace them. An
  // earlier parse_from in the same process would make this test fail; the parse_split calls above
  // leave the stored list alone.
  Args::parse_from({"--verbose", "main"});
  Args::parse_from({"other"});
  EXPECT_EQ(extra_args(), (Strings{"--verbose", "main"}));
}

TEST(Args, HeadlessWhenAnOutputIsAskedForAndNativeKeepsTheWindow) {
  struct Case {
    Strings arguments;
    bool headless;
  };
  // Scene, size and window choices alone do not make a run headless. --native keeps the window for
  // --script, --frames, --trace, --out and --duration, but --tree still forces a headless run.
  const Case cases[] = {
      {{}, false},
      {{"--scene", "home", "--size", "800x600", "--window", "quick"}, false},
      {{"--snap", "a.png"}, true},
      {{"--list-windows"}, true},
      {{"--desktop", "b.png"}, true},
      {{"--first-pixels"}, true},
      {{"--frames", "10"}, true},
      {{"--script", "s.json"}, true},
      {{"--native", "--script", "s.json", "--frames", "10"}, false},
      {{"--native", "--trace", "t.jsonl", "--out", "o", "--duration", "auto"}, false},
      {{"--native", "--tree", "t.json"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(c.arguments).wants_headless(), c.headless) << testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace vorn::tooling::args
