// media-probe [--video F [--loop] [--rate X]] [--audio F] [--record WAV [--signal tone|sine:HZ:AMP]
//             [--limit S]] --size WxH --scale K --frames N --fps R [--natural|--fill] [--windowed S] [--snap P]
// Plays a video (F a path, or a URL with a scheme) and an audio element at virtual time, frame
// k at k / R seconds, or with --windowed as a window plays them: the system's players on the wall
// clock, frame k drawn k / R seconds after the start, the run lasting S wall seconds; drawing the video through the surface pipeline into a W·K × H·K frame,
// and records into a WAV file a simulated 48 kHz signal or, without --signal, the microphone
// (ALSA device VORN_MICROPHONE, else "default"). Prints one JSON line a frame:
//   {"frame":3,"t":0.0500,"video":{...snapshot...},"index":1,"frames":2,"generation":1,
//    "last_error":null,"recorder":{"state":"recording","elapsed":0.0500,"level":-3.01}}
// ("video" is the audio element's snapshot when there is no video; absent values are null;
// times with 4 decimals, level with 2), then {"end":true,"wav":PATH,"samples":N} once the
// recorder is let go. --snap writes the last frame as a PNG. Errors go to standard error with
// exit code 2.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "base/src/help_option.h"
#include "base/src/input_file.h"
#include "base/src/output_file.h"
#include "base/src/quoted.h"
#include "vorn/src/services/native_surface_draws/surface_renderer.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/render/renderer/offscreen.h"
#include "vorn/src/render/renderer/png.h"
#include "vorn/src/media/recorder_alsa/microphone.h"
#include "vorn/src/media/recorder/recorder.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/render/renderer/shaders.h"
#include "vorn/src/media/video_linux/native.h"
#include "vorn/src/media/video_linux/system_platform.h"

