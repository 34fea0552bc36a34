#pragma once
// Named value channels of a trace: each sample records a value under a name, and each line
// carries only what changed since the previous one: new descriptions ("cm"), changed values
// ("c") and channels that went quiet ("cg").
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/fx_hash.h"

namespace vorn_motion::trace {

struct Channel {
  bool active = false;  // sampled and not removed since
  double value = 0;     // the last sample, rounded to 4 decimals
  bool was_active = false;
  double last_value = 0;  // `active` and `value` at the last write
  std::string name;
  std::string kind;  // "level", "phase" or "position"
  uint32_t owner = 0;
  const char* unit = nullptr;  // static text; null when not set
  bool declared = false;       // the current description has been written
};

class TraceChannels {
 public:
  // Records a value; a value that is not finite changes nothing. An unknown kind stops the
  // program.
  void sample(std::string_view name, std::string_view kind, float value);
  // Attaches an owner and unit to an existing channel.
  void owner(std::string_view name, uint32_t owner, const char* unit);
  void remove(std::string_view name);
  // Appends the "cm", "c" and "cg" sections (each with its leading comma) that have entries.
  void write_json(std::string& out);

  std::vector<Channel> channels;  // id = position + 1
  vorn::FxHashMap<std::string, size_t> index;
};

}  // namespace vorn_motion::trace
