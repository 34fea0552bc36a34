/*
 * Runs the frame writer against real files and child processes. The video tests put a shell script
 * named ffmpeg first on PATH, stream frames into it through a Writer, then read back what the
 * script saved. The script body picks the behaviour under test, such as draining its input,
 * quitting early or stalling. Failures surface from frame() while streaming, or from finish() once
 * the queued work or the child has ended, so output files are checked only after finish(). PATH is
 * shared by the whole process, so these tests must not run on parallel threads.
 */
#include "vorn/src/tooling/headless/writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vorn/src/core/dev_options/args.h"

namespace {

namespace fs = std::filesystem;
using vorn::tooling::record::ffmpeg_args;
using vorn::tooling::record::Writer;

// A folder holding a stand-in `ffmpeg` shell script, put first on PATH while the fixture lives.
struct FakeFfmpeg {
  fs::path dir;
  // Captured by the member initializer, before the constructor body changes PATH. The null check
  // matters because building a std::string from a null pointer is undefined.
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  explicit FakeFfmpeg(const std::string& body) {
    // A writable array, not a string literal: mkdtemp replaces the X's in place.
    char name[] = "/tmp/vorn-ffmpeg-XXXXXX";
    dir = ::mkdtemp(name);
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before anything runs it.
    std::ofstream(dir / "ffmpeg") << "#!/bin/sh\n" << body << "\n";
    fs::permissions(dir / "ffmpeg", fs::perms::owner_all);
    ::setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);
  }
  ~FakeFfmpeg() {
    ::setenv("PATH", old_path.c_str(), 1);
    fs::remove_all(dir);
  }
  std::string read(const std::string& name) const {
    std::stringstream s;
    // A file that could not be opened adds no characters, so a missing file reads as an empty
    // string.
    s << std::ifstream(dir / name).rdbuf();
    return s.str();
  }
};

// Four bytes per pixel, matching the rgba input format: 4x2 gives 32 bytes.
std::vector<std::uint8_t> frame_of(std::uint32_t w, std::uint32_t h) { return std::vector<std::uint8_t>(w * h * 4, 7); }

TEST(Writer, FfmpegArgumentsFollowTheOutputsExtension) {
  struct Case {
    std::string path;
    double fps;
    std::string codec;   // the argument after "-c:v"
    std::size_t count;   // arguments after the program name
    std::string rate;
    std::string output;  // as ffmpeg receives it
    std::string muxer;   // the argument after the last "-f"
  } cases[] = {
      {"v.mp4", 60, "libx264", 34, "60", "v.mp4", "mp4"},
      {"clips/V.MP4", 29.97, "libx264", 34, "29.97", "clips/V.MP4", "mp4"},
      {"a.mov", 0.5, "prores_ks", 34, "0.5", "a.mov", "mov"},
      {"a.webm", 30, "libvpx-vp9", 38, "30", "a.webm", "webm"},
      {"-x.mp4", 60, "libx264", 34, "60", "./-x.mp4", "mp4"},
      {"tcp://h/x.mp4", 60, "libx264", 34, "60", "./tcp://h/x.mp4", "mp4"},
      {"out/a:b.mp4", 60, "libx264", 34, "60", "out/a:b.mp4", "mp4"},
      {"/tmp/-x.mp4", 60, "libx264", 34, "60", "/tmp/-x.mp4", "mp4"},
  };
  for (const Case& c : cases) {
    auto args = ffmpeg_args(c.path, 2560, 1600, c.fps);
    ASSERT_TRUE(args) << c.path;
    const std::vector<std::string> input = {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
                                            "-pix_fmt", "rgba", "-s", "2560x1600", "-r", c.rate, "-i", "-"};
    // The first 15 arguments describe the raw input and vary only in size and rate, so the codec
    // option starts at index 15 whatever the container.
    EXPECT_EQ(std::vector<std::string>(args->begin(), args->begin() + 15), input) << c.path;
    EXPECT_EQ((*args)[15], "-c:v");
    EXPECT_EQ((*args)[16], c.codec) << c.path;
    EXPECT_EQ(args->size(), c.count) << c.path;
    EXPECT_EQ(args->back(), c.output) << c.path;
    // Counted from the end because the number of codec options differs (34 arguments for mp4 and
    // mov, 38 for webm), while the list closes with "-f", muxer, output.
    EXPECT_EQ((*args)[args->size() - 3], "-f") << c.path;
    EXPECT_EQ((*args)[args->size() - 2], c.muxer) << c.path;
  }
  // The file written may be a temporary: the container still follows the output's name.
  auto into = ffmpeg_args("v.webm", 4, 4, 60, "-tmp.part");
  ASSERT_TRUE(into);
  EXPECT_EQ(into->back(), "./-tmp.part");
  EXPECT_EQ((*into)[into->size() - 2], "webm");
  // "v.mp4.part" is refused because only the last extension counts; a temporary name therefore has
  // to go in as the separate fifth argument, as above.
  for (std::string bad : {"v.mkv", "video", "v.mp4.part"}) {
    EXPECT_EQ(ffmpeg_args(bad, 4, 4, 60).error(), "--video " + bad + ": use a .mp4, .mov or .webm file");
  }
}

