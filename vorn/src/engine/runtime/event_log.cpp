/*
 * Appends to a bounded log: a push onto 512 lines leaves 257, newest last.
 */
#include "vorn/src/engine/runtime/event_log.h"

namespace vorn::runtime::event_log {

void push(std::vector<std::string>& log, std::string line) {
  if (log.size() >= kMaxLines) log.erase(log.begin(), log.begin() + kTrimLines);
  log.push_back(std::move(line));
}

}  // namespace vorn::runtime::event_log
