#pragma once
// An in-process stand-in for the review service on a loopback port: it records every request
// and answers with scripted replies. Plain HTTP by default, or HTTPS with the self-signed test
// certificate (which the client must refuse).
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wrenly_test {

struct Recorded {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  bool hang = false;  // never answer (until the service stops)
  // When set, the reply declares a body of this length, sends `body` and then stalls (until the
  // service stops).
  uint64_t declared_length = 0;
};

// The client must reach the loopback service directly, whatever proxy the machine names.
inline void clear_proxy_environment() {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    ::unsetenv(name);
}

class FakeService {
 public:
  explicit FakeService(bool tls = false) {
    clear_proxy_environment();
    if (tls) {
      server_ = std::make_unique<httplib::SSLServer>(WRENLY_TEST_FIXTURES "/self-signed-cert.pem",
                                                     WRENLY_TEST_FIXTURES "/self-signed-key.pem");
    } else {
      server_ = std::make_unique<httplib::Server>();
    }
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      Reply reply;
      {
        std::unique_lock lock(mutex_);
        Recorded r{req.method, req.path, req.body, req.headers};
        requests_.push_back(std::move(r));
        reply = replies_.empty() ? fallback_ : replies_.front();
        if (!replies_.empty() && replies_.size() > 1) replies_.erase(replies_.begin());
        if (reply.hang) {
          released_.wait(lock, [this] { return stopping_; });
          return;
        }
      }
      res.status = reply.status;
      for (const auto& [name, value] : reply.headers) res.set_header(name, value);
      if (reply.declared_length == 0) {
        res.set_content(reply.body, reply.content_type);
        return;
      }
      res.set_content_provider(reply.declared_length, reply.content_type,
                               [this, body = reply.body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0) sink.write(body.data(), body.size());
                                 std::unique_lock lock(mutex_);
                                 released_.wait(lock, [this] { return stopping_; });
                                 return false;
                               });
    };
    server_->Post(".*", handle);
    server_->Get(".*", handle);
    server_->set_tcp_nodelay(true);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~FakeService() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_->stop();
    thread_.join();
  }

  // Replies are used in order; the last one repeats.
  void script(std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
  }
  void reply(Reply r) { script({std::move(r)}); }

  std::vector<Recorded> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  int port() const { return port_; }
  std::string url(bool tls = false) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::vector<Reply> replies_;
  Reply fallback_{200, R"({"ok":false,"code":"none"})"};
  std::vector<Recorded> requests_;
};

}  // namespace wrenly_test
