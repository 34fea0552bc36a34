/*
 * Decodes small encoded clips with Wav::decode and checks the WAV files it leaves on disk against
 * the sine wave that went in. read_wav checks the header and hands back the samples, and
 * sine_error or a loop in the test then measures how far they lie from the source. Damaged or
 * altered Ogg streams are made from good ones by edit_ogg_packets, which keeps the page checksums
 * valid so that the change itself reaches the decoder. The later tests cover the folder that holds
 * the files: its permissions, the numbering of names and the removal of leftovers. Numbering
 * starts with the process, so one test starts this program again to run another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "vorn/src/media/video_linux/foreign_wav.h"
#include "vorn/tests/media/video/audio_fixtures.h"

namespace vorn::video::foreign {
namespace {

using vorn::testing::read_file_bytes;

// Shifts put the lowest byte first whatever the host's byte order. Nothing is bounds checked here:
// the caller must know that at + 3 lies inside the vector.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// A decoded WAV file read back.
struct WavRead {
  uint32_t channels = 0, rate = 0;
  std::vector<int16_t> samples;
};

// Accepts just the plain layout of a 44-byte header followed by samples. Header mismatches are
// recorded as failures without stopping, so the caller still gets the samples; a file shorter than
// the header gives 0 channels and no samples.
WavRead read_wav(const std::string& path) {
  const auto b = read_file_bytes(path);
  WavRead w;
  if (b.size() < 44) {
    ADD_FAILURE() << "short WAV";
    return w;
  }
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size leaves out the 8 bytes of its own tag and length, while the data size further
  // down leaves out the whole 44-byte header.
  EXPECT_EQ(le32(b, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le32(b, 16), 16u);
  EXPECT_EQ(le16(b, 20), 1u);
  w.channels = le16(b, 22);
  w.rate = le32(b, 24);
  // Bytes per second: 48000 Hz mono with 2-byte samples gives 96000.
  EXPECT_EQ(le32(b, 28), w.rate * w.channels * 2);
  EXPECT_EQ(le16(b, 32), w.channels * 2);
  EXPECT_EQ(le16(b, 34), 16u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(le32(b, 40), b.size() - 44);
  // Channels stay interleaved, so a stereo file gives two entries per frame.
  for (size_t i = 44; i + 1 < b.size(); i += 2) w.samples.push_back(int16_t(le16(b, i)));
  return w;
}

// Root mean square difference between decoded samples and the ffmpeg program's sine source
// (amplitude 1/8), relative to that amplitude.
double sine_error(const std::vector<int16_t>& got, double hz, size_t offset = 0) {
  const double amp = 0.125;
  double sum = 0;
  size_t n = 0;
  // Compares at most 18000 samples, from 2000 to 19999. The offset moves only the place read in
  // the decoded data, not the phase of the expected sine, so a shifted decode shows up as a larger
  // error.
  for (size_t i = 2000; i + offset < got.size() && i < 20000; ++i, ++n) {
    const double want = amp * std::sin(2 * M_PI * hz * double(i) / 48000.0);
    const double d = got[i + offset] / 32767.0 - want;
    sum += d * d;
  }
  // With nothing to compare the result is huge, so a decode that came out too short fails an upper
  // bound instead of passing with an error of 0.
  return n ? std::sqrt(sum / double(n)) / amp : 1e9;
}

// Ogg pages rewritten in place: an edit may change the bytes of a packet but not its length;
// each page's checksum is computed again.
uint32_t ogg_crc(const uint8_t* data, size_t size) {
  // Ogg's CRC-32 starts at 0, takes the high bit first and has no final inversion, so the common
  // zlib crc32 gives a different value and can't stand in for this loop.
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    crc ^= uint32_t(data[i]) << 24;
    for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The callback gets the page's sequence number and each packet that ends on that page. A packet
// continued from an earlier page is passed only as its last piece, and one still unfinished at the
// page's end isn't passed there. The ASSERT returns from this function alone, so the calling test
// runs on after it.
void edit_ogg_packets(std::vector<uint8_t>& ogg, const std::function<void(uint32_t page, uint8_t* packet, size_t size)>& edit) {
  size_t at = 0;
  // A page header has 27 fixed bytes, the last of them the number of entries in the segment table
  // that follows.
  while (at + 27 <= ogg.size()) {
    ASSERT_EQ(std::memcmp(&ogg[at], "OggS", 4), 0);
    const uint32_t page = le32(ogg, at + 18);
    const size_t segments = ogg[at + 26];
    size_t body = at + 27 + segments, packet_start = body, packet_size = 0;
    for (size_t s = 0; s < segments; ++s) {
      packet_size += ogg[at + 27 + s];
      // A segment below 255 bytes ends a packet: entries 255, 255, 10 make one packet of 520
      // bytes, and a packet of exactly 510 bytes needs a closing entry of 0.
      if (ogg[at + 27 + s] < 255) {
        edit(page, &ogg[packet_start], packet_size);
        packet_start += packet_size;
        packet_size = 0;
      }
    }
    // packet_size is still above 0 when the last packet runs on into the next page; adding it puts
    // the end after the whole body.
    const size_t end = packet_start + packet_size;
    // The checksum is defined over the page with its own field set to zero, so the old value must
    // be cleared before the sum is taken.
    std::memset(&ogg[at + 22], 0, 4);
    const uint32_t crc = ogg_crc(&ogg[at], end - at);
    for (int i = 0; i < 4; ++i) ogg[at + 22 + i] = uint8_t(crc >> (8 * i));
    at = end;
  }
}

// The folder where these tests expect decoded files, named after the effective user id and placed
// inside the fixture's temporary directory.
struct ForeignWav : ::testing::Test, vorn::testing::AudioFixtures {
  std::filesystem::path folder() const { return temp.dir / ("vorn-audio-" + std::to_string(::geteuid())); }
};

TEST_F(ForeignWav, OpusBesideVp9InWebMDecodesToA48kHzWav) {
  const auto webm = make("clip.webm",
                         "-f lavfi -i testsrc=size=32x32:rate=10:duration=0.5 -f lavfi -i "
                         "sine=frequency=1000:sample_rate=48000:duration=0.5",
                         "-c:v libvpx-vp9 -c:a libopus -b:a 128k");
  auto wav = Wav::decode(webm);
  ASSERT_TRUE(wav) << wav.error();
  const WavRead w = read_wav(wav->path);
  EXPECT_EQ(w.channels, 1u);
  EXPECT_EQ(w.rate, 48000u);
  // Half a second at 48000 Hz is 24000 samples. Only a lower bound is checked, so extra samples at
  // the end are allowed.
  EXPECT_GE(w.samples.size(), 24000u);
  EXPECT_LT(sine_error(w.samples, 1000), 0.1);
  // The path is copied first because the move below empties wav, and the file name is needed after
  // the new owner is destroyed.
  const std::string path = wav->path;
  { Wav gone = std::move(*wav); }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the file goes with its value";
}

TEST_F(ForeignWav, OggOpusDropsThePreSkipAndEndsAtTheLastGranule) {
  // 24007 frames: the last granule falls inside a 20 ms packet.
  const auto ogg = sine_opus("clip.opus", 24007);
  ASSERT_GE(ogg.size(), 47u);
  // The first packet starts at byte 28, after 27 header bytes and one segment entry, and its
  // pre-skip field is at offset 10. The value of 312 samples is 6.5 periods of the 1000 Hz tone,
  // so a decoder that kept them would produce the sine upside down.
  ASSERT_EQ(le16(ogg, 28 + 10), 312u) << "the encoder's pre-skip";
  auto wav = Wav::decode(ogg);
  ASSERT_TRUE(wav) << wav.error();
  const WavRead w = read_wav(wav->path);
  // With the pre-skip the stream holds 24319 samples, which needs 26 packets of 960, or 24960
  // samples. The last 641 must be cut to arrive at 24007.
  EXPECT_EQ(w.samples.size(), 24007u);
  const double aligned = sine_error(w.samples, 1000);
  EXPECT_LT(aligned, 0.1) << "the first decoded sample is the first encoded one";
  EXPECT_LT(aligned * 4, sine_error(w.samples, 1000, 12)) << "the pre-skip shifts the picture a quarter period";
}

TEST_F(ForeignWav, OpusOutputGainScalesSamplesBeforeClipping) {
  auto plain = sine_opus("plain.opus", 24000);
  auto louder = plain;
  edit_ogg_packets(louder, [](uint32_t page, uint8_t* packet, size_t size) {
    // Page 0 holds the identification header, whose bytes 16 and 17 are the output gain, low byte
    // first, in steps of 1/256 dB. The audio packets stay the same in both streams.
    if (page == 0 && size >= 19) packet[16] = 0, packet[17] = 1;  // +256/256 dB
  });
  auto a = Wav::decode(plain), b = Wav::decode(louder);
  ASSERT_TRUE(a && b);
  const auto x = read_wav(a->path).samples, y = read_wav(b->path).samples;
  ASSERT_EQ(x.size(), y.size());
  double sx = 0, sy = 0;
  for (size_t i = 0; i < x.size(); ++i) sx += std::abs(x[i]), sy += std::abs(y[i]);
  // One dB is a factor of about 1.122. The tone peaks near 4096 of 32767, so neither decode clips
  // and the ratio of the sums shows the gain alone.
  EXPECT_NEAR(sy / sx, std::pow(10.0, 1.0 / 20), 0.002);
}

TEST_F(ForeignWav, RefusedStreamsFailWithTheirText) {
  auto corrupt = sine_opus("corrupt.opus", 9600);
  edit_ogg_packets(corrupt, [](uint32_t page, uint8_t* packet, size_t size) {
    // Pages 0 and 1 carry the two Opus header packets and stay intact, so the stream still opens
    // as Opus and fails only at its audio. The low two bits of 0x03 announce a frame count in the
    // next byte.
    if (page >= 2 && size >= 2) packet[0] = 0x03, packet[1] = 0x00;  // a frame count of 0: invalid
  });
  const auto surround = make("surround.opus", "-f lavfi -i sine=sample_rate=48000:duration=0.2",
                             "-ac 6 -c:a libopus -mapping_family 1");
  const auto pcm = make("pcm.mka", "-f lavfi -i sine=sample_rate=48000:duration=0.2", "-c:a pcm_s16le");
  std::vector<uint8_t> noise(4096);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 7919 >> 3);
  const std::vector<uint8_t> ogg_head(noise.begin(), noise.begin() + 64);
  struct Case {
    const char* name;
    // A reference, so each vector must be a named local that outlives the table.
    const std::vector<uint8_t>& bytes;
    const char* error;  // the whole text, or its start when it ends in ": "
  } cases[] = {
      {"every packet corrupt", corrupt, "no audio decoded"},
      {"5.1 Opus", surround, "Opus with 6 channels isn't supported (mono and stereo are)"},
      {"PCM in Matroska", pcm, "no Vorbis or Opus audio track"},
      {"noise", noise, "can't decode this audio: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto wav = Wav::decode(c.bytes);
    ASSERT_FALSE(wav);
    const std::string want = c.error;
    // rfind from position 0 can match only at the start, which makes this a prefix test; the rest
    // of that text may vary.
    if (want.ends_with(": ")) EXPECT_EQ(wav.error().rfind(want, 0), 0u) << wav.error();
    else EXPECT_EQ(wav.error(), want);
  }
  // is_empty throws on a missing path, so this also requires that the folder was created.
  EXPECT_TRUE(std::filesystem::is_empty(folder())) << "failed decodes leave no file";
}

TEST_F(ForeignWav, VorbisDecodesWithoutPrimingAndRefusesAChangeOfChannelsOrRate) {
  const auto mono = make("mono.ogg", "-f lavfi -i sine=frequency=441:sample_rate=44100:duration=0.5",
                         "-c:a libvorbis");
  const auto stereo = make("stereo.ogg", "-f lavfi -i sine=frequency=441:sample_rate=22050:duration=0.5",
                           "-ac 2 -c:a libvorbis");
  auto wav = Wav::decode(mono);
  ASSERT_TRUE(wav) << wav.error();
  const WavRead w = read_wav(wav->path);
  EXPECT_EQ(w.channels, 1u);
  EXPECT_EQ(w.rate, 44100u);
  // The decoder leaves out the stream's priming and the padding its last page declares, as the
  // ffmpeg program's own decode does: the first sample written is the first one encoded.
  const std::string command = "ffmpeg -v error -i '" + (temp.dir / "mono.ogg").string() + "' -f s16le - | wc -c";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  size_t program_bytes = 0;
  EXPECT_EQ(std::fscanf(pipe, "%zu", &program_bytes), 1);
  ::pclose(pipe);
  // One channel of 16-bit samples, so the byte count is twice the sample count.
  EXPECT_EQ(w.samples.size() * 2, program_bytes);
  EXPECT_LE(w.samples.size(), 22050u);
  // Takes the largest single difference rather than a mean, so one bad sample is enough to fail.
  double worst = 0;
  for (size_t i = 0; i < w.samples.size(); ++i)
    worst = std::max(worst, std::abs(w.samples[i] / 32768.0 - 0.125 * std::sin(2 * M_PI * 441 * double(i) / 44100.0)));
  EXPECT_LT(worst, 0.02) << "aligned with the source";
  auto chained = mono;
  // Ogg files placed end to end form one chained stream. Its second part has 2 channels at 22050
  // Hz after 1 at 44100.
  chained.insert(chained.end(), stereo.begin(), stereo.end());
  auto refused = Wav::decode(chained);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "can't decode this audio: the stream changes channels or rate");
}

// Vorbis scales by 32768 and Opus by 32767, and both then drop the fraction: 0.5 gives 16384 and
// 16383.5, stored as 16383. For -0.99999 the products are about -32767.67 and -32766.67, which cut
// toward zero. Values out of range clamp and NaN becomes 0.
TEST(ForeignSamples, ConvertByEachCodecsRule) {
  struct Case {
    float v;
    int16_t vorbis, opus;
  } cases[] = {
      {1.0f, 32767, 32767},    {-1.0f, -32768, -32767}, {2.0f, 32767, 32767},     {-3.0f, -32768, -32767},
      {0.5f, 16384, 16383},    {-0.99999f, -32767, -32766}, {0.0f, 0, 0},        {NAN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vorbis_sample(c.v), c.vorbis) << c.v;
    EXPECT_EQ(opus_sample(c.v, 1.0f), c.opus) << c.v;
  }
  // 0.9 times 1.122 is about 1.01, which clips; without the gain the result would be 29490.
  EXPECT_EQ(opus_sample(0.9f, std::pow(10.0f, 1.0f / 20)), 32767) << "gain before clipping";
}

TEST_F(ForeignWav, TheFolderIsPrivateAndRefusedWhenItIsNot) {
  const auto ogg = sine_opus("clip.opus", 4800);
  {
    // The inner scope deletes the decoded file before the folder is removed below, since remove
    // throws on a directory that isn't empty.
    auto wav = Wav::decode(ogg);
    ASSERT_TRUE(wav) << wav.error();
    struct stat st;
    ASSERT_EQ(::stat(folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(wav->path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  const std::string refused = "can't write decoded audio: " + folder().string() + " is not a private folder of this user";
  std::filesystem::permissions(folder(), std::filesystem::perms(0755));
  EXPECT_EQ(Wav::decode(ogg).error(), refused) << "open to others";
  std::filesystem::remove(folder());
  std::filesystem::create_directory(temp.dir / "elsewhere");
  std::filesystem::create_directory_symlink(temp.dir / "elsewhere", folder());
  EXPECT_EQ(Wav::decode(ogg).error(), refused) << "a link";
  EXPECT_TRUE(std::filesystem::is_empty(temp.dir / "elsewhere"));
  // Removes the link itself, not the directory it points to.
  std::filesystem::remove(folder());
  // Giving a folder to another user needs root, so other users skip this case.
  if (::geteuid() == 0) {  // a folder someone else made
    std::filesystem::create_directory(folder());
    std::filesystem::permissions(folder(), std::filesystem::perms(0700));
    ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
    EXPECT_EQ(Wav::decode(ogg).error(), refused) << "not ours";
  }
}

// Runs in a process of its own (started by the test below), so that its decodes are the first
// of the process.
TEST(ForeignWavFreshProcess, NumbersFilesFromZeroAndNeverOpensAPlantedName) {
  const char* source = std::getenv("VORN_FOREIGN_WAV_SOURCE");
  if (!source) GTEST_SKIP() << "started by ForeignWav.AFreshProcessNumbersItsFiles";
  const auto bytes = read_file_bytes(source);
  const std::string prefix = std::to_string(::getpid()) + "-";
  // Both values stay alive to the end of the test, and first is initialized before second, which
  // fixes their numbers.
  auto first = Wav::decode(bytes), second = Wav::decode(bytes);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(std::filesystem::path(first->path).filename(), prefix + "0.wav");
  EXPECT_EQ(std::filesystem::path(second->path).filename(), prefix + "1.wav");
  // A link planted under the next name is left alone: the decode takes the name after it.
  const auto folder = std::filesystem::path(first->path).parent_path();
  const auto victim = folder.parent_path() / "victim";
  std::ofstream(victim) << "keep";
  std::filesystem::create_symlink(victim, folder / (prefix + "2.wav"));
  auto third = Wav::decode(bytes);
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(std::filesystem::path(third->path).filename(), prefix + "3.wav");
  // Still the 4 bytes of "keep": writing through the link would have changed this file.
  EXPECT_EQ(read_file_bytes(victim).size(), 4u);
  std::filesystem::remove(folder / (prefix + "2.wav"));
}

TEST_F(ForeignWav, AFreshProcessNumbersItsFilesAndClearsOnlyDeadProcessesOldFiles) {
  sine_opus("clip.opus", 4800);
  std::filesystem::create_directory(folder());
  // Set explicitly because the mode from create_directory depends on the umask, and a folder open
  // to others is refused.
  std::filesystem::permissions(folder(), std::filesystem::perms(0700));
  // Yields a process id that has just ended. The child leaves through _exit so that it runs none
  // of the test program's exit handlers, and waitpid reaps it, since a zombie still counts as an
  // existing process.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const auto day_old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(25);
  struct Planted {
    std::string name;
    bool old;
    bool stays;
  } planted[] = {
      {std::to_string(gone) + "-0.wav", true, false},           // a dead process's, a day old
      {std::to_string(gone) + "-1.wav", false, true},           // a dead process's, recent
      {std::to_string(::getpid()) + "-900.wav", true, true},    // a live process's, a day old
      {"notes.txt", true, true},                                // not a decoded file
  };
  for (const Planted& p : planted) {
    std::ofstream(folder() / p.name) << "x";
    if (p.old) std::filesystem::last_write_time(folder() / p.name, day_old);
  }
  // The child is this test program, run with the one test that reads the fixture's path.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string line = "VORN_FOREIGN_WAV_SOURCE='" + (temp.dir / "clip.opus").string() + "' '" + self +
                           "' --gtest_filter=ForeignWavFreshProcess.* > '" + (temp.dir / "child.txt").string() +
                           "' 2>&1";
  // This process waits in system, so its own id stays live while the child clears the folder.
  const int status = std::system(line.c_str());
  const auto output = read_file_bytes(temp.dir / "child.txt");
  EXPECT_EQ(status, 0) << std::string(output.begin(), output.end());
  // Exit status 0 isn't enough: a skipped test, or a filter that matches nothing, also exits with
  // 0.
  EXPECT_NE(std::string(output.begin(), output.end()).find("[  PASSED  ] 1 test"), std::string::npos)
      << std::string(output.begin(), output.end());
  for (const Planted& p : planted) EXPECT_EQ(std::filesystem::exists(folder() / p.name), p.stays) << p.name;
}

}  // namespace
}  // namespace vorn::video::foreign
