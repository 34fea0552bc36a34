/*
 * Keeps one process-wide record, made on first use, that opening a link appends to; clearing
 * empties the links but leaves the answer as last set.
 */
#include "sys/workspace/workspace.h"

namespace sys::workspace {

namespace {

struct Record {
  std::vector<std::string> opened;
  bool opens = true;
};

Record& record() {
  static Record r;
  return r;
}

}  // namespace

bool open_link(std::string_view link) {
  record().opened.emplace_back(link);
  return record().opens;
}

const std::vector<std::string>& opened_links() { return record().opened; }
void set_opens(bool opens) { record().opens = opens; }
void clear_opened() { record().opened.clear(); }

}  // namespace sys::workspace
