/*
 * Turns interaction measurements into OpenTelemetry JSON spans and posts them over plain HTTP from
 * one detached worker thread. send and send_rollup put messages on a queue guarded by a mutex, and
 * the first push starts the worker if gate::collector names an endpoint. The worker gathers a
 * batch, makes one request body of it, posts it once and then answers the flushes found in that
 * batch. Delivery is best effort: post reports no failure, and nothing is sent again.
 */
#include "vorn/src/tooling/interaction/export.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <variant>

#include "base/src/quoted.h"
#include "vorn/src/text/clipboard/keyed_hash.h"
#include "vorn/src/tooling/trace/numbers.h"

namespace vorn::tooling::interaction {

namespace exporting {

namespace {

// The position is the bit number in the measured reasons, so the order must match those bits: bits
// 0 and 2 give "poll,layout".
constexpr const char* kReasonNames[] = {"poll",     "input",  "layout",  "read",  "dirty",
                                        "relayout", "settle", "virtual", "route", "instant"};
// Indexed by slow.cause; slow_spans writes "cpu" for an index past the end.
constexpr const char* kCauseNames[] = {"cpu", "blocked", "scheduler_wait", "queued"};

// Chosen once per process; the static's initialisation is thread-safe, so concurrent first callers
// get the same key.
std::array<uint64_t, 2> seed() {
  static const std::array<uint64_t, 2> key = [] {
    std::array<uint64_t, 2> k{};
    if (getrandom(k.data(), sizeof k, 0) != ssize_t(sizeof k)) {
      // Ids only need to differ between processes; the clock and the process id serve then.
      k[0] = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
      k[1] = uint64_t(::getpid()) * 0x9e3779b97f4a7c15ull;
    }
    return k;
  }();
  return key;
}

// Gives each id a different input to the keyed hash, so ids need no lock and no further random
// bytes.
std::atomic<uint64_t> counter{0};

// Instants of the monotonic clock as nanoseconds since the Unix epoch.
std::string unix_nanos(Instant t) {
  // Both clocks are read once and later instants are placed by their distance from that pair. A
  // change of the wall clock during the run therefore cannot reorder or stretch spans.
  static const std::pair<Instant, unsigned __int128> anchor = [] {
    const Instant a = std::chrono::steady_clock::now();
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    const long long n = std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count();
    return std::pair{a, n > 0 ? (unsigned __int128)n : 0};
  }();
  const auto [a, n] = anchor;
  unsigned __int128 v;
  if (t >= a) {
    v = n + (unsigned __int128)std::chrono::duration_cast<std::chrono::nanoseconds>(t - a).count();
  } else {
    const auto back = (unsigned __int128)std::chrono::duration_cast<std::chrono::nanoseconds>(a - t).count();
    // An instant further back than the epoch becomes 0, as the unsigned subtraction would wrap
    // round.
    v = back > n ? 0 : n - back;
  }
  std::string digits;
  // Digits are made by hand because the standard conversions do not take a 128-bit integer;
  // testing at the end lets 0 come out as "0".
  do {
    digits.insert(digits.begin(), char('0' + int(v % 10)));
    v /= 10;
  } while (v != 0);
  return digits;
}

double ms_between(Instant from, Instant to) {
  // Instants out of order count as no time, not as a negative duration.
  if (to <= from) return 0;
  return thousandths(std::chrono::duration<double, std::milli>(to - from).count());
}

// Fixed width with leading zeros: hex(255, 4) gives "00ff". Trace and span ids need this, since
// their length is part of the format.
std::string hex(uint64_t v, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(size_t(digits), '0');
  for (int i = digits - 1; i >= 0 && v != 0; --i, v >>= 4) out[size_t(i)] = kHex[v & 15];
  return out;
}

// One span object; `end` earlier than `start` is written as `start`.
std::string span(const std::string& trace, uint64_t span_id, std::string_view name, Instant start, Instant end,
                 const std::string& attributes, std::optional<uint64_t> parent) {
  std::string out = "{\"traceId\":\"" + trace + "\",\"spanId\":\"" + hex(span_id, 16) + "\",\"name\":";
  out += vorn::quoted(name);
  // The times are quoted because OTLP's JSON writes 64-bit integers as strings; `attributes` must
  // already be a comma-separated list of JSON objects.
  out += ",\"kind\":1,\"startTimeUnixNano\":\"" + unix_nanos(start) + "\",\"endTimeUnixNano\":\"" +
         unix_nanos(std::max(start, end)) + "\",\"attributes\":[" + attributes + "]";
  if (parent) out += ",\"parentSpanId\":\"" + hex(*parent, 16) + "\"";
  return out + "}";
}

// Adds the comma that kv leaves out, so attributes can be appended without tracking which is
// first.
void attr(std::string& list, std::string_view key, const Value& value) {
  if (!list.empty()) list += ',';
  kv(list, key, value);
}

}  // namespace

Value text(std::string s) { return Value{Value::Kind::Text, std::move(s)}; }
Value integer(long long v) { return Value{Value::Kind::Integer, {}, v}; }
Value number(double v) { return Value{Value::Kind::Double, {}, 0, v}; }

void kv(std::string& out, std::string_view key, const Value& v) {
  out += "{\"key\":";
  out += vorn::quoted(key);
  out += ",\"value\":{";
  switch (v.kind) {
    case Value::Kind::Text: out += "\"stringValue\":" + vorn::quoted(v.text); break;
    // A 64-bit integer goes out as a JSON string, as the protobuf JSON mapping requires.
    case Value::Kind::Integer: out += "\"intValue\":\"" + std::to_string(v.integer) + "\""; break;
    case Value::Kind::Double:
      // JSON has no form for NaN or infinity, and a bare one would spoil the whole batch.
      if (std::isfinite(v.number)) {
        out += "\"doubleValue\":";
        trace::json_number(out, v.number);
      } else {
        out += "\"stringValue\":\"null\"";
      }
      break;
    case Value::Kind::Bool: out += v.flag ? "\"boolValue\":true" : "\"boolValue\":false"; break;
  }
  out += "}}";
}

uint64_t id() {
  const auto [k0, k1] = seed();
  const uint64_t word = counter.fetch_add(1);
  char bytes[8];
  std::memcpy(bytes, &word, sizeof bytes);  // the host's little-endian order
  const uint64_t h = clipboard::KeyedHash(k0, k1)(std::string_view(bytes, sizeof bytes));
  // OpenTelemetry treats an all-zero id as invalid, so 0 is replaced by 1.
  return h == 0 ? 1 : h;
}

// Rounds milliseconds to whole microseconds: 1.23456 gives 1.235.
double thousandths(double ms) { return std::round(ms * 1000.0) / 1000.0; }

// Walks the histogram until the running sum reaches the wanted rank; bucket b stands for 0.1 *
// 1.15^b ms. With counts 1, 2, 1 and q = 0.5 the rank is 2, the sums run 1 then 3, and bucket 1
// gives 0.115 ms.
double quantile(const Roll& roll, double q) {
  const uint32_t count = std::max<uint32_t>(roll.count, 1);
  uint32_t target = uint32_t(std::ceil(q * double(roll.count)));
  // Keeps the rank at 1 or more, so leading empty buckets are passed over even for q = 0. An empty
  // roll finds no bucket and ends at max_ms.
  target = std::clamp<uint32_t>(target, 1, count);
  uint64_t sum = 0;
  for (size_t b = 0; b < roll.histogram.size(); ++b) {
    sum += roll.histogram[b];
    // A bucket's value can lie above each sample in it, so the largest one measured is the limit.
    if (sum >= target) return std::min(roll.max_ms, 0.1 * std::pow(1.15, double(b)));
  }
  return roll.max_ms;
}

void slow_spans(const Slow& slow, std::vector<std::string>& spans) {
  const auto& m = slow.measured;
  // Two ids form the 32-digit trace id. The root's id is drawn now because the child spans name it
  // as their parent.
  const uint64_t high = id(), low = id(), root = id();
  const std::string trace = hex(high, 16) + hex(low, 16);
  const std::string route(m.note.route.view()), control(m.note.control.view()), action(m.note.action);
  std::string a;
  attr(a, "vorn.route", text(route));
  attr(a, "vorn.control", text(control));
  attr(a, "vorn.action", text(action));
  attr(a, "vorn.signature", text(route + " " + control + " " + action));
  attr(a, "vorn.input_to_present_ms", number(ms_between(m.input_at, m.presented_at)));
  attr(a, "vorn.work_ms", number(ms_between(m.work_start, m.submitted_at)));
  attr(a, "vorn.nodes", integer((long long)slow.nodes));
  attr(a, "vorn.reused_nodes", integer((long long)slow.reused_nodes));
  attr(a, "vorn.commits", integer(m.commits));
  attr(a, "vorn.shaped", integer(m.shaped));
  std::string why;
  // Bits beyond the named reasons are ignored, and with none set the attribute is left out
  // altogether.
  for (size_t bit = 0; bit < std::size(kReasonNames); ++bit) {
    if (!(m.reasons & (1u << bit))) continue;
    if (!why.empty()) why += ',';
    why += kReasonNames[bit];
  }
  if (!why.empty()) attr(a, "vorn.commit_why", text(why));
  // At most the first three entries are written, in the order given, each under its own numbered
  // key.
  for (size_t k = 0; k < slow.rebuilt.size() && k < 3; ++k) {
    attr(a, "vorn.rebuilt." + std::to_string(k),
         text(std::string(slow.rebuilt[k].first.view()) + " (" + std::to_string(slow.rebuilt[k].second) + ")"));
  }
  attr(a, "vorn.cause", text(slow.cause < std::size(kCauseNames) ? kCauseNames[slow.cause] : "cpu"));
  if (m.cpu_ms) attr(a, "vorn.cpu_ms", number(thousandths(*m.cpu_ms)));
  spans.push_back(span(trace, root, "ui.interaction", m.input_at, m.presented_at, a, std::nullopt));

  const auto child = [&](const char* name, Instant from, Instant to, const std::string& attributes) {
    // A stage that took no time, or whose instants are out of order, gets no span.
    if (from < to) spans.push_back(span(trace, id(), name, from, to, attributes, root));
  };
  // The four children share their end points and so cover the root without gaps when the instants
  // are in order. With input at 0, work at 4, built at 10, submitted at 12 and presented at 20 ms
  // they last 4, 6, 2 and 8 ms.
  child("queue_wait", m.input_at, m.work_start, "");
  std::string update;
  attr(update, "vorn.handler_ms", number(thousandths(m.handler_ms)));
  static constexpr const char* kPhases[] = {"vorn.view_ms",  "vorn.commit_ms", "vorn.layout_ms",
                                            "vorn.text_ms",  "vorn.paint_ms",  "vorn.apply_ms"};
  // The names follow the order of m.phases; phases without time are left out.
  for (size_t p = 0; p < 6; ++p)
    if (m.phases[p] > 0) attr(update, kPhases[p], number(thousandths(m.phases[p])));
  child("update", m.work_start, m.built_at, update);
  child("encode", m.built_at, m.submitted_at, "");
  child("present_wait", m.submitted_at, m.presented_at, "");
}

// Each roll becomes a trace of its own with a single parentless span, covering the rollup's whole
// period rather than one interaction.
void roll_span(const Roll& roll, Instant since, Instant until, std::vector<std::string>& spans) {
  const uint64_t high = id(), low = id(), own = id();
  std::string a;
  attr(a, "vorn.route", text(std::string(roll.route.view())));
  attr(a, "vorn.control", text(std::string(roll.control.view())));
  // The action is a plain pointer and may be null, which cannot be turned into a string.
  attr(a, "vorn.action", text(roll.action ? roll.action : ""));
  attr(a, "vorn.count", integer(roll.count));
  attr(a, "vorn.slow", integer(roll.slow));
  attr(a, "vorn.scheduler_wait", integer(roll.scheduler_wait));
  attr(a, "vorn.p50_ms", number(thousandths(quantile(roll, 0.5))));
  attr(a, "vorn.p98_ms", number(thousandths(quantile(roll, 0.98))));
  attr(a, "vorn.max_ms", number(thousandths(roll.max_ms)));
  spans.push_back(span(hex(high, 16) + hex(low, 16), own, "ui.rollup", since, until, a, std::nullopt));
}

std::string resource() {
  std::string service;
  if (const char* name = std::getenv("OTEL_SERVICE_NAME")) {
    std::string_view v(name);
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    // all_of is true for an empty range, so an empty variable counts as blank too. A name with
    // other characters is kept as it stands, outer spaces included.
    const bool blank = std::all_of(v.begin(), v.end(), space);
    if (!blank) service = v;
  }
  if (service.empty()) {
    std::error_code error;
    // With the error argument a missing link does not throw; the fixed name serves instead.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    service = !error && !exe.stem().empty() ? exe.stem().string() : "vorn-app";
  }
  std::string a;
  attr(a, "service.name", text(service));
  attr(a, "process.pid", integer(::getpid()));
  attr(a, "vorn.version", text("0.0.1"));
  return "{\"attributes\":[" + a + "]}";
}

// Joins texts that are already JSON, so nothing is escaped here.
std::string body(const std::string& resource_json, const std::vector<std::string>& spans) {
  std::string out = "{\"resourceSpans\":[{\"resource\":" + resource_json +
                    ",\"scopeSpans\":[{\"scope\":{\"name\":\"vorn.interaction\"},\"spans\":[";
  for (size_t k = 0; k < spans.size(); ++k) {
    if (k) out += ',';
    out += spans[k];
  }
  return out + "]}]}]}";
}

// `length` counts the body's bytes and must match exactly, as the collector uses it to find the
// end. Each request has a connection of its own.
std::string head(const gate::Endpoint& to, size_t length) {
  return "POST /v1/traces HTTP/1.1\r\nHost: " + to.text() + "\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

void post(const gate::Endpoint& to, const std::string& body_text) {
  sockaddr_storage address{};
  socklen_t length = 0;
  if (to.ipv6) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(address);
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(to.port);
    // Accepts numeric addresses only, so no name lookup can delay the worker.
    if (inet_pton(AF_INET6, to.address.c_str(), &a6.sin6_addr) != 1) return;
    length = sizeof a6;
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(address);
    a4.sin_family = AF_INET;
    a4.sin_port = htons(to.port);
    if (inet_pton(AF_INET, to.address.c_str(), &a4.sin_addr) != 1) return;
    length = sizeof a4;
  }
  const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Connecting without blocking lets a missing collector cost at most 250 ms.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    if (errno != EINPROGRESS) return;
    pollfd p{fd, POLLOUT, 0};
    // Anything but 1 is a timeout or an error, and the batch is given up.
    if (::poll(&p, 1, 250) != 1) return;
    // A socket also becomes writable when connecting failed; SO_ERROR tells the two apart.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The socket was just made blocking again so that these limits take effect. They hold for each
  // send or recv call, not for the request as a whole.
  timeval two_seconds{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &two_seconds, sizeof two_seconds);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &two_seconds, sizeof two_seconds);
  const std::string request = head(to, body_text.size()) + body_text;
  // One send may take just part of the request, so the rest is offered again; a timeout or error
  // abandons it.
  for (size_t sent = 0; sent < request.size();) {
    // A collector that went away must not end the process with SIGPIPE.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += size_t(n);
  }
  char reply[256];
  // Waits for the first bytes of the answer, or the time limit, before the connection is closed.
  // The answer is not examined.
  [[maybe_unused]] const ssize_t ignored = ::recv(fd, reply, sizeof reply, 0);
}

}  // namespace exporting

