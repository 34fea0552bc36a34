/*
 * Keeps named channels in a vector and writes their differences from the previous write as JSON
 * sections. Sampling, owner changes and removal alter only a channel's current state; write_json
 * compares that with the state saved at the last write, appends what differs and saves it again.
 * Several samples between two writes therefore leave one value.
 */
#include "vorn-motion/src/trace/channels.h"

#include <cmath>
#include <cstring>

#include "base/src/fatal.h"
#include "vorn-motion/src/trace/json.h"

namespace vorn_motion::trace {

namespace {

bool known_kind(std::string_view kind) { return kind == "level" || kind == "phase" || kind == "position"; }

void append_section(std::string& out, const char* key, const std::string& entries) {
  if (entries.empty()) return;
  out += ",\"";
  out += key;
  out += "\":[";
  out += entries;
  out += ']';
}

void append_entry(std::string& list, std::string_view entry) {
  if (!list.empty()) list += ',';
  list += entry;
}

}  // namespace

void TraceChannels::sample(std::string_view name, std::string_view kind, float value) {
  // Tested before the kind, so a value that is not finite is ignored even when its kind is
  // unknown.
  if (!std::isfinite(value)) return;
  if (!known_kind(kind)) vorn::fatal("unknown trace channel kind");
  // The size is taken before the push below, so it is the position the new channel will have.
  auto [it, fresh] = index.try_emplace(std::string(name), channels.size());
  if (fresh) {
    Channel channel;
    channel.name = std::string(name);
    channel.kind = std::string(kind);
    channels.push_back(std::move(channel));
  }
  Channel& channel = channels[it->second];
  if (channel.kind != kind) {
    channel.kind = std::string(kind);
    channel.declared = false;
  }
  channel.active = true;
  // Rounding here hides smaller changes from write_json: 0.12341 and 0.12344 both become 0.1234.
  channel.value = round_to(double(value), 4);
}

void TraceChannels::owner(std::string_view name, uint32_t owner, const char* unit) {
  const auto it = index.find(name);
  if (it == index.end()) return;
  Channel& channel = channels[it->second];
  const bool same_unit = channel.unit && unit && std::strcmp(channel.unit, unit) == 0;
  if (same_unit && channel.owner == owner) return;
  channel.owner = owner;
  channel.unit = unit;
  channel.declared = false;
}

void TraceChannels::remove(std::string_view name) {
  const auto it = index.find(name);
  // The entry keeps its position, so a later sample under this name resumes the same id.
  if (it != index.end()) channels[it->second].active = false;
}

void TraceChannels::write_json(std::string& out) {
  std::string declared, values, gone, entry;
  for (size_t i = 0; i < channels.size(); ++i) {
    Channel& channel = channels[i];
    const std::string id = std::to_string(i + 1);
    if (channel.active) {
      if (!channel.declared) {
        entry = "{\"id\":" + id + ",\"name\":";
        append_json_str(entry, channel.name);
        entry += ",\"kind\":";
        append_json_str(entry, channel.kind);
        if (channel.unit) {
          entry += ", \"owner\":" + std::to_string(channel.owner) + ",\"unit\":";
          append_json_str(entry, channel.unit);
        }
        entry += '}';
        append_entry(declared, entry);
        channel.declared = true;
      }
      const bool changed = channel.value != channel.last_value || std::isnan(channel.value) ||
                           std::isnan(channel.last_value);
      // A channel that was quiet at the last write is written again even if its value is the same.
      if (!channel.was_active || changed) {
        entry = "[" + id + ",";
        append_number(entry, channel.value);
        entry += ']';
        append_entry(values, entry);
      }
    } else if (channel.was_active) {
      append_entry(gone, id);
    }
    channel.was_active = channel.active;
    channel.last_value = channel.value;
  }
  append_section(out, "cm", declared);
  append_section(out, "c", values);
  append_section(out, "cg", gone);
}

}  // namespace vorn_motion::trace
