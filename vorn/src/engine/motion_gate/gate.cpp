/*
 * Writes what a motion gate run leaves behind: findings, recordings, and on request a text dump
 * and a PNG sheet of frames. The requests come from two environment variables, which evidence
 * reads and hands to evidence_with. Trouble with dumps and sheets is printed to stderr and does
 * not reach the caller, while write_findings and write_recording return their errors.
 */
#include "vorn/src/engine/motion_gate/gate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "base/src/output_file.h"
#include "base/src/utf8.h"
#include "vorn/src/core/motion_rules/evidence.h"
#include "vorn/src/engine/motion_gate/recording_json.h"
#include "vorn/src/render/renderer/png.h"

namespace vorn::motion_gate::gate {

namespace {

// Splits at each bar and keeps empty fields, so "a||b" gives three. There is at least one field,
// and the views are valid only as long as the string behind value.
std::vector<std::string_view> fields(std::string_view value) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (true) {
    const size_t bar = value.find('|', start);
    if (bar == std::string_view::npos) {
      out.push_back(value.substr(start));
      return out;
    }
    out.push_back(value.substr(start, bar - start));
    start = bar + 1;
  }
}

// An unsigned decimal integer with an optional leading "+".
std::optional<uint64_t> unsigned_field(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Parsing must use up the whole text: "12x" stops at x and is refused, as is a number too large
  // for 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

void complain(std::string_view what, const std::string& path, const std::string& error) {
  std::fprintf(stderr, "vorn: motion gate %.*s %s: %s\n", int(what.size()), what.data(), path.c_str(), error.c_str());
}

std::vector<uint8_t> with_alpha(const check::evidence::Sheet& sheet) {
  std::vector<uint8_t> rgba;
  // Three bytes per pixel grow to four, with 255 as the opaque alpha.
  rgba.reserve(sheet.rgb.size() / 3 * 4);
  for (size_t i = 0; i < sheet.rgb.size(); i += 3) {
    rgba.insert(rgba.end(), {sheet.rgb[i], sheet.rgb[i + 1], sheet.rgb[i + 2], 255});
  }
  return rgba;
}

// The shared temporary folder is everybody's: the sheet there is opened without following a
// link, and only a new file or one this user already owns is written.
std::optional<std::string> write_shared(const std::string& path, const check::evidence::Sheet& sheet) {
  // Not waiting for a reader: a pipe planted there would hold the run for good.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return std::string(std::strerror(errno));
  struct stat st {};
  // The open descriptor is examined, not the path, so the answer concerns the very file that will
  // be written.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return std::string("not a regular file of this user");
  }
  // Emptied here and not by a flag to open, because a file that fails the test above must keep its
  // content.
  if (::ftruncate(fd, 0) != 0) {
    const std::string error = std::strerror(errno);
    ::close(fd);
    return error;
  }
  // From here on the stream owns the descriptor and fclose closes it; the earlier failure paths
  // close it by hand.
  std::FILE* file = ::fdopen(fd, "wb");
  if (!file) {
    ::close(fd);
    return std::string(std::strerror(errno));
  }
  const auto rgba = with_alpha(sheet);
  const auto written = render::write_png_to(file, uint32_t(sheet.width), uint32_t(sheet.height), rgba);
  // Closed before either result is looked at, so the stream is released even when the PNG failed.
  // Closing also flushes, so it can be the step that reports a full disk.
  const bool closed = std::fclose(file) == 0;
  if (!written) return written.error().message;
  if (!closed) return std::string("cannot close the file");
  return std::nullopt;
}

}  // namespace

