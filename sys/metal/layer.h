#pragma once
// A Metal layer stand-in: the drawable ring a window's surface draws into, the window it sits
// in (for occlusion), and the image its presented drawables leave for the shell to show.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sys/metal/metal.h"

namespace metal {

// The window's occlusion state bit that says some of it is visible.
inline constexpr std::uint32_t WINDOW_OCCLUSION_VISIBLE = 1u << 1;

class Window {
 public:
  std::atomic<std::uint32_t> occlusion_state{WINDOW_OCCLUSION_VISIBLE};
};

// A layer's delegate (the view that owns it): the layer asks it for its window.
class LayerDelegate {
 public:
  virtual ~LayerDelegate() = default;
  virtual std::shared_ptr<Window> window() const = 0;
};

class Layer;

class Drawable {
 public:
  Drawable(std::weak_ptr<Layer> layer, std::shared_ptr<Texture> texture) : layer_(std::move(layer)), texture_(std::move(texture)) {}
  // A drawable let go unpresented goes back to the ring.
  ~Drawable();
  Drawable(const Drawable&) = delete;
  Drawable& operator=(const Drawable&) = delete;
  const std::shared_ptr<Texture>& texture() const { return texture_; }
  // Shows the texture in the layer's image and hands the drawable back to the ring.
  void present();

 private:
  std::weak_ptr<Layer> layer_;
  std::shared_ptr<Texture> texture_;
  std::atomic<bool> returned_{false};
};

// What the layer shows: the bytes of the last presented drawable, tightly packed.
struct PresentedImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  std::uint64_t presents = 0;
};

class Layer : public std::enable_shared_from_this<Layer> {
 public:
  std::weak_ptr<Layer> superlayer;
  std::shared_ptr<LayerDelegate> delegate;

  // Configuration, as the surface sets it.
  std::shared_ptr<Device> device;
  std::uint32_t pixel_format = 80;  // BGRA8Unorm
  std::uint32_t bytes_per_texel = 4;
  bool framebuffer_only = true, opaque = false, display_sync_enabled = true, allows_next_drawable_timeout = true;
  bool colorspace_set = false;
  std::uint32_t maximum_drawable_count = 3;
  std::uint32_t drawable_width = 1, drawable_height = 1;
  std::atomic<bool> presents_with_transaction{false};

  // The next drawable; nothing when every drawable of the ring is still out.
  std::shared_ptr<Drawable> next_drawable();
  std::size_t drawables_out() const;
  std::uint64_t drawables_handed_out() const;
  PresentedImage presented() const;
  // Hears of each presented image (the shell's surface takes it from here).
  void on_present(std::function<void(const PresentedImage&)> handler);

 private:
  friend class Drawable;
  void presented_drawable(const Drawable& drawable);
  void returned_drawable();
  mutable std::mutex mutex_;
  std::size_t out_ = 0;
  std::uint64_t handed_out_ = 0;
  PresentedImage image_;
  std::function<void(const PresentedImage&)> handler_;
};

}  // namespace metal
