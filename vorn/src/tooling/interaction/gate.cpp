/*
 * Turns two environment variables into one on-or-off decision and a loopback collector address.
 * decide() reads them, choose() applies the rules, and loopback() accepts only a numeric address
 * or localhost, so no name lookup ever happens. The decision is atomic, which lets on() answer
 * from a single load once it is made, while the address sits behind a mutex.
 */
#include "vorn/src/tooling/interaction/gate.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdlib>
#include <mutex>

namespace vorn::tooling::interaction::gate {

std::atomic<uint8_t> STATE{kUndecided};

namespace {

std::mutex endpoint_mutex;
std::optional<Endpoint> chosen_endpoint;

std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<uint16_t> port_of(std::string_view digits) {
  // Five digits cannot overflow the parse, so the range test below only has to refuse 65536 to
  // 99999. Parsing into an unsigned value also refuses a sign.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value > 65535) return std::nullopt;
  return uint16_t(value);
}

// "a.b.c.d:port" or "[v6]:port".
std::optional<Endpoint> socket_address(std::string_view s) {
  Endpoint e;
  std::string_view host, port;
  if (s.starts_with('[')) {
    // For "[::1]:4318" the match is at 4, giving host "::1" and port "4318".
    const size_t close = s.find("]:");
    if (close == std::string_view::npos) return std::nullopt;
    host = s.substr(1, close - 1);
    port = s.substr(close + 2);
    e.ipv6 = true;
  } else {
    const size_t colon = s.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    host = s.substr(0, colon);
    port = s.substr(colon + 1);
  }
  const auto p = port_of(port);
  if (!p) return std::nullopt;
  unsigned char bytes[16];
  const std::string text(host);
  if (inet_pton(e.ipv6 ? AF_INET6 : AF_INET, text.c_str(), bytes) != 1) return std::nullopt;
  char canonical[INET6_ADDRSTRLEN];
  // The trip through binary leaves one spelling per address: "[0:0:0:0:0:0:0:1]" comes back as
  // "::1", which loopback() relies on when it compares text.
  inet_ntop(e.ipv6 ? AF_INET6 : AF_INET, bytes, canonical, sizeof canonical);
  e.address = canonical;
  e.port = *p;
  return e;
}

std::optional<std::string_view> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string_view>(v) : std::nullopt;
}

}  // namespace

std::string Endpoint::text() const {
  return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::optional<Endpoint> loopback(std::string_view endpoint) {
  std::string_view s = trimmed(endpoint);
  if (s.size() >= 7 && s.starts_with("http://")) s.remove_prefix(7);
  s = s.substr(0, s.find('/'));
  std::string text(s);
  for (size_t at; (at = text.find("localhost")) != std::string::npos;) text.replace(at, 9, "127.0.0.1");
  const auto e = socket_address(text);
  if (!e) return std::nullopt;
  const bool local = e->ipv6 ? e->address == "::1" : e->address.starts_with("127.");
  return local ? e : std::nullopt;
}

std::optional<Endpoint> choose(bool headless_run, std::optional<std::string_view> perf,
                               std::optional<std::string_view> endpoint) {
  const std::string_view asked = perf ? trimmed(*perf) : std::string_view();
  const auto given = endpoint ? loopback(*endpoint) : std::nullopt;
  if (asked == "0") return std::nullopt;
  // Without "1", timing needs both a windowed run and a loopback endpoint. With "1", a refused or
  // absent endpoint falls through to the default collector.
  if (asked != "1" && (headless_run || !given)) return std::nullopt;
  return given ? given : socket_address(kDefaultCollector);
}

bool decide(bool headless_run) {
  const auto collector_now = choose(headless_run, env("VORN_PERF"), env("OTEL_EXPORTER_OTLP_ENDPOINT"));
  if (!collector_now) {
    STATE = kOff;
    return false;
  }
  {
    std::lock_guard lock(endpoint_mutex);
    // The first choice stays for the life of the process. It is stored before STATE turns on, so a
    // thread that sees kOn also finds a collector.
    if (!chosen_endpoint) chosen_endpoint = collector_now;
  }
  STATE = kOn;
  return true;
}

bool headless() { return decide(true); }

bool on() {
  const uint8_t state = STATE;
  // The environment is read here only while undecided; an earlier headless() decision therefore
  // stands.
  return state == kOn || (state == kUndecided && decide(false));
}

std::optional<Endpoint> collector() {
  std::lock_guard lock(endpoint_mutex);
  return chosen_endpoint;
}

}  // namespace vorn::tooling::interaction::gate
