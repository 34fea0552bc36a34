#pragma once
// The application as the framework runs it: the main window and the Quick card, the embedded
// fonts, the two menu items and the system-wide shortcut.
#include <array>
#include <filesystem>

#include "vorn/src/app/builder/app.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/look.h"
#include "wrenly-app/src/quick.h"

namespace wrenly_app {

// Where the main window's buttons sit (points from the top-left corner).
inline constexpr std::array<float, 2> kWindowButtons{18, 19};

// The main window's look: the stored theme (System follows the context's appearance) and the
// interface language.
Look main_look(const App& app, const vorn::runtime::cx::Cx& cx);
// The main window's view, built in its look.
vorn::el::El view(const App& app, vorn::runtime::cx::Cx& cx);
// The width the title bars keep clear for the window buttons: the chrome inset the view context
// reports, else the room the buttons placed at `kWindowButtons` take.
float leading_inset(const vorn::runtime::cx::Cx& cx);

// The builder with both windows declared, menu labels in the language stored in `data_dir` (read
// only; an empty path reads nothing).
// Fills `HANDLE` and `quick::QUICK` when they are still empty.
vorn::app::App<App> declare(const std::filesystem::path& data_dir);

// Declares the application and runs it until no window keeps it; never returns.
[[noreturn]] void run_app();

}  // namespace wrenly_app
