/*
 * Fetches a remote file into memory with one or more libcurl requests, following redirects in its
 * own loop. fetch_media checks the URL and the header fields, then has fetch_once make one request
 * at a time and report it as an Answer. The loop ends with the body or an error text, or goes on
 * to the redirect's location. All requests share the header list and one deadline, while the size
 * limit applies to each body anew. The calling thread blocks throughout.
 */
#include "vorn/src/media/video_linux/fetch_media.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "sys/media/redirects.h"

namespace vorn::video::system_media {

namespace {

struct FetchBody {
  std::vector<uint8_t> bytes;
  uint64_t limit = 0;
  bool too_large = false;

  // libcurl calls this for each piece of the body. The error return aborts the transfer, and
  // too_large tells fetch_once that the limit was the cause. A body of exactly `limit` bytes is
  // still accepted.
  static size_t append(char* data, size_t size, size_t count, void* opaque) {
    auto& body = *static_cast<FetchBody*>(opaque);
    const size_t n = size * count;
    if (body.bytes.size() + n > body.limit) {
      body.too_large = true;
      return CURL_WRITEFUNC_ERROR;
    }
    body.bytes.insert(body.bytes.end(), data, data + n);
    return n;
  }
};

bool fetch_header_safe(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

// One request's outcome: its status and body, where a redirect points, or the error text.
struct Answer {
  long status = 0;
  bool timed_out = false;
  std::vector<uint8_t> body;
  std::optional<std::string> redirect;
  std::optional<std::string> error;
};

// Makes one request with a handle of its own. libcurl doesn't copy the header list, so the caller
// must keep `fields` alive until this returns.
Answer fetch_once(const std::string& location, curl_slist* fields, std::chrono::milliseconds time, uint64_t bytes) {
  Answer answer;
  CURL* curl = curl_easy_init();
  if (!curl) {
    answer.error = "can't start a transfer";
    return answer;
  }
  FetchBody body;
  body.limit = bytes;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, location.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which would affect the whole multithreaded
  // process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(time.count()));
  // Refuses a body whose declared length is over the limit; one that declares no length is stopped
  // by FetchBody::append.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(bytes));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &FetchBody::append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode done = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
  char* redirect = nullptr;
  // The redirect text belongs to the handle, so it is copied before the cleanup frees it.
  if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect) answer.redirect = redirect;
  curl_easy_cleanup(curl);

  // Only a flag, because the message names the limit of the whole chain, which this function
  // doesn't know.
  if (done == CURLE_OPERATION_TIMEDOUT) {
    answer.timed_out = true;
  } else if (done == CURLE_FILESIZE_EXCEEDED || body.too_large) {
    answer.error = "too large to fetch (over " + std::to_string(bytes >> 20) + " MiB)";
  } else if (done != CURLE_OK) {
    answer.error = error[0] ? std::string(error) : std::string(curl_easy_strerror(done));
  }
  answer.body = std::move(body.bytes);
  return answer;
}

}  // namespace

std::expected<std::vector<uint8_t>, std::string> fetch_media(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
    const FetchLimits& limits) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return std::unexpected("invalid URL: " + url);
  // libcurl's global setup must come before the first handle; concurrent first callers wait here
  // until it is done.
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  curl_slist* fields = nullptr;
  for (const auto& [name, value] : headers) {
    // A line break would smuggle a field of its own; a colon in the name would split it.
    if (name.empty() || !fetch_header_safe(name) || !fetch_header_safe(value) || name.find(':') != std::string::npos) {
      curl_slist_free_all(fields);
      return std::unexpected("invalid header field");
    }
    fields = curl_slist_append(fields, (name + ": " + value).c_str());
  }
  // Frees the list on every return from here on; the loop above has to free it by hand.
  const std::unique_ptr<curl_slist, void (*)(curl_slist*)> held(fields, &curl_slist_free_all);
  // Redirects are followed here, not by the transfer, so that each location is held to the
  // source's own scheme, host and port; the time limit covers the whole chain.
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  std::string location = url;
  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A timeout of 0 means no limit to libcurl, so a deadline already passed becomes 1 ms and ends
    // as a timeout.
    Answer answer = fetch_once(location, fields, std::max(left, std::chrono::milliseconds(1)), limits.bytes);
    if (answer.timed_out) return std::unexpected("timed out fetching after " + std::to_string(limits.time.count()) + " s");
    if (answer.error) return std::unexpected(std::move(*answer.error));
    // A 3xx answer without a location, such as 304, falls through and is reported as "HTTP 304".
    if (answer.status >= 300 && answer.status <= 399 && answer.redirect) {
      // Compared with the first URL rather than the previous hop, so the caller's header fields
      // stay with the origin they were given for.
      if (!media::same_origin(url, *answer.redirect)) return std::unexpected("redirected to another host or scheme");
      if (redirects == media::kMostRedirects) return std::unexpected("too many redirects");
      location = std::move(*answer.redirect);
      continue;
    }
    if (answer.status < 200 || answer.status > 299) return std::unexpected("HTTP " + std::to_string(answer.status));
    return std::move(answer.body);
  }
}

}  // namespace vorn::video::system_media
