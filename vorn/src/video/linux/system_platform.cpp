#include "vorn/src/video/linux/system_platform.h"

#include <cmath>

#include "sys/media/media.h"
#include "vorn/src/video/linux/audio_out.h"
#include "vorn/src/video/linux/foreign_audio.h"
#include "sys/pixel_buffer/pixel_buffer.h"

namespace vorn::video::system_media {

namespace {

constexpr const char* NO_AUDIO_TRACK = "no playable audio track (unreachable, or a format this system can't read)";

// The element's platform state: the open reader, kept between pictures so that frames in
// order decode on from the last one.
struct Native {
  std::unique_ptr<media::Reader> reader;
  std::unique_ptr<AudioOut> sound;  // an audio element's playback in windows
  std::shared_ptr<pixel_buffer::Pool> pool;  // '420v' or '420f' buffers of the stored size
  // An audio element's foreign audio decoded to WAV, once (shared with whoever plays it).
  std::shared_ptr<ForeignAudioCell> wav = std::make_shared<ForeignAudioCell>();
};

Native& native_of(Shared& element) {
  if (!element.native) element.native = std::make_shared<Native>();
  return *std::static_pointer_cast<Native>(element.native);
}

std::expected<media::Reader*, std::string> reader_of(Shared& element) {
  auto& native = native_of(element);
  if (!native.reader) {
    auto opened = media::Reader::open(source_of(element));
    if (!opened) return std::unexpected(opened.error());
    native.reader = std::move(*opened);
  }
  return native.reader.get();
}

double duration_of(const media::Info& info) {
  return std::isfinite(info.duration) && info.duration > 0 ? info.duration : 0;
}

// The metadata of an audio file the readers open.
std::expected<Meta, std::string> audio_meta(const media::Source& source) {
  auto reader = media::Reader::open(source);
  if (!reader) return std::unexpected(reader.error());
  if (!(*reader)->info().audio) return std::unexpected(NO_AUDIO_TRACK);
  Meta meta;
  meta.duration = duration_of((*reader)->info());
  return meta;
}

// Foreign audio by its extension plays from its WAV file; other audio opens as it is, and only
// when that finds no audio does its data get a lenient try as Ogg or Matroska audio.
std::expected<Meta, std::string> probe_audio(Shared& element) {
  Native& native = native_of(element);
  const media::Source source = source_of(element);
  const bool strict = foreign_audio(source, true);
  std::expected<Meta, std::string> opened = std::unexpected(std::string());
  if (!strict) {
    opened = audio_meta(source);
    // A source that can't be named or reached as given keeps its own error.
    if (opened || opened.error().starts_with("invalid URL: ") || opened.error().starts_with("no such file: ") ||
        opened.error() == "invalid header field")
      return opened;
  }
  const ForeignOutcome& outcome = native.wav->get([&] { return decode_foreign(source, !strict); });
  if (const auto* wav = std::get_if<foreign::Wav>(&outcome)) return audio_meta({false, wav->path, {}});
  if (const auto* error = std::get_if<std::string>(&outcome)) return std::unexpected(*error);
  if (strict) return std::unexpected("no Ogg or WebM audio");
  return opened;
}

class SystemPlatform final : public Platform {
 public:
  std::expected<Meta, std::string> probe(Shared& element) override {
    if (element.audio) return probe_audio(element);
    auto reader = reader_of(element);
    if (!reader) return std::unexpected(reader.error());
    const media::Info& info = (*reader)->info();
    Meta meta;
    meta.duration = duration_of(info);
    if (!info.video) return std::unexpected("no playable video track");
    meta.frame = info.video->frame > 0 && std::isfinite(info.video->frame) ? info.video->frame : 1.0 / 30;
    meta.size = Size{info.video->width, info.video->height};
    return meta;
  }

  std::expected<native_surface::ByteFrame, std::string> decode(Shared& element, double t) override {
    auto reader = reader_of(element);
    if (!reader) return std::unexpected(reader.error());
    auto picture = (*reader)->picture_at(t);
    if (!picture) return std::unexpected(picture.error());
    native_surface::ByteFrame f;
    f.width = picture->width;
    f.height = picture->height;
    f.plane0 = std::move(picture->bgra);
    f.bt709 = true;
    f.transfer709 = false;
    f.kind = native_surface::PixelKind::Bgra;
    return f;
  }

  // Pictures for windows go out as pool buffers the renderer samples in place.
  std::optional<std::expected<void, std::string>> push_picture(Shared& element,
                                                               const native_surface::NativeSurface& surface, double t,
                                                               uint64_t sequence) override {
    auto reader = reader_of(element);
    if (!reader) return std::unexpected(reader.error());
    const auto& video = (*reader)->info().video;
    if (!video || video->coded_width % 2 != 0 || video->coded_height % 2 != 0) return std::nullopt;
    auto& native = *std::static_pointer_cast<Native>(element.native);
    const bool full = (*reader)->full_range();
    const uint32_t format = full ? pixel_buffer::FORMAT_420_FULL : pixel_buffer::FORMAT_420_VIDEO;
    if (!native.pool) {
      auto pool = pixel_buffer::Pool::make(format, video->coded_width, video->coded_height);
      if (!pool) return std::unexpected(pool.error());
      native.pool = std::move(*pool);
    }
    auto buffer = native.pool->take();
    if (!buffer) return std::unexpected(buffer.error());
    media::Nv12Target target;
    target.y = (*buffer)->plane(0).data;
    target.y_stride = (*buffer)->plane(0).bytes_per_row;
    target.uv = (*buffer)->plane(1).data;
    target.uv_stride = (*buffer)->plane(1).bytes_per_row;
    target.full_range = full;
    auto facts = (*reader)->nv12_at(t, target);
    if (!facts) return std::unexpected(facts.error());
    (*buffer)->set_matrix(facts->bt709 ? pixel_buffer::Matrix::Bt709 : pixel_buffer::Matrix::Bt601);
    (*buffer)->set_transfer(pixel_buffer::Transfer::Bt709);
    const auto& m = video->transform;
    return surface.push_oriented(std::move(*buffer), sequence,
                                 native_surface::Orient::from_transform(m[0], m[1], m[2], m[3]));
  }

  // No system player yet: windows follow the element's clock and decode pictures as headless
  // runs do.
  std::optional<bool> pull(Shared&, const native_surface::NativeSurface&, std::chrono::steady_clock::time_point) override {
    return std::nullopt;
  }
  // An audio element plays once it is asked to; its sound thread follows its controls.
  void drive(Shared& element) override {
    {
      std::lock_guard lock(element.control_mutex);
      if (!element.control.playing || element.control.error) return;
    }
    if (!element.native) element.native = std::make_shared<Native>();
    auto& native = *std::static_pointer_cast<Native>(element.native);
    if (!native.sound) {
      const auto wav = native.wav->wav_path();
      native.sound = std::make_unique<AudioOut>(element.weak_from_this(),
                                                wav ? media::Source{false, *wav, {}} : source_of(element));
    }
  }
  void enable() override {}
};

}  // namespace

media::Source source_of(const Shared& element) {
  return {element.source.kind == MediaSource::Kind::Url, element.source.text, element.headers};
}

std::shared_ptr<Platform> make_platform() { return std::make_shared<SystemPlatform>(); }

void install() { install_platform(make_platform()); }

}  // namespace vorn::video::system_media
