/*
 * Checks how the script loader turns JSON into a flat, time-ordered list of events, and how it
 * stops on bad input. Most tests send literal JSON through events() and compare the result with
 * hand-built Ev values of target, kind and time. One gesture object may expand into many events,
 * so sizes and times are checked as well as kinds. The error tests expect the process to exit with
 * code 2 and a message, and the file reader is tested through a temporary file. The PNG test
 * stands apart and uses only the image header.
 */
#include "vorn/src/tooling/script/script.h"

#include "vorn/src/core/dev_options/args.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn::tooling {
namespace {

namespace keys = edit::keys;
using shortcuts::parse::Shortcut;

std::vector<Ev> events(const char* json) { return load_script(Json::parse(json)); }

// Wraps the UTF-8 bytes of one character the way the loader reports a printable key, so that
// expected KeyDown values compare equal.
keys::Key text_key(std::string_view s) { return keys::key::Text{SecretBuffer(s)}; }

TEST(Script, TopLevelShapes) {
  EXPECT_TRUE(events("[]").empty());
  EXPECT_TRUE(events(R"({"displays": []})").empty());
  EXPECT_TRUE(events(R"({"events": []})").empty());
  EXPECT_EQ(events(R"({"events": [{"t": 2, "focus": false}]})"),
            (std::vector<Ev>{{target::Offset{}, kind::Focus{false}, 2}}));
}

TEST(Script, KeyedMembersWinOverTheType) {
  EXPECT_EQ(events(R"([{"t": 1, "focus": true, "type": "drag"}])"),
            (std::vector<Ev>{{target::Offset{}, kind::Focus{true}, 1}}));
  // A reopen that is not true falls through to the type: a tap on the press point at 0.
  EXPECT_EQ(events(R"([{"reopen": false}])"),
            (std::vector<Ev>{{target::Offset{}, kind::Move{}, 0},
                             {target::Offset{}, kind::PrimaryDown{}, 0},
                             {target::Offset{}, kind::PrimaryUp{}, 0.08}}));
  // The menu event has no "t" and so happens at 0, which puts it ahead of the paste at 3 although
  // it comes second in the script.
  EXPECT_EQ(events(R"([{"t": 3, "paste": "hi"}, {"menu": "new"}])"),
            (std::vector<Ev>{{target::Offset{}, kind::Menu{"new"}, 0},
                             {target::Offset{}, kind::Paste{PasteContent{"hi", {}, {}, {}}}, 3}}));
}

TEST(Script, PointerGesturesExpandInTimeOrder) {
  // A secondary tap presses the secondary button; a double-click always clicks the primary one.
  EXPECT_EQ(events(R"([{"type": "tap", "button": "secondary", "x": 4, "y": 5}])"),
            (std::vector<Ev>{{target::Point{4, 5}, kind::Move{}, 0},
                             {target::Point{4, 5}, kind::SecondaryDown{}, 0},
                             {target::Offset{}, kind::SecondaryUp{}, 0.08}}));
  // Two taps of three events each make six. The secondary button in the input is there to be
  // ignored.
  const auto doubled = events(R"([{"type": "double-click", "button": "secondary", "hold": 0.2, "key": "k"}])");
  ASSERT_EQ(doubled.size(), 6u);
  EXPECT_EQ(doubled[1], (Ev{target::Element{"k"}, kind::PrimaryDown{}, 0}));
  // Index 3 opens the second tap, 0.01 s beyond the hold of 0.2.
  EXPECT_DOUBLE_EQ(doubled[3].t, 0.21);
  EXPECT_EQ(doubled[5].kind, Kind{kind::PrimaryUp{}});

  // A drag of no duration takes 0.01 s: two steps, the release 0.02 s after.
  const auto drag = events(R"([{"t": 1, "type": "drag", "dx": 10, "dy": -4, "dur": 0}])");
  // Two events open the drag at its start, two steps follow at 1.005 and 1.01, and the release
  // comes at 1.01 + 0.02 = 1.03.
  ASSERT_EQ(drag.size(), 5u);
  EXPECT_DOUBLE_EQ(drag[2].t, 1.005);
  EXPECT_DOUBLE_EQ(drag[3].t, 1.01);
  EXPECT_EQ(drag[3].target, Target{target::Offset(10, -4)});
  EXPECT_EQ(drag[4].kind, Kind{kind::PrimaryUp{}});
  EXPECT_DOUBLE_EQ(drag[4].t, 1.03);

  // A scroll eases out in 24 steps adding up to the distance, then flings.
  const auto scroll = events(R"([{"t": 1, "type": "scroll", "dy": 100, "fling": true}])");
  // One move, 24 scroll steps and one fling.
  ASSERT_EQ(scroll.size(), 26u);
  EXPECT_EQ(scroll[0].kind, Kind{kind::Move{}});
  float sum = 0;
  // std::get throws on another kind, so the loop also proves that indices 1 to 24 are all scroll
  // steps.
  for (size_t i = 1; i <= 24; ++i) sum += std::get<kind::Scroll>(scroll[i].kind).dy;
  // The steps are floats, so their sum is compared with a tolerance.
  EXPECT_NEAR(sum, 100, 1e-3);
  EXPECT_DOUBLE_EQ(scroll[24].t, 1.2);
  EXPECT_EQ(scroll[25].kind, (Kind{kind::Fling{0, 250}}));
  // The fling is 0.0001 s later than the last step at 1.2, which gives it a time of its own after
  // the scroll.
  EXPECT_DOUBLE_EQ(scroll[25].t, 1.2001);

  // A resize marks its start with (0, 0) and ends on the whole change.
  const auto resize = events(R"([{"t": 2, "type": "resize", "dw": 100, "dh": -50}])");
  // The (0, 0) marker and 36 further sizes, spread over 0.3 s when no "dur" is given.
  ASSERT_EQ(resize.size(), 37u);
  EXPECT_EQ(resize.front(), (Ev{target::Offset{}, kind::Resize{0, 0}, 2}));
  EXPECT_EQ(resize.back().kind, (Kind{kind::Resize{100, -50}}));
  EXPECT_DOUBLE_EQ(resize.back().t, 2.3);
}

TEST(Script, FilesOrderAndTyping) {
  // One drop_files object yields an Over and then a Drop at the same time. "at" wins over "key"
  // for the target, and a negative hover does not move the Over away from the drop's time. A leave
  // carries no paths.
  EXPECT_EQ(events(R"([{"t": 1, "drop_files": 1, "paths": ["a"], "at": [1, 2], "key": "k", "hover": -1},
                      {"t": 0.5, "drag_files": "leave"}])"),
            (std::vector<Ev>{{target::Offset{}, kind::Files{FileStage::Leave, {}}, 0.5},
                             {target::Point{1, 2}, kind::Files{FileStage::Over, {"a"}}, 1},
                             {target::Point{1, 2}, kind::Files{FileStage::Drop, {"a"}}, 1}}));
  // Equal times keep file order; earlier times come first.
  EXPECT_EQ(events(R"([{"t": 1, "menu": "a"}, {"t": 1, "menu": "b"}, {"t": -1, "menu": "c"}])"),
            (std::vector<Ev>{{target::Offset{}, kind::Menu{"c"}, -1},
                             {target::Offset{}, kind::Menu{"a"}, 1},
                             {target::Offset{}, kind::Menu{"b"}, 1}}));
  // Five characters in six bytes: the text is split by character, so "é" stays whole at index 1,
  // and each key comes 0.035 s after the one before. No key-up events are produced.
  const auto typed = events(R"([{"type": "type", "text": "héllo"}])");
  ASSERT_EQ(typed.size(), 5u);
  EXPECT_EQ(typed[1], (Ev{target::Offset{}, kind::KeyDown{text_key("é"), {}, false}, 0.035}));
  EXPECT_DOUBLE_EQ(typed[4].t, 4 * 0.035);
}

