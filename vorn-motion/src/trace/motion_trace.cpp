/*
 * Turns each presented frame into one JSON line and hands it to the sink. A frame fills a shared
 * line buffer section by section, leaving out sections without content. Nodes appear under small
 * numeric ids, and maps of what was last declared and last written decide what a node adds to the
 * line. Names, namespaces, free-form events and channel samples arrive between frames and show up
 * in the next one. After a failed write, frames are still built but no longer reach the sink.
 */
#include "vorn-motion/src/trace/motion_trace.h"

#include <cmath>
#include <cstdio>
#include <variant>

#include "vorn-motion/src/trace/json.h"

namespace vorn_motion::trace {

namespace {

// The comparison values are equal when each pair is equal or both are NaN.
bool same_values(const std::array<float, 12>& a, const std::array<float, 12>& b) {
  // Unmasked nodes carry NaN as their mask position, and plain equality would find them changed on
  // every frame.
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && !(std::isnan(a[i]) && std::isnan(b[i]))) return false;
  return true;
}

void append_uint(std::string& out, uint64_t value) { out += std::to_string(value); }

// Appends ",<value rounded to k decimals>".
void append_rounded(std::string& out, float value, int k) {
  // Rounding after widening to double gives short output: 0.1f is written as 0.1 and not with its
  // float error.
  out += ',';
  append_number(out, round_to(double(value), k));
}

void open_section(std::string& out, const char* key) {
  out += ",\"";
  out += key;
  out += "\":[";
}

}  // namespace

MotionTrace::MotionTrace(std::unique_ptr<ByteSink> out, double fps, float sc, std::string default_cls,
                         std::string default_host)
    : default_cls_(std::move(default_cls)),
      default_host_(std::move(default_host)),
      out_(std::move(out)),
      fps_(fps),
      sc_(sc) {}

MotionTrace::~MotionTrace() {
  // A trace that has already failed is not flushed, so the first error stays the one reported.
  if (error_) return;
  if (auto failure = out_->flush()) fail(std::move(*failure));
}

// Ids count up from 1 in the order nodes are first met. Entries are not erased, so a node that
// goes away and returns keeps its id.
uint32_t MotionTrace::id_of(NodeId node) {
  return ids_.try_emplace(node, uint32_t(ids_.size() + 1)).first->second;
}

void MotionTrace::frame(std::span<const scene::Presented> presented, std::span<const NodeId> removed,
                        std::span<const store::MotionEvent> events, double time,
                        std::span<const scene::Intent> intents) {
  const double ms = time * 1000.0;
  uint64_t frames = 1;
  if (previous_ms_) {
    // The step since the previous frame in frame periods: at 60 fps, 33.4 ms over 16.67 ms rounds
    // to 2. A zero, backward or NaN step fails the test below and counts as 1.
    const double counted = std::round((ms - *previous_ms_) / (1000.0 / fps_));
    frames = counted >= 1 ? uint64_t(counted) : 1;
  }
  // Kept unrounded, so the three-decimal rounding of the written time does not enter the next
  // frame count.
  previous_ms_ = ms;

  line_ = "{\"t\":";
  append_number(line_, round_to(ms, 3));
  line_ += ",\"n\":";
  append_uint(line_, frames);
  line_ += ",\"sc\":";
  append_number(line_, sc_);
  // The order fixes both the layout of the line and the numbering, since the intent, node and
  // removal passes can each give out new ids. Removal must follow the node pass, which would
  // otherwise store again the values that removal drops.
  write_events(events);
  write_intents(presented, intents);
  write_nodes(presented);
  write_removed(removed);
  channels.write_json(line_);
  line_ += "}\n";
  emit(line_);
}

