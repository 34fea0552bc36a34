/*
 * Connects elements to this system's media code along two routes. probe and decode work at once on
 * the calling thread and share one reader kept in the element's Native. pull serves windows
 * without waiting for a decode: it applies a finished poster, then either asks the worker for
 * another or runs a player turn and pushes the frame due. Audio calls pass straight to the audio
 * drive. The platform object holds no state of its own.
 */
#include "vorn/src/media/video_linux/system_platform.h"

#include <cmath>

#include "sys/media/media.h"
#include "vorn/src/services/platform/main_thread.h"
#include "vorn/src/media/video_linux/audio_drive.h"
#include "vorn/src/media/video_linux/native.h"
#include "vorn/src/media/video_linux/open_media.h"
#include "vorn/src/media/video_linux/player.h"

namespace vorn::video::system_media {

namespace {

// The pointer belongs to the element's Native and is valid until that reader is replaced. A failed
// open stores nothing, so the next call tries again.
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
    // Kept so that the first decode doesn't open the source a second time; audio brings no reader.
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

  // A paused video with no player shows posters made by its worker; a playing one has a player
  // whose decode thread fills pool buffers ahead of its clock, which the renderer samples in place.
  std::optional<bool> pull(Shared& element, const native_surface::NativeSurface& surface,
                           std::chrono::steady_clock::time_point at) override {
    // Two times are in play: `now` measures loading and seek limits, while `at` is when the frame
    // will be shown and picks the picture.
    const auto now = player_now();
    Native& native = native_of(element);
    std::unique_lock lock(element.control_mutex);
    Control& control = element.control;
    // Comes before the error check because a failed poster sets control.error, which then ends
    // this same pull.
    take_poster(native, control, &surface);
    if (control.error) {
      native.player.reset();
      return false;
    }
    if (!platform::on_main_thread()) return false;
    if (!native.player && !control.playing) return pull_poster(element, native, lock);
    const bool created = !native.player;
    ensure_player(element, native, control, now);
    if (created) unpark(element);
    if (!check_item(native, control, now)) return false;
    reconcile(native, control, now);
    Player& player = *native.player;
    // No frame is asked for yet; finish reports a loading player as busy, so the pulls go on.
    if (!player.ready) return finish(element, native, lock, now);
    const double output_time = player.media->time_at(at);
    // When no new frame covers this time nothing is pushed, and the turn still updates the
    // element's time.
    if (auto frame = player.media->take_frame(output_time)) {
      ++control.frames;
      if (auto pushed = surface.push_oriented(std::move(frame->buffer), control.frames, frame->orient); !pushed) {
        Control::fail(control, std::move(pushed.error()));
        native.player.reset();
        return false;
      }
      // reconcile compares this with a paused seek to tell whether a new picture is needed.
      player.shown = frame->time;
      // Seeking drops the frames decoded ahead, so the first frame taken afterwards ends the seek.
      player.seeking.reset();
    }
    follow(native, control, now, output_time);
    return finish(element, native, lock, now);
  }

  void drive(Shared& element) override { drive_audio(element); }
  void audio_created(const std::shared_ptr<Shared>& element) override { remember_audio(element); }
  void enable() override { enable_audio(); }

 private:
  // Poster mode: each seek asks for its own poster, else the element's time is asked for once.
  static bool pull_poster(Shared& element, Native& native, std::unique_lock<std::mutex>& lock) {
    Control& control = element.control;
    double t = control.time;
    if (control.seek) {
      // A seek to 12 s in a 10 s video asks for the picture at 10 s; with no known duration the
      // seek is used as given.
      t = control.meta && !std::isnan(control.meta->duration) ? std::min(*control.seek, control.meta->duration)
                                                              : *control.seek;
      control.time = t;
      control.seek.reset();
      control.anchor.reset();
    } else if (native.poster_requested) {
      return false;
    }
    // The request needs only the native lock, and it may have to start a thread.
    lock.unlock();
    native.poster_wanted = true;
    request_poster(element, native, t);
    // No further frames are needed meanwhile: the worker wakes the windows when the poster is
    // done.
    return false;
  }
};

}  // namespace

// Call it with the native lock held, since the check and the creation are not guarded here.
Native& native_of(Shared& element) {
  if (!element.native) element.native = std::make_shared<Native>();
  return *std::static_pointer_cast<Native>(element.native);
}

// The first field says whether the text is a URL; any other kind of source is passed as not being
// one.
media::Source source_of(const Shared& element) {
  return {element.source.kind == MediaSource::Kind::Url, element.source.text, element.headers};
}

std::shared_ptr<Platform> make_platform() { return std::make_shared<SystemPlatform>(); }

void install() { install_platform(make_platform()); }

}  // namespace vorn::video::system_media
