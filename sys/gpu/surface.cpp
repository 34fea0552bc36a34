// A surface that presents into an image in memory: the stock back end's textures are shown at
// once; a custom back end's swap chain shows its frames in its own time (custom_surface.h).
#include <algorithm>
#include <condition_variable>

#include "sys/gpu/custom_surface.h"
#include "sys/gpu/gpu.h"

namespace gpu {

class SurfaceState {
 public:
  std::mutex mutex;
  std::optional<SurfaceConfiguration> config;
  // The stock back end's chain: one texture, made by the first acquire. That back end has drawn a
  // frame whole when its submit returns, and a present copies the texture into the image at
  // once, so the texture is free again for the next frame: the chain holds a window's size once,
  // not once per frame of latency.
  std::optional<Texture> texture;
  std::uint64_t acquired = 0;  // textures numbered so far
  // The texture acquired and not yet presented.
  std::optional<std::pair<Texture, std::uint64_t>> pending;
  std::optional<SurfaceStatus> fail_next;
  PresentedImage image;
  std::uint64_t presents = 0;
  Surface::PresentHandler handler;
  std::function<Surface::Clock::time_point()> now = [] { return Surface::Clock::now(); };
  // A custom back end's chain, the last frame given to it to present, the last it has shown and
  // whose present was heard of, and the signal of such a frame.
  std::shared_ptr<CustomSwapChain> custom;
  std::uint64_t custom_presented = 0, custom_heard = 0;
  std::condition_variable shown;
  std::optional<XcbWindow> window;  // the X window the surface was made for
};

namespace {

// The image takes the texture's texels where they differ from what it shows: tiles whose marks
// differ or are unknown, each row of tiles joined into rectangles. Without marks on both sides,
// or at another size, the whole texture.
void show(PresentedImage& image, const TextureState& texture, std::uint64_t number) {
  const std::uint32_t tile_w = TILE_MARK_WIDTH, tile_h = TILE_MARK_HEIGHT;
  const std::uint32_t across = (texture.width + tile_w - 1) / tile_w, down = (texture.height + tile_h - 1) / tile_h;
  const bool comparable = image.width == texture.width && image.height == texture.height &&
                          image.format == texture.format && image.bytes.size() == texture.bytes.size() &&
                          texture.tile_marks.size() == std::size_t(across) * down &&
                          image.tile_marks.size() == texture.tile_marks.size();
  image.number = number;
  image.damage.clear();
  if (!comparable) {
    image.width = texture.width;
    image.height = texture.height;
    image.format = texture.format;
    // The old picture goes first: after a resize the two sizes are never held at once.
    if (image.bytes.size() != texture.bytes.size()) std::vector<std::uint8_t>().swap(image.bytes);
    image.bytes.assign(texture.bytes.begin(), texture.bytes.end());
    image.tile_marks = texture.tile_marks;
    image.damage.push_back({0, 0, texture.width, texture.height});
    return;
  }
  const std::size_t row_bytes = std::size_t(texture.width) * texture.texel_size();
  for (std::uint32_t ty = 0; ty < down; ++ty) {
    for (std::uint32_t tx = 0; tx < across;) {
      auto differs = [&](std::uint32_t x) {
        const std::size_t t = std::size_t(ty) * across + x;
        return texture.tile_marks[t] == 0 || texture.tile_marks[t] != image.tile_marks[t];
      };
      if (!differs(tx)) {
        ++tx;
        continue;
      }
      std::uint32_t end = tx + 1;
      while (end < across && differs(end)) ++end;
      const PixelRect rect{tx * tile_w, ty * tile_h, std::min(end * tile_w, texture.width) - tx * tile_w,
                           std::min((ty + 1) * tile_h, texture.height) - ty * tile_h};
      const std::size_t offset = std::size_t(rect.x) * texture.texel_size();
      const std::size_t span = std::size_t(rect.width) * texture.texel_size();
      for (std::uint32_t y = rect.y; y < rect.y + rect.height; ++y) {
        std::copy_n(texture.bytes.data() + y * row_bytes + offset, span, image.bytes.data() + y * row_bytes + offset);
      }
      image.damage.push_back(rect);
      tx = end;
    }
  }
  image.tile_marks = texture.tile_marks;
}

// What the CPU back end draws into and a window can show.
const std::vector<TextureFormat>& presentable_formats() {
  static const std::vector<TextureFormat> formats = {TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb,
                                                     TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb,
                                                     TextureFormat::Rgba16Float};
  return formats;
}

std::optional<std::string> configuration_problem(const SurfaceConfiguration& c) {
  const auto& formats = presentable_formats();
  if (std::find(formats.begin(), formats.end(), c.format) == formats.end()) {
    return "surface: format " + std::string(format_name(c.format)) + " is not offered";
  }
  const std::uint32_t max = c.device.limits().max_texture_dimension_2d;
  if (c.width == 0 || c.height == 0 || c.width > max || c.height > max) {
    return "surface: extent " + std::to_string(c.width) + "x" + std::to_string(c.height) + " is outside 1.." +
           std::to_string(max);
  }
  if (!(c.usage & TextureUsage::RENDER_ATTACHMENT)) return "surface: usage lacks RENDER_ATTACHMENT";
  if (c.device.custom() && !dynamic_cast<CustomSurfaces*>(c.device.custom())) c.device.custom()->refuse("surfaces");
  if (c.alpha_mode != CompositeAlphaMode::Auto) {
    // What a custom adapter's surfaces offer (Surface::capabilities).
    const auto modes = c.device.custom() ? std::vector{CompositeAlphaMode::Opaque, CompositeAlphaMode::PostMultiplied}
                                         : c.device.shared()->backend->alpha_modes();
    if (std::find(modes.begin(), modes.end(), c.alpha_mode) == modes.end()) {
      return "surface: alpha mode is not offered";
    }
  }
  return std::nullopt;
}

// A frame the custom chain has shown becomes the image, and the present is heard of before a
// window waiting for the image goes on.
void custom_shown(const std::weak_ptr<SurfaceState>& weak, PresentedImage image) {
  auto state = weak.lock();
  if (!state) return;
  Surface::PresentHandler handler;
  const std::uint64_t number = image.number;
  Surface::Clock::time_point at;
  {
    std::lock_guard lock(state->mutex);
    state->image = std::move(image);
    at = state->now();
    handler = state->handler;
  }
  if (handler) handler(number, at);
  {
    std::lock_guard lock(state->mutex);
    state->custom_heard = number;
  }
  state->shown.notify_all();
}

// A custom chain's frame is shown once its work has run; a chain that shows nothing within this
// time (a GPU that hangs) leaves the image as it was.
constexpr auto CUSTOM_SHOW_WAIT = std::chrono::milliseconds(1000);

}  // namespace

Surface::Surface() : state_(std::make_shared<SurfaceState>()) {}

Surface::Surface(XcbWindow window) : state_(std::make_shared<SurfaceState>()) { state_->window = window; }

std::optional<XcbWindow> Surface::window() const { return state_->window; }

SurfaceCapabilities Surface::capabilities(const Adapter& adapter) const {
  if (!adapter.backend()) return {presentable_formats(), {CompositeAlphaMode::Opaque, CompositeAlphaMode::PostMultiplied}};
  return {presentable_formats(), adapter.backend()->alpha_modes()};
}

void Surface::configure(const SurfaceConfiguration& config) const {
  std::lock_guard lock(state_->mutex);
  state_->config.reset();
  state_->texture.reset();
  state_->pending.reset();
  state_->custom.reset();
  if (!config.device) return;
  if (auto problem = configuration_problem(config)) {
    config.device.shared()->report({ErrorFilter::Validation, *problem});
    return;
  }
  if (auto* surfaces = dynamic_cast<CustomSurfaces*>(config.device.custom())) {
    std::weak_ptr<SurfaceState> weak = state_;
    CustomSurfaces::Shown shown = [weak](PresentedImage image) { custom_shown(weak, std::move(image)); };
    auto made = state_->window ? surfaces->create_window_swap_chain(config, *state_->window, std::move(shown))
                               : surfaces->create_swap_chain(config, std::move(shown));
    if (auto* why = std::get_if<std::string>(&made)) {
      config.device.shared()->report({ErrorFilter::Validation, "surface: " + *why});
      return;
    }
    state_->custom = std::get<std::shared_ptr<CustomSwapChain>>(std::move(made));
    state_->custom_presented = state_->custom_heard = 0;  // an earlier chain's frames are not waited for
    state_->config = config;
    return;
  }
  state_->config = config;
}

void Surface::unconfigure() const {
  std::lock_guard lock(state_->mutex);
  state_->config.reset();
  state_->texture.reset();
  state_->pending.reset();
  state_->custom.reset();
}

SurfaceTexture Surface::get_current_texture() const {
  PresentHandler handler;
  std::optional<std::uint64_t> dropped;
  SurfaceTexture out;
  std::shared_ptr<CustomSwapChain> custom;
  {
    std::lock_guard lock(state_->mutex);
    SurfaceState& s = *state_;
    if (!s.config) return {};
    if (s.fail_next) {
      out.status = *s.fail_next;
      s.fail_next.reset();
      return out;
    }
    custom = s.custom;
  }
  // A custom chain may wait for the GPU here, which shows earlier frames under the lock.
  if (custom) out = custom->acquire();
  {
    std::lock_guard lock(state_->mutex);
    SurfaceState& s = *state_;
    if (custom && (s.custom != custom || (out.status != SurfaceStatus::Good && out.status != SurfaceStatus::Suboptimal))) {
      return s.custom != custom ? SurfaceTexture{} : SurfaceTexture{{}, out.status, 0};
    }
    if (s.pending) dropped = s.pending->second;  // acquired again without presenting
    if (custom) {
      s.pending = std::pair{out.texture, ++s.acquired};
      out.number = s.acquired;
    } else {
      if (!s.texture) {
        const SurfaceConfiguration& c = *s.config;
        s.texture = c.device.create_texture(
            {.label = "surface texture", .width = c.width, .height = c.height, .format = c.format, .usage = c.usage});
      }
      s.pending = std::pair{*s.texture, ++s.acquired};
      out = {*s.texture, SurfaceStatus::Good, s.acquired};
    }
    handler = s.handler;
  }
  if (dropped && handler) handler(*dropped, std::nullopt);
  return out;
}

void Surface::present() const {
  PresentHandler handler;
  std::uint64_t number = 0;
  Clock::time_point at;
  std::shared_ptr<CustomSwapChain> custom;
  {
    std::lock_guard lock(state_->mutex);
    SurfaceState& s = *state_;
    if (!s.pending) {
      if (s.config) s.config->device.shared()->report({ErrorFilter::Validation, "surface: present with no texture acquired"});
      return;
    }
    number = s.pending->second;
    if (s.custom) {
      // Shown, and heard of, once the chain has drawn it (custom_shown).
      s.custom_presented = number;
      custom = s.custom;
    } else {
      show(s.image, s.pending->first.state(), number);
      at = s.now();
      handler = s.handler;
    }
    s.pending.reset();
    ++s.presents;
  }
  if (custom) custom->present(number);
  else if (handler) handler(number, at);
}

void Surface::with_image(const std::function<void(const PresentedImage&)>& look) const {
  std::unique_lock lock(state_->mutex);
  SurfaceState& s = *state_;
  // The window copies what was last presented: a custom chain's frame, once it is shown.
  if (s.custom) s.shown.wait_for(lock, CUSTOM_SHOW_WAIT, [&] { return !s.custom || s.custom_heard >= s.custom_presented; });
  look(s.image);
}

PresentedImage Surface::image() const {
  PresentedImage copy;
  with_image([&](const PresentedImage& image) { copy = image; });
  return copy;
}

std::uint64_t Surface::presents() const {
  std::lock_guard lock(state_->mutex);
  return state_->presents;
}

void Surface::on_present(PresentHandler handler) const {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

void Surface::fail_next_acquire(SurfaceStatus status) const {
  std::lock_guard lock(state_->mutex);
  state_->fail_next = status;
}

void Surface::set_clock(std::function<Clock::time_point()> now) const {
  std::lock_guard lock(state_->mutex);
  state_->now = std::move(now);
}

}  // namespace gpu
