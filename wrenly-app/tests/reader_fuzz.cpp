// Outside input through every reader: service replies, the store files, and the word diff.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/src/json_strict.h"
#include "wrenly-app/src/api.h"
#include "wrenly-app/src/diff.h"
#include "wrenly-app/src/store.h"
#include "wrenly-app/src/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  using namespace wrenly_app;
  if (auto doc = vorn::json::parse_strict(input)) {
    // A document read once reads back to the same value from its own writing.
    auto again = vorn::json::parse_strict(doc->dump());
    if (!again || *again != *doc) __builtin_trap();
  }
  (void)api::read_review_reply(input);
  (void)api::read_status_reply(input);
  if (auto file = store::decode_file(input)) {
    // Whatever reads back must write and read back the same.
    auto again = store::decode_file(store::encode_file(*file));
    if (!again || again->checks != file->checks || again->seen != file->seen) __builtin_trap();
  }
  if (auto settings = store::decode_settings(input)) {
    if (store::decode_settings(store::encode_settings(*settings)) != settings) __builtin_trap();
  }
  if (vorn::utf8::valid(input) && size < 4096) {
    const size_t half = input.size() / 2;
    size_t cut = half;
    while (cut > 0 && (static_cast<unsigned char>(input[cut]) & 0xC0) == 0x80) --cut;
    const auto [a, b] = diff::diff(input.substr(0, cut), input.substr(cut));
    if (!a.empty() && a.back().end != cut) __builtin_trap();
    (void)diff::added(input.substr(0, cut), input.substr(cut));
    (void)vorn::utf8::trim_white_space(input);
  }
  return 0;
}