namespace {

using namespace vorn;

constexpr const char* kUsage =
    "usage: media-probe [--video F [--loop] [--rate X]] [--audio F] [--record WAV "
    "[--signal tone|sine:HZ:AMP] [--limit S]] --size WxH --scale K --frames N --fps R "
    "[--natural|--fill] [--windowed S] [--snap P]";

int usage(const std::string& problem) {
  std::fprintf(stderr, "media-probe: %s\n%s\n", terminal_safe(problem).c_str(), kUsage);
  return 2;
}

std::optional<double> number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

video::MediaSource source_of(const std::string& text) {
  const bool url = text.find("://") != std::string::npos;
  return {url ? video::MediaSource::Kind::Url : video::MediaSource::Kind::Path, text};
}

std::string nullable(const std::optional<uint64_t>& v) { return v ? std::to_string(*v) : "null"; }

// The frame index the element shows: the one decoded last at virtual time, or in a window the
// one its player pushed last.
std::optional<uint64_t> shown_index(video::Shared& element) {
  std::lock_guard native_lock(element.native_mutex);
  std::lock_guard lock(element.control_mutex);
  const auto& player = video::system_media::native_of(element).player;
  const auto& meta = element.control.meta;
  if (player && player->shown && meta) return video::frame_index(*player->shown, meta->frame, meta->duration);
  return element.control.decoded;
}

const char* state_name(recorder::State s) {
  switch (s) {
    case recorder::State::Idle: return "idle";
    case recorder::State::Starting: return "starting";
    case recorder::State::Recording: return "recording";
    case recorder::State::Paused: return "paused";
    case recorder::State::Stopped: return "stopped";
    case recorder::State::Interrupted: return "interrupted";
    case recorder::State::Failed: return "failed";
  }
  return "idle";
}

// "tone", or "sine:HZ:AMP".
std::optional<recorder::fake::Signal> signal_of(const std::string& text) {
  recorder::fake::Signal s;
  s.rate = 48000;
  if (text == "tone") return s;
  if (text.rfind("sine:", 0) != 0) return std::nullopt;
  const auto colon = text.find(':', 5);
  if (colon == std::string::npos) return std::nullopt;
  const auto hz = number(text.substr(5, colon - 5)), amp = number(text.substr(colon + 1));
  if (!hz || !amp || *hz < 0 || *hz > 24000 || *amp < 0 || *amp > 1) return std::nullopt;
  s.kind = recorder::fake::Signal::Kind::Sine;
  s.frequency = *hz;
  s.amplitude = *amp;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  std::optional<std::string> video_path, audio_path, snap, record;
  std::optional<recorder::fake::Signal> signal;
  std::optional<double> limit;
  bool loop = false, natural = false, fill = false;
  float rate = 1;
  std::optional<std::pair<double, double>> size;
  std::optional<double> scale, fps, windowed;
  std::optional<long> frames;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--loop") { loop = true; continue; }
    if (arg == "--natural") { natural = true; continue; }
    if (arg == "--fill") { fill = true; continue; }
    if (i + 1 >= argc) return usage("missing value for " + arg);
    const std::string value = argv[++i];
    if (arg == "--video") {
      video_path = value;
    } else if (arg == "--audio") {
      audio_path = value;
    } else if (arg == "--rate") {
      const auto v = number(value);
      if (!v || *v < 0 || *v > 64) return usage("--rate takes a number from 0 to 64");
      rate = float(*v);
    } else if (arg == "--size") {
      const auto x = value.find('x');
      const auto w = x == std::string::npos ? std::nullopt : number(value.substr(0, x));
      const auto h = x == std::string::npos ? std::nullopt : number(value.substr(x + 1));
      if (!w || !h || *w < 1 || *h < 1 || *w > 8192 || *h > 8192) return usage("--size takes WxH, each 1 to 8192");
      size = std::pair{*w, *h};
    } else if (arg == "--scale") {
      scale = number(value);
      if (!scale || *scale <= 0 || *scale > 4) return usage("--scale takes a number above 0, at most 4");
    } else if (arg == "--frames") {
      const auto v = number(value);
      if (!v || *v < 0 || *v > 100000 || *v != std::floor(*v)) return usage("--frames takes a count from 0 to 100000");
      frames = long(*v);
    } else if (arg == "--fps") {
      fps = number(value);
      if (!fps || *fps < 1 || *fps > 1000) return usage("--fps takes a number from 1 to 1000");
    } else if (arg == "--snap") {
      snap = value;
      if (auto place = check_output_path(*snap); !place) return usage(place.error());
    } else if (arg == "--record") {
      record = value;
      if (auto place = check_output_path(*record); !place) return usage(place.error());
    } else if (arg == "--signal") {
      signal = signal_of(value);
      if (!signal) return usage("--signal is tone or sine:HZ:AMP (HZ 0 to 24000, AMP 0 to 1)");
    } else if (arg == "--limit") {
      limit = number(value);
      if (!limit || *limit < 0) return usage("--limit takes seconds from 0");
    } else if (arg == "--windowed") {
      windowed = number(value);
      if (!windowed || *windowed <= 0 || *windowed > 3600) return usage("--windowed takes wall seconds above 0, at most 3600");
    } else {
      return usage("unknown option " + arg);
    }
  }
  if (!size || !scale || !frames || !fps) return usage("--size, --scale, --frames and --fps are required");
  if (natural && fill) return usage("--natural and --fill exclude each other");
  if ((loop || rate != 1) && !video_path) return usage("--loop and --rate need --video");
  // A file is opened by the media reader only when it is a regular file: a pipe there would
  // hold the probe for good.
  using Named = std::pair<const std::optional<std::string>*, const char*>;
  for (const auto& [path, what] : {Named{&video_path, "the video"}, Named{&audio_path, "the audio"}}) {
    if (*path && source_of(**path).kind == video::MediaSource::Kind::Path) {
      if (auto file = open_input_file(**path, what); !file) return usage(file.error());
    }
  }
  if ((signal || limit) && !record) return usage("--signal and --limit need --record");
  if (limit && !signal) return usage("--limit needs --signal");
  const uint32_t width = uint32_t(std::lround(size->first * *scale)), height = uint32_t(std::lround(size->second * *scale));
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return usage("the frame must be 1 to 16384 pixels a side");

  video::system_media::install();
  if (windowed) video::enable_playback();
  else video::headless_reset();
  auto gpu = render::Gpu::headless();
  if (!gpu) return usage("no GPU adapter");
  const auto format = gpu::TextureFormat::Rgba8UnormSrgb;
  auto target = render::Offscreen::try_with_format(gpu->device, width, height, format);
  if (!target) return usage(target.error());
  native_surface::pipeline::SurfaceRenderer surfaces(gpu->device, format, render::CLIP_WGSL);

  const auto surface = native_surface::NativeSurface::make();
  std::shared_ptr<video::Shared> shown, heard;
  if (video_path) {
    shown = video::Shared::make(source_of(*video_path), {}, false, {.rate = rate, .looping = loop, .playing = true});
    surface.attach_video(shown);
  }
  if (audio_path) heard = video::Shared::make(source_of(*audio_path), {}, true, {.playing = true});
  std::shared_ptr<recorder::Shared> recording;
  if (record && !signal) {
    recording = std::make_shared<recorder::Shared>();
    recorder::alsa::start(recording, *record);
  } else if (record) {
    recording = std::make_shared<recorder::Shared>();
    recorder::FakeSession session;
    session.signal = *signal;
    session.limit = limit;
    session.path = *record;
    recorder::start_simulated(recording, std::move(session), !windowed);
  }

