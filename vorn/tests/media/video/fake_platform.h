#pragma once
// A media platform for tests: sources are entries of a table (metadata or an opening error),
// and a decoded picture is a 2 × 2 BGRA frame whose blue byte is the decode's call number. It
// records every decode time so a test can see which frames were asked for.
#include <map>
#include <string>
#include <vector>

#include "vorn/src/media/video/video.h"

namespace vorn::video::testing {

struct FakePlatform : Platform {
  std::map<std::string, std::expected<Meta, std::string>> sources;
  std::vector<double> decodes;
  std::optional<std::string> decode_error;
  int enabled = 0;

  std::expected<Meta, std::string> probe(Shared& element) override {
    const auto found = sources.find(element.source.text);
    if (found == sources.end()) return std::unexpected("no such media");
    return found->second;
  }
  std::expected<native_surface::ByteFrame, std::string> decode(Shared&, double t) override {
    decodes.push_back(t);
    if (decode_error) return std::unexpected(*decode_error);
    native_surface::ByteFrame f;
    f.width = f.height = 2;
    f.plane0.assign(16, 0xFF);
    f.plane0[0] = uint8_t(decodes.size());
    f.bt709 = true;
    return f;
  }
  std::optional<bool> windowed;  // what the windowed pull answers; none: the clock path
  std::optional<bool> pull(Shared&, const native_surface::NativeSurface&, std::chrono::steady_clock::time_point) override {
    return windowed;
  }
  void drive(Shared&) override {}
  void enable() override { ++enabled; }
};

// Installs a fresh fake for the life of a test and removes it after.
struct FakeScope {
  std::shared_ptr<FakePlatform> fake = std::make_shared<FakePlatform>();
  FakeScope() { install_platform(fake); }
  ~FakeScope() { install_platform(nullptr); }
};

}  // namespace vorn::video::testing
