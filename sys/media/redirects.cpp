/*
 * Compares the origins of two URLs, and asks a server once where it redirects. The comparison
 * works on the text alone, without decoding escapes or looking up names. The request blocks the
 * caller and reads no further than the header fields. redirect_of does not apply same_origin to
 * what it returns, so judging each hop is left to its caller.
 */
#include "sys/media/redirects.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace media {
namespace {

struct Origin {
  std::string scheme, host, port;
  friend bool operator==(const Origin&, const Origin&) = default;
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

std::optional<Origin> origin_of(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::nullopt;
  Origin o;
  o.scheme = lower(url.substr(0, scheme_end));
  std::string_view authority = url.substr(scheme_end + 3);
  // The path, query and fragment go first, so an '@' or ':' inside them is not taken for part of
  // the host.
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  // A bracketed address holds colons of its own; the port follows the bracket.
  const size_t host_end = authority.starts_with('[') ? authority.find(']') : std::string_view::npos;
  // For "[::1]:8080" the search starts at the bracket, index 4, and finds the colon at 5: host
  // "[::1]", port "8080".
  const size_t colon = authority.find(':', host_end == std::string_view::npos ? 0 : host_end);
  o.host = lower(authority.substr(0, colon));
  o.port = colon == std::string_view::npos ? "" : std::string(authority.substr(colon + 1));
  if (o.port.empty()) o.port = o.scheme == "https" ? "443" : o.scheme == "http" ? "80" : "";
  return o;
}

// The answer's body is not wanted: the transfer stops at its first byte.
size_t refuse_body(char*, size_t, size_t, void*) { return 0; }

}  // namespace

bool same_origin(std::string_view source, std::string_view location) {
  const auto from = origin_of(source), to = origin_of(location);
  return from && to && !from->host.empty() && *from == *to;
}

std::optional<std::string> redirect_of(const std::string& url,
                                       const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::chrono::milliseconds wait) {
  static std::once_flag curl_ready;
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  curl_slist* fields = nullptr;
  for (const auto& [name, value] : headers) fields = curl_slist_append(fields, (name + ": " + value).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(wait.count()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, fields);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &refuse_body);
  curl_easy_perform(curl);  // ends at the body, as asked, or on its own error
  // Stopping at the body is itself an error to curl, so the outcome is read from the handle; the
  // status stays 0 when no answer came.
  long status = 0;
  char* location = nullptr;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
  std::optional<std::string> next;
  // The string belongs to the handle and must be copied before the cleanup.
  if (status >= 300 && status <= 399 && location) next = location;
  curl_easy_cleanup(curl);
  curl_slist_free_all(fields);
  return next;
}

}  // namespace media
