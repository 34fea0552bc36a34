#pragma once
// The review service over HTTP(S), on libcurl. Certificate verification stays on; redirects are
// not followed and error statuses are read like any other reply, because the service tells
// failures by the reply's code.
#include <chrono>
#include <expected>
#include <memory>
#include <string>

#include "wrenly-app/src/api.h"

namespace wrenly_app::api {

enum class TransportError : uint8_t { Failed, TooLarge, NotUtf8 };
std::string_view transport_error_text(TransportError error);

struct HttpOptions {
  // The whole call: resolve, connect, send and receive.
  std::chrono::milliseconds timeout{45000};
};

class Http final : public Backend {
 public:
  Http(std::string server, std::string install_id, HttpOptions options = {});
  ~Http() override;

  ReviewAnswer review(std::string_view text, const std::optional<std::string>& style,
                      std::string_view voice) const override;
  std::optional<Account> account() const override;

  // POSTs `body` to the server followed directly by `path`; the reply body as UTF-8 text.
  std::expected<std::string, TransportError> post(std::string_view path, std::string_view body) const;

  const std::string& server() const { return server_; }
  const std::string& install_id() const { return install_id_; }

  static constexpr size_t kMaxBody = 1 << 20;

 private:
  struct Agent;
  std::string server_;
  std::string install_id_;
  std::unique_ptr<Agent> agent_;
};

}  // namespace wrenly_app::api