void evidence_with(std::string_view cell, const check::Recording& r, const std::optional<std::string>& base,
                   const std::optional<std::string>& dump_spec, const std::optional<std::string>& sheet_spec) {
  // The form is cell|filter|first|end, and a value without a bar is ignored. An empty cell matches
  // every cell: "|x|10|20" dumps each one with filter x, first 10 and end 20.
  if (dump_spec && dump_spec->find('|') != std::string::npos) {
    const auto f = fields(*dump_spec);
    if (f[0].empty() || f[0] == cell) {
      const std::string_view filter = f.size() > 1 ? f[1] : std::string_view();
      // Missing or unreadable bounds widen the dump instead of stopping it: first falls back to 0
      // and end to the largest 64-bit value.
      const uint64_t first = f.size() > 2 ? unsigned_field(f[2]).value_or(0) : 0;
      const uint64_t end =
          f.size() > 3 ? unsigned_field(f[3]).value_or(std::numeric_limits<uint64_t>::max()) : std::numeric_limits<uint64_t>::max();
      const std::string text = check::evidence::dump(r, filter, first, end);
      if (base) {
        const std::string path = *base + ".dump";
        const auto written = write_output_file(path, [&](std::FILE* file) -> std::string {
          return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? "" : "short write";
        });
        if (!written) complain("dump", path, written.error());
      } else {
        // Without a base there is no file name to build on, so the dump goes to stderr.
        std::fwrite(text.data(), 1, text.size(), stderr);
      }
    }
  }
  if (sheet_spec && sheet_spec->find('|') != std::string::npos) {
    const auto f = fields(*sheet_spec);
    // The form is cell|frame|filter. The bar found above guarantees a second field, so f[1]
    // exists. Unlike the dump bounds, the frame has no fallback: if it is not a number, no sheet
    // is made.
    const auto frame = unsigned_field(f[1]);
    if (frame && (f[0].empty() || f[0] == cell)) {
      const std::string_view filter = f.size() > 2 ? f[2] : std::string_view();
      const bool shared = !base;
      std::string path;
      if (shared) {
        std::error_code ec;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
        // The name does not contain the cell, so a later sheet in the same folder replaces an
        // earlier one.
        path = ((ec ? std::filesystem::path("/tmp") : temp) / "motion-gate").string() + ".sheet.png";
      } else {
        path = *base + ".sheet.png";
      }
      const auto sheet = check::evidence::sheet(r, *frame, filter);
      if (!sheet) {
        complain("sheet", path, sheet.error());
      } else if (shared) {
        if (auto error = write_shared(path, *sheet)) {
          complain("sheet", path, *error);
        } else {
          // The path is announced only here, since the caller did not choose it.
          std::fprintf(stderr, "vorn: motion gate sheet written to %s\n", path.c_str());
        }
      } else {
        const auto rgba = with_alpha(*sheet);
        const auto written = render::write_png(path, uint32_t(sheet->width), uint32_t(sheet->height), rgba);
        if (!written) complain("sheet", path, written.error().message);
      }
    }
  }
}

namespace {

// `text` written whole beside `path` and renamed into place; the error names the path.
std::expected<void, std::string> write_whole(const std::string& path, const std::string& text) {
  const auto written = write_output_file(path, [&](std::FILE* file) -> std::string {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? "" : "short write";
  });
  // The path goes in front because the returned string is all the caller gets.
  if (!written) return std::unexpected(path + ": " + written.error());
  return {};
}

}  // namespace

std::expected<void, std::string> write_findings(const std::string& path, const std::vector<check::Finding>& findings) {
  return write_whole(path, check::findings_text(findings));
}

std::expected<void, std::string> write_recording(const std::string& path, const Sampler& sampler) {
  return write_whole(path, recording_json::write(sampler));
}

void evidence(std::string_view cell, const check::Recording& recording, std::optional<std::string> base) {
  const auto read = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    // A value that is not valid UTF-8 counts as unset, so that request is skipped without a
    // message.
    if (!v || !utf8::valid(v)) return std::nullopt;
    return std::string(v);
  };
  evidence_with(cell, recording, base, read("MOTION_GATE_DUMP"), read("MOTION_GATE_SHEET"));
}

}  // namespace vorn::motion_gate::gate
