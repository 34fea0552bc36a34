#pragma once
// The home page's pieces that the other screens share: the flattened text, a fix's reason line,
// the before → after pair, the result with its added words marked, a check's score chip, and the
// toast laid over the window. Each reads the palette and the language when it is called.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/el/el.h"
#include "vorn/src/text/font_spec.h"
#include "wrenly-app/src/store.h"

namespace wrenly_app { struct App; }

namespace wrenly_app::home_view {

using vorn::el::El;

// Every run of Unicode white space becomes one space, with none at either end.
std::string flat(std::string_view text);

// The fix's reason in the interface language, else in the other one; nothing when both are blank.
std::vector<El> why(const store::Fix& fix);

// The before text struck through, an arrow and the after text, wrapping as one row, at `size`.
El pair(std::string_view before, std::string_view after, float size);

// The after text, flattened, with the words it added over the before text marked, in `font`.
El marked(std::string_view before, std::string_view after, const vorn::text::FontSpec& font);

// The check's scores (or its languages, for a translation) as a small chip.
El score_chip(const store::Check& check);

// The model's toast as a pill near the window's bottom edge that the pointer passes through;
// nothing without a toast.
std::optional<El> toast(const App& app);

}  // namespace wrenly_app::home_view