namespace {

using Flush = std::shared_ptr<std::promise<void>>;
using Message = std::variant<Slow, Rollup, Flush>;

// The channel between the measuring threads and the worker. Never destroyed: the worker is never
// joined and may still use it while static objects are torn down at exit.
struct Channel {
  // Guards the queue; `ready` signals that it is no longer empty.
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Message> queue;
};

void work(Channel* channel, gate::Endpoint to, std::string resource) {
  for (;;) {
    std::deque<Message> batch;
    {
      std::unique_lock lock(channel->mutex);
      channel->ready.wait(lock, [&] { return !channel->queue.empty(); });
      // Measurements get 100 ms to gather into one request, with the lock released so senders are
      // not held up. A flush at the front skips the pause; one behind a measurement shares it.
      if (!std::holds_alternative<Flush>(channel->queue.front())) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        lock.lock();
      }
      // Takes the whole queue at once, so building and posting run without the lock.
      batch.swap(channel->queue);
    }
    std::vector<std::string> spans;
    std::vector<Flush> waiting;
    for (Message& m : batch) {
      if (auto* slow = std::get_if<Slow>(&m)) exporting::slow_spans(*slow, spans);
      if (auto* rollup = std::get_if<Rollup>(&m))
        for (const Roll& roll : rollup->rolls) exporting::roll_span(roll, rollup->since, rollup->until, spans);
      if (auto* flush = std::get_if<Flush>(&m)) waiting.push_back(*flush);
    }
    if (!spans.empty()) exporting::post(to, exporting::body(resource, spans));
    // Answered after the post, so a flush returns once everything queued before it has been tried.
    // The shared pointer keeps the promise alive even if the waiter has given up.
    for (const Flush& f : waiting) f->set_value();
  }
}

