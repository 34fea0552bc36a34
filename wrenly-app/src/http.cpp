/*
 * Posts JSON to the review service, one libcurl easy handle per call, and hands the reply text to
 * the parsers. Both review and account go through post, which reports failure as a TransportError;
 * review turns that into Trouble::Offline and account into an empty result. The handles of one
 * client share DNS, connection and TLS session caches through its Agent, whose header list and
 * options are only read once it is built.
 */
#include "wrenly-app/src/http.h"

#include <array>
#include <mutex>

#include <curl/curl.h>

#include "wrenly-app/src/text.h"

namespace wrenly_app::api {
namespace {

constexpr const char* kUserAgent = "Wrenly-Mac/0.1.0";

// Global initialisation must run once before other curl calls; call_once makes clients built at
// the same time on several threads wait for it.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer has received. The flag is needed because curl reports a stop by `collect` as a
// plain write error, like other write failures.
struct Sink {
  std::string body;
  bool too_large = false;
};

// Called by curl for each piece of the body. Returning a count other than n aborts the transfer. A
// body of exactly 1048576 bytes still fits; one more byte sets too_large, and that piece is not
// stored.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  if (sink->body.size() + n > Http::kMaxBody) {
    sink->too_large = true;
    return 0;  // stops the transfer
  }
  sink->body.append(data, n);
  return n;
}

}  // namespace

// The client settings shared by every request of one client, with a connection cache that
// concurrent calls on several threads share under locks.
struct Http::Agent {
  CURLSH* share = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  curl_slist* headers = nullptr;
  HttpOptions options;

  // Curl names the kind of shared data it is about to touch, and that kind indexes the mutex, so a
  // DNS lookup does not wait for a connection cache user.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Agent*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Agent*>(user)->locks[data].unlock(); }

  explicit Agent(HttpOptions opts) : options(opts) {
    init_curl_once();
    share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Agent::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Agent::unlock);
    // Curl keeps this raw pointer for the lock callbacks, so the Agent must not move; Http holds
    // it on the heap.
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    headers = curl_slist_append(headers, "content-type: application/json");
    headers = curl_slist_append(headers, "x-wrenly-client: mac/0.1.0");
    headers = curl_slist_append(headers, "x-plain-version: mac-0.1.0");
    headers = curl_slist_append(headers, "Expect:");  // send the body at once, no 100-continue round trip
  }
  // The share cannot be released while an easy handle still uses it, so every post must have
  // returned before the client is destroyed.
  ~Agent() {
    curl_slist_free_all(headers);
    curl_share_cleanup(share);
  }
};

std::string_view transport_error_text(TransportError error) {
  switch (error) {
    case TransportError::Failed: return "the request failed";
    case TransportError::TooLarge: return "the reply is larger than 1 MiB";
    case TransportError::NotUtf8: return "the reply is not UTF-8 text";
  }
  return "the request failed";
}

Http::Http(std::string server, std::string install_id, HttpOptions options)
    : server_(std::move(server)), install_id_(std::move(install_id)), agent_(std::make_unique<Agent>(options)) {}

// Defined here because unique_ptr needs the complete Agent type to delete it.
Http::~Http() = default;

std::expected<std::string, TransportError> Http::post(std::string_view path, std::string_view body) const {
  CURL* curl = curl_easy_init();
  if (!curl) return std::unexpected(TransportError::Failed);
  const std::string url = server_ + std::string(path);
  Sink sink;
  curl_easy_setopt(curl, CURLOPT_SHARE, agent_->share);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps curl from using signals for timeouts, which would affect the whole process when calls
  // run on several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, agent_->headers);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // Curl does not copy the body, so the view must stay valid until the transfer ends. The explicit
  // size on the next line means it needs no terminating zero.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(agent_->options.timeout.count()));
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // A body declared longer than the limit is refused from the headers; one that does not say
  // its length is cut off by `collect` as soon as it passes the limit.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBody));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // The size test comes first: a transfer stopped by `collect` also has a code other than CURLE_OK
  // and would otherwise be reported as Failed.
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) return std::unexpected(TransportError::TooLarge);
  if (code != CURLE_OK) return std::unexpected(TransportError::Failed);
  if (!vorn::utf8::valid(sink.body)) return std::unexpected(TransportError::NotUtf8);
  return std::move(sink.body);
}

// The limit counts characters, not bytes, and is tested before any request is made, so an overlong
// text costs no network call.
ReviewAnswer Http::review(std::string_view text, const std::optional<std::string>& style,
                          std::string_view voice) const {
  if (text::char_count(text) > kMaxTextChars) return {Trouble::TooLong, std::nullopt};
  auto body = post("/review", review_body(text, install_id_, style, voice));
  if (!body) return {Trouble::Offline, std::nullopt};
  return read_review_reply(*body);
}

std::optional<Account> Http::account() const {
  auto body = post("/status", status_body(install_id_));
  if (!body) return std::nullopt;
  return read_status_reply(*body);
}

}  // namespace wrenly_app::api
