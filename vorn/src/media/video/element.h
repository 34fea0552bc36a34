#pragma once
// A media element as a program declares it: the source, header fields and starting controls,
// and a handle the model keeps across views so that the element (its playback, its surface)
// survives every rebuild of the tree. Handlers change playback through the handle's controls.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vorn/src/media/video/video.h"

namespace vorn::video {

struct Declaration {
  std::string source;  // a URL when it has a scheme ("https://..."), else a file path
  std::vector<std::pair<std::string, std::string>> headers;
  float rate = 1;
  bool loop = false;
  bool mute = false;
  bool playing = false;
  double start = 0;  // seconds
};

class Element {
 public:
  static Element video(const Declaration& declaration);
  static Element audio(const Declaration& declaration);
  Element(native_surface::NativeSurface surface, std::shared_ptr<Shared> shared)
      : surface_(std::move(surface)), shared_(std::move(shared)) {}

  const native_surface::NativeSurface& surface() const { return surface_; }
  const std::shared_ptr<Shared>& shared() const { return shared_; }
  Snapshot snapshot() const { return shared_->snapshot(); }

  void play() const { shared_->play(); }
  void pause() const { shared_->pause(); }
  void seek(double seconds) const { shared_->seek(seconds); }
  void set_rate(float rate) const { shared_->set_rate(rate); }
  void set_loop(bool loop) const { shared_->set_looping(loop); }
  void set_mute(bool mute) const { shared_->set_muted(mute); }

 private:
  native_surface::NativeSurface surface_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace vorn::video