Channel* start() {
  // Without a collector no thread is started, and push drops its messages.
  const auto to = gate::collector();
  if (!to) return nullptr;
  auto* channel = new Channel;
  try {
    std::thread worker(work, channel, *to, exporting::resource());
    // Linux keeps 15 bytes of a thread's name; a name that cannot be set changes nothing.
    pthread_setname_np(worker.native_handle(), "vorn-interactio");
    worker.detach();
  } catch (const std::system_error&) {
    // The thread never started, so nothing else holds the channel.
    delete channel;
    return nullptr;
  }
  return channel;
}

Channel* out() {
  // start runs once, even with concurrent first callers, and its result is kept: a null channel is
  // not tried again.
  static Channel* const channel = start();
  return channel;
}

// Lets flush see that something was sent without calling out(), which would start the worker.
std::atomic<bool> started{false};

void push(Message m) {
  Channel* channel = out();
  started = channel != nullptr;
  if (!channel) return;
  {
    std::lock_guard lock(channel->mutex);
    channel->queue.push_back(std::move(m));
  }
  channel->ready.notify_one();
}

}  // namespace

void send(Slow slow) { push(std::move(slow)); }
void send_rollup(Rollup rollup) { push(std::move(rollup)); }

void flush() {
  // Before the first push there is nothing to wait for.
  if (!gate::on() || !started) return;
  Channel* channel = out();
  if (!channel) return;
  auto reply = std::make_shared<std::promise<void>>();
  // Taken before the promise is moved into the queue.
  std::future<void> done = reply->get_future();
  {
    std::lock_guard lock(channel->mutex);
    channel->queue.push_back(std::move(reply));
  }
  channel->ready.notify_one();
  // Bounded, so a slow collector cannot hold up the caller: a single stalled send or recv may last
  // 2 s, and flush then returns with the batch still under way.
  done.wait_for(std::chrono::seconds(1));
}

}  // namespace vorn::tooling::interaction
