#pragma once
// The span exporter: sends what the interaction tracker measured to the OpenTelemetry collector
// the gate chose on this machine, as OTLP JSON posted to /v1/traces. The measuring thread only
// pushes a message onto a channel; a worker thread, started on first use and never joined,
// gathers about 100 ms of messages into one request. A missing collector costs one connection
// attempt of at most 250 ms on the worker and loses that batch, silently.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/engine/runtime/input/interaction/records.h"
#include "vorn/src/tooling/interaction/gate.h"
#include "vorn/src/tooling/interaction/tracker.h"

namespace vorn::tooling::interaction {

using runtime::interaction_timing::Slow;

// Hands a slow interaction or a rollup to the exporter (starting it when the gate chose a
// collector); dropped when the exporter cannot run. Never blocks.
void send(Slow slow);
void send_rollup(Rollup rollup);
// Waits at most a second until everything sent so far was posted; returns at once when timing
// is off or the exporter never started.
void flush();

namespace exporting {

// A span attribute's value: text, integer, float (not finite: the text "null") or boolean.
struct Value {
  enum class Kind : uint8_t { Text, Integer, Double, Bool } kind = Kind::Text;
  std::string text;
  long long integer = 0;
  double number = 0;
  bool flag = false;
};
Value text(std::string s);
Value integer(long long v);
Value number(double v);

// {"key":KEY,"value":{...}}, appended to `out`.
void kv(std::string& out, std::string_view key, const Value& value);

// One id: SipHash-1-3 of the process's next counter value under the process's random key, never 0.
uint64_t id();

// A histogram quantile of a roll, milliseconds.
double quantile(const Roll& roll, double q);
// Milliseconds to the nearest thousandth, halves away from zero.
double thousandths(double ms);

// The spans of one slow interaction (the interaction span, then its stages) and of one roll, each
// a compact JSON object appended to `spans`.
void slow_spans(const Slow& slow, std::vector<std::string>& spans);
void roll_span(const Roll& roll, Instant since, Instant until, std::vector<std::string>& spans);

// The resource: service name, process id and version.
std::string resource();
std::string body(const std::string& resource, const std::vector<std::string>& spans);
// The request head for a body of `length` bytes.
std::string head(const gate::Endpoint& to, size_t length);
// Posts head and body on a fresh connection; every failure drops the batch.
void post(const gate::Endpoint& to, const std::string& body);

}  // namespace exporting

}  // namespace vorn::tooling::interaction