TEST(Writer, VideoStreamsRawFramesToFfmpeg) {
  // The script saves its arguments one per line beside itself, then copies standard input until
  // end of file, so "frames" is complete only after the writer has closed the pipe.
  FakeFfmpeg fake("printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"; cat > \"$(dirname \"$0\")/frames\"");
  Writer writer(4, 2);
  EXPECT_TRUE(writer.frame(frame_of(4, 2)));  // no video yet: dropped
  ASSERT_TRUE(writer.video(fake.dir / "-x.mp4", 60));
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(writer.frame(frame_of(4, 2)));
  auto done = writer.finish();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(**done, fake.dir / "-x.mp4");
  // Five frames of 32 bytes make 160; had the frame sent before video() been kept, this would be
  // 192.
  EXPECT_EQ(fake.read("frames").size(), 5u * 4 * 2 * 4);
  // ffmpeg wrote a temporary beside the video, renamed over it once ffmpeg succeeded.
  const std::string args = fake.read("args");
  // The leading newline ties the match to the start of an argument, so the temporary is passed by
  // its full path in the video's own folder.
  EXPECT_NE(args.find("\n" + (fake.dir / ".-x.mp4.part-").string()), std::string::npos) << args;
  // The script itself creates only "args" and "frames", so this file can come only from the
  // writer's own temporary and rename.
  EXPECT_TRUE(fs::is_regular_file(fake.dir / "-x.mp4"));
  for (const auto& e : fs::directory_iterator(fake.dir)) {
    EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();
  }
}

