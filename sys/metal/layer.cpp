/*
 * Hands out drawables backed by fresh textures, up to a limit, and keeps a copy of the last one
 * presented. A drawable comes back either through present or through its destructor, and its
 * atomic flag makes sure it is counted back once. One mutex guards the counts, the image and the
 * handler.
 */
#include "sys/metal/layer.h"

#include <algorithm>

namespace metal {

std::shared_ptr<Drawable> Layer::next_drawable() {
  std::lock_guard lock(mutex_);
  // An unconfigured layer draws with the system's default device, as a fresh layer does.
  if (!device) {
    auto devices = copy_all_devices();
    if (devices.empty()) return nullptr;
    device = devices.front();
  }
  // A configured count of 0 is treated as 1. With a count of 3, a fourth request gets null at
  // once, without waiting.
  if (out_ >= std::max(maximum_drawable_count, 1u)) return nullptr;
  TextureDescriptor desc;
  desc.pixel_format = pixel_format;
  desc.width = std::max(drawable_width, 1u);
  desc.height = std::max(drawable_height, 1u);
  desc.bytes_per_texel = bytes_per_texel;
  desc.render_target = true;
  desc.shader_read = !framebuffer_only;
  auto texture = device->new_texture(desc);
  if (!texture) return nullptr;
  // Counted only after the texture exists, so a failed allocation does not use up a place.
  ++out_;
  ++handed_out_;
  // The drawable holds the layer weakly: if the layer goes first, presenting and returning do
  // nothing.
  return std::make_shared<Drawable>(weak_from_this(), std::move(texture));
}

std::size_t Layer::drawables_out() const {
  std::lock_guard lock(mutex_);
  return out_;
}

std::uint64_t Layer::drawables_handed_out() const {
  std::lock_guard lock(mutex_);
  return handed_out_;
}

PresentedImage Layer::presented() const {
  std::lock_guard lock(mutex_);
  return image_;
}

void Layer::on_present(std::function<void(const PresentedImage&)> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void Layer::returned_drawable() {
  std::lock_guard lock(mutex_);
  if (out_ > 0) --out_;
}

void Layer::presented_drawable(const Drawable& drawable) {
  std::function<void(const PresentedImage&)> handler;
  PresentedImage copy;
  {
    std::lock_guard lock(mutex_);
    auto& t = *drawable.texture();
    image_.width = t.descriptor().width;
    image_.height = t.descriptor().height;
    auto bytes = t.image(0, 0);
    image_.bytes.assign(bytes.begin(), bytes.end());
    ++image_.presents;
    handler = handler_;
    if (handler) copy = image_;
  }
  // Called with the mutex released, on a copy, so the handler may call back into the layer without
  // deadlock.
  if (handler) handler(copy);
}

void Drawable::present() {
  auto layer = layer_.lock();
  if (!layer) return;
  layer->presented_drawable(*this);
  if (!returned_.exchange(true)) layer->returned_drawable();
}

Drawable::~Drawable() {
  if (returned_.exchange(true)) return;
  if (auto layer = layer_.lock()) layer->returned_drawable();
}

}  // namespace metal
