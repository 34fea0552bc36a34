#pragma once
// Where the playground's two column widths are kept between runs: the framework's preference
// file of the application, one key a width, each present only while its width differs from the
// default.
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace vorn::playground::widths {

inline constexpr const char* LIST_KEY = "playground_sidebar_w";
inline constexpr const char* SIDE_KEY = "playground_side_w";

using Loader = std::move_only_function<std::pair<float, float>()>;
using Saver = std::function<void(float list, float side)>;

struct Widths {
  std::optional<Loader> loader;  // taken and called once
  Saver saver;                   // shared with the controls; may be empty

  // A loader and a saver that open the preference file of `app_id` afresh on each call, so
  // entries written meanwhile by another window survive.
  static Widths prefs(std::string_view app_id);
};

}  // namespace vorn::playground::widths
