#include "vorn/tools/input-probe/selection_doc.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "vorn/src/view/el/focus.h"
#include "vorn/src/view/el/handler_set.h"
#include "vorn/src/view/text_spec/text_spec.h"
#include "vorn/tools/input-probe/recorders.h"

namespace vorn::tools::input_probe {
namespace {

using json::Json;
using Error = std::unexpected<std::string>;
using runtime::selectable::text_selection::TextSelection;

constexpr std::string_view kSelectionKeys[] = {"selectable", "select_group", "keeps_selection", "uncopied", "copy_hook",
                                               "on_selection_change", "links"};

std::string as_json(std::string_view text) {
  return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::expected<void, std::string> read_uncopied(el::El& e, const std::string& path, const Json& value) {
  const auto bad = [&] { return Error("\"uncopied\" at " + path + " must list [start, end] byte ranges"); };
  if (!e.text) return Error("\"uncopied\" needs \"text\" at " + path);
  if (!value.is_array()) return bad();
  for (const Json& r : value) {
    if (!r.is_array() || r.size() != 2 || !r[0].is_number_unsigned() || !r[1].is_number_unsigned()) return bad();
    const uint64_t start = r[0].get<uint64_t>(), end = r[1].get<uint64_t>();
    if (start > end || end > e.text->content.size()) return bad();
    e.text_mut().rare.deref_mut().no_copy.push_back({uint32_t(start), uint32_t(end)});
  }
  return {};
}

std::expected<void, std::string> read_links(el::El& e, const std::string& path, const Json& value) {
  const auto bad = [&] { return Error("\"links\" at " + path + " must list {\"start\", \"end\", \"url\"} objects"); };
  if (!e.text) return Error("\"links\" needs \"text\" at " + path);
  if (!value.is_array()) return bad();
  for (const Json& l : value) {
    if (!l.is_object() || !l.contains("start") || !l.contains("end") || !l.contains("url") || !l["start"].is_number_unsigned() ||
        !l["end"].is_number_unsigned() || !l["url"].is_string())
      return bad();
    const uint64_t start = l["start"].get<uint64_t>(), end = l["end"].get<uint64_t>();
    if (start > end || end > e.text->content.size()) return bad();
    text::span::Link link;
    link.url = l["url"].get<std::string>();
    link.start = uint32_t(start);
    link.end = uint32_t(end);
    e.text_mut().rare.deref_mut().links.push_back(std::move(link));
  }
  e.text_mut().rare.deref_mut().link_press = el::make_callback<void(states::States&, el::tx::Tx&, const text::span::Link&)>(
      [path](states::States& s, el::tx::Tx&, const text::span::Link& link) { record(s, fmt::format("link {} {}", path, link.url)); });
  return {};
}

}  // namespace

bool selection_key(std::string_view key) { return std::ranges::find(kSelectionKeys, key) != std::end(kSelectionKeys); }

bool shows_selection(const std::vector<Recording>& recordings) {
  for (const Recording& r : recordings)
    for (const auto& [key, value] : r.keys.items())
      if (selection_key(key) || key == "rows") return true;
  return false;
}

std::expected<void, std::string> attach_selection(el::El& e, const std::string& path, const std::string& key,
                                                  const Json& value) {
  if (key == "uncopied") return read_uncopied(e, path, value);
  if (key == "links") return read_links(e, path, value);
  if (value != true) return Error(fmt::format("\"{}\" must be true", key));
  if (key == "selectable") {
    if (!e.text || e.rare->input) return Error("\"selectable\" needs a \"text\" that is not an input at " + path);
    e = std::move(e).selectable(true);
  } else if (key == "select_group") {
    e.rare.deref_mut().select_group = 1;
  } else if (key == "keeps_selection") {
    e.focus_mut().keeps_selection = true;
  } else if (key == "copy_hook") {
    e.handlers.deref_mut().copy_hook = el::make_callback<std::optional<std::string>(const TextSelection&)>(
        [](const TextSelection& s) { return std::optional<std::string>("HOOK:" + s.text); });
  } else if (key == "on_selection_change") {
    e.handlers.deref_mut().selection_change = el::make_callback<void(states::States&, const el::SelectionReport&, el::tx::Tx&)>(
        [path](states::States& s, const el::SelectionReport& r, el::tx::Tx&) {
          record(s, fmt::format("change {} {}", path, !r.selection ? "none" : r.selecting ? "selecting" : "done"));
        });
  }
  return {};
}

std::string selection_fields(runtime::Runtime& rt) {
  if (!rt.selection.held.anchor_path) return ",\"selection\":null";
  std::string ranges;
  for (const auto& [n, start, end] : rt.selection_ranges())
    ranges += fmt::format("{}[{},{},{}]", ranges.empty() ? "" : ",", as_json(rt.tree.nodes[n].path), start, end);
  const runtime::selectable::SharedSelection snap = rt.selection_snapshot();
  std::map<std::string, std::vector<std::string>> pinned;  // sorted, so lines compare byte for byte
  for (const auto& [key, list] : rt.tree.virtual_lists)
    if (!list.pinned.empty()) pinned[key] = list.pinned;
  std::string pins;
  for (const auto& [key, rows] : pinned) {
    std::string quoted_rows;
    for (const std::string& r : rows) quoted_rows += (quoted_rows.empty() ? "" : ",") + as_json(r);
    pins += fmt::format("{}{}:[{}]", pins.empty() ? "" : ",", as_json(key), quoted_rows);
  }
  return fmt::format(",\"selection\":{{\"ranges\":[{}],\"text\":{},\"backward\":{},\"selecting\":{},\"pinned\":{{{}}}}}",
                     ranges, snap ? as_json(snap->text) : "null", rt.selection_backward(), rt.selection.held.selecting, pins);
}

}  // namespace vorn::tools::input_probe
