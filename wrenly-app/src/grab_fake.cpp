/*
 * Plays the desktop on a simulated clock: sessions lock a shared World, then read or change its
 * fields. Time moves in sleep and in the wait for a silent PRIMARY owner, and advance then runs
 * whatever has fallen due. Writes and pastes are logged with their times.
 */
#include "wrenly-app/src/grab_fake.h"

namespace wrenly_app::grab::fake {

namespace {

const Window* find_window(const World& w, uint32_t id) {
  for (const Window& window : w.windows)
    if (window.id == id) return &window;
  return nullptr;
}

}  // namespace

void World::advance() {
  // Fires once, as fetched_at stays set. With a paste at 0.12, a delay of 0.1 and steps of 0.015,
  // the fetch lands at 0.225, the first step past 0.22.
  if (fetch_after && !pastes.empty() && !fetched_at && now >= pastes.back().first + *fetch_after) {
    fetched_at = now;
    fetched.reset();
    if (!clipboard.empty()) {
      if (const std::string* text = clipboard.front().find(sys::pasteboard::kText)) fetched = *text;
    }
    // A fetch of someone else's content is not counted, so grab::replace keeps polling until its
    // wait runs out.
    if (clipboard_ours) ++served;
  }
  // Comes after the fetch, so when both fall due in one step the target still receives the earlier
  // clipboard.
  if (later_copy_at && now >= *later_copy_at) {
    later_copy_at.reset();
    clipboard = later_copy;
    clipboard_ours = false;
  }
}

std::optional<FrontApp> Session::active() {
  std::lock_guard lock(world_->mutex);
  if (!world_->active) return std::nullopt;
  const Window* window = find_window(*world_, *world_->active);
  if (!window) return std::nullopt;
  return FrontApp{window->app, window->pid, window->id};
}

std::optional<uint32_t> Session::primary_owner() {
  std::lock_guard lock(world_->mutex);
  return world_->primary_owner;
}

bool Session::same_client(uint32_t a, uint32_t b) {
  std::lock_guard lock(world_->mutex);
  const Window* first = find_window(*world_, a);
  const Window* second = find_window(*world_, b);
  // A shared pid stands for a shared client; an unknown id matches nothing, not even itself.
  return first && second && first->pid == second->pid;
}

std::vector<std::string> Session::primary_targets() {
  std::lock_guard lock(world_->mutex);
  return world_->primary_targets;
}

std::optional<std::string> Session::read_primary(size_t max_bytes) {
  std::lock_guard lock(world_->mutex);
  if (world_->primary_silent) {
    world_->now += 0.5;  // the wait for an owner that never answers
    world_->advance();
    return std::nullopt;
  }
  if (world_->primary_text.size() > max_bytes) return std::nullopt;
  return world_->primary_text;
}

std::optional<std::vector<sys::pasteboard::Item>> Session::snapshot(size_t max_bytes) {
  std::lock_guard lock(world_->mutex);
  if (world_->clipboard_silent) return std::nullopt;
  // The extra bytes let a small clipboard exceed a limit; a total equal to max_bytes still passes.
  size_t total = world_->clipboard_extra_bytes;
  for (const auto& item : world_->clipboard)
    for (const auto& form : item.forms) total += form.second.size();
  if (total > max_bytes) return std::nullopt;
  return world_->clipboard;
}

bool Session::write(std::vector<sys::pasteboard::Item> items) {
  std::lock_guard lock(world_->mutex);
  // Logged before the move below empties items.
  world_->writes.emplace_back(world_->now, items);
  world_->clipboard = std::move(items);
  world_->clipboard_ours = true;
  world_->clipboard_silent = false;
  world_->clipboard_extra_bytes = 0;
  world_->served = 0;
  return true;
}

uint64_t Session::served() {
  std::lock_guard lock(world_->mutex);
  return world_->served;
}

bool Session::ours() {
  std::lock_guard lock(world_->mutex);
  return world_->clipboard_ours;
}

bool Session::activate(uint32_t window) {
  std::lock_guard lock(world_->mutex);
  // On refusal the active window stays as it was.
  if (!find_window(*world_, window) || world_->activation_refused) return false;
  world_->active = window;
  return true;
}

void Session::post_paste() {
  std::lock_guard lock(world_->mutex);
  world_->pastes.emplace_back(world_->now, world_->active.value_or(0));
}

double Session::now() {
  std::lock_guard lock(world_->mutex);
  // Runs due events too, so a fetch with zero delay is seen at the first reading after the paste,
  // before any sleep.
  world_->advance();
  return world_->now;
}

void Session::sleep(double seconds) {
  std::lock_guard lock(world_->mutex);
  world_->now += seconds;
  world_->advance();
}

// fetch_after is left unset, so a paste into this world waits out the full second unless the
// caller sets it.
std::shared_ptr<World> mail_with(std::string selected) {
  auto world = std::make_shared<World>();
  world->windows.push_back({7, "Mail", 4242});
  world->active = 7;
  world->primary_owner = 7;
  world->primary_text = std::move(selected);
  sys::pasteboard::Item previous;
  previous.forms.emplace_back(std::string(sys::pasteboard::kText), "what the user copied before");
  world->clipboard.push_back(std::move(previous));
  return world;
}

}  // namespace wrenly_app::grab::fake