TEST(Script, KeysNamesAndChords) {
  // Control is the primary modifier: "cmd" and "ctrl" both hold it, "logo" is Super.
  const Modifiers cmd{.cmd = true};
  struct Case {
    const char* json;
    Kind want;
  };
  // With the primary modifier, "A" becomes the lower-case command key, while "é" stays a text key
  // with the modifier set. "F01" reads as function key 1, but a lone "F" has no number and is
  // plain text.
  const Case cases[] = {
      {R"({"type": "key", "name": "A", "cmd": true})", kind::KeyDown{keys::key::Command{'a'}, cmd, false}},
      {R"({"type": "key", "name": "A"})", kind::KeyDown{text_key("A"), {}, false}},
      {R"({"type": "key", "name": "é", "cmd": true})", kind::KeyDown{text_key("é"), cmd, false}},
      {R"({"type": "key", "name": "é", "ctrl": true})", kind::KeyDown{text_key("é"), cmd, false}},
      {R"({"type": "key", "name": "F01", "repeat": true})", kind::KeyDown{keys::key::Function{1}, {}, true}},
      {R"({"type": "key", "name": "F24"})", kind::KeyDown{keys::key::Function{24}, {}, false}},
      {R"({"type": "key", "name": "F"})", kind::KeyDown{text_key("F"), {}, false}},
      {R"({"type": "key-up", "name": "PageDown", "logo": true})", kind::KeyUp{keys::key::PageDown{}, {.logo = true}}},
  };
  for (const Case& c : cases) {
    // The loader takes an array of events, so each case's object is wrapped in brackets.
    const auto got = events((std::string("[") + c.json + "]").c_str());
    ASSERT_EQ(got.size(), 1u) << c.json;
    EXPECT_EQ(got[0].kind, c.want) << c.json;
  }

  // With a code, a key also travels as a physical key and is released at once.
  const uint8_t a = Shortcut::from_str("a")->key;
  struct Coded {
    const char* json;
    // The expected base character: empty for "a" with shift, the lower-case letter for "a" or "A"
    // without shift, and an explicit "base" kept as written, "Q" included.
    std::optional<char32_t> base;
  };
  const Coded coded[] = {
      {R"({"type": "key", "name": "a", "code": "KeyA", "shift": true})", std::nullopt},
      {R"({"type": "key", "name": "a", "code": "KeyA"})", U'a'},
      {R"({"type": "key", "name": "A", "code": "KeyA"})", U'a'},
      {R"({"type": "key", "name": "A", "code": "KeyA", "base": "Q"})", U'Q'},
  };
  for (const Coded& c : coded) {
    const auto got = events((std::string("[") + c.json + "]").c_str());
    // The press as a CodedKey, then the release as a Physical event.
    ASSERT_EQ(got.size(), 2u) << c.json;
    const auto& key = std::get<kind::CodedKey>(got[0].kind);
    EXPECT_EQ(key.base, c.base) << c.json;
    EXPECT_TRUE(key.physical.pressed);
    EXPECT_EQ(key.physical.code, a);
    EXPECT_FALSE(std::get<PhysicalKey>(std::get<kind::Physical>(got[1].kind).key).pressed);
  }
  // A key-up with a code is a single event, since there is no press to follow with a release.
  const auto up = events(R"([{"type": "key-up", "name": "a", "code": "a"}])");
  ASSERT_EQ(up.size(), 1u);
  EXPECT_FALSE(std::get<kind::CodedKey>(up[0].kind).physical.pressed);

  // A bare key gives press and release; a chord with modifiers adds a third event that lets the
  // modifiers go.
  EXPECT_EQ(events(R"([{"physical": "k"}])").size(), 2u);
  const auto chord = events(R"([{"physical": "cmd+shift+k", "repeat": true}])");
  ASSERT_EQ(chord.size(), 3u);
  const Modifiers held{.shift = true, .cmd = true};
  EXPECT_EQ(chord[0].kind, (Kind{kind::Physical{PhysicalKey{held, true, true, Shortcut::from_str("k")->key}}}));
  EXPECT_EQ(chord[2].kind, Kind{kind::Physical{ModifiersReleased{}}});
  EXPECT_EQ(events(R"([{"type": "shortcut", "chord": "cmd+space"}])")[0].kind,
            Kind{kind::Shortcut{*Shortcut::from_str("ctrl+space")}});
}

