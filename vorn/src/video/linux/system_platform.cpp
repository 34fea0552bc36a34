/*
 * Implements the video platform over the Linux media reader. What lasts between calls lives in a
 * Native object attached to each element, so the platform object has no fields. A probe may leave
 * its open reader there, and decode and push_picture use that reader or open one themselves. For
 * each pull the element's controls decide between a still poster and running playback, while audio
 * calls go straight to the audio drive.
 */
#include "vorn/src/video/linux/system_platform.h"

#include <cmath>

#include "sys/media/media.h"
#include "sys/pixel_buffer/pixel_buffer.h"
#include "vorn/src/video/linux/audio_drive.h"
#include "vorn/src/video/linux/native.h"
#include "vorn/src/video/linux/open_media.h"

namespace vorn::video::system_media {

namespace {

// Opens the reader on first use. A failure is not stored, so the next call tries again. The
// pointer is borrowed: native.reader keeps ownership, and a later probe may replace it.
std::expected<media::Reader*, std::string> reader_of(Shared& element) {
  auto& native = native_of(element);
  if (!native.reader) {
    auto opened = media::Reader::open(source_of(element));
    if (!opened) return std::unexpected(opened.error());
    native.reader = std::move(*opened);
  }
  return native.reader.get();
}

class SystemPlatform final : public Platform {
 public:
  std::expected<Meta, std::string> probe(Shared& element) override {
    Native& native = native_of(element);
    auto opened = open_media(source_of(element), element.audio, *native.wav);
    if (!opened) return std::unexpected(opened.error());
    // When the opened media brings no reader, one left from earlier stays in place.
    if (opened->reader) native.reader = std::move(opened->reader);
    return opened->meta;
  }

  std::expected<native_surface::ByteFrame, std::string> decode(Shared& element, double t) override {
    auto reader = reader_of(element);
    if (!reader) return std::unexpected(reader.error());
    auto picture = (*reader)->picture_at(t);
    if (!picture) return std::unexpected(picture.error());
    return byte_frame(std::move(*picture));
  }

  // Pictures for windows go out as pool buffers the renderer samples in place.
  std::optional<std::expected<void, std::string>> push_picture(Shared& element,
                                                               const native_surface::NativeSurface& surface, double t,
                                                               uint64_t sequence) override {
    auto reader = reader_of(element);
    if (!reader) return std::unexpected(reader.error());
    const auto& video = (*reader)->info().video;
    // Chroma in 4:2:0 has half the size in both directions, so an odd coded size such as 1921 by
    // 1080 does not fit. None means "not pushed this way" and differs from an error.
    if (!video || video->coded_width % 2 != 0 || video->coded_height % 2 != 0) return std::nullopt;
    auto& native = native_of(element);
    const bool full = (*reader)->full_range();
    const uint32_t format = full ? pixel_buffer::FORMAT_420_FULL : pixel_buffer::FORMAT_420_VIDEO;
    // Made by the first push and kept, with the format and size found then.
    if (!native.pool) {
      auto pool = pixel_buffer::Pool::make(format, video->coded_width, video->coded_height);
      if (!pool) return std::unexpected(pool.error());
      native.pool = std::move(*pool);
    }
    auto buffer = native.pool->take();
    if (!buffer) return std::unexpected(buffer.error());
    // The target points into the pool buffer's own planes, 0 for luma and 1 for chroma, so the
    // decoder writes there without a copy in between.
    media::Nv12Target target;
    target.y = (*buffer)->plane(0).data;
    target.y_stride = (*buffer)->plane(0).bytes_per_row;
    target.uv = (*buffer)->plane(1).data;
    target.uv_stride = (*buffer)->plane(1).bytes_per_row;
    target.full_range = full;
    // Has to run before the matrix is set, because the colour facts come from the decoded picture;
    // the push comes last since it moves the buffer away.
    auto facts = (*reader)->nv12_at(t, target);
    if (!facts) return std::unexpected(facts.error());
    (*buffer)->set_matrix(facts->bt709 ? pixel_buffer::Matrix::Bt709 : pixel_buffer::Matrix::Bt601);
    (*buffer)->set_transfer(pixel_buffer::Transfer::Bt709);
    const auto& m = video->transform;
    return surface.push_oriented(std::move(*buffer), sequence,
                                 native_surface::Orient::from_transform(m[0], m[1], m[2], m[3]));
  }

  // A paused video shows posters made by its worker; a playing one follows the element's clock
  // and decodes its pictures here, as there is no system player of its own.
  std::optional<bool> pull(Shared& element, const native_surface::NativeSurface& surface,
                           std::chrono::steady_clock::time_point) override {
    Native& native = native_of(element);
    std::unique_lock lock(element.control_mutex);
    Control& control = element.control;
    // Done under the lock and ahead of the error and playing checks, so it happens on each pull.
    take_poster(native, control, &surface);
    if (control.error) return false;
    if (control.playing) {
      // Leaves the flag set for the time after playback: a pause without a seek then returns early
      // below and asks for no new poster.
      native.poster_requested = true;
      native.poster_wanted = false;
      return std::nullopt;
    }
    double t = control.time;
    if (control.seek) {  // scrubbing: each seek asks for its own poster
      // A seek to 12 in a 10 second video becomes 10; without metadata, or with a NaN duration, it
      // stays 12.
      t = control.meta && !std::isnan(control.meta->duration) ? std::min(*control.seek, control.meta->duration)
                                                              : *control.seek;
      control.time = t;
      control.seek.reset();
      control.anchor.reset();
    } else if (native.poster_requested) {
      return false;
    }
    // From here on only the local t is used, so the controls may change while the poster is
    // requested.
    lock.unlock();
    native.poster_wanted = true;
    request_poster(element, native, t);
    return false;
  }

  void drive(Shared& element) override { drive_audio(element); }
  void audio_created(const std::shared_ptr<Shared>& element) override { remember_audio(element); }
  void enable() override { enable_audio(); }
};

}  // namespace

// Creates the state on first use. The cast is unchecked, so element.native must hold nothing but a
// Native.
Native& native_of(Shared& element) {
  if (!element.native) element.native = std::make_shared<Native>();
  return *std::static_pointer_cast<Native>(element.native);
}

media::Source source_of(const Shared& element) {
  return {element.source.kind == MediaSource::Kind::Url, element.source.text, element.headers};
}

std::shared_ptr<Platform> make_platform() { return std::make_shared<SystemPlatform>(); }

void install() { install_platform(make_platform()); }

}  // namespace vorn::video::system_media
