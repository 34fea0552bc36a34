#pragma once
// Native surfaces: pictures made outside the paint list (decoded video, posters, pixel buffers
// from a player) shown inside an element's box. A producer pushes frames from any thread; the
// surface checks them and keeps exactly one current frame; the renderer takes it once a drawn
// frame and reports the GPU timing back. The surface never converts or scales pixels.
//
// A surface may have a video attached: the paint pass asks it, through `pull_video`, to pick the
// frame for the frame clock. The video lives above this layer, so it is reached through
// `VideoLink`, which the video element implements.
#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "sys/pixel_buffer/pixel_buffer.h"

namespace vorn::live { struct Wake; }

namespace vorn::native_surface {

// The numeric values go unchanged into the surface shader's uniforms.
enum class PixelKind : uint8_t { Bgra = 0, Nv12Video = 1, Nv12Full = 2 };

// A quarter turn or mirroring: (a, b, c, d) map a buffer point about the picture centre to the
// display at (a·x + c·y, b·x + d·y). Entries are −1, 0 or 1; either b = c = 0 or a = d = 0.
struct Orient {
  int8_t a = 1, b = 0, c = 0, d = 1;
  // The orientation of a track's preferred transform; anything but an exact quarter turn or
  // mirroring (within 0.001) is the identity.
  static Orient from_transform(double a, double b, double c, double d);
  bool turned() const { return a == 0; }  // a quarter turn: displayed width = buffer height
  friend bool operator==(const Orient&, const Orient&) = default;
};

struct ByteFrame {
  std::vector<uint8_t> plane0;  // BGRA pixels, or luma
  std::vector<uint8_t> plane1;  // empty for BGRA, else width × height / 2 bytes of CbCr pairs
  uint32_t width = 0, height = 0;
  bool bt709 = false, transfer709 = false;
  PixelKind kind = PixelKind::Bgra;
};

// One pushed picture; immutable, shared by the surface, the renderer's cache and timing reports.
struct Frame {
  std::variant<pixel_buffer::Ref, ByteFrame> pixels;
  uint64_t sequence = 0;  // the producer's number; 2^64 − 1 marks a placeholder
  uint32_t width = 0, height = 0;
  Orient orient;
  bool bt709 = false, transfer709 = false;
  PixelKind kind = PixelKind::Bgra;
};

struct FrameTiming {
  std::optional<double> gpu_begin, gpu_end;  // seconds on the GPU clock; both or neither
  std::chrono::steady_clock::time_point submitted{};
  std::optional<std::chrono::steady_clock::time_point> completed;  // none: "submitted"
  uint64_t sequence = 0;
};

// The clock a frame is pulled for: the monotonic moment it is due on screen (windowed runs) or
// seconds of virtual time (headless runs).
using FrameClock = std::variant<std::chrono::steady_clock::time_point, double>;

class NativeSurface;

// The element that drives a surface (a video); implemented a layer up.
struct VideoLink {
  virtual ~VideoLink() = default;
  // Picks and pushes the frame for `clock`; answers (generation, still animating).
  virtual std::pair<uint64_t, bool> pull(const NativeSurface& surface, const FrameClock& clock,
                                         const std::shared_ptr<live::Wake>& wake) = 0;
  virtual uint64_t generation() const = 0;
};

struct State {
  std::mutex mutex;
  std::optional<FrameTiming> latest_timing;
  std::optional<std::string> last_error;  // the renderer's last import or upload failure
  std::shared_ptr<const Frame> latest_frame;
  std::shared_ptr<const std::function<void()>> on_frame;
  std::shared_ptr<const std::function<void(const FrameTiming&)>> on_timing;
  uint64_t submitted_reports = 0;
  uint64_t completed_reports = 0;
  std::shared_ptr<VideoLink> video;
  bool mirrored = false;
};

// How the picture sits in its box: one buffer pixel a target pixel, or scaled; alignments are
// indices into 0.0 (start), 0.5 (centre), 1.0 (end).
struct Placement {
  bool natural = false;
  uint8_t align_x = 1, align_y = 1;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The presentation word an element carries with its surface: byte 0 bit 0 natural size, bit 1
// fill (cover the box), byte 1 the horizontal and byte 2 the vertical alignment index.
struct Presentation {
  Placement placement;
  bool fill = false;
  uint64_t pack() const;
  static Presentation unpack(uint64_t word);
  friend bool operator==(const Presentation&, const Presentation&) = default;
};

// A small value copied freely; copies share one state, whose address is the surface's identity.
class NativeSurface {
 public:
  NativeSurface() = default;
  explicit NativeSurface(std::shared_ptr<State> shared) : shared_(std::move(shared)) {}
  static NativeSurface make() { return NativeSurface(std::make_shared<State>()); }

  const std::shared_ptr<State>& shared() const { return shared_; }
  uint64_t identity() const { return uint64_t(reinterpret_cast<uintptr_t>(shared_.get())); }
  explicit operator bool() const { return shared_ != nullptr; }

  Placement placement;

  std::expected<void, std::string> push_bytes(ByteFrame frame, uint64_t sequence) const;
  // Takes over the caller's reference to `buffer` whatever the outcome.
  std::expected<void, std::string> push_oriented(pixel_buffer::Ref buffer, uint64_t sequence, Orient orient) const;
  void replace(Frame frame) const;
  std::optional<std::pair<std::shared_ptr<const Frame>, bool>> latest_mirrored() const;
  std::shared_ptr<VideoLink> video() const;
  std::optional<std::pair<uint64_t, bool>> pull_video(const FrameClock& clock,
                                                      const std::shared_ptr<live::Wake>& wake) const;
  void report(const FrameTiming& timing) const;

  // Set-up by the element that owns the surface.
  void attach_video(std::shared_ptr<VideoLink> video) const;
  void set_on_frame(std::function<void()> callback) const;
  void set_on_timing(std::function<void(const FrameTiming&)> callback) const;
  void set_mirrored(bool mirrored) const;

  friend bool operator==(const NativeSurface& a, const NativeSurface& b) {
    return a.shared_ == b.shared_ && a.placement == b.placement;
  }

 private:
  std::shared_ptr<State> shared_;
};

// What a surface's generation adds to the frame's paint signature (also for a surface the paint
// pass skips), keyed by the surface's identity.
uint64_t signature_term(uint64_t identity, uint64_t generation);

}  // namespace vorn::native_surface