TEST(ScriptDeathTest, EveryErrorStopsWithItsMessage) {
  struct Case {
    const char* json;
    std::string message;
  };
  // Some rows pin down which check speaks. A mark with a valid name still fails on its button, a
  // malformed "at" is not rescued by a valid "key", and a longer key name that is not known is
  // refused instead of typed as text. F0 and F25 lie just outside the range 1 to 24.
  const Case cases[] = {
      {R"({"events": {}})", "script must be an array of events or {\"events\": [...]}"},
      {R"([{"type": "shortcut"}])", "a \"shortcut\" event needs a \"chord\", like \"cmd+space\""},
      {R"([{"shortcut": "cmd+hyper"}])", "invalid accelerator: cmd+hyper"},
      {R"([{"type": "mark", "name": "x", "button": "left"}])", "unknown button left"},
      {R"([{"type": "hover"}])", "unknown event type hover"},
      {R"([{"type": "mark", "name": ""}])", "a mark needs a \"name\""},
      {R"([{"type": "menu-pick"}])", "menu-pick needs an \"id\""},
      {R"([{"type": "file-dialog"}])", "file-dialog needs a \"path\" (file-dialog-cancel cancels)"},
      {R"([{"type": "rotate", "phase": "done"}])", "unknown gesture phase done; use began, moved or ended"},
      {R"([{"drop_files": true, "paths": "a"}])", "drop_files needs \"paths\": [\"a file\", …]"},
      {R"([{"drag_files": true, "paths": [1]}])", "drag_files: paths are strings"},
      {R"([{"drop_files": true, "paths": [], "at": [1], "key": "k"}])", "drop_files needs \"at\": [x, y] or \"key\""},
      {R"([{"type": "key", "name": "enter"}])", "unknown key enter"},
      {R"([{"type": "key", "name": "F0"}])", "unknown key F0"},
      {R"([{"type": "key", "name": "F25"}])", "unknown key F25"},
      {R"([{"type": "key", "name": "a", "code": "a+b"}])", "invalid accelerator: a+b"},
      {R"([{"paste": {"png": "/nonexistent/p.png"}}])", "cannot read paste png \"/nonexistent/p.png\": No such file or directory"},
      {R"([{"type": "drag", "dur": 1e9}])", "drag: \"dur\" is at most 3600"},
      {R"([{"type": "scroll", "dur": 1e9}])", "scroll: \"dur\" is at most 3600"},
      {R"([{"type": "resize", "dur": 3600.5}])", "resize: \"dur\" is at most 3600"},
  };
  for (const Case& c : cases) {
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run. Eq
    // compares the whole of stderr, so any extra output fails too.
    EXPECT_EXIT(events(c.json), testing::ExitedWithCode(2), testing::Eq(c.message + "\n")) << c.json;
  }
}

