#include "vorn/tools/input-probe/rows_doc.h"

#include <cmath>

#include <fmt/format.h>

#include "vorn/src/view/el/growth.h"
#include "vorn/src/view/el/virtual_rows.h"
#include "vorn/src/engine/runtime/commit/key_path.h"

namespace vorn::tools::input_probe {
namespace {

using json::Json;
using Error = std::unexpected<std::string>;

// Far more rows than any fixture needs, few enough that a key list stays small.
constexpr uint64_t kMostRows = 10'000'000;

std::string row_text(std::string_view pattern, size_t index) {
  std::string out;
  const std::string number = std::to_string(index);
  for (size_t at = 0; at < pattern.size();) {
    if (pattern.substr(at).starts_with("{i}")) {
      out += number;
      at += 3;
    } else {
      out += pattern[at++];
    }
  }
  return out;
}

}  // namespace

bool rows_key(std::string_view key) { return key == "rows"; }

std::expected<void, std::string> attach_rows(el::El& e, const std::string& path, const Json& value) {
  const auto bad = [&path] {
    return Error(fmt::format("\"rows\" at {} must be {{\"count\": N, \"height\": H, \"text\": \"row {{i}}\"}} "
                             "with N from 0 to {} and H above 0",
                             path, kMostRows));
  };
  if (!value.is_object()) return bad();
  for (const auto& [k, v] : value.items())
    if (k != "count" && k != "height" && k != "text") return bad();
  const auto count = value.find("count"), height = value.find("height"), text = value.find("text");
  if (count == value.end() || !count->is_number_unsigned() || count->get<uint64_t>() > kMostRows) return bad();
  if (height == value.end() || !height->is_number()) return bad();
  if (text == value.end() || !text->is_string()) return bad();
  const size_t n = count->get<size_t>();
  const float h = height->get<float>();
  if (!(h > 0) || !std::isfinite(h)) return bad();

  el::virtual_rows::RowSource source;
  source.estimate = h;
  source.count_rows = el::make_callback<size_t()>([n] { return n; });
  source.key_of = el::make_callback<std::string(size_t)>([](size_t i) { return "r" + std::to_string(i); });
  source.build_with = el::make_callback<el::El(const states::States&, size_t)>(
      [pattern = text->get<std::string>(), h](const states::States&, size_t i) {
        return el::text(row_text(pattern, i)).h(h).selectable(true);
      });
  e.style.modify_cold([](layout_engine::Style& s) { s.flex_direction = layout_engine::FlexDirection::Column; });
  e.rare.deref_mut().growth = el::Owned<el::GrowthSpec>::make();  // rows join a few at a time
  e = std::move(e).virtualize(h).virtual_rows(Rc<el::virtual_rows::RowSource>::make(std::move(source)));
  return {};
}

void mark_list_ancestors(el::El& root, const std::string& root_path, const std::string& path) {
  el::El* at = &root;
  std::string here = root_path;
  while (at && here != path) {
    at->subtree_flag = true;
    el::El* next = nullptr;
    size_t i = 0;
    for (el::El& child : at->children_) {
      const std::string child_path = runtime::flatten::node_path(here, child.key_, i++);
      if (path == child_path || path.starts_with(child_path + "/")) {
        next = &child;
        here = child_path;
        break;
      }
    }
    at = next;
  }
}

}  // namespace vorn::tools::input_probe
