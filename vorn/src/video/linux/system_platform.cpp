#include "vorn/src/video/linux/system_platform.h"

#include <cmath>

#include "sys/media/media.h"

namespace vorn::video::system_media {

namespace {

// The element's platform state: the open reader, kept between pictures so that frames in
// order decode on from the last one.
struct Native {
  std::unique_ptr<media::Reader> reader;
};

media::Source source_of(const Shared& element) {
  media::Source s;
  s.url = element.source.kind == MediaSource::Kind::Url;
  s.text = element.source.text;
  s.headers = element.headers;
  return s;
}

std::expected<media::Reader*, std::string> reader_of(Shared& element) {
  if (!element.native) element.native = std::make_shared<Native>();
  auto& native = *std::static_pointer_cast<Native>(element.native);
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
    auto reader = reader_of(element);
    if (!reader) return std::unexpected(reader.error());
    const media::Info& info = (*reader)->info();
    Meta meta;
    meta.duration = std::isfinite(info.duration) && info.duration > 0 ? info.duration : 0;
    if (element.audio) {
      if (!info.audio) return std::unexpected("no playable audio track (unreachable, or a format this system can't read)");
      return meta;
    }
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

  // No system player yet: windows follow the element's clock and decode pictures as headless
  // runs do.
  std::optional<bool> pull(Shared&, const native_surface::NativeSurface&, std::chrono::steady_clock::time_point) override {
    return std::nullopt;
  }
  void drive(Shared&) override {}
  void enable() override {}
};

}  // namespace

std::shared_ptr<Platform> make_platform() { return std::make_shared<SystemPlatform>(); }

void install() { install_platform(make_platform()); }

}  // namespace vorn::video::system_media
