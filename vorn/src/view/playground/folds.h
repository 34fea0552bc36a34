#pragma once
// Where the list's folded groups are kept between runs: a loader taken once and a saver that
// receives the list to keep after every fold change.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorn::playground::folds {

using Loader = std::move_only_function<std::vector<std::string>()>;
using Saver = std::function<void(const std::vector<std::string>&)>;

struct Folds {
  std::optional<Loader> loader;
  Saver saver;
};

}  // namespace vorn::playground::folds