TEST(Writer, FfmpegFailuresBecomeOneLine) {
  {
    // Quits without reading: the next frames fail with the write error and its exit status.
    FakeFfmpeg fake("exit 3");
    Writer writer(256, 256);
    ASSERT_TRUE(writer.video("never.mp4", 60));
    std::string error;
    // A frame here is 262,144 bytes. Early sends may still succeed while the shell is starting, so
    // the loop repeats until the first error, and the bound of 50 keeps a missing error from
    // hanging the test.
    for (int i = 0; i < 50 && error.empty(); ++i) {
      if (auto sent = writer.frame(frame_of(256, 256)); !sent) error = sent.error();
    }
    EXPECT_EQ(error, "ffmpeg stopped reading frames (Broken pipe; exit status: 3); see its message above");
    EXPECT_TRUE(writer.finish());  // already closed: nothing more to report
  }
  {
    // Stops reading without quitting: past the frame deadline it is stopped as a crashed one.
    FakeFfmpeg fake("exec sleep 30");
    Writer writer(256, 256, std::chrono::milliseconds(200));
    ASSERT_TRUE(writer.video("stalled.mp4", 60));
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50 && error.empty(); ++i) {
      if (auto sent = writer.frame(frame_of(256, 256)); !sent) error = sent.error();
    }
    // Far below the script's 30 seconds, so passing means the writer ended the child and did not
    // wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(error,
              "ffmpeg stopped reading frames (it took nothing for 200 ms; signal: 9 (SIGKILL)); see its message above");
    EXPECT_TRUE(writer.finish());
  }
  {
    // All input is drained, so frame() succeeds and the bad exit status can only show up in
    // finish().
    FakeFfmpeg fake("cat > /dev/null; exit 1");
    Writer writer(4, 4);
    ASSERT_TRUE(writer.video("out.webm", 30));
    ASSERT_TRUE(writer.frame(frame_of(4, 4)));
    EXPECT_EQ(writer.finish().error(), "ffmpeg failed writing out.webm (exit status: 1)");
  }
  {
    // Copied into a string because the pointer from getenv may stop being valid once setenv
    // changes the variable.
    const std::string old = std::getenv("PATH");
    ::setenv("PATH", "", 1);
    Writer writer(4, 4);
    EXPECT_EQ(writer.video("v.mp4", 60).error(),
              "--video needs ffmpeg on PATH (macOS: brew install ffmpeg; Debian/Ubuntu: apt install ffmpeg)");
    ::setenv("PATH", old.c_str(), 1);
  }
}

TEST(Writer, PngPoolWritesEveryJobAndReportsTheFailingOne) {
  char name[] = "/tmp/vorn-png-XXXXXX";
  const fs::path dir = ::mkdtemp(name);
  std::ofstream(dir / "file") << "x";
  fs::create_directory(dir / "frames");
  {
    Writer writer(3, 2);
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(writer.png(dir / "frames" / ("f" + std::to_string(i) + ".png"), frame_of(3, 2)));
    EXPECT_EQ(writer.finish(), std::nullopt);
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(fs::exists(dir / "frames" / ("f" + std::to_string(i) + ".png"))) << i;
  }
  {
    Writer writer(3, 2);
    const fs::path bad = dir / "file" / "x.png";  // a file where a folder should be
    // Queuing succeeds even for a path that cannot be written; the failure is held until finish(),
    // which names the path.
    ASSERT_TRUE(writer.png(bad, frame_of(3, 2)));
    ASSERT_TRUE(writer.png(dir / "after.png", frame_of(3, 2)));
    auto done = writer.finish();
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().find(bad.string()), std::string::npos) << done.error();
    // One failed job does not stop the jobs queued after it.
    EXPECT_TRUE(fs::exists(dir / "after.png"));
  }
  fs::remove_all(dir);
  // A reported count of 0 still gives 2 workers, 1 and 3 are used as they are, and 8 is cut to 4.
  for (auto [reported, workers] : {std::pair{0u, 2u}, {1u, 1u}, {3u, 3u}, {8u, 4u}}) {
    EXPECT_EQ(Writer::worker_count(reported), workers) << reported;
  }
}

TEST(Writer, AnAbruptStopKillsAndReapsFfmpeg) {
  // exec keeps the process id, so the number written by the shell is also that of sleep. The
  // redirection creates the file before echo fills it, hence the extra 20 ms wait once the file
  // exists.
  FakeFfmpeg fake("echo $$ > \"$(dirname \"$0\")/pid\"; exec sleep 30");
  // The block runs in a child process. Exiting does not run destructors of locals, so the Writer's
  // destructor cannot be what stops ffmpeg here.
  EXPECT_EXIT(
      {
        Writer writer(4, 4);
        if (!writer.video("v.mp4", 60)) std::abort();
        while (!fs::exists(fake.dir / "pid")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        vorn::tooling::args::die("stopped");
      },
      ::testing::ExitedWithCode(2), "stopped");
  const pid_t pid = std::stoi(fake.read("pid"));
  // Signal 0 delivers nothing and only asks whether the process exists. An unreaped zombie would
  // still be found, so ESRCH shows that it was reaped as well as killed.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
