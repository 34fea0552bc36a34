#pragma once
// The collector gate: whether interaction timing runs in this process, and which collector on
// this machine receives its spans. Spans never leave the machine: an endpoint that is not a
// loopback address is refused, or replaced by the default local collector.
//
// Read at every decision: VORN_PERF ("1" on, "0" off, anything else unset) and
// OTEL_EXPORTER_OTLP_ENDPOINT (where the collector listens).
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::tooling::interaction::gate {

// A collector's socket address.
struct Endpoint {
  std::string address;  // dotted IPv4, or IPv6 without brackets
  uint16_t port = 0;
  bool ipv6 = false;
  // "127.0.0.1:4318" or "[::1]:4318".
  std::string text() const;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

inline constexpr std::string_view kDefaultCollector = "127.0.0.1:27686";

inline constexpr uint8_t kUndecided = 0, kOff = 1, kOn = 2;
// The decision so far.
extern std::atomic<uint8_t> STATE;

// The endpoint's address when it is a loopback address: "http://" is taken off the front, the
// path dropped, "localhost" read as 127.0.0.1; only 127.x.y.z and [::1] pass.
std::optional<Endpoint> loopback(std::string_view endpoint);

// The decision for the two variables' values (none: unset): the collector when timing is on.
// A headless run times only when VORN_PERF asks; a windowed one also when the endpoint is a
// loopback address.
std::optional<Endpoint> choose(bool headless, std::optional<std::string_view> perf,
                               std::optional<std::string_view> endpoint);

// Decides from the environment, sets STATE and, the first time it turns on, the collector.
bool decide(bool headless);
bool headless();
// Whether timing runs: the decision, made now (as a windowed run) when still undecided.
bool on();
// The collector chosen by the first decision that turned timing on.
std::optional<Endpoint> collector();

}  // namespace vorn::tooling::interaction::gate
