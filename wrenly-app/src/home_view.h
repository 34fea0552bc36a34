#pragma once
// The home page with its timeline and lessons, and the pieces the other screens share: the
// flattened text, a fix's reason line, the before → after pair, the result with its added words
// marked, a check's score chip, and the toast laid over the window. Each picks its colours and
// texts from the look it is given.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/view/el/el.h"
#include "vorn/src/core/text_span/span.h"
#include "vorn/src/text/engine/font_spec.h"
#include "wrenly-app/src/lang.h"
#include "wrenly-app/src/store.h"

namespace wrenly_app { struct App; }
namespace vorn::runtime::cx { class Cx; }

namespace wrenly_app::home_view {

using vorn::el::El;

// The learn button of a lesson, on today's card and in the lesson rows.
inline constexpr lang::Pair kGotIt{"Got it", "識咗"};
inline constexpr lang::Pair kMarkLearned{"Mark as learned", "標記做已經學識"};

// Every run of Unicode white space becomes one space, with none at either end.
std::string flat(std::string_view text);

// The fix's reason in the interface language, else in the other one; nothing when both are blank.
std::vector<El> why(const Look& look, const store::Fix& fix);

// The before text struck through, an arrow and the after text, wrapping as one row, at `size`.
El pair(const Look& look, std::string_view before, std::string_view after, float size);

// The marked-text spans over the words `after` added over `before` (byte ranges of `after`).
std::vector<vorn::text::span::Span> added_marks(const Look& look, std::string_view before, std::string_view after);

// The text a check's natural version is marked against: the user's own text, or for a translation
// the result itself. Every word of a translation is new, so marking them would set the whole
// result in blue and show nothing the user can learn from; a translation shows no marks.
std::string_view marked_against(const store::Check& check);

// The after text, flattened, with the words it added over the before text marked, in `font`.
El marked(const Look& look, std::string_view before, std::string_view after, const vorn::text::FontSpec& font);

// The check's scores (or its languages, for a translation) as a small chip.
El score_chip(const Look& look, const store::Check& check);

// The home page: the title bar over the Checks tab (the timeline, or the welcome screen while
// there are no checks) or the Lessons tab.
El view(const Look& look, const App& app, vorn::runtime::cx::Cx& cx);
// The title bar: the mark and name, the two tabs with their counts, the allowance, the settings
// button and "New check". `inset` is the room the window buttons take.
El bar(const Look& look, const App& app, float inset);
// The Checks tab without checks.
El empty(const Look& look);

// The Checks tab: today's lesson, then the newest 300 checks grouped by local day, newest first.
El timeline(const Look& look, const App& app);
// The lesson of the day.
El todays(const Look& look, const store::Lesson& lesson);
// One check of the timeline; pressing it opens the check.
El tile(const Look& look, const store::Check& check, const store::Zone& zone);

// The Lessons tab: the open lessons, then the learned ones under their caption.
El lessons(const Look& look, const App& app);
// One lesson at `position` in the whole ordered list (the same number whether open or learned).
El lesson_row(const Look& look, size_t position, const store::Lesson& lesson);

// The model's toast as a pill near the window's bottom edge that the pointer passes through;
// nothing without a toast.
std::optional<El> toast(const Look& look, const App& app);

}  // namespace wrenly_app::home_view