  native_surface::SurfaceDraw draw;
  draw.rect = {0, 0, float(width), float(height)};
  draw.surface = surface;
  draw.surface.placement.natural = natural;
  draw.fill = fill;
  const auto start = std::chrono::steady_clock::now();
  const auto wall = [&](double seconds) {
    return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  };
  for (long k = 0; k < *frames; ++k) {
    const double t = double(k) / *fps;
    if (windowed) {
      if (t > *windowed) break;
      std::this_thread::sleep_until(wall(t));
      platform::main_queue::drain();  // posters, probes and the audio drive's steps
      if (recording) recording->follow();
      if (shown) surface.pull_video(wall(t), nullptr);
      if (heard) heard->pull(native_surface::NativeSurface::make(), wall(t), nullptr);
    } else {
      video::headless_frame(t);
      recorder::headless_frame();
      if (recording && !signal) recording->follow();  // the microphone records on the wall clock
      if (shown) surface.pull_video(t, nullptr);
      if (heard) heard->pull(native_surface::NativeSurface::make(), t, nullptr);
    }
    std::string line = fmt::format(R"({{"frame":{},"t":{:.4f},"video":)", k, t);
    std::optional<uint64_t> index, count, generation;
    if (shown) {
      line += video::snapshot_json(shown->snapshot());
      index = shown_index(*shown);
      std::lock_guard lock(shown->control_mutex);
      count = shown->control.frames;
      generation = shown->control.generation;
    } else if (heard) {
      line += video::snapshot_json(heard->snapshot());
      std::lock_guard lock(heard->control_mutex);
      generation = heard->control.generation;
    } else {
      line += "null";
    }
    if (shown && heard) line += R"(,"audio":)" + video::snapshot_json(heard->snapshot());
    std::optional<std::string> last_error;
    {
      std::lock_guard lock(surface.shared()->mutex);
      last_error = surface.shared()->last_error;
    }
    std::string taken = "null";
    if (recording) {
      std::lock_guard lock(recording->control_mutex);
      const float level = recording->level_and_peak().first;
      taken = fmt::format(R"({{"state":"{}","elapsed":{:.4f},"level":{:.2f}}})", state_name(recording->control.state),
                          recording->control.elapsed, level);
    }
    line += fmt::format(R"(,"index":{},"frames":{},"generation":{},"last_error":{},"recorder":{}}})", nullable(index),
                        nullable(count), nullable(generation), last_error ? vorn::quoted(*last_error) : std::string("null"),
                        taken);
    std::puts(line.c_str());
    const bool last = k + 1 == *frames || (windowed && double(k + 1) / *fps > *windowed);
    if (last && snap) {
      surfaces.prepare(gpu->device, gpu->queue, {&draw, 1}, width, height);
      auto encoder = gpu->device.create_command_encoder("media frame");
      {
        gpu::RenderPassDescriptor desc;
        desc.label = "frame";
        desc.color.view = target->view;
        auto pass = encoder.begin_render_pass(desc);
        for (size_t i = 0; i < surfaces.prepared().size(); ++i) surfaces.draw_blended(pass, i, format, false);
        pass.end();
      }
      surfaces.submit(gpu->queue, encoder);
      const auto rgba = target->read_rgba(gpu->device, gpu->queue);
      if (auto written = render::write_png(*snap, width, height, rgba); !written) return usage(written.error().message);
    }
  }
  if (windowed) {  // the rest of the run: sound plays out, recorders go on
    while (std::chrono::steady_clock::now() < wall(*windowed)) {
      platform::main_queue::drain();
      if (recording) recording->follow();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::string end = R"({"end":true,"wav":null,"samples":null})";
  if (recording && !signal) {
    const auto seconds = recorder::alsa::stop(recording);
    const uint64_t samples = seconds ? uint64_t(std::llround(*seconds * 48000.0)) : 0;
    end = fmt::format(R"({{"end":true,"wav":{},"samples":{}}})", seconds ? vorn::quoted(*record) : std::string("null"),
                      samples);
  } else if (recording) {
    // Letting the recorder go writes what was recorded unless its limit already did.
    std::optional<std::string> file;
    double seconds = 0;
    {
      std::lock_guard lock(recording->control_mutex);
      file = recording->control.file;
      seconds = recording->control.file ? recording->control.duration : recording->control.elapsed;
      if (recording->control.session && recording->control.session->limit)
        seconds = std::min(seconds, *recording->control.session->limit);
    }
    recording.reset();
    const uint64_t samples = uint64_t(std::floor(48000.0 * (seconds + 1e-9)));
    end = fmt::format(R"({{"end":true,"wav":{},"samples":{}}})", vorn::quoted(file.value_or(*record)), samples);
  }
  std::puts(end.c_str());
  return 0;
}
