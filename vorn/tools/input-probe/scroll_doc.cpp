#include "vorn/tools/input-probe/scroll_doc.h"

#include <cmath>

#include <fmt/format.h>

#include "vorn/src/view/el/sticky.h"
#include "vorn/src/view/el/tx.h"

namespace vorn::tools::input_probe {
namespace {

using json::Json;
using Error = std::unexpected<std::string>;
using runtime::scroll_offset::ScrollRequest;

constexpr const char* kRequestsForm =
    "\"requests\" must be an array of {\"scroll_to\": KEY, \"x\", \"y\", \"spring\": [DURATION, BOUNCE]}, "
    "{\"to_element\": KEY, \"y\"} or {\"reveal\": KEY, \"center\", \"animate\"}";

// {"reveal": KEY, "center": bool, "animate": bool}
std::expected<runtime::reveal::ScrollReveal, std::string> reveal_of(const Json& r) {
  runtime::reveal::ScrollReveal out;
  out.key = r["reveal"].is_string() ? r["reveal"].get<std::string>() : "";
  if (out.key.empty()) return Error(kRequestsForm);
  for (const auto& [name, value] : r.items()) {
    if (name == "reveal") continue;
    if ((name != "center" && name != "animate") || !value.is_boolean())
      return Error(fmt::format("a \"reveal\" request takes \"center\" and \"animate\" (true or false), not \"{}\"", name));
    (name == "center" ? out.flags_a : out.flags_b) = value.get<bool>() ? 1 : 0;
  }
  return out;
}

std::expected<std::optional<float>, std::string> optional_number(const Json& object, const char* key) {
  const auto v = object.find(key);
  if (v == object.end()) return std::nullopt;
  if (!v->is_number() || !std::isfinite(v->get<double>())) return Error(fmt::format("\"{}\" must be a number", key));
  return float(v->get<double>());
}

std::expected<ScrollRequest, std::string> request_of(const Json& r) {
  if (!r.is_object()) return Error(kRequestsForm);
  ScrollRequest out;
  const auto to = r.find("scroll_to"), element = r.find("to_element");
  if ((to == r.end()) == (element == r.end())) return Error(kRequestsForm);
  const auto key = to != r.end() ? to : element;
  if (!key->is_string()) return Error(kRequestsForm);
  out.key = key->get<std::string>();
  out.to_element = element != r.end();
  for (const auto& [name, value] : r.items())
    if (name != "scroll_to" && name != "to_element" && name != "x" && name != "y" && name != "spring")
      return Error(fmt::format("unknown request key \"{}\"", name));
  auto x = optional_number(r, "x"), y = optional_number(r, "y");
  if (!x) return Error(x.error());
  if (!y) return Error(y.error());
  out.x = *x;
  out.y = *y;
  if (const auto s = r.find("spring"); s != r.end()) {
    if (!s->is_array() || s->size() != 2 || !(*s)[0].is_number() || !(*s)[1].is_number())
      return Error("\"spring\" must be [DURATION, BOUNCE]");
    out.spring = vorn_motion::spring::Spring{(*s)[0].get<float>(), (*s)[1].get<float>()};
  }
  if (out.to_element && (out.x || out.spring)) return Error("a \"to_element\" request takes only \"y\"");
  return out;
}

// {"edge": "top" | "bottom" | "leading", "inset": N, "far_edge": bool}
std::expected<void, std::string> attach_sticky(el::El& e, const std::string& path, const Json& value) {
  const auto bad = [&path] {
    return Error(fmt::format("\"sticky\" at {} must be {{\"edge\": \"top\", \"bottom\" or \"leading\", "
                             "\"inset\": N, \"far_edge\": true or false}}",
                             path));
  };
  if (!value.is_object()) return bad();
  el::sticky::Sticky s;
  for (const auto& [name, v] : value.items()) {
    if (name == "edge" && v.is_string()) {
      const std::string edge = v.get<std::string>();
      if (edge == "top") s.edge = el::sticky::kTop;
      else if (edge == "bottom") s.edge = el::sticky::kBottom;
      else if (edge == "leading") s.edge = el::sticky::kLeading;
      else return bad();
    } else if (name == "inset" && v.is_number() && std::isfinite(v.get<double>())) {
      s.inset = v.get<float>();
    } else if (name == "far_edge" && v.is_boolean()) {
      s.far_edge = v.get<bool>();
    } else {
      return bad();
    }
  }
  e.rare.deref_mut().sticky = el::sticky::pinned(s);
  return {};
}

std::string number4(double v) { return fmt::format("{:.4f}", v); }

}  // namespace

bool scroll_key(std::string_view key) {
  return key == "stick_to_bottom" || key == "anchoring" || key == "reveal_margin" || key == "requests" ||
         key == "sticky";
}

std::expected<void, std::string> attach_scroll(el::El& e, const std::string& path, std::string_view key, const Json& value) {
  if (key == "requests") {
    if (!value.is_array()) return Error(kRequestsForm);
    std::vector<ScrollRequest> requests;
    std::vector<runtime::reveal::ScrollReveal> reveals;
    for (const Json& r : value) {
      if (r.is_object() && r.contains("reveal")) {
        auto read = reveal_of(r);
        if (!read) return Error(read.error());
        reveals.push_back(std::move(*read));
        continue;
      }
      auto read = request_of(r);
      if (!read) return Error(read.error());
      requests.push_back(std::move(*read));
    }
    auto& h = e.handlers.deref_mut();
    if (!h.press) return Error("\"requests\" needs \"on_press\" at " + path);
    h.press = el::make_callback<void(states::States&, el::tx::Tx&)>(
        [press = std::move(h.press), requests, reveals](states::States& s, el::tx::Tx& tx) {
          (*press)(s, tx);
          for (const ScrollRequest& r : requests) tx.scroll_requests.push_back(r);
          for (const runtime::reveal::ScrollReveal& r : reveals) tx.reveals.push_back(r);
        });
    return {};
  }
  if (key == "sticky") return attach_sticky(e, path, value);
  if (!e.rare->scroll) return Error(fmt::format("\"{}\" needs \"scroll_viewport\" at {}", key, path));
  if (key == "reveal_margin") {
    if (!value.is_number() || !(value.get<double>() >= 0) || !(value.get<double>() <= 10000))
      return Error("\"reveal_margin\" must be a number from 0 to 10000");
    e.rare.deref_mut().reveal_margin = value.get<float>();
    return {};
  }
  if (!value.is_boolean()) return Error(fmt::format("\"{}\" must be true or false", key));
  if (key == "stick_to_bottom") e.rare.deref_mut().scroll = value.get<bool>();
  else e.rare.deref_mut().anchoring = value.get<bool>();
  return {};
}

std::string scroll_fields(const runtime::Runtime& rt) {
  std::string out;
  for (const runtime::types::Node& n : rt.tree.nodes) {
    const auto st = rt.scrolling.states.find(n.id);
    if (st == rt.scrolling.states.end()) continue;
    const runtime::types::ScrollState& s = st->second;
    out += fmt::format("{}\"{}\":{{\"x\":{},\"y\":{},\"max_x\":{},\"max_y\":{},\"vx\":{},\"vy\":{},\"stuck\":{},\"glide\":{}}}",
                       out.empty() ? "" : ",", n.path, number4(s.offset_x), number4(s.offset_y), number4(s.max_x),
                       number4(s.max_y), number4(s.velocity_x), number4(s.velocity_y), s.stuck,
                       s.glide_velocity_x || s.glide_velocity_y);
  }
  return ",\"scroll\":{" + out + "}";
}

}  // namespace vorn::tools::input_probe