void MotionTrace::write_events(std::span<const store::MotionEvent> events) {
  if (events.empty() && events_.empty()) return;
  open_section(line_, "ev");
  bool first = true;
  const auto add = [&](std::string_view text) {
    if (!first) line_ += ',';
    first = false;
    append_json_str(line_, text);
  };
  std::string text;
  for (const store::MotionEvent& event : events) {
    if (const auto* token = std::get_if<store::Token>(&event)) {
      text = "completed #" + std::to_string(token->token);
      if (!token->completed) text += " (replaced)";
    } else {
      const auto& settled = std::get<store::Settled>(event);
      text = "settled " + std::to_string(settled.node.value) + ":" + std::to_string(settled.prop.value);
    }
    add(text);
  }
  // Queued events follow the store's own and are cleared once written, so each appears on one
  // line.
  for (const std::string& queued : events_) add(queued);
  events_.clear();
  line_ += ']';
}

void MotionTrace::write_intents(std::span<const scene::Presented> presented, std::span<const scene::Intent> intents) {
  if (intents.empty()) return;
  open_section(line_, "ai");
  for (size_t i = 0; i < intents.size(); ++i) {
    const scene::Intent& intent = intents[i];
    if (i) line_ += ',';
    line_ += '[';
    append_uint(line_, id_of(intent.node));
    value::Rect rect;
    // The rectangle comes from the presented node with the same id; if there is none, the default
    // one is written.
    for (const scene::Presented& p : presented) {
      if (p.id == intent.node) {
        rect = p.rect;
        break;
      }
    }
    append_rounded(line_, rect.x, 2);
    append_rounded(line_, rect.y, 2);
    append_rounded(line_, rect.width, 2);
    append_rounded(line_, rect.height, 2);
    line_ += ',';
    append_uint(line_, intent.bits);
    line_ += ',';
    append_number(line_, std::round(intent.seconds * 1000.0f));  // whole milliseconds, single precision
    line_ += ']';
  }
  line_ += ']';
}

void MotionTrace::write_nodes(std::span<const scene::Presented> presented) {
  // One pass over the nodes feeds two sections, so both are collected apart and joined to the line
  // at the end.
  declarations_.clear();
  entries_.clear();
  for (const scene::Presented& p : presented) {
    const uint32_t id = id_of(p.id);

    // Declaration: written when the (name, namespace) pair is new or changed.
    Declared now;
    if (const auto it = names_.find(p.id); it != names_.end()) now.name = it->second;
    if (const auto it = namespaces_.find(p.id); it != namespaces_.end()) now.ns = it->second;
    auto [slot, fresh] = declared_.try_emplace(p.id, now);
    // Name and namespace are compared by their text. The parent is written along with a
    // declaration but takes no part in the comparison.
    if (fresh || !(slot->second == now)) {
      slot->second = now;
      if (!declarations_.empty()) declarations_ += ',';
      declarations_ += "{\"id\":";
      append_uint(declarations_, id);
      declarations_ += ",\"cls\":";
      append_json_str(declarations_, now.ns ? now.ns->first : std::string_view(default_cls_));
      declarations_ += ",\"nm\":";
      // The temporary string lives until the end of the full expression, so the view stays valid
      // during the call.
      append_json_str(declarations_, now.name ? *now.name : std::string_view(std::to_string(p.id.value)));
      declarations_ += ",\"host\":";
      append_json_str(declarations_, now.ns ? now.ns->second : std::string_view(default_host_));
      if (p.parent) {
        declarations_ += ",\"pv\":";
        // The parent may get its id here, before its own declaration has been written.
        append_uint(declarations_, id_of(*p.parent));
      }
      declarations_ += '}';
    }

    // Values: compared at two decimals in single precision, written at their own precision.
    const value::Rect& r = p.rect;
    const auto& in = p.mask.insets;  // left, top, right, bottom
    // Insets of up to 0.25 on all four sides count as no mask.
    const bool masked = in[0] > 0.25f || in[1] > 0.25f || in[2] > 0.25f || in[3] > 0.25f;
    std::array<float, 4> mask{};
    // Insets become an absolute rectangle: with x 10, width 100, left 5 and right 15, the mask
    // starts at 15 and is 80 wide. Insets that exceed the node give a size of 0, not a negative
    // one.
    if (masked)
      mask = {r.x + in[0], r.y + in[1], std::max(0.0f, r.width - in[0] - in[2]),
              std::max(0.0f, r.height - in[1] - in[3])};
    const float nan = std::nanf("");
    // These decide only whether an entry is written. An opacity going from 0.501 to 0.504 is 0.5
    // both times and writes nothing by itself, although entries show three decimals. The NaN mask
    // position makes gaining or losing a mask count as a change.
    const Values values = {round_to_f32(r.x, 2),       round_to_f32(r.y, 2),
                           round_to_f32(r.width, 2),   round_to_f32(r.height, 2),
                           round_to_f32(p.opacity, 2), round_to_f32(p.radii[0], 2),
                           round_to_f32(float(p.flags), 2),
                           masked ? round_to_f32(mask[0], 2) : nan,
                           masked ? round_to_f32(mask[1], 2) : nan,
                           masked ? round_to_f32(mask[2], 2) : 0.0f,
                           masked ? round_to_f32(mask[3], 2) : 0.0f,
                           0.0f};
    auto [last, first_entry] = last_values_.try_emplace(id, values);
    // Skips the value entry only; a declaration for this node has already been collected above.
    if (!first_entry && same_values(last->second, values)) continue;
    last->second = values;
    if (!entries_.empty()) entries_ += ',';
    entries_ += '[';
    append_uint(entries_, id);
    append_rounded(entries_, r.x, 2);
    append_rounded(entries_, r.y, 2);
    append_rounded(entries_, r.width, 2);
    append_rounded(entries_, r.height, 2);
    append_rounded(entries_, p.opacity, 3);
    append_rounded(entries_, p.radii[0], 2);
    entries_ += ',';
    append_uint(entries_, p.flags);
    // The length of an entry tells whether there is a mask: 8 elements without one, 12 with it.
    if (masked)
      for (float v : mask) append_rounded(entries_, v, 2);
    entries_ += ']';
  }
  if (!declarations_.empty()) {
    open_section(line_, "m");
    line_ += declarations_;
    line_ += ']';
  }
  if (!entries_.empty()) {
    open_section(line_, "e");
    line_ += entries_;
    line_ += ']';
  }
}

