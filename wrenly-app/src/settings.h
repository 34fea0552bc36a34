#pragma once
// The settings page: language, teacher voice, the system-wide shortcut and its permission, what
// stays on this computer, and the appearance. Every press saves at once.
#include <string_view>
#include <vector>

#include "vorn/src/view/el/el.h"
#include "wrenly-app/src/look.h"

namespace wrenly_app { struct App; }
namespace vorn::runtime::cx { class Cx; }

namespace wrenly_app::settings {

using vorn::el::El;

El view(const Look& look, const App& app, vorn::runtime::cx::Cx& cx);

// A titled card of rows with hairlines between them.
El group(const Look& look, std::string_view title, std::vector<El> items);
// One row: the title and, when not empty, the description on the left, the control on the right.
El item(const Look& look, std::string_view title, std::string_view description, El control);

}  // namespace wrenly_app::settings