// A script file is read by the strict reader: a duplicate key or a syntax error stops the run
// with the file and the line.
TEST(ScriptDeathTest, AScriptFileIsReadStrictlyNamingTheLine) {
  const std::string path = ::testing::TempDir() + "script_read_strictly.json";
  const std::pair<const char*, std::string> cases[] = {
      {"[{\"t\": 1, \"menu\": \"a\"},\n {\"t\": 2,\n  \"t\": 3, \"menu\": \"b\"}]", "line 3: duplicate key \"t\""},
      {"[{\"t\": 1, \"menu\": \"a\"},\n {\"t\": 2 \"menu\": \"b\"}]", "line 2: syntax error while parsing object"},
  };
  for (const auto& [text, message] : cases) {
    // Mode "w" truncates, so nothing of the previous case stays in the shared path.
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(file);
    std::fputs(text, file);
    // Closing flushes the text to disk before read_script opens the file.
    std::fclose(file);
    args::Args options;
    options.script = path;
    // Only the start is compared, because a syntax error message goes on with the parser's own
    // details.
    EXPECT_EXIT(read_script(options), testing::ExitedWithCode(2), testing::StartsWith(path + ": " + message)) << text;
  }
  std::remove(path.c_str());
}

TEST(Script, PastedImagesMustBePngs) {
  std::string png = "\x89PNG\r\n\x1a\n";
  // The length is passed because the bytes contain NULs, at which a plain C string would end. With
  // the 8-byte signature this makes 24 bytes, ending right after the height, so the header alone
  // must be enough.
  png += std::string("\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x03", 16);
  auto image = PasteImage::from_png(png);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2u);
  EXPECT_EQ(image->height, 3u);
  // The width is big-endian in bytes 16 to 19, after signature, chunk length and chunk type, so
  // clearing its last byte turns 2 into 0.
  png[19] = 0;  // zero width
  EXPECT_FALSE(PasteImage::from_png(png));
  // Longer than the 24 bytes accepted above, so it is refused for its content and not for its
  // length.
  EXPECT_FALSE(PasteImage::from_png("not a png at all, but long enough"));
}

}  // namespace
}  // namespace vorn::tooling
