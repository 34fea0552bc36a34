/*
 * Reads and writes libraries as text lines that each describe one function: name, digest, entry
 * and plan. from_lines serves both ways in, either the comment block at the head of MSL source or
 * the binary form with its magic and version byte, and parse_line takes each line apart.
 * plan_slots and plan_sizes decode the plan string later, when a caller needs it.
 */
#include "sys/metal/library.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace metal {

namespace {

constexpr std::string_view PREFIX = "// vorn: function ";

// Upper-case digits are refused, so a digest has a single spelling and can be used as a map key.
bool hex64(std::string_view text) {
  return text.size() == 64 &&
         text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// "function <name> digest <hex> entry <entry> plan <rest>" after the prefix.
std::variant<Function, std::string> parse_line(std::string_view line) {
  line.remove_prefix(PREFIX.size());
  auto word = [&]() {
    const auto space = line.find(' ');
    std::string_view w = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return w;
  };
  // The value after a labelled word, none when the label is not there.
  auto take = [&](std::string_view label) -> std::optional<std::string_view> {
    if (!label.empty() && word() != label) return std::nullopt;
    return word();
  };
  Function f;
  // Each take consumes words from the front of the line, so these calls must keep this order. The
  // name has no label, hence the empty one.
  auto name = take("");
  auto digest = take("digest");
  auto entry = take("entry");
  if (!name || name->empty() || !digest || !hex64(*digest) || !entry || entry->empty()) {
    return std::string("a function line needs a name, a digest of 64 hex digits and an entry");
  }
  if (line.rfind("plan ", 0) != 0 && line != "plan") return std::string("a function line ends with its plan");
  f.name = std::string(*name);
  f.digest = std::string(*digest);
  f.entry = std::string(*entry);
  // "plan " is five characters, and the rest is kept unparsed with its spaces. A bare "plan" gives
  // an empty plan, which is valid.
  f.plan = line.size() > 5 ? std::string(line.substr(5)) : std::string();
  return f;
}

std::variant<std::shared_ptr<Library>, std::string> from_lines(std::string_view text, bool leading_only) {
  std::map<std::string, Function, std::less<>> functions;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.rfind(PREFIX, 0) != 0) {
      // In source, even a blank line ends the block, while in library data blank lines are skipped
      // and any other foreign line is an error.
      if (leading_only) break;  // the comment block ends at the first other line
      if (line.empty()) continue;
      return std::string("not a function line");
    }
    auto parsed = parse_line(line);
    if (auto* error = std::get_if<std::string>(&parsed)) return *error;
    auto& f = std::get<Function>(parsed);
    // emplace keeps the entry already there, so the first of two lines with the same name wins.
    functions.emplace(f.name, std::move(f));
  }
  if (functions.empty()) return std::string("no function comment: the soft device runs only what the translator names");
  return std::make_shared<Library>(std::move(functions));
}

}  // namespace

// Each call returns a new copy, so the caller's function does not depend on the library staying
// alive. An unknown name gives null.
std::shared_ptr<Function> Library::new_function_with_name(std::string_view name) const {
  auto it = functions_.find(name);
  if (it == functions_.end()) return nullptr;
  return std::make_shared<Function>(it->second);
}

std::vector<std::string> Library::function_names() const {
  std::vector<std::string> names;
  for (const auto& [name, f] : functions_) names.push_back(name);
  return names;
}

std::variant<std::shared_ptr<Library>, std::string> new_library_with_source(std::string_view msl) {
  return from_lines(msl, true);
}

std::variant<std::shared_ptr<Library>, std::string> new_library_with_data(std::span<const std::uint8_t> data) {
  // The extra byte is the version, so the read after this check stays inside the data.
  if (data.size() < LIBRARY_MAGIC.size() + 1 ||
      std::string_view(reinterpret_cast<const char*>(data.data()), LIBRARY_MAGIC.size()) != LIBRARY_MAGIC) {
    return std::string("not a library: no VSML magic");
  }
  if (data[LIBRARY_MAGIC.size()] != LIBRARY_VERSION) return std::string("a library of another version");
  const auto body = data.subspan(LIBRARY_MAGIC.size() + 1);
  return from_lines(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), false);
}

