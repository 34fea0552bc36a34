// A small, deterministic stand-in for libFuzzer's driver: feeds every seed file, then a bounded
// number of mutated inputs (byte flips, splices, truncations) to LLVMFuzzerTestOneInput. It
// exists so fuzz targets run under the sanitizer build on compilers without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Seeds are read into memory and run unchanged first, then copies of them are mutated and run; the
// corpus itself never grows. The target's return value is ignored, so a failure shows only by
// ending the process, and reaching the last message means that none did.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  long runs = 20000;
  std::vector<std::vector<uint8_t>> corpus;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--runs=", 7) == 0) {
      // Text that is not a number gives 0, which leaves just the seeds to run.
      runs = std::strtol(argv[i] + 7, nullptr, 10);
      continue;
    }
    std::filesystem::path root(argv[i]);
    if (!std::filesystem::exists(root)) continue;
    auto add = [&](const std::filesystem::path& p) {
      std::ifstream in(p, std::ios::binary);
      corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file()) add(entry.path());
    } else {
      add(root);
    }
  }
  // Picking a seed takes a remainder by the corpus size, which must not be zero.
  if (corpus.empty()) corpus.push_back({});
  for (const auto& seed : corpus) LLVMFuzzerTestOneInput(seed.data(), seed.size());

  // The fixed seed repeats the same numbers in each run, but the order in which files were listed
  // decides which input an index picks.
  std::mt19937_64 rng(0x5eed);
  for (long run = 0; run < runs; ++run) {
    std::vector<uint8_t> input = corpus[rng() % corpus.size()];
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 5) {
        case 0:
          if (!input.empty()) input[rng() % input.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
          break;
        case 1:
          // The new byte goes before an existing one, or becomes the first byte of an empty input.
          input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : rng() % input.size()),
                       static_cast<uint8_t>(rng()));
          break;
        case 2:
          // The result is strictly shorter and may be empty, which is why the other edits check
          // for that.
          if (!input.empty()) input.resize(rng() % input.size());
          break;
        case 3: {
          const auto& other = corpus[rng() % corpus.size()];
          if (!other.empty()) {
            size_t from = rng() % other.size();
            // The slice stays inside the other seed: with 10 bytes and from = 7, len is 1 to 3.
            size_t len = 1 + rng() % (other.size() - from);
            size_t at = input.empty() ? 0 : rng() % input.size();
            input.insert(input.begin() + static_cast<long>(at), other.begin() + static_cast<long>(from),
                         other.begin() + static_cast<long>(from + len));
          }
          break;
        }
        default:
          if (!input.empty()) input[rng() % input.size()] = static_cast<uint8_t>(rng());
          break;
      }
    }
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("fuzz: %zu seeds, %ld mutated runs, no failure\n", corpus.size(), runs);
  return 0;
}
