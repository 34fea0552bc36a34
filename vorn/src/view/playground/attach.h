#pragma once
// Whether a window's declared playground is attached, and the live state it starts with. The
// runtime installs what `prepare` returns; the caller reports a refused story or variant.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "vorn/src/view/playground/live.h"
#include "vorn/src/view/playground/widths.h"

namespace vorn::playground {

// True exactly when VORN_PLAYGROUND is "0": keeps a declared playground out of on-screen windows
// started without --playground.
bool hidden_by_env();

// The command line's wish: --playground absent, present without a name, or with one.
using StoryOption = std::optional<std::optional<std::string>>;

// The live state for a window, or none when the playground is not attached (no declaration, not
// available, or no --playground where it may not attach by itself). With --playground the state
// is opened at the named item (the first listed without a name); a name or variant it cannot
// find is the error text. `app_id` names the preference file of an on-screen window.
template <class M, class Spec>
std::expected<std::unique_ptr<live::Live<M>>, std::string> prepare(std::optional<Playground<M>> declaration,
                                                                   const Spec& spec, StoryOption story,
                                                                   std::optional<std::string> variant,
                                                                   bool windowed, std::string_view app_id) {
  if (!declaration || !declaration->available) return nullptr;
  if (!story && (!windowed || hidden_by_env())) return nullptr;
  if (windowed && !declaration->widths.loader && !declaration->widths.saver)
    declaration->widths = widths::Widths::prefs(app_id);
  std::unique_ptr<live::Live<M>> live = live::Live<M>::make(std::move(*declaration), spec, windowed);
  if (story) {
    const std::optional<std::string_view> name = *story ? std::optional<std::string_view>(**story) : std::nullopt;
    const std::optional<std::string_view> chosen = variant ? std::optional<std::string_view>(*variant) : std::nullopt;
    if (std::expected<void, std::string> opened = live->open_at(name, chosen); !opened) return std::unexpected(opened.error());
    live->requests.push_back({Request::Open{*story}});
  }
  return live;
}

}  // namespace vorn::playground