// One word can yield several slots that share a binding: "(1,2)b5w" gives group 1, binding 2,
// table b, slot 5, writable, while "(0,1)t2s3" gives a t slot 2 and an s slot 3. Bindings listed
// after "sizes" have nothing behind the bracket, so they add no slots.
std::vector<PlanSlot> plan_slots(std::string_view plan) {
  std::vector<PlanSlot> slots;
  while (!plan.empty()) {
    const auto space = plan.find(' ');
    const std::string_view word = plan.substr(0, space);
    plan = space == std::string_view::npos ? std::string_view() : plan.substr(space + 1);
    PlanSlot s;
    char close = 0, comma = 0;
    unsigned group = 0, binding = 0, slot = 0;
    int used = 0;
    // "(g,b)" then one or more of b<n>, t<n>, s<n>, then an optional "w".
    if (std::sscanf(std::string(word).c_str(), "(%u%c%u%c%n", &group, &comma, &binding, &close, &used) != 4 ||
        comma != ',' || close != ')') {
      continue;  // "sizes", "immediates" and their slots
    }
    std::string_view rest = word.substr(std::size_t(used));
    s.group = group;
    s.binding = binding;
    // The "w" applies to the whole word and must come off first, or the loop below would take it
    // for a table.
    s.writable = !rest.empty() && rest.back() == 'w';
    if (s.writable) rest.remove_suffix(1);
    while (!rest.empty()) {
      const char table = rest[0];
      std::size_t n = 1;
      slot = 0;
      while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') slot = slot * 10 + unsigned(rest[n++] - '0');
      rest.remove_prefix(n);
      s.table = table;
      s.slot = slot;
      slots.push_back(s);
    }
  }
  return slots;
}

// For "sizes b5 for (0,1) (0,2)" the slot is 5 and the bindings are (0,1) and (0,2). None is
// returned when the plan has no such part; a slot with no list after it gives empty bindings.
std::optional<PlanSizes> plan_sizes(std::string_view plan) {
  const auto at = plan.find("sizes b");
  if (at == std::string_view::npos) return std::nullopt;
  PlanSizes sizes;
  unsigned slot = 0;
  int used = 0;
  // The copy supplies the terminating null that sscanf needs and a string_view does not promise.
  const std::string rest(plan.substr(at));
  if (std::sscanf(rest.c_str(), "sizes b%u%n", &slot, &used) != 1) return std::nullopt;
  sizes.slot = slot;
  const char* p = rest.c_str() + used;
  if (std::strncmp(p, " for ", 5) == 0) p += 5;
  unsigned group = 0, binding = 0;
  int n = 0;
  // Each %n gives the length just read, and the pointer moves on by it. The loop ends at the first
  // text that is not a bracketed pair.
  while (std::sscanf(p, " (%u,%u)%n", &group, &binding, &n) == 2) {
    sizes.bindings.push_back({group, binding});
    p += n;
  }
  return sizes;
}

// The inverse of parse_line, which splits on single spaces: a name or entry containing a space
// would not read back.
std::string function_comment(const Function& f) {
  return std::string(PREFIX) + f.name + " digest " + f.digest + " entry " + f.entry + " plan " + f.plan;
}

// Writes the layout new_library_with_data expects: magic, one version byte, then a line for each
// function.
std::vector<std::uint8_t> library_data(std::span<const Function> functions) {
  std::vector<std::uint8_t> out(LIBRARY_MAGIC.begin(), LIBRARY_MAGIC.end());
  out.push_back(LIBRARY_VERSION);
  for (const auto& f : functions) {
    const std::string line = function_comment(f) + "\n";
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

}  // namespace metal
