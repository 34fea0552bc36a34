#pragma once
// Reads a paint-list probe document from its JSON text, as the probe does.
#include <expected>
#include <string>

#include "vorn/tools/paint-list-probe/document.h"

namespace vorn::tools::paint_list_probe::testing {

inline std::expected<Document, std::string> read(const std::string& text) {
  auto json = json::parse_strict(text);
  if (!json) return std::unexpected(json.error().message);
  return read_document(*json);
}

}  // namespace vorn::tools::paint_list_probe::testing
