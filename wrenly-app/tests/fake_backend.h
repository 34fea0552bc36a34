#pragma once
// A scripted review service for the model's tests: records every call, answers with the next
// scripted answer (or a plain review of the text), and can hold calls until released, so a test
// decides when a worker's answer comes back.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "wrenly-app/src/api.h"

namespace wrenly_test {

struct Call {
  std::string text;
  std::optional<std::string> style;
  std::string voice;
};

class FakeBackend final : public wrenly_app::api::Backend {
 public:
  wrenly_app::api::ReviewAnswer review(std::string_view text, const std::optional<std::string>& style,
                                       std::string_view voice) const override {
    std::unique_lock lock(mutex_);
    const size_t index = calls_.size();
    calls_.push_back({std::string(text), style, std::string(voice)});
    changed_.notify_all();
    std::optional<wrenly_app::api::ReviewAnswer> answer;
    if (!script_.empty()) {
      answer = std::move(script_.front());
      script_.pop_front();
    }
    // Held calls answer in the order they arrived, one per release.
    changed_.wait(lock, [&] { return !held_ || released_ > index; });
    if (answer) return std::move(*answer);
    wrenly_app::api::Reviewed plain;
    plain.result = std::string(text);
    return {plain, std::nullopt};
  }
  std::optional<wrenly_app::api::Account> account() const override {
    std::lock_guard lock(mutex_);
    return status_;
  }

  // The answer of the next call to arrive; calls with nothing scripted get a plain review.
  void script(wrenly_app::api::ReviewAnswer answer) {
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(answer));
  }
  void set_status(std::optional<wrenly_app::api::Account> account) {
    std::lock_guard lock(mutex_);
    status_ = std::move(account);
  }
  // From now on every call waits for a `release`.
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void release(size_t calls = 1) {
    std::lock_guard lock(mutex_);
    released_ += calls;
    changed_.notify_all();
  }
  void wait_for_calls(size_t n) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return calls_.size() >= n; });
  }
  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable std::vector<Call> calls_;
  mutable std::deque<wrenly_app::api::ReviewAnswer> script_;
  size_t released_ = 0;
  std::optional<wrenly_app::api::Account> status_;
  bool held_ = false;
};

inline wrenly_app::api::Account allowance(uint32_t remaining) { return {"free", 15, remaining, true}; }

inline wrenly_app::api::ReviewAnswer reviewed(std::string result, std::vector<wrenly_app::store::Fix> fixes = {},
                                              std::optional<wrenly_app::api::Account> account = std::nullopt) {
  wrenly_app::api::Reviewed review;
  review.result = std::move(result);
  review.fixes = std::move(fixes);
  review.from = 50;
  review.to = 90;
  return {review, std::move(account)};
}

inline wrenly_app::api::ReviewAnswer failed(wrenly_app::api::Trouble kind,
                                            std::optional<wrenly_app::api::Account> account = std::nullopt) {
  return {kind, std::move(account)};
}

}  // namespace wrenly_test
