/*
 * Builds video and audio elements by one path: the declaration becomes a media source and starting
 * controls, from which the shared playback is made and attached to a new surface. The two kinds
 * differ only in the audio flag.
 */
#include "vorn/src/media/video/element.h"

namespace vorn::video {

namespace {

Element make_element(const Declaration& d, bool audio) {
  MediaSource source;
  source.kind = d.source.find("://") != std::string::npos ? MediaSource::Kind::Url : MediaSource::Kind::Path;
  source.text = d.source;
  Shared::Start start;
  start.rate = d.rate;
  start.looping = d.loop;
  start.muted = d.mute;
  start.playing = d.playing;
  start.time = d.start;
  auto shared = Shared::make(std::move(source), d.headers, audio, start);
  auto surface = native_surface::NativeSurface::make();
  // The surface and the element refer to the same playback.
  surface.attach_video(shared);
  return {std::move(surface), std::move(shared)};
}

}  // namespace

Element Element::video(const Declaration& declaration) { return make_element(declaration, false); }
Element Element::audio(const Declaration& declaration) { return make_element(declaration, true); }

}  // namespace vorn::video
