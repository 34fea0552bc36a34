#pragma once
// The check screen: the title bar, the sheet (the editor while writing, the answer once it is
// there, with the progress block and the trouble note in every state) and, beside an answer, the
// side panel with the score, the fixes, the rewrite choices and the actions.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/src/view/el/el.h"
#include "vorn/src/core/text_span/span.h"
#include "wrenly-app/src/app.h"
#include "wrenly-app/src/diff.h"
#include "wrenly-app/src/look.h"

namespace wrenly_app::check_view {

using vorn::el::El;

// The whole screen for the open `session`; `leading_inset` is the room the window buttons take.
El view(const Look& look, const App& app, const Session& session, float leading_inset);

// The bar of the check screen and the settings page: Back, then the page's title.
El page_bar(const Look& look, float leading_inset, std::string_view title);

// The bar and label of a request in flight; nothing otherwise.
std::optional<El> progress(const Look& look, const Session& session);
// The failure's words on a red wash; nothing unless the work failed.
std::optional<El> trouble_note(const Look& look, const App& app, const Work& work);

// The panel beside an answered check.
El panel(const Look& look, const Session& session);
// One rewrite choice.
El chip(const Look& look, std::string_view key, std::string_view en, std::string_view zh, bool active, bool busy);

// The title of an answered check: "[source ]day · time" of its creation in `zone`.
std::string title(const store::Check& check, const store::Zone& zone, bool zh);
// The number of Unicode scalar values of `text`.
size_t characters(std::string_view text);

// Byte ranges of the original's changed pieces (the Yours side).
std::vector<diff::Range> yours(std::string_view original, std::string_view result);
// The marked-text spans over the ranges the result added (the Natural side).
std::vector<vorn::text::span::Span> marked_full(const Look& look, std::string_view original, std::string_view result);

}  // namespace wrenly_app::check_view
