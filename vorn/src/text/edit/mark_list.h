#pragma once
// The marks of a document: a list of mark ranges that takes a new process-unique version at
// every change. Reading is free; every way of changing the list goes through a member that takes
// the new version first, so equal non-zero versions mean equal lists and a document can keep
// what it learnt about its marks (already in normal form, equal to the newest undo step's) for as
// long as the version stands, without walking them again at every key.
//
// Like a vector's, references handed out for writing (`edit()`, `back()`) are valid until the
// next change by anyone else; a write through one kept past that is not seen.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "vorn/src/text/edit/model.h"

namespace vorn::edit::model {

class MarkList {
 public:
  using value_type = MarkRange;
  using const_iterator = std::vector<MarkRange>::const_iterator;

  MarkList() = default;
  MarkList(std::vector<MarkRange> ranges) : ranges_(std::move(ranges)), version_(next_version()) {}  // NOLINT
  MarkList(std::initializer_list<MarkRange> ranges) : ranges_(ranges), version_(next_version()) {}

  // A copy has the same contents and so keeps the version; a list moved from is left empty
  // under a version of its own.
  MarkList(const MarkList&) = default;
  MarkList& operator=(const MarkList&) = default;
  MarkList(MarkList&& o) noexcept : ranges_(std::move(o.ranges_)), version_(o.version_) { o.emptied(); }
  MarkList& operator=(MarkList&& o) noexcept {
    if (this != &o) {
      ranges_ = std::move(o.ranges_);
      version_ = o.version_;
      o.emptied();
    }
    return *this;
  }

  MarkList& operator=(std::vector<MarkRange> ranges) {
    ranges_ = std::move(ranges);
    version_ = next_version();
    return *this;
  }

  // The version of the current contents; 0 only for a list that was never given any.
  uint64_t version() const { return version_; }

  const std::vector<MarkRange>& ranges() const { return ranges_; }
  operator const std::vector<MarkRange>&() const { return ranges_; }  // NOLINT

  bool empty() const { return ranges_.empty(); }
  size_t size() const { return ranges_.size(); }
  const_iterator begin() const { return ranges_.begin(); }
  const_iterator end() const { return ranges_.end(); }
  const MarkRange& operator[](size_t i) const { return ranges_[i]; }
  const MarkRange& front() const { return ranges_.front(); }
  const MarkRange& back() const { return ranges_.back(); }

  // Changes: each takes a new version.
  std::vector<MarkRange>& edit() {
    version_ = next_version();
    return ranges_;
  }
  void push_back(MarkRange r) { edit().push_back(std::move(r)); }
  void clear() { edit().clear(); }

  friend bool operator==(const MarkList& a, const MarkList& b) { return a.ranges_ == b.ranges_; }
  friend bool operator==(const MarkList& a, const std::vector<MarkRange>& b) { return a.ranges_ == b; }

 private:
  void emptied() {
    ranges_.clear();
    version_ = next_version();
  }
  static uint64_t next_version() {
    static std::atomic<uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
  }

  std::vector<MarkRange> ranges_;
  uint64_t version_ = 0;
};

}  // namespace vorn::edit::model
