#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "sys/media/media.h"
#include "vorn/src/media/video_linux/fetch_media.h"
#include "vorn/src/media/video_linux/foreign_audio.h"
#include "vorn/src/services/platform/main_queue.h"
#include "vorn/src/media/video_linux/system_platform.h"
#include "vorn/tests/media/video/alsa_file_device.h"
#include "vorn/tests/media/video/audio_fixtures.h"
#include "vorn/tests/media/video/thread_names.h"
#include "vorn/tests/media/video/loopback_http.h"

namespace vorn::video::system_media {
namespace {

using vorn::testing::LoopbackHttp;

TEST(ForeignAudio, IsAudioOnlyWithAForeignExtension) {
  struct Case {
    bool url;
    const char* text;
    bool audio;
    bool foreign;
  } cases[] = {
      {false, "/media/clip.OGG", true, true},
      {false, "/media/clip.ogg", false, false},  // a video element plays its own way
      {false, "/media/clip.mp4", true, false},
      {true, "https://example.test/a/b.webm?t=1", true, true},
      {false, "x.oga", true, true},
      {false, "x.mka", true, true},
      {false, "x.mkv", true, true},
      {false, "x.opus", true, true},
      {false, "opus", true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(foreign_audio({c.url, c.text, {}}, c.audio), c.foreign) << c.text;
}

// What the loopback server answers for each path of the tests below.
struct ForeignFetch : ::testing::Test, vorn::testing::AudioFixtures {
  std::vector<uint8_t> clip = sine_opus("clip.opus", 4800);
  std::string token_seen;
  bool reached_elsewhere = false;  // a request named another host than the server's own address
  static std::string redirect(const std::string& to) {
    return "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  LoopbackHttp server{[this](const std::string& head) -> std::string {
    const std::string path = head.substr(4, head.find(' ', 4) - 4);
    if (head.find("\r\nHost: 127.0.0.1") == std::string::npos) reached_elsewhere = true;
    const std::string own = server.url(""), port = own.substr(own.rfind(':'));
    if (path == "/same.ogg") return redirect("/clip.ogg");
    if (path == "/away.ogg") return redirect("http://localhost" + port + "/clip.ogg");  // this server, by another name
    if (path == "/secure.ogg") return redirect("https://127.0.0.1" + port + "/clip.ogg");
    if (path == "/loop.ogg") return redirect("/loop.ogg");
    if (path == "/clip.ogg") {
      if (const auto at = head.find("X-Token: "); at != std::string::npos)
        token_seen = head.substr(at + 9, head.find("\r\n", at) - at - 9);
      return LoopbackHttp::answer(200, "audio/ogg", std::string(clip.begin(), clip.end()));
    }
    if (path == "/page.mp4" || path == "/page.ogg")
      return LoopbackHttp::answer(200, "text/html", "<html><body>Not here</body></html>");
    if (path == "/huge.ogg")  // claims more than the limit
      return "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\nConnection: close\r\n\r\nOggS";
    if (path == "/endless.ogg")  // no length: the body runs past the limit
      return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(size_t(3) << 20, 'x');
    if (path == "/stalled.ogg") return "";
    return LoopbackHttp::answer(404, "text/html", "<html>missing</html>");
  }};
};

TEST_F(ForeignFetch, FetchesDecodesOrFailsWithItsText) {
  const std::string missing_file = "can't read " + (temp.dir / "none.ogg").string() + ": No such file or directory";
  struct Case {
    media::Source source;
    bool lenient;
    FetchLimits limits;
    const char* error;  // none: a WAV file; "": no decodable audio
  } cases[] = {
      {{true, server.url("/clip.ogg"), {{"X-Token", "abc"}}}, false, {}, nullptr},
      {{true, server.url("/missing.ogg"), {}}, false, {}, "HTTP 404"},
      {{true, server.url("/missing.ogg"), {}}, true, {}, ""},
      {{true, server.url("/page.ogg"), {}}, true, {}, ""},
      {{true, server.url("/page.ogg"), {}}, false, {}, "can't decode this audio: Invalid data found when processing input"},
      {{true, server.url("/huge.ogg"), {}}, false, {}, "too large to fetch (over 256 MiB)"},
      {{true, server.url("/endless.ogg"), {}}, false, {std::chrono::seconds(30), 1 << 20}, "too large to fetch (over 1 MiB)"},
      {{true, server.url("/stalled.ogg"), {}}, false, {std::chrono::seconds(1)}, "timed out fetching after 1 s"},
      {{true, "ftp://127.0.0.1/clip.ogg", {}}, false, {}, "invalid URL: ftp://127.0.0.1/clip.ogg"},
      {{true, server.url("/clip.ogg"), {{"X-A", "b\r\nHost: evil"}}}, false, {}, "invalid header field"},
      {{false, (temp.dir / "none.ogg").string(), {}}, false, {}, missing_file.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source.text);
    const ForeignOutcome outcome = decode_foreign(c.source, c.lenient, c.limits);
    if (!c.error) {
      const auto* wav = std::get_if<foreign::Wav>(&outcome);
      ASSERT_TRUE(wav) << (std::holds_alternative<std::string>(outcome) ? std::get<std::string>(outcome) : "none");
      EXPECT_EQ(vorn::testing::read_file_bytes(wav->path).size(), 44u + 4800 * 2);
    } else if (!*c.error) {
      EXPECT_TRUE(std::holds_alternative<NoDecodableAudio>(outcome));
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
      EXPECT_EQ(std::get<std::string>(outcome), c.error);
    }
  }
  EXPECT_EQ(token_seen, "abc") << "the source's header fields go with the request";
}

// Both ways of reading a network source follow a redirect only to the source's own scheme, host
// and port, never contacting another; and a server that never answers fails the open once the
// source's wait is over.
TEST_F(ForeignFetch, RedirectsStayWithTheSourceAndAStalledOpenEnds) {
  struct Case {
    const char* path;
    std::string refusal;  // empty: read
  };
  const Case cases[] = {
      {"/same.ogg", ""},
      {"/away.ogg", "redirected to another host or scheme"},
      {"/secure.ogg", "redirected to another host or scheme"},
      {"/loop.ogg", "too many redirects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto fetched = fetch_media(server.url(c.path), {});
    const auto opened = media::AudioReader::open({true, server.url(c.path), {}});
    if (c.refusal.empty()) {
      ASSERT_TRUE(fetched) << fetched.error();
      EXPECT_EQ(fetched->size(), clip.size());
      EXPECT_TRUE(opened) << opened.error();
    } else {
      EXPECT_EQ(fetched ? "read" : fetched.error(), c.refusal);
      EXPECT_EQ(opened ? "read" : opened.error(), "can't open this media: " + c.refusal);
    }
  }
  EXPECT_FALSE(reached_elsewhere);

  const auto start = std::chrono::steady_clock::now();
  const auto stalled = media::AudioReader::open({true, server.url("/stalled.ogg"), {}, std::chrono::milliseconds(300)});
  EXPECT_FALSE(stalled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

struct ForeignElement : ForeignFetch {
  void SetUp() override { system_media::install(); }
  void TearDown() override { install_platform(nullptr); }
  Snapshot opened(MediaSource source) {
    auto element = Shared::make(std::move(source), {}, true, {});
    element->open_now();
    return element->snapshot();
  }
  // The clip played to its end in a window's surface, then let go: the player's thread closes
  // the device.
  void play_in_a_window() {
    auto element = Shared::make({MediaSource::Kind::Path, (temp.dir / "clip.opus").string()}, {}, true, {.playing = true});
    const auto surface = native_surface::NativeSurface::make();
    surface.attach_video(element);
    surface.pull_video(std::chrono::steady_clock::now(), nullptr);
    for (int i = 0; i < 500 && element->snapshot().state != Snapshot::State::Ended; ++i) {
      platform::main_queue::drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(element->snapshot().state, Snapshot::State::Ended) << element->snapshot().error;
    surface.attach_video(nullptr);
    element.reset();
    EXPECT_TRUE(vorn::testing::thread_ended("vorn-audio"));
  }
  // The samples libopus decodes the clip into, as the device should have been given them.
  void expect_the_decoded_samples(const std::vector<uint8_t>& played) {
    auto wav = foreign::Wav::decode(clip);
    ASSERT_TRUE(wav) << wav.error();
    const auto want = vorn::testing::read_file_bytes(wav->path);
    ASSERT_EQ(played.size(), want.size() - 44);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), want.begin() + 44)) << "the samples libopus decoded";
  }
};

TEST_F(ForeignElement, ForeignSourcesOpenFromTheirWavAndOthersKeepThePlayersError) {
  const auto upper = temp.dir / "clip.OGG";
  std::ofstream(upper, std::ios::binary).write(reinterpret_cast<const char*>(clip.data()), std::streamsize(clip.size()));
  const Snapshot local = opened({MediaSource::Kind::Path, upper.string()});
  EXPECT_EQ(local.state, Snapshot::State::Ready) << local.error;
  ASSERT_TRUE(local.duration);
  EXPECT_NEAR(*local.duration, 0.1, 1e-6) << "the WAV's length";

  EXPECT_EQ(opened({MediaSource::Kind::Url, server.url("/missing.ogg")}).error, "HTTP 404");
  // Not foreign by its name: the player reads it, fails, and the page is no Ogg or Matroska.
  const Snapshot page = opened({MediaSource::Kind::Url, server.url("/page.mp4")});
  EXPECT_EQ(page.state, Snapshot::State::Failed);
  EXPECT_EQ(page.error.rfind("can't open this media: ", 0), 0u) << page.error;
}

TEST_F(ForeignElement, AWindowPlaysTheDecodedWav) {
  const auto out = vorn::testing::use_alsa_file_device(temp.dir);
  play_in_a_window();
  ::unsetenv("VORN_AUDIO_DEVICE");
  expect_the_decoded_samples(vorn::testing::read_file_bytes(out));
}

// The device's file is a pipe nobody reads until the clip's length has passed, so its opening
// takes longer than the clip lasts, as it can on a loaded machine: the clip still plays whole,
// its clock starting once the device is open.
TEST_F(ForeignElement, AClipWhoseDeviceOpensLateStillPlaysWhole) {
  const auto out = vorn::testing::use_alsa_file_device(temp.dir);
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  std::vector<uint8_t> played;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // four times the clip's length
    // Read until the device closes its end, or for two seconds without a byte if it never opens
    // it: a reader blocked on a pipe nobody writes would hold the test up for good.
    const int fd = ::open(out.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return;
    pollfd ready{fd, POLLIN, 0};
    uint8_t bytes[4096];
    while (::poll(&ready, 1, 2000) > 0) {
      const ssize_t n = ::read(fd, bytes, sizeof bytes);
      if (n <= 0) break;
      played.insert(played.end(), bytes, bytes + n);
    }
    ::close(fd);
  });
  play_in_a_window();  // closing the device ends the pipe for the reader
  reader.join();
  ::unsetenv("VORN_AUDIO_DEVICE");
  expect_the_decoded_samples(played);
}

}  // namespace
}  // namespace vorn::video::system_media
