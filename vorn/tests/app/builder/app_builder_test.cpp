// The application builder: window specs and their order, keys, native attributes, the parts a
// runtime is built from, and where `run` sends the application.
#include "vorn/src/app/builder/app.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn::app {
namespace {

// Checks the application builder with two small models and no window opened. The helpers build
// specs, which the tests wrap in App and then flatten, turn into native attributes or split into
// parts. Window starts go through the global window_start<Card> hook, so the test that sets it
// must clear it again. Paths that end the process, a wrong scene name and a failing run, are
// checked in death-test children, which must exit with code 2.
struct Main {
  std::string state = "fresh";
};
struct Card {
  int n = 0;
};

AppSpec<Main> main_spec() {
  AppSpec<Main> spec;
  spec.title = "Main";
  spec.init = [] { return Main{}; };
  spec.scenes = {{"home", [](Main& m) { m.state = "home"; }},
                 {"home", [](Main& m) { m.state = "second home"; }},
                 {"busy", [](Main& m) { m.state = "busy"; }}};
  spec.size = {1280, 800};
  return spec;
}

template <class M>
AppSpec<M> plain() {
  AppSpec<M> spec;
  spec.init = [] { return M{}; };
  return spec;
}

std::vector<std::string> keys(const std::vector<windows::AnyWindowSpec>& specs) {
  std::vector<std::string> out;
  for (const auto& spec : specs) out.push_back(spec->key());
  return out;
}

windows::AnyWindowSpec as_main(App<Main> app) {
  return std::make_unique<Erased<Main>>(WindowSpec<Main>::from_app("main", std::move(app)),
                                        window::handle::WindowHandle("main"), false);
}

TEST(AppBuilder, FlattenPutsEachWindowBeforeTheWindowsItAdded) {
  App<Main> lone(main_spec());
  std::vector<windows::AnyWindowSpec> one;
  one.push_back(as_main(std::move(lone)));
  EXPECT_EQ(keys(windows::flatten(std::move(one))), (std::vector<std::string>{"main"}));

  App<Card> quick(plain<Card>());
  // The card gets a window of its own before it joins the main app, so the expected order is depth
  // first: "nested" follows "quick" and comes ahead of "other", which the main app added itself.
  quick.window(WindowSpec<Card>::from_app("nested", App<Card>(plain<Card>())));
  App<Main> app(main_spec());
  auto [handle, window] = app.window(WindowSpec<Card>::from_app("quick", std::move(quick)));
  EXPECT_EQ(window.key(), "quick");
  app.window(WindowSpec<Card>::from_app("other", App<Card>(plain<Card>())));
  std::vector<windows::AnyWindowSpec> specs;
  specs.push_back(as_main(std::move(app)));
  auto flat = windows::flatten(std::move(specs));
  EXPECT_EQ(keys(flat), (std::vector<std::string>{"main", "quick", "nested", "other"}));
  EXPECT_TRUE(windows::validate(flat));

  App<Main> twice(main_spec());
  twice.window(WindowSpec<Card>::from_app("quick", App<Card>(plain<Card>())));
  // Adding a second window under a used key succeeds here; the clash is reported by validate, on
  // the flattened list.
  twice.window(WindowSpec<Card>::from_app("quick", App<Card>(plain<Card>())));
  std::vector<windows::AnyWindowSpec> dup;
  dup.push_back(as_main(std::move(twice)));
  EXPECT_EQ(windows::validate(windows::flatten(std::move(dup))).error(),
            "empty or duplicate window key: \"quick\"");
}

TEST(AppBuilder, NativeAttributes) {
  namespace shell = sys::window_shell;
  windows::WindowOptions capped;
  // With default options the minimum is 420 by 400, as the last check of this test shows; a
  // maximum of 300 by 300 pulls it down, so the minimum does not exceed the maximum.
  capped.max_size = std::array<float, 2>{300, 300};
  EXPECT_EQ(capped.attributes("t", std::nullopt, true, 540, 460).min_inner_size, (std::array<float, 2>{300, 300}));
  EXPECT_EQ(windows::WindowOptions{}.attributes("t", std::array<float, 2>{900, 600}, true, 1, 1).min_inner_size,
            (std::array<float, 2>{900, 600}));

  windows::WindowOptions card;
  // Zero by zero counts as a set minimum and comes out unchanged, unlike an unset one, which falls
  // back to a default.
  card.min_size = std::array<float, 2>{0, 0};
  card.transparent = card.borderless = card.floating = true;
  card.resizable = card.visible = false;
  const auto a = card.attributes("Card", std::nullopt, false, 540, 460);
  EXPECT_EQ(a.enabled_buttons, shell::kButtonClose | shell::kButtonMinimize);
  EXPECT_EQ(a.min_inner_size, (std::array<float, 2>{0, 0}));
  EXPECT_FALSE(a.decorations);
  EXPECT_EQ(a.level, shell::WindowLevel::AlwaysOnTop);
  EXPECT_EQ(a.inner_size, (std::array<float, 2>{540, 460}));
  const auto b = windows::WindowOptions{}.attributes("Main", std::nullopt, true, 1280, 800);
  EXPECT_EQ(b.enabled_buttons, shell::kButtonClose | shell::kButtonMinimize | shell::kButtonZoom);
  EXPECT_EQ(b.min_inner_size, (std::array<float, 2>{420, 400}));
}

TEST(AppBuilder, PartsApplyTheFirstSceneOfTheName) {
  EXPECT_EQ(App<Main>(main_spec()).into_parts(std::nullopt).model.state, "fresh");
  EXPECT_EQ(App<Main>(main_spec()).into_parts("home").model.state, "home");
  App<Main> preset(main_spec());
  // A model set on the app wins over the spec's init, which would give "fresh".
  preset.model = [] { return Main{"preset"}; };
  EXPECT_EQ(std::move(preset).into_parts(std::nullopt).model.state, "preset");
  // Scene names are matched by case, so "Home" finds nothing. The matcher compares the child's
  // whole error output, in which the list keeps the duplicate name and the declared order.
  EXPECT_EXIT(App<Main>(main_spec()).into_parts("Home"), testing::ExitedWithCode(2),
              testing::Eq("no scene \"Home\"; scenes: home, home, busy\n"));
}

TEST(AppBuilder, SecondaryWindowsStartWithoutTheMainWindowsSceneAndSize) {
  std::vector<std::optional<std::string>> scenes;
  // The hook captures the local scenes by reference, so it must not outlive this test. It returns
  // no host, which lets start run without a real window.
  window_start<Card> = [&](WindowSpec<Card>, window::handle::WindowHandle, bool primary, tooling::args::Args args,
                           windows::StartContext&) -> std::unique_ptr<window::AnyHost> {
    EXPECT_FALSE(primary);
    scenes.push_back(args.scene);
    // Scene and size travel together: both are absent when "main" is chosen and both present when
    // "quick" is.
    EXPECT_EQ(args.size.has_value(), args.scene.has_value());
    return nullptr;
  };
  for (const char* chosen : {"main", "quick"}) {
    App<Main> app(main_spec());
    app.window(WindowSpec<Card>::from_app("quick", App<Card>(plain<Card>())));
    auto flat = windows::flatten([&] {
      std::vector<windows::AnyWindowSpec> v;
      v.push_back(as_main(std::move(app)));
      return v;
    }());
    auto args = tooling::args::Args::parse_split({"--scene", "busy", "--size", "10x10", "--window", chosen}).first;
    windows::StartContext context;
    flat[1]->start(args, context);
  }
  window_start<Card> = nullptr;
  EXPECT_EQ(scenes, (std::vector<std::optional<std::string>>{std::nullopt, "busy"}));
}

TEST(AppBuilder, PresetArgumentsApplyOnceAndDeclarationsAreKept) {
  App<Card> card(plain<Card>());
  card.args = std::vector<std::string>{"--scene", "x"};
  Erased<Card> erased(WindowSpec<Card>::from_app("quick", std::move(card)), window::handle::WindowHandle("quick"), true);
  EXPECT_EQ(erased.resolve_args({}).scene, "x");
  // The first call used up the preset, so the same empty arguments now give no scene.
  EXPECT_EQ(erased.resolve_args({}).scene, std::nullopt);

  App<Main> app(main_spec());
  app.global_shortcut("alt+shift+k", [](Main&, el::tx::Tx&) {});
  // An accelerator that does not parse is still declared, at its own position, and carries the
  // error in place of a chord.
  app.global_shortcut("hyper+k", [](Main&, el::tx::Tx&) {});
  app.menu_item(native_menu::MenuItem<Main>("new", "New", [](Main&, el::tx::Tx&) {}).menu("File"));
  const auto declared = app.shared->shortcuts.declarations();
  ASSERT_EQ(declared.size(), 2u);
  EXPECT_EQ(declared[0].accelerator->to_string(), "alt+shift+k");
  EXPECT_EQ(declared[1].accelerator.error().display(), "invalid accelerator: hyper+k");
  app.shared->with_menu([](native_menu::State<Main>& s) {
    // ASSERT_EQ returns from this lambda and not from the test, which is enough to guard the index
    // below.
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.items[0].location, native_menu::Location{native_menu::location::Menu{"File"}});
    EXPECT_EQ(s.generation, 1u);
  });
}

TEST(AppBuilderDeathTest, RunChoosesTheRunnerAndStopsWithItsError) {
  struct Case {
    std::vector<std::string> preset;
    std::string message;
  };
  // Asking for frames alone selects the headless runner; adding --native sends the same request to
  // the event loop, which then fails for want of a display.
  const Case cases[] = {
      {{"--frames", "10"}, "headless runner: not built yet"},
      {{"--native", "--frames", "10"}, "event loop: no X display: DISPLAY is not set"},
  };
  unsetenv("DISPLAY");  // the death tests' children inherit it
  for (const Case& c : cases) {
    App<Main> app(main_spec());
    app.args = c.preset;
    EXPECT_EXIT(std::move(app).run(), testing::ExitedWithCode(2), testing::Eq(c.message + "\n")) << c.message;
  }
}

}  // namespace
}  // namespace vorn::app
