#include "vorn/src/media/video_linux/open_media.h"

#include <cmath>

namespace vorn::video::system_media {

namespace {

double finite_duration(const media::Info& info) {
  return std::isfinite(info.duration) && info.duration > 0 ? info.duration : 0;
}

// Foreign audio by its extension plays from its WAV file; other audio opens as it is, and only
// when that finds no audio does its data get a lenient try as Ogg or Matroska audio.
std::expected<Meta, std::string> open_audio(const media::Source& source, ForeignAudioCell& wav) {
  const bool strict = foreign_audio(source, true);
  std::expected<Meta, std::string> opened = std::unexpected(std::string());
  if (!strict) {
    opened = audio_meta(source);
    // A source that can't be named or reached as given keeps its own error.
    if (opened || opened.error().starts_with("invalid URL: ") || opened.error().starts_with("no such file: ") ||
        opened.error() == "invalid header field")
      return opened;
  }
  const ForeignOutcome& outcome = wav.get([&] { return decode_foreign(source, !strict); });
  if (const auto* file = std::get_if<foreign::Wav>(&outcome)) return audio_meta({false, file->path, {}});
  if (const auto* error = std::get_if<std::string>(&outcome)) return std::unexpected(*error);
  if (strict) return std::unexpected("no Ogg or WebM audio");
  return opened;
}

}  // namespace

std::expected<Meta, std::string> audio_meta(const media::Source& source) {
  auto reader = media::Reader::open(source);
  if (!reader) return std::unexpected(reader.error());
  if (!(*reader)->info().audio) return std::unexpected(NO_AUDIO_TRACK);
  Meta meta;
  meta.duration = finite_duration((*reader)->info());
  return meta;
}

std::expected<OpenedMedia, std::string> open_media(const media::Source& source, bool audio, ForeignAudioCell& wav) {
  OpenedMedia opened;
  if (audio) {
    auto meta = open_audio(source, wav);
    if (!meta) return std::unexpected(meta.error());
    opened.meta = *meta;
    return opened;
  }
  auto reader = media::Reader::open(source);
  if (!reader) return std::unexpected(reader.error());
  const media::Info& info = (*reader)->info();
  if (!info.video) return std::unexpected("no playable video track");
  opened.meta.duration = finite_duration(info);
  opened.meta.frame = info.video->frame > 0 && std::isfinite(info.video->frame) ? info.video->frame : 1.0 / 30;
  opened.meta.size = Size{info.video->width, info.video->height};
  opened.reader = std::move(*reader);
  return opened;
}

native_surface::ByteFrame byte_frame(media::Picture&& picture) {
  native_surface::ByteFrame f;
  f.width = picture.width;
  f.height = picture.height;
  f.plane0 = std::move(picture.bgra);
  f.bt709 = true;
  f.transfer709 = false;
  f.kind = native_surface::PixelKind::Bgra;
  return f;
}

}  // namespace vorn::video::system_media
