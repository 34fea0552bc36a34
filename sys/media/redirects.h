#pragma once
// The redirects a network source may follow: only to the scheme, host and port of the source
// itself, and only so many. A redirect elsewhere would hand the source's header fields, and the
// trust its address carries, to another server, or move it off https.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace media {

inline constexpr int kMostRedirects = 8;

// Whether `location` (absolute) has the scheme, host and port of `source`; hosts compare without
// case, and a port left out is the scheme's own.
bool same_origin(std::string_view source, std::string_view location);

// Where the answer to `url` redirects to (absolute), asked once without following it; none when
// the answer is no redirect or none came within `wait`.
std::optional<std::string> redirect_of(const std::string& url,
                                       const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::chrono::milliseconds wait);

}  // namespace media
