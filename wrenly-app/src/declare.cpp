#include "wrenly-app/src/declare.h"

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "base/src/fatal.h"
#include "sys/accessibility/accessibility.h"
#include "vorn/src/host/desktop_run/install.h"
#include "vorn/src/tooling/headless/headless.h"
#include "vorn/src/host/window_host/host.h"
#include "wrenly-app/src/demo.h"
#include "wrenly-app/src/fonts.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/grab.h"
#include "wrenly-app/src/quick.h"
#include "wrenly-app/src/quick_view.h"
#include "wrenly-app/src/store.h"
#include "wrenly-app/src/ui.h"

namespace wrenly_app {
namespace {

using vorn::el::El;
namespace tx = vorn::el::tx;

vorn::shortcuts::parse::Shortcut fixed_chord(std::string_view text) {
  auto parsed = vorn::shortcuts::parse::Shortcut::from_str(text);
  if (!parsed) vorn::fatal("fixed shortcut text: " + parsed.error().display());
  return *parsed;
}

vorn::app::App<quick::Quick> quick_card() {
  vorn::app::AppSpec<quick::Quick> spec;
  spec.title = "Wrenly Quick";
  spec.init = [] { return quick::Quick{}; };
  spec.view = quick::view;
  spec.fonts = fonts::embedded();
  spec.sans = "Geist";
  spec.mono = "Geist Mono";
  spec.size = {540, 460};
  spec.poll = quick::poll;
  spec.on_key = quick::on_key;

  vorn::app::App<quick::Quick> card(std::move(spec));
  card.options.min_size = std::array<float, 2>{0, 0};
  card.options.transparent = true;
  card.options.borderless = true;
  card.options.click_through = false;
  card.options.floating = false;
  card.options.visible = false;
  card.options.resizable = false;
  card.panel = true;
  card.launcher = true;
  card.open_at_start = false;
  card.hide_on_close = true;
  card.on_focus = quick::on_focus;
  return card;
}

}  // namespace

vorn::app::App<App> declare(const std::filesystem::path& data_dir) {
  vorn::app::AppSpec<App> spec;
  spec.title = "Wrenly";
  spec.init = init;
  spec.view = view;
  for (const demo::Scene& scene : demo::SCENES) spec.scenes.push_back({std::string(scene.name), scene.apply});
  spec.fonts = fonts::embedded();
  spec.sans = "Geist";
  spec.mono = "Geist Mono";
  spec.size = {1280, 800};
  spec.setup = [](App& app, vorn::app::Waker) { setup(app); };
  spec.poll = poll;
  spec.on_key = on_key;
  spec.min_size = std::array<float, 2>{900, 600};

  vorn::app::App<App> app(std::move(spec));
  HANDLE.set(app.handle());
  auto [quick_handle, quick_window] = app.window(vorn::app::WindowSpec<quick::Quick>::from_app("quick", quick_card()));
  quick::QUICK.set(quick_handle);

  // Read only: declaring the application changes nothing in the data folder.
  const std::string language = store::peek_settings(data_dir).value_or(store::Settings::defaults()).language;
  const bool zh = language == "zh" || (language != "en" && lang::system_zh());
  app.menu_item(vorn::native_menu::MenuItem<App>(
                    "settings", zh ? "設定…" : "Settings…", [](App& a, tx::Tx&) { a.open_settings(); })
                    .with_key(fixed_chord("cmd+comma")));
  app.menu_item(
      vorn::native_menu::MenuItem<App>("new", zh ? "新檢查" : "New Check", [](App& a, tx::Tx&) { a.new_check(); })
          .with_key(fixed_chord("cmd+n"))
          .menu("File"));

  app.chrome = {1, kWindowButtons, true, true};
  app.hide_on_close = true;
  app.on_reopen = [](App&, bool, tx::Tx&) { return false; };

  app.global_shortcut("alt+shift+k", [](App& a, tx::Tx& t) { quick::start(a, t); });
  // The permission can change while the application runs: read it again whenever the user comes
  // back to the main window, not only on a hot-key press.
  app.on_focus = [](App& a, bool focused, tx::Tx&) {
    if (focused) a.trusted = grab::desktop()->trusted();
  };
  return app;
}

void run_app() {
  // --help and a malformed option end the process here, and the listings need no settings: none
  // of them looks into the data folder.
  const vorn::tooling::args::Args options = vorn::tooling::args::Args::parse();
  const bool prints_only = options.list_scenes || options.list_windows;
  // This desktop has no permission guarding other applications' selections.
  sys::accessibility::set_trusted(true);
  // A run with windows takes selections from the X11 desktop when there is one; headless runs
  // keep the stand-in, whose paste-backs go to the drawn window's event log.
  if (!options.wants_headless() && grab::open_x11_session()) grab::install(grab::x11());
  else grab::install(grab::stand_in(quick::log_in_main));
  vorn::tooling::headless::install<App>();
  vorn::tooling::headless::install<quick::Quick>();
  vorn::desktop::install<App>();
  vorn::desktop::install<quick::Quick>();
  vorn::window::host::install<App>();
  vorn::window::host::install<quick::Quick>();
  declare(prints_only ? std::filesystem::path() : store::default_dir()).run();
  std::exit(0);
}

}  // namespace wrenly_app
