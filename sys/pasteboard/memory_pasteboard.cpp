/*
 * Backs the pasteboard with a plain struct that the caller also holds, so each effect shows there
 * at once. Types and bytes come from the front item, file addresses from the whole list. A write
 * or a foreign copy replaces the items and moves the change count, and the ownership flag it
 * leaves decides whether a later clear does anything.
 */
#include "sys/pasteboard/memory_pasteboard.h"

namespace sys::pasteboard {

std::vector<std::string> MemoryPasteboard::types() {
  std::vector<std::string> out;
  if (!state_->items.empty())
    for (const auto& [type, bytes] : state_->items.front().forms) out.push_back(type);
  return out;
}

std::optional<std::string> MemoryPasteboard::read(std::string_view type, size_t max_bytes) {
  if (state_->items.empty()) return std::nullopt;
  const std::string* bytes = state_->items.front().find(type);
  // A form of exactly `max_bytes` is still returned; one byte more reads the same as an absent
  // form.
  if (!bytes || bytes->size() > max_bytes) return std::nullopt;
  return *bytes;
}

std::vector<std::string> MemoryPasteboard::file_urls() {
  std::vector<std::string> out;
  for (const Item& item : state_->items)
    if (const std::string* url = item.find(kFileUrl)) out.push_back(*url);
  return out;
}

std::optional<std::string> MemoryPasteboard::write(std::vector<Item> items) {
  if (state_->refusal) return state_->refusal;
  state_->items = std::move(items);
  ++state_->change;
  ++state_->writes;
  state_->ours = true;
  return std::nullopt;
}

void MemoryPasteboard::clear() {
  if (!state_->ours) return;
  state_->items.clear();
  state_->ours = false;
  ++state_->change;
}

void MemoryPasteboard::copy_from_elsewhere(MemoryState& state, std::vector<Item> items) {
  state.items = std::move(items);
  state.ours = false;
  ++state.change;
}

}  // namespace sys::pasteboard
