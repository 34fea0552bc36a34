/*
 * Turns a shader stage into a Metal function, along with its workgroup size and the runtime-sized
 * arrays it needs lengths for. `compile` takes one of three routes: a function from a precompiled
 * library, a built-in one found by key, or WGSL translated to Metal source and compiled on the
 * spot. WGSL is parsed at most once per module, and only when something asks for it. Parse and
 * check errors are fatal, while errors in entry points, overrides, translation or Metal's compiler
 * come back as text for the caller to report.
 */
#include "vorn/src/services/own_gpu/shader.h"

#include <algorithm>
#include <map>

#include "base/src/fatal.h"
#include "sys/blake3/blake3.h"
#include "vorn/src/services/own_gpu/builtin.h"
#include "vorn/src/services/own_gpu/device.h"
#include "vorn/src/services/own_gpu/refusal.h"
#include "vorn/src/services/wgsl/overrides.h"
#include "vorn/src/services/wgsl/parser.h"

namespace vorn::gpu::metal::shader {

namespace {

wgsl::ShaderStage wgsl_stage(layout::Stage stage) {
  return stage == layout::VERTEX     ? wgsl::ShaderStage::Vertex
         : stage == layout::FRAGMENT ? wgsl::ShaderStage::Fragment
                                     : wgsl::ShaderStage::Compute;
}

std::string no_single(layout::Stage stage) { return std::string("no single ") + stage_title(stage) + " entry point"; }

// The entry point a stage names or, when it names none, the only one of its kind.
std::variant<std::string, std::string> wgsl_entry(const wgsl::Checked& checked, const Stage& stage) {
  // Both alternatives are strings, so only the index tells them apart: 0 is a name, 1 an error. A
  // name given by the stage is passed on without looking it up in the module.
  if (stage.entry) return std::variant<std::string, std::string>(std::in_place_index<0>, *stage.entry);
  std::optional<std::string> found;
  for (const auto& f : checked.module.functions) {
    if (f.stage != wgsl_stage(stage.stage)) continue;
    // A second function of the same stage makes the choice ambiguous, which gives the same error
    // as finding none.
    if (found) return std::variant<std::string, std::string>(std::in_place_index<1>, no_single(stage.stage));
    found = f.name;
  }
  if (!found) return std::variant<std::string, std::string>(std::in_place_index<1>, no_single(stage.stage));
  return std::variant<std::string, std::string>(std::in_place_index<0>, *found);
}

}  // namespace

// The hash reads `this->source` because the parameter of that name has already been moved from.
// Members initialise in declaration order, so `source` must stay declared before `hash`.
Ir::Ir(std::string label, std::string source, std::array<bool, 6> checks)
    : label(std::move(label)), source(std::move(source)), hash(blake3::hash(this->source)), checks(checks) {}

// The first caller parses and checks while concurrent callers wait; later ones get the same
// result. The reference is valid as long as this `Ir` lives.
const wgsl::Checked& Ir::parsed() const {
  std::call_once(once_, [&] {
    auto module = wgsl::parse(source);
    if (auto* error = std::get_if<std::string>(&module)) vorn::fatal(label + ": " + *error);
    auto checked = wgsl::check(std::move(std::get<wgsl::Module>(module)), source);
    if (auto* error = std::get_if<std::string>(&checked)) vorn::fatal(label + ": " + *error);
    parsed_ = std::make_shared<const wgsl::Checked>(std::move(std::get<wgsl::Checked>(checked)));
  });
  return *parsed_;
}

// Doesn't set off a parse, so `debug` can print a module without doing that work or stopping on
// bad WGSL.
bool Ir::is_parsed() const { return parsed_ != nullptr; }

// A WGSL module counts as ready even before it is parsed. A library must have loaded and contain
// every listed entry; with an empty list, loading is enough.
bool ShaderModule::ready() const {
  const auto* lib = std::get_if<LibraryModule>(&kind);
  if (!lib) return true;
  const auto* loaded = std::get_if<std::shared_ptr<::metal::Library>>(&lib->library);
  if (!loaded) return false;
  const auto names = (*loaded)->function_names();
  return std::all_of(lib->entries.begin(), lib->entries.end(), [&](const LibraryEntry& e) {
    return std::find(names.begin(), names.end(), e.name) != names.end();
  });
}

std::string ShaderModule::debug() const {
  if (const auto* ir = std::get_if<std::shared_ptr<const Ir>>(&kind)) {
    return "Wgsl { label: \"" + (*ir)->label + "\", hash: " + blake3::to_hex((*ir)->hash) +
           ", parsed: " + ((*ir)->is_parsed() ? "yes" : "no") + " }";
  }
  const auto& lib = std::get<LibraryModule>(kind);
  std::string text = "Library { library: ";
  if (const auto* error = std::get_if<std::string>(&lib.library)) text += "error \"" + *error + "\"";
  else text += "loaded";
  text += ", entries: [";
  for (std::size_t i = 0; i < lib.entries.size(); ++i) {
    const auto& e = lib.entries[i];
    text += (i ? ", " : "") + e.name + " (" + std::to_string(e.workgroup[0]) + ", " + std::to_string(e.workgroup[1]) +
            ", " + std::to_string(e.workgroup[2]) + ")";
  }
  return text + "] }";
}

std::shared_ptr<const ShaderModule> create_wgsl(std::string label, std::string source, std::array<bool, 6> checks,
                                                bool known) {
  auto ir = std::make_shared<const Ir>(label.empty() ? std::string("shader") : std::move(label), std::move(source),
                                       checks);
  // Unless the source is `known`, bad WGSL stops the program here, at creation. For a known one
  // parsing waits for `translate`, and never happens if `compile` finds all its functions built
  // in.
  if (!known) ir->parsed();
  return std::make_shared<const ShaderModule>(ir);
}

std::shared_ptr<const ShaderModule> create_passthrough(std::span<const std::uint8_t> metallib,
                                                       std::vector<LibraryEntry> entries) {
  if (metallib.empty()) refuse("passthrough shaders other than a metallib");
  // A library that fails to load still makes a module: the error text is stored in it, `ready`
  // gives false and `compile` returns the error.
  return std::make_shared<const ShaderModule>(LibraryModule{library(metallib), std::move(entries)});
}

const char* stage_title(layout::Stage stage) {
  // Indexed by the stage's value, so the order must follow `layout::Stage`.
  static constexpr const char* TITLES[] = {"Vertex", "Fragment", "Compute"};
  return TITLES[stage];
}

wgsl::EntryBinds entry_binds(const layout::StageMap& binds) {
  wgsl::EntryBinds out;
  for (const auto& [at, target] : binds.slots) {
    out.resources[at] = {target.buffer, target.texture, target.sampler, target.writable};
  }
  out.immediates = binds.immediates;
  out.sizes = binds.sizes;
  return out;
}

std::variant<wgsl::Msl, std::string> translate(const Ir& ir, const Stage& stage, const layout::StageMap& binds,
                                               bool point_list, std::pair<std::uint8_t, std::uint8_t> version) {
  const auto& checked = ir.parsed();
  auto entry = wgsl_entry(checked, stage);
  if (entry.index() == 1) return std::get<1>(entry);
  const std::string name = std::get<0>(entry);
  std::map<std::string, double> constants(stage.constants.begin(), stage.constants.end());
  auto values = wgsl::apply_overrides(checked, constants);
  if (auto* error = std::get_if<std::string>(&values)) return name + ": overrides: " + *error;
  wgsl::MslOptions options;
  options.version = version;
  options.stage = wgsl_stage(stage.stage);
  options.entry = name;
  options.binds = entry_binds(binds);
  // One switch sets the bounds policy for indexing, buffers and images alike; zeroing workgroup
  // memory, in contrast, is on whatever the checks say.
  const auto bounds = ir.checks[0] ? wgsl::BoundsPolicy::Restrict : wgsl::BoundsPolicy::Unchecked;
  options.index = options.buffer = options.image = bounds;
  options.zero_initialize_workgroup_memory = true;
  options.force_loop_bounding = ir.checks[1];
  options.ray_query_initialization_tracking = ir.checks[2];
  options.mesh_primitive_indices_clamp = ir.checks[4];
  options.int_div_checks = ir.checks[5];
  options.point_size = point_list;
  options.digest = blake3::to_hex(ir.hash);
  auto msl = wgsl::write_msl(checked, std::get<wgsl::OverrideValues>(values), options);
  if (auto* error = std::get_if<std::string>(&msl)) return name + ": MSL: " + *error;
  return std::get<wgsl::Msl>(std::move(msl));
}

std::variant<std::shared_ptr<::metal::Library>, std::string> library(std::span<const std::uint8_t> bytes) {
  return ::metal::new_library_with_data(bytes);
}

std::variant<std::shared_ptr<::metal::Function>, std::string> function(const ::metal::Library& library,
                                                                       std::string_view name) {
  auto f = library.new_function_with_name(name);
  if (!f) return "no function " + std::string(name);
  return f;
}

// A stage without a module is fatal; other failures on the library route return text.
std::variant<Compiled, std::string> compile(const device::Shared& device, const Stage& stage,
                                            const layout::StageMap& binds, bool point_list) {
  if (!stage.module) vorn::fatal("a Metal shader module");
  if (const auto* lib = std::get_if<LibraryModule>(&stage.module->kind)) {
    if (const auto* error = std::get_if<std::string>(&lib->library)) return "metallib: " + *error;
    if (binds.sizes) return std::string("a precompiled library can't read storage buffers' sizes");
    const LibraryEntry* entry = nullptr;
    if (!stage.entry) {
      // Without a name the library must list exactly one entry; none or two give the error. The
      // entry's stage isn't compared, as the list is all there is to go by.
      if (lib->entries.size() != 1) return no_single(stage.stage);
      entry = &lib->entries[0];
    } else {
      for (const auto& e : lib->entries) {
        // The search runs to the end, so of two entries with the same name the last one supplies
        // the workgroup size.
        if (e.name == *stage.entry) entry = &e;
      }
      if (!entry) return "no entry point " + *stage.entry;
    }
    auto f = function(*std::get<std::shared_ptr<::metal::Library>>(lib->library), entry->name);
    if (auto* error = std::get_if<std::string>(&f)) return *error;
    return Compiled{{}, std::get<std::shared_ptr<::metal::Function>>(f), entry->workgroup};
  }
  const auto& ir = *std::get<std::shared_ptr<const Ir>>(stage.module->kind);
  // Collects what tells one variant of a function from another. A new input that changes the
  // translated code needs a field here too, or a lookup could return a function made for different
  // settings.
  builtin::StageKey key;
  key.source_hash = ir.hash;
  key.stage = stage.stage;
  key.entry = stage.entry;
  key.constants = stage.constants;
  key.checks = ir.checks;
  key.point_list = point_list;
  // Borrowed, not copied: the key must not outlive the caller's `binds`.
  key.binds = &binds;
  const std::string key_text = builtin::key(key);
  // A hit returns before `translate`, so it neither parses the WGSL nor compiles Metal source. The
  // constants are still set on the function, as at the end of the slow route.
  if (auto found = builtin::find(device, key_text)) {
    *device.library_hits += 1;
    found->function->constants = stage.constants;
    return Compiled{std::move(found->sizes), std::move(found->function), found->workgroup};
  }
  // The counter rises before the result is looked at, so failed translations count as well.
  auto translated = translate(ir, stage, binds, point_list, {device.msl.major, device.msl.minor});
  *device.translated += 1;
  if (auto* error = std::get_if<std::string>(&translated)) return *error;
  auto& msl = std::get<wgsl::Msl>(translated);
  // Capturing comes before Metal sees the source, so text that Metal then rejects is captured too.
  // It also has to precede the return, which moves `msl.sizes` away.
  if (auto folder = builtin::capture_dir()) {
    builtin::capture(*folder, ir.hash, msl.source, key_text, msl.entry, msl.sizes, msl.workgroup);
  }
  auto made = ::metal::new_library_with_source(msl.source);
  if (auto* error = std::get_if<std::string>(&made)) return msl.entry + ": Metal: " + *error;
  // Looks up the name the translation reports in `msl.entry`, not the one the stage asked for.
  auto f = function(*std::get<std::shared_ptr<::metal::Library>>(made), msl.entry);
  if (auto* error = std::get_if<std::string>(&f)) return *error;
  auto& made_function = std::get<std::shared_ptr<::metal::Function>>(f);
  made_function->constants = stage.constants;
  return Compiled{std::move(msl.sizes), made_function, msl.workgroup};
}

}  // namespace vorn::gpu::metal::shader
