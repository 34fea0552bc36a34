#pragma once
// One input-method event. Composition and committed text are zeroed when released.
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "base/src/secret_buffer.h"

namespace vorn::edit::ime {

struct Preedit {
  SecretBuffer text;
  std::optional<std::pair<uint64_t, uint64_t>> cursor;  // byte range inside `text`
};
struct Commit {
  SecretBuffer text;
};
struct Enabled {};
struct Disabled {};

using Ime = std::variant<Preedit, Commit, Enabled, Disabled>;

}  // namespace vorn::edit::ime
