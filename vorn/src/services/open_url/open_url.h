#pragma once
// Which links the application may hand to the system, and how they are normalised. Only web
// (http, https) and mail links pass; everything else is refused before it is ever queued.
#include <expected>
#include <string>
#include <string_view>
#include <variant>

namespace vorn::open_url {

class OpenUrlError {
 public:
  enum class Kind { Empty, Invalid, Scheme, Failed };

  static OpenUrlError empty() { return OpenUrlError(Kind::Empty, {}); }
  static OpenUrlError invalid() { return OpenUrlError(Kind::Invalid, {}); }
  static OpenUrlError scheme(std::string scheme) { return OpenUrlError(Kind::Scheme, std::move(scheme)); }
  static OpenUrlError failed(std::string reason) { return OpenUrlError(Kind::Failed, std::move(reason)); }

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }  // the scheme or the reason
  std::string display() const;
  friend bool operator==(const OpenUrlError&, const OpenUrlError&) = default;

 private:
  OpenUrlError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

// The link trimmed, with its scheme in lower case, or why it cannot be opened.
std::expected<std::string, OpenUrlError> check_link(std::string_view link);

// The host part of a web link: optional user information, a host or bracketed address, a port.
bool valid_authority(std::string_view authority);

}  // namespace vorn::open_url

namespace vorn::open_url {

// What the desktop's opener is handed for a web or mail link: a non-ASCII host in its IDNA form
// (one IDNA refuses is Invalid) and every other non-ASCII byte percent-encoded. Other schemes are
// refused with Scheme, so no handler of another scheme is ever started.
std::expected<std::string, OpenUrlError> open_argument(std::string_view link);

// The link's scheme and host, for messages: never its user information, path or query. A host
// is shown in the form the opener is handed (its IDNA form), the one that will be opened.
std::string display_target(std::string_view link);

// Opens the link with the desktop's default application. A launch that starts reports success;
// when the opener then fails, one line "vorn: open_url(<scheme and host>): <reason>" is printed.
std::expected<void, OpenUrlError> open(std::string_view link);

}  // namespace vorn::open_url
