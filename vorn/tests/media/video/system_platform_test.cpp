/*
 * Plays real clips through the installed system media platform and compares what reaches the
 * surface, or the audio device, with what was put into the clip. A test writes its source into a
 * temporary folder, opens it as a Shared element attached to a NativeSurface, and pulls. Pulling
 * with a time in seconds gives that moment's frame as bytes before the call returns, whereas
 * pulling with a clock time, as a window does, leaves decoding to the player's own thread and has
 * to be repeated. The fixture installs the platform before each test and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sys/media/clip_writer.h"
#include "sys/media/media.h"
#include "vorn/src/services/native_surface_draws/surface_renderer.h"
#include "vorn/src/render/renderer/gpu.h"
#include "vorn/src/media/recorder/recorder.h"
#include "vorn/src/render/renderer/shaders.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/media/video_linux/system_platform.h"
#include "vorn/tests/media/video/alsa_file_device.h"
#include "vorn/tests/media/video/thread_names.h"
#include "vorn/tests/media/video/temp_dir.h"

namespace vorn::video {
namespace {

// A folder of clips written by ffmpeg's libraries for this test run, removed after it.
struct TempClips : vorn::testing::TempDir {
  // A failed write is reported as a test failure but the path is still returned, so the caller
  // goes on and fails again when it plays the clip.
  std::string write(const std::string& name, media::ClipSpec spec) {
    const std::string path = (dir / name).string();
    const auto written = media::write_clip(path, spec);
    EXPECT_TRUE(written) << written.error();
    return path;
  }
};

// Frame i of a test clip: every pixel (10·i, 100, 200 − x, 255) in B, G, R, A.
void paint_ramp(int i, std::vector<uint8_t>& bgra, uint32_t width) {
  // The column comes from the pixel index: at width 4, pixel 5 is in column 1 and gets a red of
  // 199. The width must therefore be that of the clip being painted.
  for (size_t p = 0; p < bgra.size() / 4; ++p) {
    bgra[4 * p] = uint8_t(10 * i);
    bgra[4 * p + 1] = 100;
    bgra[4 * p + 2] = uint8_t(200 - p % width);
    bgra[4 * p + 3] = 255;
  }
}

// The surface and the element are both kept, so a test can pull frames through one and seek or
// read the state through the other.
struct Played {
  native_surface::NativeSurface surface = native_surface::NativeSurface::make();
  std::shared_ptr<Shared> element;
  Played(const std::string& path, Shared::Start start = {.playing = true}, bool url = false) {
    element = Shared::make({url ? MediaSource::Kind::Url : MediaSource::Kind::Path, path}, {}, false, start);
    surface.attach_video(element);
  }
  // Gives an empty vector while there is no frame. It serves frames held as bytes only: std::get
  // throws if the frame is a pixel buffer.
  std::vector<uint8_t> bytes_at(double t) {
    surface.pull_video(t, nullptr);
    const auto latest = surface.latest_mirrored();
    if (!latest) return {};
    return std::get<native_surface::ByteFrame>(latest->first->pixels).plane0;
  }
};

struct SystemPlatformTest : ::testing::Test {
  void SetUp() override { system_media::install(); }
  void TearDown() override { install_platform(nullptr); }
  // The folder is removed when the fixture object is destroyed, which is after TearDown has taken
  // the platform away.
  TempClips clips;
};

TEST_F(SystemPlatformTest, ARawBgraClipShowsItsBytesFrameByFrame) {
  media::ClipSpec spec;
  spec.width = 4;
  spec.height = 2;
  spec.fps = 10;
  spec.frames = 3;
  spec.paint = [&](int i, std::vector<uint8_t>& bgra) { paint_ramp(i, bgra, 4); };
  const auto path = clips.write("ramp.avi", spec);
  Played played(path);
  std::vector<uint8_t> want(32);
  for (int i = 0; i < 3; ++i) {
    paint_ramp(i, want, 4);
    // The extra 0.01 s puts the time inside the frame and not on its edge: for i = 2 it is 0.21,
    // within 0.2 to 0.3.
    EXPECT_EQ(played.bytes_at(0.1 * i + 0.01), want) << "frame " << i;
  }
  const Snapshot s = played.element->snapshot();
  EXPECT_EQ(s.size, (Size{4, 2}));
  ASSERT_TRUE(s.duration);
  EXPECT_NEAR(*s.duration, 0.3, 1e-9);
  // The vector still holds frame 2 from the last turn of the loop.
  EXPECT_EQ(played.bytes_at(5.0), want) << "past the end the last frame stays";
  EXPECT_EQ(played.element->snapshot().state, Snapshot::State::Ended);
  Played again(path, {});  // paused at 0: a seek back decodes the first frame again
  // 0.15 s lies in frame 1, which lasts from 0.1 to 0.2. The element is paused, so the time passed
  // to bytes_at doesn't move it and the seek alone decides the frame.
  again.element->seek(0.15);
  paint_ramp(1, want, 4);
  EXPECT_EQ(again.bytes_at(0), want);
  again.element->seek(0);
  paint_ramp(0, want, 4);
  EXPECT_EQ(again.bytes_at(0), want);
}

TEST_F(SystemPlatformTest, ATurnedH264ClipReportsAndShowsItsDisplayedSize) {
  media::ClipSpec spec;
  spec.codec = "libx264";
  spec.width = 32;
  spec.height = 16;
  spec.frames = 2;
  spec.rotation = 90;
  spec.paint = [](int, std::vector<uint8_t>& bgra) {
    for (size_t p = 0; p < bgra.size() / 4; ++p) {
      const bool left = p % 32 < 16;
      bgra[4 * p + 2] = left ? 220 : 20;  // red on the left half
      bgra[4 * p + 1] = 20;
      bgra[4 * p] = left ? 20 : 220;      // blue on the right half
      bgra[4 * p + 3] = 255;
    }
  };
  Played played(clips.write("turned.mp4", spec));
  const auto bytes = played.bytes_at(0);
  // The clip is stored as 32 by 16, and the element reports the sides swapped. The bytes are
  // already turned as well, so the rows indexed below are 16 pixels wide.
  EXPECT_EQ(played.element->snapshot().size, (Size{16, 32}));
  ASSERT_EQ(bytes.size(), 16u * 32 * 4);
  // Turned a quarter clockwise, the left half (red) is on top.
  EXPECT_GT(bytes[(2 * 16 + 8) * 4 + 2], 150);
  EXPECT_LT(bytes[(2 * 16 + 8) * 4], 100);
  // Row 29 of 32 is in the lower half, where the blue right half ends up. The bounds are loose
  // because the codec is lossy.
  EXPECT_GT(bytes[(29 * 16 + 8) * 4], 150);
}

TEST_F(SystemPlatformTest, BadSourcesAreTheElementsErrorNeverACrash) {
  const auto garbage = (clips.dir / "broken.mp4").string();
  {
    // The block closes the stream, so the whole file is on disk before it is opened as a clip.
    std::ofstream out(garbage, std::ios::binary);
    for (int i = 0; i < 4096; ++i) out.put(char((i * 7919) & 0xFF));
  }
  struct Case {
    std::string source;
    bool url;
    const char* starts;
  } cases[] = {
      {(clips.dir / "missing.mp4").string(), false, "no such file: "},
      {"file:///etc/passwd", true, "invalid URL: "},
      {"concat:" + garbage, true, "invalid URL: "},
      {garbage, false, "can't "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Played played(c.source, {.playing = true}, c.url);
    // The flag returned by the pull is false for a source that failed, and the reason is then
    // found in the snapshot.
    EXPECT_FALSE(played.surface.pull_video(0.0, nullptr)->second);
    const Snapshot s = played.element->snapshot();
    EXPECT_EQ(s.state, Snapshot::State::Failed);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the message free.
    EXPECT_EQ(s.error.rfind(c.starts, 0), 0u) << s.error;
  }
  // The value holds a line break, which would begin another header line in the request. The exact
  // error shows that the header is refused, and not that a connection failed.
  auto header = Shared::make({MediaSource::Kind::Url, "http://127.0.0.1:9/a.mp4"}, {{"X-A", "b\r\nHost: evil"}},
                             false, {});
  header->open_now();
  EXPECT_EQ(header->snapshot().error, "invalid header field");
}

// Query and fragment are cut off first, so "clip.MP4?x=1#t" gives "mp4". A dot in the host name
// doesn't count, and a name that ends in a dot has no extension rather than an empty one.
TEST(MediaExtension, TakesTheLastNamesExtensionLowerCased) {
  struct Case {
    bool url;
    const char* text;
    std::optional<std::string> want;
  } cases[] = {
      {true, "https://example.test/media/clip.MP4?x=1#t", "mp4"},
      {true, "https://example.test", std::nullopt},
      {true, "https://example.test/", std::nullopt},
      {false, "/tmp/clip.OGG", "ogg"},
      {false, "/tmp/noext", std::nullopt},
      {false, "/tmp/trailing.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(media::extension({c.url, c.text, {}}), c.want) << c.text;
}

}  // namespace
}  // namespace vorn::video

namespace vorn::video {
namespace {

TEST_F(SystemPlatformTest, AWindowShowsPoolBuffersTheRendererSamplesInPlace) {
  media::ClipSpec spec;
  spec.codec = "libx264";
  spec.width = 32;
  spec.height = 16;
  spec.frames = 4;
  spec.rotation = 90;
  spec.paint = [](int, std::vector<uint8_t>& bgra) { std::fill(bgra.begin(), bgra.end(), uint8_t(128)); };
  Played played(clips.write("window.mp4", spec));
  // The player decodes on its own thread: pull until its first frame is there.
  const auto first_frame = [&](uint64_t sequence) {
    // Tries for about two seconds, 1000 turns of 2 ms, and returns null if the frame never comes,
    // which the ASSERTs at the calls turn into a failure.
    for (int i = 0; i < 1000; ++i) {
      EXPECT_TRUE(played.surface.pull_video(std::chrono::steady_clock::now(), nullptr)->second);
      const auto latest = played.surface.latest_mirrored();
      if (latest && latest->first->sequence >= sequence) return latest->first;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::shared_ptr<const native_surface::Frame>();
  };
  const auto first = first_frame(1);
  ASSERT_TRUE(first);
  const auto* buffer = std::get_if<pixel_buffer::Ref>(&first->pixels);
  ASSERT_TRUE(buffer) << "a pixel buffer, not bytes";
  EXPECT_EQ((*buffer)->format(), pixel_buffer::FORMAT_420_VIDEO);
  EXPECT_EQ(first->kind, native_surface::PixelKind::Nv12Video);
  EXPECT_EQ(first->orient, (native_surface::Orient{0, 1, -1, 0}));
  EXPECT_EQ(first->width, 32u) << "stored size; the turn is the renderer's";
  ASSERT_TRUE(first_frame(2));
  // The helper would also accept a later frame, so this makes sure that frame 2 was not skipped.
  EXPECT_EQ(played.surface.latest_mirrored()->first->sequence, 2u);
  const auto g = render::Gpu::headless();
  native_surface::pipeline::SurfaceRenderer surfaces(g->device, gpu::TextureFormat::Rgba8UnormSrgb, render::CLIP_WGSL);
  native_surface::SurfaceDraw draw;
  // The rectangle has the displayed size, 16 by 32, while the frame is stored as 32 by 16.
  draw.rect = {0, 0, 16, 32};
  draw.surface = played.surface;
  surfaces.prepare(g->device, g->queue, {&draw, 1}, 16, 32);
  EXPECT_EQ(surfaces.prepared().size(), 1u);
  EXPECT_EQ(surfaces.uploads(), 0u) << "the planes are sampled where the decoder wrote them";
}

}  // namespace
}  // namespace vorn::video

namespace vorn::video {
namespace {

TEST_F(SystemPlatformTest, AWindowsAudioElementWritesItsDecodedSamplesToTheDevice) {
  // The device has to be redirected before the element starts to play, so that the samples go to
  // out.raw in the test's folder.
  vorn::testing::use_alsa_file_device(clips.dir);
  recorder::fake::Signal tone;  // 0.25 s of a 48 kHz tone as the source
  const std::string path = (clips.dir / "tone.wav").string();
  // 12000 samples at 48 kHz last 0.25 s, the end time expected below.
  ASSERT_TRUE(recorder::fake::write_wav(path, tone, 12000));

  auto element = Shared::make({MediaSource::Kind::Path, path}, {}, true, {.playing = true});
  const auto surface = native_surface::NativeSurface::make();
  surface.attach_video(element);
  surface.pull_video(std::chrono::steady_clock::now(), nullptr);
  bool ticked = false;  // the audio drive's tick runs while the element plays
  // Waits at most about 5 s. Without the drain in each turn the probe's result would never be
  // delivered and the element could not reach its end.
  for (int i = 0; i < 500 && element->snapshot().state != Snapshot::State::Ended; ++i) {
    platform::main_queue::drain();  // the probe's result and the ticks come through the main queue
    ticked = ticked || vorn::testing::thread_named("vorn-audio-tick");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int i = 0; i < 10 && !ticked; ++i) {  // a tick thread started by the last turn lives 50 ms
    ticked = vorn::testing::thread_named("vorn-audio-tick");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(ticked);
  const Snapshot s = element->snapshot();
  EXPECT_EQ(s.state, Snapshot::State::Ended) << s.error;
  EXPECT_NEAR(s.time, 0.25, 0.001) << "a turn within a millisecond of the end ends there";
  // The surface holds a reference to the element too, so both must be dropped before the player is
  // let go.
  surface.attach_video(nullptr);
  element.reset();  // let go: the player's thread closes the device
  // The file is read only after this wait, since the device is closed by the ending thread and the
  // last samples might otherwise be missing.
  EXPECT_TRUE(vorn::testing::thread_ended("vorn-audio"));

  std::ifstream in((clips.dir / "out.raw").string(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 12000u * 2);
  // A step of 997 checks 13 samples spread over the file, the last at 11964.
  for (uint64_t i = 0; i < 12000; i += 997) {
    int16_t v;
    std::memcpy(&v, bytes.data() + 2 * i, 2);
    EXPECT_EQ(v, int16_t(std::round(tone.sample(i) * 32767))) << i;
  }
  ::unsetenv("VORN_AUDIO_DEVICE");
}

}  // namespace
}  // namespace vorn::video

namespace vorn::video {
namespace {

// The ffmpeg program's own decode of frame `index`, as BGRA bytes.
std::vector<uint8_t> reference_frame(const std::string& clip, int index, const std::filesystem::path& dir) {
  // Each call overwrites the same file. The paths stand in single quotes in the shell command, so
  // they must not contain one. The backslash keeps the comma inside eq() from ending the filter.
  // If the program fails, the result is empty.
  const std::string out = (dir / "reference.raw").string();
  const std::string command = "ffmpeg -loglevel error -y -i '" + clip + "' -vf 'select=eq(n\\," + std::to_string(index) +
                              ")' -frames:v 1 -f rawvideo -pix_fmt bgra '" + out + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(SystemPlatformTest, CompressedClipsDecodeAsTheFfmpegProgramDecodesThem) {
  for (const char* codec : {"libx264", "libvpx-vp9"}) {
    SCOPED_TRACE(codec);
    media::ClipSpec spec;
    spec.codec = codec;
    spec.width = 48;
    spec.height = 32;
    spec.fps = 25;
    spec.frames = 6;
    spec.paint = [](int i, std::vector<uint8_t>& bgra) {  // sharp colour edges that move
      for (size_t p = 0; p < bgra.size() / 4; ++p) {
        const size_t x = p % 48, y = p / 48;
        // The stripes are 8 pixels wide and move left by 4 a frame: column 4 is 230 in frame 0,
        // and in frame 1 it is 30, as 4 + 4 = 8.
        bgra[4 * p] = uint8_t((x + 4 * size_t(i)) % 16 < 8 ? 230 : 30);
        bgra[4 * p + 1] = uint8_t(y * 7);
        bgra[4 * p + 2] = uint8_t(x * 5);
        bgra[4 * p + 3] = 255;
      }
    };
    // The character at index 3 tells the codecs apart: 'x' in libx264, which goes into an mp4, and
    // 'v' in libvpx-vp9, which goes into a webm.
    const std::string path = clips.write(std::string("edges.") + (codec[3] == 'x' ? "mp4" : "webm"), spec);
    Played played(path);
    for (int index : {0, 3, 5}) {
      const auto want = reference_frame(path, index, clips.dir);
      ASSERT_EQ(want.size(), 48u * 32 * 4) << "the ffmpeg program decodes frame " << index;
      // At 25 frames a second a frame lasts 0.04 s, so index 3 is pulled at 0.121, just after it
      // begins. The indices rise, so playback only moves forward.
      const auto got = played.bytes_at(0.04 * index + 0.001);
      ASSERT_EQ(got.size(), want.size());
      int worst = 0;
      for (size_t k = 0; k < got.size(); ++k) worst = std::max(worst, std::abs(int(got[k]) - int(want[k])));
      // The limit applies to the worst single byte of the frame, so one wrong pixel can't be
      // hidden by an average.
      EXPECT_LE(worst, 1) << "frame " << index;
    }
  }
}

}  // namespace
}  // namespace vorn::video
