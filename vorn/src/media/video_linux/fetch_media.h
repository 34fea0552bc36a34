#pragma once
// A whole remote media file fetched into memory with libcurl, for audio that must be decoded
// before it can play. Only http and https, redirects only to the source's own scheme, host and
// port (sys/media/redirects.h); the fetch ends after a time limit and refuses bodies over a size
// limit, so a stalled or endless server can neither hold the caller nor fill memory.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace vorn::video::system_media {

struct FetchLimits {
  std::chrono::seconds time{30};
  uint64_t bytes = uint64_t(256) << 20;
};

// The body of a 2xx answer. Errors: "invalid URL: {}", "invalid header field", "HTTP {}" with a
// status outside 200..299, "timed out fetching after {} s", "too large to fetch (over {} MiB)",
// "redirected to another host or scheme", "too many redirects", or the transfer's own text.
std::expected<std::vector<uint8_t>, std::string> fetch_media(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
    const FetchLimits& limits = {});

}  // namespace vorn::video::system_media
