#include "vorn/src/media/video_linux/fetch_media.h"

#include <curl/curl.h>

#include <mutex>

namespace vorn::video::system_media {

namespace {

struct FetchBody {
  std::vector<uint8_t> bytes;
  uint64_t limit = 0;
  bool too_large = false;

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

}  // namespace

std::expected<std::vector<uint8_t>, std::string> fetch_media(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
    const FetchLimits& limits) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return std::unexpected("invalid URL: " + url);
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
  CURL* curl = curl_easy_init();
  if (!curl) {
    curl_slist_free_all(fields);
    return std::unexpected("can't start a transfer");
  }
  FetchBody body;
  body.limit = limits.bytes;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(std::chrono::milliseconds(limits.time).count()));
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits.bytes));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &FetchBody::append);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode done = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_slist_free_all(fields);

  if (done == CURLE_OPERATION_TIMEDOUT)
    return std::unexpected("timed out fetching after " + std::to_string(limits.time.count()) + " s");
  if (done == CURLE_FILESIZE_EXCEEDED || body.too_large)
    return std::unexpected("too large to fetch (over " + std::to_string(limits.bytes >> 20) + " MiB)");
  if (done != CURLE_OK) return std::unexpected(error[0] ? std::string(error) : std::string(curl_easy_strerror(done)));
  if (status < 200 || status > 299) return std::unexpected("HTTP " + std::to_string(status));
  return std::move(body.bytes);
}

}  // namespace vorn::video::system_media