void MotionTrace::write_removed(std::span<const NodeId> removed) {
  if (removed.empty()) return;
  open_section(line_, "g");
  for (size_t i = 0; i < removed.size(); ++i) {
    // The declaration record stays, so a returning node is declared again only if its name or
    // namespace differs.
    const uint32_t id = id_of(removed[i]);
    last_values_.erase(id);  // a node that comes back is written in full
    if (i) line_ += ',';
    append_uint(line_, id);
  }
  line_ += ']';
}

// Returns whether the stored name changed. Only the view is kept, here and later in the
// declaration record, so the text must stay alive even after a rename, until the next declaration
// has been compared with it.
bool MotionTrace::name(NodeId node, std::optional<std::string_view> name) {
  if (!name) return names_.erase(node) > 0;
  auto [it, fresh] = names_.try_emplace(node, *name);
  if (!fresh && it->second == *name) return false;
  it->second = *name;
  return true;
}

// Works like name, and the two views in the pair need the same lifetime. Clearing it brings the
// default class and host back at the node's next declaration.
bool MotionTrace::set_namespace(NodeId node, std::optional<Namespace> ns) {
  if (!ns) return namespaces_.erase(node) > 0;
  auto [it, fresh] = namespaces_.try_emplace(node, *ns);
  if (!fresh && it->second == *ns) return false;
  it->second = *ns;
  return true;
}

void MotionTrace::event(std::string text) { events_.push_back(std::move(text)); }

void MotionTrace::channel(std::string_view name, std::string_view kind, float value) {
  channels.sample(name, kind, value);
}

void MotionTrace::emit(std::string_view bytes) {
  if (error_) return;  // the output already broke off: a hole mid-stream would read as valid
  if (auto failure = out_->write(bytes)) fail(std::move(*failure));
}

// Setting error_ is what stops later writes and the final flush, so the message is printed once.
void MotionTrace::fail(std::string message) {
  std::fprintf(stderr, "vorn: motion trace: %s\n", message.c_str());
  error_ = std::move(message);
}

}  // namespace vorn_motion::trace
