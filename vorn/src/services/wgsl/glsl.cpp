/*
 * Turns a checked WGSL module into GLSL 4.50 text for one entry point. write_glsl() makes a
 * GlslWriter and returns its result, or the message of a GlslError thrown on the way. Expressions
 * come back as strings and statements are appended to body_, but translating either can also add
 * structures to types_ and functions to helpers_. run() fills these buffers in order, with the
 * generated main() last, and joins them so that each name is declared before it is used. Scopes
 * are tracked in locals_ and marks_ while function bodies are written.
 */
#include "vorn/src/services/wgsl/glsl.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "vorn/src/services/wgsl/c_text.h"

namespace vorn::gpu::metal::wgsl {

// Named apart from the MSL writer's helpers, which share many of these names.
namespace glsl_writer {
namespace {

// Carries a finished message, position included where there is one. Thrown from any depth of the
// writer and caught in write_glsl().
struct GlslError {
  std::string message;
};

// Prefixes the message with the source position, as in "wgsl:12:5: ...". Being noreturn, it can
// end a switch case or a function that would otherwise have to return a value.
[[noreturn]] void glsl_fail(Where where, const std::string& message) {
  throw GlslError{"wgsl:" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " + message};
}

// GLSL's families of type names, taken whole: dvec3, hmat2, usampler2DArray, iimage1D, ...
bool type_family(std::string_view name) {
  // `at` skips a one-letter prefix, and only when the name has a first letter, so substr() can't
  // start past the end. For "dvec3" it is 1, "vec" follows and '3' is a digit, so the name is
  // taken; "vector" is not, as 't' is no digit.
  std::size_t at = 0;
  if (!name.empty() && std::string_view("dhfiub").find(name[0]) != std::string_view::npos) ++at;
  for (std::string_view stem : {"vec", "mat"}) {
    if (name.substr(at, 3) == stem && name.size() > at + 3 && std::isdigit(static_cast<unsigned char>(name[at + 3]))) return true;
  }
  at = !name.empty() && (name[0] == 'i' || name[0] == 'u') ? 1 : 0;
  for (std::string_view stem : {"sampler", "texture", "image"}) {
    if (name.substr(at, stem.size()) != stem || name.size() == at + stem.size()) continue;
    const char next = name[at + stem.size()];
    // A digit or a capital must follow the stem: "sampler2D" and "samplerCube" match, while
    // "samplers" stays free for the shader to use.
    if (std::isdigit(static_cast<unsigned char>(next)) || std::isupper(static_cast<unsigned char>(next))) return true;
  }
  return false;
}

// Words a WGSL name may not keep in GLSL: its keywords, its types, and the built-in functions a
// local of the same name would hide.
bool reserved_in_glsl(std::string_view name) {
  // Built at the first call and kept. The views point at string literals, which live as long as
  // the program.
  static const std::set<std::string_view> WORDS = {
      "attribute", "const", "uniform", "varying", "buffer", "shared", "coherent", "volatile", "restrict", "readonly",
      "writeonly", "atomic_uint", "layout", "centroid", "flat", "smooth", "noperspective", "patch", "sample",
      "invariant", "precise", "break", "continue", "do", "for", "while", "switch", "case", "default", "if", "else",
      "subroutine", "in", "out", "inout", "int", "void", "bool", "true", "false", "float", "double", "discard",
      "return", "lowp", "mediump", "highp", "precision", "struct", "common", "partition", "active", "asm", "class",
      "union", "enum", "typedef", "template", "this", "resource", "goto", "inline", "noinline", "public", "static",
      "extern", "external", "interface", "long", "short", "half", "fixed", "unsigned", "superp", "input", "output",
      "filter", "sizeof", "cast", "namespace", "using", "main", "uint", "vec2", "vec3", "vec4", "ivec2", "ivec3",
      "ivec4", "uvec2", "uvec3", "uvec4", "bvec2", "bvec3", "bvec4", "mat2", "mat3", "mat4", "mat2x2", "mat2x3",
      "mat2x4", "mat3x2", "mat3x3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "sampler", "samplerShadow", "texture1D",
      "texture2D", "texture3D", "textureCube", "texture2DArray", "texture2DMS", "sampler1D", "sampler2D",
      "sampler3D", "samplerCube", "sampler2DArray", "image2D", "radians", "degrees", "sin", "cos", "tan", "asin",
      "acos", "atan", "pow", "exp", "log", "exp2", "log2", "sqrt", "inversesqrt", "abs", "sign", "floor", "trunc",
      "round", "roundEven", "ceil", "fract", "mod", "min", "max", "clamp", "mix", "step", "smoothstep", "isnan",
      "isinf", "fma", "length", "distance", "dot", "cross", "normalize", "reflect", "refract", "any", "all", "not",
      "equal", "notEqual", "lessThan", "greaterThan", "lessThanEqual", "greaterThanEqual", "texture", "textureLod",
      "texelFetch", "textureSize", "textureQueryLevels", "textureSamples", "barrier", "memoryBarrierBuffer",
      "bitCount", "bitfieldReverse", "packHalf2x16", "unpackHalf2x16", "unpackUnorm4x8", "unpackSnorm4x8",
      "unpackUnorm2x16", "floatBitsToUint", "floatBitsToInt", "uintBitsToFloat", "intBitsToFloat"};
  // A leading underscore counts as reserved because the writer's own names start with one
  // (_div_int, _Block0_1, _in_loc0, _result): a shader's `_div_int` becomes `_div_int_` and leaves
  // the helper's name alone.
  return WORDS.count(name) != 0 || name.rfind("_", 0) == 0 || name.rfind("gl_", 0) == 0 ||
         name.find("__") != std::string_view::npos || type_family(name);
}

// Depends on the name alone, so a declaration and its uses agree without a table, provided both go
// through here. `sample` becomes `sample_`, and `a__b` becomes `a_ub_`.
std::string ident(const std::string& name) {
  if (!reserved_in_glsl(name)) return name;
  std::string text = name;
  // Runs of underscores are reserved in GLSL; a trailing one marks the name as renamed.
  for (std::size_t at; (at = text.find("__")) != std::string::npos;) text.replace(at, 2, "_u");
  return text + "_";
}

// Abstract integers are written as int, the type they take when nothing else is asked for. The
// default covers the float kinds.
std::string scalar_name(TypeKind k) {
  switch (k) {
    case TypeKind::Bool: return "bool";
    case TypeKind::I32:
    case TypeKind::AbstractInt: return "int";
    case TypeKind::U32: return "uint";
    default: return "float";
  }
}

// Goes before "vec" and "texture" alike: u32 gives "uvec3" and "utexture2D", and floats have no
// prefix.
std::string vector_prefix(TypeKind k) {
  switch (k) {
    case TypeKind::Bool: return "b";
    case TypeKind::I32:
    case TypeKind::AbstractInt: return "i";
    case TypeKind::U32: return "u";
    default: return "";
  }
}

// The GLSL image type of a WGSL texture: "texture2D", "utexture2DArray", ...
std::string texture_type(const Type& t) {
  // The name is tested before the element is read, so a depth texture gets the float form without
  // its element being looked at.
  const std::string prefix = t.name == "texture_depth_2d" ? "" : vector_prefix(t.element->kind);
  const std::string shape = t.name == "texture_1d"                ? "1D"
                            : t.name == "texture_2d_array"        ? "2DArray"
                            : t.name == "texture_3d"              ? "3D"
                            : t.name == "texture_cube"            ? "Cube"
                            : t.name == "texture_multisampled_2d" ? "2DMS"
                                                                  : "2D";
  return prefix + "texture" + shape;
}

// std140 (uniform) and std430 (storage) as GLSL lays a type out.
struct StdLayout {
  // The starting values are those of one 32-bit scalar.
  std::uint32_t align = 4, size = 4;
};

// The next multiple of `to`, or `value` itself if it is one already: round_up(12, 16) is (12 + 15)
// / 16 * 16 = 16. `to` must not be zero.
std::uint32_t round_up(std::uint32_t value, std::uint32_t to) { return (value + to - 1) / to * to; }

// One variable in scope under both names. The type is kept so that name() can convert an abstract
// constant where another type is wanted.
struct LocalName {
  std::string wgsl, glsl;
  TypeRef type;
};

// Keeps references to the checked module, the override values and the options, so all three must
// outlive it. Its text buffers only grow and nothing resets them, so one object serves one run().
class GlslWriter {
 public:
  GlslWriter(const Checked& c, const OverrideValues& values, const GlslOptions& options)
      : c_(c), m_(c.module), values_(values), opt_(options) {}

  // The order of the steps is the order of declaration GLSL asks for: structures, overrides,
  // constants, globals, functions, then main(). A constant may name an override, and a global's
  // initial value may name either.
  Glsl run() {
    // Values are matched to overrides by position, values_[i] to overrides[i], so the counts must
    // agree before the loop below indexes them.
    if (values_.size() != m_.overrides.size()) {
      throw GlslError{"the module has " + std::to_string(m_.overrides.size()) + " overrides but " +
                      std::to_string(values_.size()) + " values were given (apply_overrides gives them all)"};
    }
    const std::uint32_t entry_index = find_entry();
    const Function& entry = m_.functions[entry_index];
    // A structure ending in a runtime-sized array is left out, because global() writes its members
    // straight into the buffer block.
    for (std::uint32_t i = 0; i < m_.structs.size(); ++i) {
      if (!runtime_sized(*c_.struct_types[i])) ensure_type(*c_.struct_types[i]);
    }
    for (std::size_t i = 0; i < m_.overrides.size(); ++i) {
      const auto& o = m_.overrides[i];
      header_ += "const " + type_name(*o.type) + " " + ident(o.name) + " = " + override_text(*o.type, values_[i]) + ";\n";
    }
    for (const auto& k : m_.consts) {
      // A value that needs one of the helpers below is no constant expression to GLSL: it becomes
      // a global set before main runs, which is as constant as WGSL made it.
      const TypeRef t = concretize(k.type);
      // Uses are counted, not new helpers: a second constant calling the same helper adds no text
      // to helpers_ but is still no constant expression.
      const std::size_t helpers_before = helper_uses_;
      const std::string value = expr(*k.value);
      header_ += (helper_uses_ == helpers_before ? "const " : "") + type_name(*t) + " " + ident(k.name) + " = " + value + ";\n";
    }
    // Only globals the entry point reaches, directly or through calls, are declared; the others
    // take up no binding in the output.
    for (auto g : c_.uses[entry_index].globals) global(m_.globals[g], entry);

    // No prototypes are written, so this list has to put a function after the ones it calls.
    for (auto f : reached_functions(c_, entry_index)) function(f);
    Glsl out;
    // workgroup_size may hold fewer than three extents; those left out keep the values a new Glsl
    // has.
    for (std::size_t i = 0; i < entry.workgroup_size.size(); ++i) {
      // The checker held every extent to a constant from 1 to 1024.
      out.workgroup[i] = std::uint32_t(constant_integer(m_, *entry.workgroup_size[i]).value_or(1));
    }
    // Comes before the pieces are joined, since it still adds the inputs, outputs and local size
    // to header_.
    main_function(entry_index, out.workgroup);
    // GLSL wants #version ahead of everything else. The extension lets texelFetch and textureSize
    // take a texture that has no sampler with it.
    out.source = "#version 450\n#extension GL_EXT_samplerless_texture_functions : require\n\n";
    // Helpers go before the header because the initial value of a constant or private variable
    // there may call one. The helpers themselves use built-in types and other helpers only.
    for (const std::string* part : {&types_, &helpers_, &header_}) {
      if (!part->empty()) out.source += *part + "\n";
    }
    out.source += body_;
    return out;
  }

 private:
  const Checked& c_;
  const Module& m_;
  const OverrideValues& values_;
  const GlslOptions& opt_;
  // Kept apart because one expression may add to several of them: a `%` in a function body puts
  // its helper into helpers_ while the body line is still being composed.
  std::string types_, header_, helpers_, body_;
  // What has been written already, so it isn't written twice: structures by their WGSL name,
  // helpers by their GLSL name.
  std::set<std::string> defined_types_, defined_helpers_;
  // The variables in scope, innermost last.
  std::vector<LocalName> locals_;
  // The length of locals_ at each push() not yet popped.
  std::vector<std::size_t> marks_;
  // Counts every use of a helper, repeats included; run() compares it before and after a
  // constant's value.
  std::size_t helper_uses_ = 0;
  // Indentation in steps of four spaces; 1 is directly inside a function.
  int depth_ = 1;

  // The first function with the wanted name decides. A wrong stage is reported at that function's
  // position, while a missing name has no position to report.
  std::uint32_t find_entry() {
    for (std::uint32_t i = 0; i < m_.functions.size(); ++i) {
      const auto& f = m_.functions[i];
      if (f.name != opt_.entry) continue;
      if (f.stage != opt_.stage) glsl_fail(f.where, "'" + f.name + "' is not a " + stage_name(opt_.stage) + " entry point");
      return i;
    }
    throw GlslError{"no entry point '" + opt_.entry + "'"};
  }

  // ---- types ----

  std::string type_name(const Type& t) {
    // Naming an array also writes the structures it is made of. Naming a structure does not: its
    // declaration comes from ensure_type(), which run() calls for every structure without a
    // runtime-sized end.
    switch (t.kind) {
      case TypeKind::Void: return "void";
      case TypeKind::Vector: return vector_prefix(t.element->kind) + "vec" + std::to_string(t.width);
      case TypeKind::Matrix: return "mat" + std::to_string(t.width) + "x" + std::to_string(t.rows);
      case TypeKind::Array: {
        ensure_type(t);
        // GLSL writes arrays of arrays outermost first: array<array<f32, 2>, 3> is float[3][2].
        std::string dims;
        const Type* at = &t;
        // A count of 0 marks a runtime-sized array and gives empty brackets.
        for (; at->kind == TypeKind::Array; at = at->element.get()) dims += "[" + (at->count ? std::to_string(at->count) : "") + "]";
        return type_name(*at) + dims;
      }
      case TypeKind::Struct: return ident(t.name);
      // GLSL has no atomic type: an atomic<u32> is declared as a plain uint.
      case TypeKind::Atomic: return scalar_name(t.element->kind);
      case TypeKind::Sampler: return t.name == "sampler_comparison" ? "samplerShadow" : "sampler";
      case TypeKind::Texture: return texture_type(t);
      default: return scalar_name(t.kind);
    }
  }

  void ensure_type(const Type& t) {
    if (t.kind == TypeKind::Array) {
      ensure_type(*t.element);
    } else if (t.kind == TypeKind::Struct) {
      if (defined_types_.count(t.name)) return;
      // Members' types come first, as GLSL needs them declared. It also keeps the text whole:
      // without this pass, type_name() on an array member below could write the element's
      // structure into the middle of this one.
      for (const auto& mem : t.members) ensure_type(*mem.type);
      defined_types_.insert(t.name);
      types_ += "struct " + ident(t.name) + " {\n";
      for (const auto& mem : t.members) types_ += "    " + type_name(*mem.type) + " " + ident(mem.name) + ";\n";
      types_ += "};\n";
    }
  }

  // The zero value of a type, as a constructor.
  std::string zero_value(const Type& t) {
    // Spelled out because GLSL has no empty constructor like WGSL's `T()`. Used for that form, for
    // variables without an initial value and for clearing workgroup memory.
    switch (t.kind) {
      case TypeKind::Bool: return "false";
      case TypeKind::I32:
      case TypeKind::AbstractInt: return "0";
      case TypeKind::U32: return "0u";
      case TypeKind::F32:
      case TypeKind::AbstractFloat: return "0.0";
      case TypeKind::Vector:
      case TypeKind::Matrix: return type_name(t) + "(" + zero_value(*t.element) + ")";
      case TypeKind::Atomic: return zero_value(*t.element);
      case TypeKind::Array: {
        // Each element is listed, so the text grows with the array: array<u32, 3> gives
        // "uint[3](0u, 0u, 0u)". The array must have a fixed count.
        std::string text = type_name(t) + "(";
        for (std::uint32_t i = 0; i < t.count; ++i) text += (i ? ", " : "") + zero_value(*t.element);
        return text + ")";
      }
      case TypeKind::Struct: {
        std::string text = type_name(t) + "(";
        for (std::size_t i = 0; i < t.members.size(); ++i) text += (i ? ", " : "") + zero_value(*t.members[i].type);
        return text + ")";
      }
      default: return type_name(t) + "(0)";
    }
  }

  // GLSL's standard layout of `t`, failing where it differs from WGSL's (offsets, strides).
  StdLayout std_layout(const Type& t, bool std140, const std::string& where_name, Where where) {
    switch (t.kind) {
      // A vec3 is aligned to 16 bytes but takes up 12, so a float behind it lands at byte 12, not
      // 16.
      case TypeKind::Vector: return {t.width == 2 ? 8u : 16u, 4 * t.width};
      case TypeKind::Matrix: {
        // A two-row matrix has 8-byte columns in WGSL. std430 keeps them, but std140 widens them
        // to 16, so such a matrix passes in a storage buffer and is refused in a uniform one.
        const std::uint32_t column = std140 ? 16u : (t.rows == 2 ? 8u : 16u);
        if (column != t.align) {
          glsl_fail(where, "matrix " + type_text(t) + " in '" + where_name + "' has no column stride GLSL's " +
                               (std140 ? "std140" : "std430") + " layout matches");
        }
        return {column, column * t.width};
      }
      case TypeKind::Array: {
        StdLayout e = std_layout(*t.element, std140, where_name, where);
        // std140 raises an array's alignment, and with it the stride, to 16 bytes. For array<f32,
        // 4> that makes the stride 16 against WGSL's 4, which is refused; under std430 both are 4.
        const std::uint32_t align = std140 ? round_up(e.align, 16) : e.align;
        const std::uint32_t element_stride = round_up(e.size, align);
        if (element_stride != stride(t)) {
          glsl_fail(where, "array " + type_text(t) + " in '" + where_name + "' has a stride (" +
                               std::to_string(stride(t)) + ") GLSL's " + (std140 ? "std140" : "std430") +
                               " layout can't give it");
        }
        // A runtime-sized array has count 0 and is measured as one element.
        return {align, element_stride * std::max(t.count, 1u)};
      }
      case TypeKind::Struct: {
        // `at` runs along the members as GLSL would place them and is compared with WGSL's offset
        // each time. For a vec3<f32> followed by an f32 it goes 0, 12, 16, giving a structure of
        // 16 bytes aligned to 16.
        std::uint32_t align = 4, at = 0;
        for (const auto& mem : t.members) {
          StdLayout m = std_layout(*mem.type, std140, where_name, where);
          at = round_up(at, m.align);
          if (at != mem.offset) {
            glsl_fail(where, "member '" + mem.name + "' of " + t.name + " sits at byte " + std::to_string(mem.offset) +
                                 ", where GLSL's " + (std140 ? "std140" : "std430") + " layout puts it at " +
                                 std::to_string(at));
          }
          at += m.size;
          align = std::max(align, m.align);
        }
        // std140 aligns structures to 16 too, and the size follows: one holding a single f32 takes
        // 16 bytes here, so it fails the stride check above as the element of an array packed
        // every 4 bytes.
        if (std140) align = round_up(align, 16);
        return {align, round_up(at, align)};
      }
      case TypeKind::Atomic: return {4, 4};
      case TypeKind::Bool: glsl_fail(where, "a bool can't be stored in buffer '" + where_name + "'");
      default: return {4, 4};
    }
  }

  // ---- names ----

  void push() { marks_.push_back(locals_.size()); }
  // Drops what was declared since the matching push(). Calls must pair up, as marks_ may not be
  // empty here.
  void pop() {
    locals_.resize(marks_.back());
    marks_.pop_back();
  }
  // Call this after translating the initial value: from here on the name finds the new variable,
  // while in `let x = x + 1` the right-hand x is the outer one.
  std::string declare_local(const std::string& name, TypeRef type) {
    locals_.push_back({name, ident(name), std::move(type)});
    return locals_.back().glsl;
  }
  // Searches from the end so that an inner variable hides an outer one of the same name. The
  // pointer, null if there is none, holds only until locals_ changes.
  const LocalName* local(const std::string& name) const {
    for (auto it = locals_.rbegin(); it != locals_.rend(); ++it) {
      if (it->wgsl == name) return &*it;
    }
    return nullptr;
  }

  const GlobalVar* global_named(const std::string& name) const {
    for (const auto& g : m_.globals) {
      if (g.name == name) return &g;
    }
    return nullptr;
  }

  // Only these two spaces become GLSL blocks; the others are plain variables.
  static bool is_buffer(const GlobalVar& g) { return g.space == Space::Uniform || g.space == Space::Storage; }
  // A buffer holds its value as the block's one member `inner`, but a structure ending in a
  // runtime-sized array can't be a GLSL structure: its members are the block's own. WGSL never
  // reads or writes such a structure whole.
  static bool flattened(const GlobalVar& g) {
    return is_buffer(g) && g.type->kind == TypeKind::Struct && runtime_sized(*g.type);
  }

  // ---- globals ----

  void global(const GlobalVar& g, const Function& entry) {
    // Declares one global in header_. Buffers need both a group and a binding, which are read
    // below without a check.
    const std::string name = ident(g.name);
    const std::string at = g.group && g.binding
                               ? "set = " + std::to_string(*g.group) + ", binding = " + std::to_string(*g.binding)
                               : "";
    switch (g.space) {
      case Space::Private:
        // WGSL zeroes a private variable that has no initial value, while GLSL leaves it
        // undefined, so the zero is written out.
        header_ += type_name(*g.type) + " " + name + " = " + (g.init ? expr(*g.init) : zero_value(*g.type)) + ";\n";
        return;
      case Space::Workgroup:
        if (entry.stage != ShaderStage::Compute) {
          glsl_fail(g.where, "workgroup variable '" + g.name + "' used outside a compute shader");
        }
        // GLSL's shared variables take no initial value here; main_function() clears them instead.
        header_ += "shared " + type_name(*g.type) + " " + name + ";\n";
        return;
      case Space::Handle:
        header_ += "layout(" + at + ") uniform " + type_name(*g.type) + " " + name + ";\n";
        return;
      default: break;
    }
    const bool uniform = g.space == Space::Uniform;
    // Called for its failures, and the layout it returns is not needed. Accepting a mismatch would
    // let the shader read members at other bytes than WGSL's offsets name.
    std_layout(*g.type, uniform, g.name, g.where);
    std::string members;
    auto member = [&](const Type& t, const std::string& member_name) {
      // Names the element type and puts the open dimension after the member's name:
      // array<array<f32, 4>> becomes "float[4] inner[];".
      if (t.kind == TypeKind::Array && !t.count) {
        members += "    " + type_name(*t.element) + " " + member_name + "[];\n";
      } else {
        members += "    " + type_name(t) + " " + member_name + ";\n";
      }
    };
    if (flattened(g)) {
      for (const auto& mem : g.type->members) member(*mem.type, ident(mem.name));
    } else {
      member(*g.type, "inner");
    }
    // Named by set and binding, as in "_Block0_2". Expressions go through the instance name after
    // the closing brace, so this name appears nowhere else.
    const std::string block = "_Block" + std::to_string(*g.group) + "_" + std::to_string(*g.binding);
    // Each text begins by closing the layout( list opened on the next line, as in "layout(set = 0,
    // binding = 2, std430) readonly buffer _Block0_2 {".
    const std::string kind = uniform ? ", std140) uniform " : g.access == "read" ? ", std430) readonly buffer " : ", std430) buffer ";
    header_ += "layout(" + at + kind + block + " {\n" + members + "} " + name + ";\n";
  }

  // ---- expressions ----

  std::string name(const Expr& e) {
    // A Const may be declared in a function or in the module, so the scopes are tried first and
    // the module's constants below.
    if (e.refers == Expr::Refers::Local || e.refers == Expr::Refers::Param || e.refers == Expr::Refers::Const) {
      if (const LocalName* l = local(e.text)) return converted(l->glsl, *concretize(l->type), *e.type);
    }
    if (e.refers == Expr::Refers::Const) {
      for (const auto& k : m_.consts) {
        // With `const N = 4;`, a use typed f32 becomes "float(N)", because N itself was declared
        // as an int. A use as i32 stays "N".
        if (k.name == e.text) return converted(ident(e.text), *concretize(k.type), *e.type);
      }
    }
    if (e.refers == Expr::Refers::Global) {
      // The value of an ordinary buffer is the block's member, so `params` reads as
      // "params.inner". A flattened one has no such member, and member() handles its fields.
      const GlobalVar* g = global_named(e.text);
      if (g && is_buffer(*g) && !flattened(*g)) return ident(e.text) + ".inner";
    }
    return ident(e.text);
  }

  // A value of type `from` where `to` is wanted (an abstract constant used at another type).
  std::string converted(const std::string& text, const Type& from, const Type& to) {
    // `from` has to be concrete already, as both callers make it; `to` is made concrete here.
    // Equal types give the text back without a conversion.
    if (same(concretize(std::make_shared<const Type>(to)), std::make_shared<const Type>(from))) return text;
    return type_name(*concretize(std::make_shared<const Type>(to))) + "(" + text + ")";
  }

  std::string args_text(const Expr& e, std::size_t first = 0) {
    std::string text;
    for (std::size_t i = first; i < e.args.size(); ++i) text += (i > first ? ", " : "") + expr(*e.args[i]);
    return text;
  }

  // An index held to the container's last element, as WGSL reads out of range at an element
  // of the container. Constant indices the checker already held to range.
  std::string bounded_index(const Expr& base, const Expr& at, std::uint32_t count) {
    // For an array of 8 the index i becomes "min(uint(i), 7u)". The cast turns a negative index
    // into a huge one, so -1 also ends at element 7.
    const std::string index = expr(at);
    if (constant_integer(m_, at)) return index;
    // A count of 0 means the length is known only at run time, so the buffer is asked for it.
    const std::string last = count ? std::to_string(count - 1) + "u" : "(uint(" + expr(base) + ".length()) - 1u)";
    return "min(uint(" + index + "), " + last + ")";
  }

  std::string member(const Expr& e) {
    const Expr& base = *e.args[0];
    // On a vector this is a swizzle such as .xyz, which GLSL spells the same way, so it must not
    // pass through ident().
    if (base.type->kind != TypeKind::Struct) return expr(base) + "." + e.text;
    if (base.kind == ExprKind::Name && base.refers == Expr::Refers::Global) {
      const GlobalVar* g = global_named(base.text);
      // The fields of a flattened buffer belong to the block itself, so there is no ".inner" in
      // between.
      if (g && flattened(*g)) return ident(base.text) + "." + ident(e.text);
    }
    return expr(base) + "." + ident(e.text);
  }

  // Translates a tree from the leaves up. Operators come back in parentheses, so callers can join
  // the pieces without thinking about GLSL's precedence.
  std::string expr(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Literal: return c_literal(e);
      case ExprKind::Name: return name(e);
      case ExprKind::Member: return member(e);
      case ExprKind::Index: {
        const Expr& base = *e.args[0];
        const Type& t = *base.type;
        // Vectors and matrices are bounded by their width; for a matrix that is its number of
        // columns, which is what indexing it picks.
        const std::uint32_t count = t.kind == TypeKind::Array ? t.count : t.width;
        return expr(base) + "[" + bounded_index(base, *e.args[1], count) + "]";
      }
      case ExprKind::Unary: return unary(e);
      // Takes the parts, not the node, so that a compound assignment, which has no binary node,
      // can use it too.
      case ExprKind::Binary: return binary(e.text, *e.args[0], *e.args[1], *e.type, e.where);
      case ExprKind::Call: return call(e);
    }
    return {};
  }

  std::string unary(const Expr& e) {
    const Expr& a = *e.args[0];
    // GLSL's ! takes a single bool only.
    if (e.text == "!" && a.type->kind == TypeKind::Vector) return "not(" + expr(a) + ")";
    // GLSL has no pointers. The one use of & that does get through is arrayLength's argument,
    // where builtin() steps past the & without coming here.
    if (e.text == "&" || e.text == "*") glsl_fail(e.where, "pointer expression '" + e.text + "'");
    // The parentheses also keep a double negation from running together: -(-x) becomes "(-(-x))",
    // not "--x".
    return "(" + e.text + expr(a) + ")";
  }

  // A helper function, defined once, under `name`; called at every use of the helper.
  void define_helper(const std::string& name, const std::string& text) {
    // Counted before the check for repeats, since run() needs to see a use even when the text
    // exists already.
    ++helper_uses_;
    if (defined_helpers_.insert(name).second) helpers_ += text;
  }

  // Makes a type's name fit inside a function's name by turning brackets and the like into
  // underscores. The cast matters because isalnum() is undefined for negative chars.
  static std::string tag(const std::string& type) {
    std::string text;
    for (char ch : type) text += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return text;
  }

  // WGSL's integer division and remainder: by zero gives the dividend (the remainder 0), and the
  // one overflowing quotient, INT_MIN / -1, gives INT_MIN (the remainder 0). Vectors go
  // component by component.
  std::string division_helper(const Type& t, bool modulo) {
    const Type& s = scalar_of(t);
    const std::string scalar_type = scalar_name(s.kind);
    const std::string scalar_helper = std::string(modulo ? "_mod_" : "_div_") + scalar_type;
    const bool signed_int = s.kind == TypeKind::I32 || s.kind == TypeKind::AbstractInt;  // a constant's abstract int is i32 here
    // INT_MIN is spelled as a difference because 2147483648 does not fit an int literal before the
    // minus is applied.
    std::string bad = signed_int ? "b == 0 || (a == (-2147483647 - 1) && b == -1)" : "b == 0u";
    // In the bad cases the divisor becomes 1: 7 / 0 gives 7 / 1 = 7, and the remainder 7 - 1 * 7 =
    // 0. The remainder is built from the quotient because GLSL leaves % undefined for negative
    // operands: -7 % 3 gives -7 - 3 * -2 = -1.
    define_helper(scalar_helper, scalar_type + " " + scalar_helper + "(" + scalar_type + " a, " + scalar_type + " b) {\n    " +
                                     scalar_type + " d = (" + bad + ") ? " + (signed_int ? "1" : "1u") +
                                     " : b;\n    return " + (modulo ? "a - d * (a / d)" : "a / d") + ";\n}\n");
    if (t.kind != TypeKind::Vector) return scalar_helper;
    const std::string type = type_name(t), helper = scalar_helper + std::to_string(t.width);
    std::string parts;
    for (std::uint32_t i = 0; i < t.width; ++i) {
      const std::string at = "[" + std::to_string(i) + "]";
      parts += std::string(i ? ", " : "") + scalar_helper + "(a" + at + ", b" + at + ")";
    }
    // Added after the scalar helper it calls, so that one is declared first. An i32 vector of
    // three gets "_div_int3".
    define_helper(helper, type + " " + helper + "(" + type + " a, " + type + " b) {\n    return " + type + "(" + parts + ");\n}\n");
    return helper;
  }

  // Makes a scalar operand the result's vector type when the other one is a vector.
  std::string broadcast(const Expr& operand, const std::string& text, const Type& result) {
    // The operators accept a scalar beside a vector, but the helper functions take two arguments
    // of one type: dividing a vec3<i32> by s passes "ivec3(s)".
    if (result.kind == TypeKind::Vector && operand.type->kind != TypeKind::Vector) return type_name(result) + "(" + text + ")";
    return text;
  }

  std::string binary(const std::string& op, const Expr& a, const Expr& b, const Type& result, Where where) {
    // Each operand's text appears once in every form returned below. That is why the guarded
    // operations are functions: written inline, they would repeat their operands.
    const std::string left = expr(a), right = expr(b);
    const Type& operand = *a.type;
    const bool vector_operands = operand.kind == TypeKind::Vector || b.type->kind == TypeKind::Vector;
    static const std::map<std::string, std::string, std::less<>> COMPARE = {
        {"<", "lessThan"}, {">", "greaterThan"}, {"<=", "lessThanEqual"}, {">=", "greaterThanEqual"},
        {"==", "equal"},   {"!=", "notEqual"}};
    // GLSL's == on vectors gives one bool for the whole, and its < takes no vectors; these
    // functions give one bool per component, as WGSL does.
    if (auto it = COMPARE.find(op); it != COMPARE.end() && operand.kind == TypeKind::Vector) {
      return it->second + "(" + left + ", " + right + ")";
    }
    if (op == "%" && is_float(result)) {
      // WGSL's remainder truncates, while GLSL's mod() floors. For -7.5 % 2.0 this gives -7.5 -
      // 2.0 * -3.0 = -1.5, where mod() would give 0.5.
      const std::string type = type_name(result), helper = "_fmod_" + tag(type);
      define_helper(helper, type + " " + helper + "(" + type + " a, " + type + " b) {\n    return a - b * trunc(a / b);\n}\n");
      return helper + "(" + broadcast(a, left, result) + ", " + broadcast(b, right, result) + ")";
    }
    if ((op == "/" || op == "%") && is_integer(result)) {
      const auto divisor = constant_integer(m_, b);
      // The plain operator is enough when a known divisor rules out zero and the overflow. Signed
      // % goes to the helper even then, because of negative dividends: `i / 4` and `u % 4u` stay,
      // `i % 4` becomes "_mod_int(i, 4)".
      const bool plain = divisor && *divisor != 0 && (!is_signed(result) || (op == "/" && *divisor != -1));
      if (!plain) {
        return division_helper(result, op == "%") + "(" + broadcast(a, left, result) + ", " + broadcast(b, right, result) + ")";
      }
    }
    if ((op == "<<" || op == ">>") && !constant_integer(m_, b)) {
      // WGSL takes a shift amount modulo 32, and GLSL leaves 32 and above undefined. A shift by 33
      // becomes 33 & 31 = 1.
      const std::string mask = b.type->kind == TypeKind::Vector ? type_name(*b.type) + "(31u)" : "31u";
      return "(" + left + " " + op + " (" + right + " & " + mask + "))";
    }
    if ((op == "&" || op == "|" || op == "^") && scalar_of(result).kind == TypeKind::Bool) {
      // Both sides evaluated, as WGSL's bitwise operators on bools do.
      const std::string as_uint = result.kind == TypeKind::Vector ? "uvec" + std::to_string(result.width) : "uint";
      // GLSL has no & | ^ on bools, so they go through 0 and 1: `a & b` becomes "bool(uint(a) &
      // uint(b))".
      return type_name(result) + "(" + as_uint + "(" + left + ") " + op + " " + as_uint + "(" + right + "))";
    }
    if (op == "&&" || op == "||") {
      if (vector_operands) glsl_fail(where, "'" + op + "' on vectors");
    }
    return "(" + left + " " + op + " " + right + ")";
  }

  std::string call(const Expr& e) {
    // What the checker bound the name to decides, not its spelling, so a shader's function that
    // shares a built-in's name is still called as a function.
    if (e.refers == Expr::Refers::Function) return ident(e.text) + "(" + args_text(e) + ")";
    if (e.refers == Expr::Refers::Type) return construct(e);
    return builtin(e);
  }

  // A float-to-integer conversion saturates in WGSL; GLSL leaves values out of range undefined.
  std::string to_integer(const Type& to, const std::string& value, bool vector_value, std::uint32_t width) {
    const bool is_unsigned = scalar_of(to).kind == TypeKind::U32;
    // The upper bounds are the largest 32-bit floats that fit: 2^32 - 256 and 2^31 - 128. The
    // integer maxima themselves would round up to 2^32 and 2^31, which are out of range again.
    const std::string lo = is_unsigned ? "0.0" : "-2147483648.0", hi = is_unsigned ? "4294967040.0" : "2147483520.0";
    const std::string bound_type = vector_value ? "vec" + std::to_string(width) : "float";
    return type_name(to) + "(clamp(" + value + ", " + bound_type + "(" + lo + "), " + bound_type + "(" + hi + ")))";
  }

  std::string construct(const Expr& e) {
    const Type& t = *e.type;
    const std::string type = type_name(t);
    // `T()` is WGSL's zero value. It has to be handled before the lines below look at the first
    // argument.
    if (e.args.empty()) return zero_value(t);
    const bool integer_target = (is_scalar(t) || t.kind == TypeKind::Vector) && is_integer(t);
    // Only a conversion of like shape saturates here: scalar to scalar, or vector to vector.
    if (e.args.size() == 1 && integer_target && is_float(*e.args[0]->type) && (is_scalar(*e.args[0]->type) == is_scalar(t))) {
      return to_integer(t, expr(*e.args[0]), t.kind == TypeKind::Vector, t.width);
    }
    // A conversion to the type the value already has is dropped.
    if (is_scalar(t) && same(e.args[0]->type, e.type)) return expr(*e.args[0]);
    return type + "(" + args_text(e) + ")";
  }

  std::string texture_call(const Expr& e) {
    const std::string& n = e.text;
    const Expr& tex_expr = *e.args[0];
    const Type& tex = *tex_expr.type;
    const std::string t = expr(tex_expr);
    const bool arrayed = tex.name == "texture_2d_array", ms = tex.name == "texture_multisampled_2d";
    const bool depth = tex.name == "texture_depth_2d", cube = tex.name == "texture_cube";
    // The number of coordinates without the array layer, which travels separately.
    const std::uint32_t dims = tex.name == "texture_1d" ? 1 : (tex.name == "texture_3d" || cube) ? 3 : 2;
    const std::string size_type = dims == 1 ? "uint" : "uvec" + std::to_string(dims);
    auto swizzle = [&](const std::string& value) {
      if (cube) return "uvec3(" + value + ".xyy)";
      // GLSL reports an array's layer count as the third component of its size; WGSL's
      // textureDimensions leaves it out. The result is also made unsigned, since textureSize
      // returns ints.
      if (arrayed) return "uvec2(" + value + ".xy)";
      return size_type + "(" + value + ")";
    };
    if (n == "textureDimensions") {
      if (ms) return swizzle("textureSize(" + t + ")");
      // Without a level argument WGSL means level 0, which GLSL wants spelled out.
      return swizzle("textureSize(" + t + ", " + (e.args.size() > 1 ? "int(" + expr(*e.args[1]) + ")" : "0") + ")");
    }
    if (n == "textureNumLevels") return "uint(textureQueryLevels(" + t + "))";
    if (n == "textureNumLayers") return "uint(textureSize(" + t + ", 0).z)";
    if (n == "textureNumSamples") return "uint(textureSamples(" + t + "))";
    if (n == "textureLoad") return texture_load(e, tex, dims, arrayed, ms, depth);
    // Cuts everything up to and including "texture": "texture2DArray" leaves "2DArray", for
    // "sampler2DArray(t, s)". A prefix is dropped too, as WGSL samples float textures only.
    const std::string shape = texture_type(tex).substr(texture_type(tex).find("texture") + 7);
    const std::string sampled = "sampler" + shape + "(" + t + ", " + expr(*e.args[1]) + ")";
    std::string coords = expr(*e.args[2]);
    std::size_t next = 3;
    // GLSL takes the layer as a third float coordinate. `next` steps past it, so that it points at
    // the level for both arrayed and plain textures.
    if (arrayed) coords = "vec3(" + coords + ", float(" + expr(*e.args[next++]) + "))";
    std::string text;
    if (n == "textureSampleLevel") {
      // The cast is for depth textures, whose level is an integer in WGSL.
      text = "textureLod(" + sampled + ", " + coords + ", float(" + expr(*e.args[next]) + "))";
    } else {
      text = "texture(" + sampled + ", " + coords + ")";
    }
    // Sampling through a sampler2D gives four components, while WGSL's depth textures give one
    // float, held in x.
    return depth ? text + ".x" : text;
  }

  // textureLoad with its coordinates, layer and level held inside the texture, as WGSL reads
  // out-of-range texels at a texel of the texture: each one clamped to its nearest edge. One
  // helper per texture type, in signed integers.
  std::string texture_load(const Expr& e, const Type& tex, std::uint32_t dims, bool arrayed, bool ms, bool depth) {
    const std::string image = texture_type(tex);
    // A depth texture is a texture2D too, but its loads return one float.
    const std::string helper = "_load_" + (depth ? std::string("depth2D") : image);
    const std::string texel = depth ? "float" : vector_prefix(tex.element->kind) + "vec4";
    const std::string coord = dims == 1 ? "int" : "ivec" + std::to_string(dims);
    const std::string params = image + " t, " + coord + " c" + (arrayed ? ", int layer" : "") + ", int l";
    std::string body;
    if (ms) {
      // Multisampled textures have a single level, so the last argument is a sample index here,
      // held below the sample count.
      body = "    return texelFetch(t, clamp(c, " + coord + "(0), textureSize(t) - 1), clamp(l, 0, textureSamples(t) - 1));\n";
    } else {
      // Uses the level already clamped in the helper, because the size to clamp against depends on
      // it. On a level 256 texels wide, x = 300 becomes 255 and x = -5 becomes 0.
      const std::string size = "textureSize(t, level)";
      std::string at = "clamp(c, " + coord + "(0), " + size + (arrayed ? ".xy" : "") + " - 1)";
      if (arrayed) at = "ivec3(" + at + ", clamp(layer, 0, " + size + ".z - 1))";
      body = "    int level = clamp(l, 0, textureQueryLevels(t) - 1);\n    return texelFetch(t, " + at + ", level)" +
             (depth ? ".x" : "") + ";\n";
    }
    define_helper(helper, texel + " " + helper + "(" + params + ") {\n" + body + "}\n");
    std::string args = expr(*e.args[0]) + ", " + as_int(*e.args[1], coord);
    std::size_t next = 2;
    if (arrayed) args += ", " + as_int(*e.args[next++], "int");
    // The last argument is the level, or the sample index for a multisampled texture; `next` has
    // moved past the layer if there is one.
    args += ", " + as_int(*e.args[next], "int");
    return helper + "(" + args + ")";
  }

  // An i32 or u32 (vector) argument as `int_type`; u32 values past i32's range are held to its
  // largest, so they stay past the texture's far edge.
  std::string as_int(const Expr& e, const std::string& int_type) {
    const std::string value = expr(e);
    // Without the cap below, the u32 4294967295 would turn into -1 and be clamped to texel 0, the
    // wrong edge. Capped at 0x7FFFFFFF, it clamps to the last texel.
    if (scalar_of(*e.type).kind != TypeKind::U32) return int_type + "(" + value + ")";
    const std::string largest = e.type->kind == TypeKind::Vector ? "uvec" + std::to_string(e.type->width) + "(0x7FFFFFFFu)"
                                                                 : "0x7FFFFFFFu";
    return int_type + "(min(" + value + ", " + largest + "))";
  }

  std::string pack_helper(const std::string& n) {
    const std::string helper = "_" + n;
    if (n == "pack4x8unorm") {
      // WGSL rounds with floor(0.5 + x), while GLSL's own packing uses round(), which may go
      // either way at a half. Here 0.5 gives floor(0.5 + 127.5) = 128. The first component lands
      // in the lowest byte.
      define_helper(helper, "uint _pack4x8unorm(vec4 e) {\n"
                            "    uvec4 q = uvec4(floor(0.5 + 255.0 * min(vec4(1.0), max(vec4(0.0), e))));\n"
                            "    return q.x | (q.y << 8) | (q.z << 16) | (q.w << 24);\n}\n");
    } else if (n == "pack4x8snorm") {
      // Goes through ivec4 because converting a negative float to unsigned is undefined. -1.0
      // gives floor(-126.5) = -127, and the mask keeps its low byte, 0x81, so the sign bits don't
      // spill into the other components.
      define_helper(helper, "uint _pack4x8snorm(vec4 e) {\n"
                            "    uvec4 q = uvec4(ivec4(floor(0.5 + 127.0 * min(vec4(1.0), max(vec4(-1.0), e))))) & 0xFFu;\n"
                            "    return q.x | (q.y << 8) | (q.z << 16) | (q.w << 24);\n}\n");
    } else {
      // builtin() passes three names only, so this is pack2x16unorm. The first component takes the
      // low 16 bits.
      define_helper(helper, "uint _pack2x16unorm(vec2 e) {\n"
                            "    uvec2 q = uvec2(floor(0.5 + 65535.0 * min(vec2(1.0), max(vec2(0.0), e))));\n"
                            "    return q.x | (q.y << 16);\n}\n");
    }
    return helper;
  }

  std::string bitcast(const Expr& e) {
    const Type& to = *e.type;
    const Type& from = *e.args[0]->type;
    const std::string value = expr(*e.args[0]);
    const TypeKind f = scalar_of(from).kind, t = scalar_of(to).kind;
    if (f == t) return value;
    // These GLSL functions keep the bits and accept scalars and vectors alike, so the shape needs
    // no case of its own.
    if (f == TypeKind::F32) return std::string(t == TypeKind::U32 ? "floatBitsToUint(" : "floatBitsToInt(") + value + ")";
    if (t == TypeKind::F32) return std::string(f == TypeKind::U32 ? "uintBitsToFloat(" : "intBitsToFloat(") + value + ")";
    return type_name(to) + "(" + value + ")";  // i32 and u32 convert bit for bit
  }

  std::string builtin(const Expr& e) {
    const std::string& n = e.text;
    auto arg = [&](std::size_t i) { return expr(*e.args[i]); };
    // Built-ins whose arguments carry over unchanged in order. `round` maps to roundEven, as WGSL
    // rounds halves to even (2.5 gives 2) and GLSL leaves halves of round() open. `atan2` maps to
    // the two-argument form of atan.
    static const std::map<std::string, std::string, std::less<>> SAME_MEANING = {
        {"sin", "sin"},       {"cos", "cos"},         {"tan", "tan"},          {"asin", "asin"},
        {"acos", "acos"},     {"atan", "atan"},       {"exp", "exp"},          {"exp2", "exp2"},
        {"log", "log"},       {"log2", "log2"},       {"sqrt", "sqrt"},        {"inverseSqrt", "inversesqrt"},
        {"floor", "floor"},   {"ceil", "ceil"},       {"round", "roundEven"},  {"trunc", "trunc"},
        {"fract", "fract"},   {"normalize", "normalize"}, {"min", "min"},      {"max", "max"},
        {"atan2", "atan"},    {"pow", "pow"},         {"step", "step"},        {"distance", "distance"},
        {"cross", "cross"},   {"smoothstep", "smoothstep"}, {"fma", "fma"},    {"length", "length"},
        {"reverseBits", "bitfieldReverse"}, {"unpack4x8unorm", "unpackUnorm4x8"},
        {"unpack4x8snorm", "unpackSnorm4x8"}, {"unpack2x16unorm", "unpackUnorm2x16"},
        {"unpack2x16float", "unpackHalf2x16"}, {"pack2x16float", "packHalf2x16"}, {"degrees", "degrees"},
        {"radians", "radians"}, {"sign", "sign"}};
    // GLSL has no abs() for unsigned values, where it would change nothing anyway.
    if (n == "abs") return e.type->kind == TypeKind::U32 || scalar_of(*e.type).kind == TypeKind::U32 ? arg(0) : "abs(" + arg(0) + ")";
    if (n == "dot" && is_integer(*e.type)) {
      // GLSL's dot takes floats only.
      const Type& v = *e.args[0]->type;
      const std::string type = type_name(v), helper = "_dot_" + type;
      std::string sum;
      for (std::uint32_t i = 0; i < v.width; ++i) {
        const std::string at = "[" + std::to_string(i) + "]";
        sum += std::string(i ? " + " : "") + "a" + at + " * b" + at;
      }
      // For vec2<i32> the body is "return a[0] * b[0] + a[1] * b[1];". A function lets each
      // argument be evaluated once although every component is read.
      define_helper(helper, type_name(*e.type) + " " + helper + "(" + type + " a, " + type + " b) {\n    return " + sum + ";\n}\n");
      return helper + "(" + arg(0) + ", " + arg(1) + ")";
    }
    if (n == "dot") return "dot(" + args_text(e) + ")";
    if (auto it = SAME_MEANING.find(n); it != SAME_MEANING.end()) return it->second + "(" + args_text(e) + ")";
    // The bounds are built in the result's type, so a vector gets vector bounds.
    if (n == "saturate") return "clamp(" + arg(0) + ", " + type_name(*e.type) + "(0.0), " + type_name(*e.type) + "(1.0))";
    // WGSL's clamp is min(max(e, low), high) whatever the bounds; GLSL's is undefined for low > high.
    if (n == "clamp") return "min(max(" + arg(0) + ", " + arg(1) + "), " + arg(2) + ")";
    if (n == "mix") return "mix(" + args_text(e) + ")";
    // select(f, t, condition): GLSL's mix picks by a vector of bools; a single bool picks a whole value.
    if (n == "select") {
      if (e.args[2]->type->kind == TypeKind::Vector) return "mix(" + arg(0) + ", " + arg(1) + ", " + arg(2) + ")";
      return "(" + arg(2) + " ? " + arg(1) + " : " + arg(0) + ")";
    }
    // GLSL's any() and all() take vectors only; for a single bool the answer is the bool itself.
    if (n == "any" || n == "all") return e.args[0]->type->kind == TypeKind::Vector ? n + "(" + arg(0) + ")" : arg(0);
    if (n == "countOneBits") return type_name(*e.type) + "(bitCount(" + arg(0) + "))";  // GLSL counts as int
    if (n == "pack4x8unorm" || n == "pack4x8snorm" || n == "pack2x16unorm") return pack_helper(n) + "(" + arg(0) + ")";
    if (n == "bitcast") return bitcast(e);
    if (n == "arrayLength") {
      const Expr& pointer = *e.args[0];
      // The argument is an & expression, and its operand is the array: arrayLength(&data) becomes
      // "uint(data.inner.length())". GLSL's length() is signed, hence the cast.
      return "uint(" + expr(*pointer.args[0]) + ".length())";
    }
    if (n == "workgroupBarrier") return "barrier()";
    // Two statements in one string, with the last semicolon left to statement(). It works because
    // a barrier returns nothing and so stands as a statement of its own.
    if (n == "storageBarrier") return "memoryBarrierBuffer(); barrier()";
    // Tested after the named built-ins. What matches nothing is refused by name and position.
    if (n.rfind("texture", 0) == 0) return texture_call(e);
    glsl_fail(e.where, "built-in function '" + n + "'");
  }

  // ---- statements ----

  std::string pad() const { return std::string(std::size_t(depth_) * 4, ' '); }
  void line(const std::string& text) { body_ += pad() + text + "\n"; }

  // Gives the list its own scope but writes no braces; those are the caller's.
  void block(const std::vector<StmtPtr>& list) {
    push();
    for (const auto& s : list) statement(*s);
    pop();
  }

  // Raises the indentation around block(). function() calls block() directly, since it has already
  // set the depth.
  void nested(const std::vector<StmtPtr>& list) {
    ++depth_;
    block(list);
    --depth_;
  }

  // A statement as it stands in a for loop's header (no indent, no semicolon).
  std::string inline_statement(const Stmt& s) {
    // statement() also sends its simple statements here and adds the indent and semicolon, so both
    // places share one translation.
    switch (s.kind) {
      case StmtKind::Let:
      case StmtKind::Const:
      case StmtKind::Var: {
        const TypeRef type = concretize(s.type);
        // A WGSL variable without an initial value starts at zero, while a GLSL one would be
        // undefined. The value is translated before declare_local(), so it can still refer to an
        // outer variable of the same name.
        const std::string value = s.value ? expr(*s.value) : zero_value(*type);
        const std::string name = declare_local(s.name, type);
        return (s.kind == StmtKind::Const ? "const " : "") + type_name(*type) + " " + name + " = " + value;
      }
      case StmtKind::Assign: {
        // WGSL's `_ = value` evaluates and drops the value; a bare expression does the same in
        // GLSL.
        if (s.name == "_=") return expr(*s.value);
        const std::string target = expr(*s.target);
        if (s.name == "=") return target + " = " + expr(*s.value);
        const std::string op = s.name.substr(0, s.name.size() - 1);
        // These operators mean the same in both languages, so GLSL's compound form will do. The
        // rest need the guards or conversions binary() adds: for an i32, `x %= 3` becomes "x =
        // _mod_int(x, 3)".
        const bool direct = (op == "+" || op == "-" || op == "*") ||
                            ((op == "&" || op == "|" || op == "^") && scalar_of(*s.target->type).kind != TypeKind::Bool);
        if (direct) return target + " " + s.name + " " + expr(*s.value);
        return target + " = " + binary(op, *s.target, *s.value, *s.target->type, s.where);
      }
      case StmtKind::Increment: return expr(*s.target) + "++";
      case StmtKind::Decrement: return expr(*s.target) + "--";
      case StmtKind::Call: return expr(*s.value);
      default: glsl_fail(s.where, "this statement inside a for loop's header");
    }
  }

  // An if statement's body and its else branches, down an else-if chain.
  void if_rest(const Stmt& s) {
    // The caller has already written the opening "if (...) {", and this closes it. Each else-if
    // recurses with its own line written, so a long chain stays at one level of indentation.
    nested(s.body);
    if (!s.otherwise) {
      line("}");
    } else if (s.otherwise->kind == StmtKind::If) {
      line("} else if (" + expr(*s.otherwise->value) + ") {");
      if_rest(*s.otherwise);
    } else {
      line("} else {");
      nested(s.otherwise->body);
      line("}");
    }
  }

  void statement(const Stmt& s) {
    switch (s.kind) {
      case StmtKind::Block:
        line("{");
        nested(s.body);
        line("}");
        return;
      case StmtKind::If:
        line("if (" + expr(*s.value) + ") {");
        if_rest(s);
        return;
      case StmtKind::For: {
        // The loop's variable lives in a scope around the whole loop, so it is visible to the
        // condition, the step and the body, and gone after pop().
        push();
        // Has to run before the condition and the step are translated, because it declares the
        // variable they look up.
        const std::string init = s.init ? inline_statement(*s.init) : "";
        const std::string cond = s.value ? expr(*s.value) : "";
        const std::string step = s.step ? inline_statement(*s.step) : "";
        line("for (" + init + "; " + cond + "; " + step + ") {");
        nested(s.body);
        line("}");
        pop();
        return;
      }
      case StmtKind::While:
      case StmtKind::Loop:
        // A `loop` without a condition runs until something in its body leaves it, hence "true".
        line("while (" + (s.value ? expr(*s.value) : std::string("true")) + ") {");
        nested(s.body);
        line("}");
        return;
      case StmtKind::Break: line("break;"); return;
      case StmtKind::Continue: line("continue;"); return;
      case StmtKind::Discard: line("discard;"); return;
      case StmtKind::Return: line(s.value ? "return " + expr(*s.value) + ";" : "return;"); return;
      default: line(inline_statement(s) + ";"); return;
    }
  }

  // ---- functions ----

  // Every function, the entry point included, is a GLSL function; main() feeds the entry point
  // its inputs and stores its outputs.
  void function(std::uint32_t index) {
    const Function& f = m_.functions[index];
    // Nothing carries over from the function before: parameters go into the outer scope pushed
    // here and the body's variables into the one block() adds.
    locals_.clear();
    marks_.clear();
    push();
    std::string signature = type_name(*f.result_type) + " " + ident(f.name) + "(";
    for (std::size_t i = 0; i < f.params.size(); ++i) {
      signature += (i ? ", " : "") + type_name(*f.params[i].type) + " " + declare_local(f.params[i].name, f.params[i].type);
    }
    body_ += signature + ") {\n";
    depth_ = 1;
    block(f.body);
    body_ += "}\n\n";
    pop();
  }

  // The GLSL value of a built-in input, as WGSL types it.
  static std::string builtin_input(const std::string& n) {
    // The casts are where GLSL's variable is an int and WGSL's a u32; the compute built-ins are
    // unsigned already. `position` as an input is the fragment's, so it is gl_FragCoord.
    static const std::map<std::string, std::string, std::less<>> INPUTS = {
        {"vertex_index", "uint(gl_VertexIndex)"},
        {"instance_index", "uint(gl_InstanceIndex)"},
        {"position", "gl_FragCoord"},
        {"front_facing", "gl_FrontFacing"},
        {"sample_index", "uint(gl_SampleID)"},
        {"sample_mask", "uint(gl_SampleMaskIn[0])"},
        {"global_invocation_id", "gl_GlobalInvocationID"},
        {"local_invocation_id", "gl_LocalInvocationID"},
        {"local_invocation_index", "gl_LocalInvocationIndex"},
        {"workgroup_id", "gl_WorkGroupID"},
        {"num_workgroups", "gl_NumWorkGroups"}};
    // The name must be in the table, as at() throws for others.
    return INPUTS.at(n);
  }

  std::string interpolation(const std::vector<Attribute>& attributes) {
    const Attribute* i = find_attribute(attributes, "interpolate");
    if (!i || i->args.empty()) return "";
    const std::string& kind = i->args[0]->text;
    // Perspective-correct interpolation is GLSL's default and gets no word. The texts end in a
    // space because they stand right before "in" or "out": (linear, centroid) gives "noperspective
    // centroid ".
    std::string text = kind == "flat" ? "flat " : kind == "linear" ? "noperspective " : "";
    // A flat value isn't interpolated, so where it is sampled adds nothing.
    if (i->args.size() > 1 && kind != "flat") {
      const std::string& where = i->args[1]->text;
      if (where == "centroid") text += "centroid ";
      else if (where == "sample") text += "sample ";
    }
    return text;
  }

  std::uint32_t location_of(const std::vector<Attribute>& attributes) {
    // The location must be there, since the result of the search is used unchecked; input() and
    // output() rule out built-ins first.
    return std::uint32_t(constant_integer(m_, *find_attribute(attributes, "location")->args[0]).value_or(0));
  }

  // One input: a built-in's GLSL value, or a location's input variable (declared here).
  std::string input(const std::vector<Attribute>& attributes, const Type& type) {
    // Built-ins need no declaration. A location adds one to header_ as a side effect, such as
    // "layout(location = 2) flat in uint _in_loc2;", so call this once per input.
    if (const Attribute* b = find_attribute(attributes, "builtin")) return builtin_input(b->args[0]->text);
    const std::uint32_t at = location_of(attributes);
    const std::string name = "_in_loc" + std::to_string(at);
    header_ += "layout(location = " + std::to_string(at) + ") " + interpolation(attributes) + "in " + type_name(type) + " " +
               name + ";\n";
    return name;
  }

  // Stores one output: a built-in, or a location's output variable (declared here).
  void output(const std::vector<Attribute>& attributes, const Type& type, const std::string& value) {
    if (const Attribute* b = find_attribute(attributes, "builtin")) {
      const std::string& n = b->args[0]->text;
      if (n == "position") {
        // Invariance is a redeclaration at global scope in GLSL, so it goes to the header, while
        // the assignment goes into main().
        if (find_attribute(attributes, "invariant")) header_ += "invariant gl_Position;\n";
        line("gl_Position = " + value + ";");
      } else if (n == "frag_depth") {
        line("gl_FragDepth = " + value + ";");
      } else {
        // The remaining built-in output is the sample mask. GLSL keeps it as an array of ints; the
        // first holds samples 0 to 31, all that a u32 can describe.
        line("gl_SampleMask[0] = int(" + value + ");");
      }
      return;
    }
    const std::uint32_t at = location_of(attributes);
    const std::string name = "_out_loc" + std::to_string(at);
    header_ += "layout(location = " + std::to_string(at) + ") " + interpolation(attributes) + "out " + type_name(type) +
               " " + name + ";\n";
    line(name + " = " + value + ";");
  }

  const StructDecl& declaration_of(const Type& t) const {
    // Attributes are read from the declaration, not from the Type. The structure must be one of
    // this module's, as a failed search would be dereferenced.
    return *std::find_if(m_.structs.begin(), m_.structs.end(), [&](const StructDecl& s) { return s.name == t.name; });
  }

  void main_function(std::uint32_t index, const std::array<std::uint32_t, 3>& workgroup) {
    const Function& f = m_.functions[index];
    if (f.stage == ShaderStage::Compute) {
      // The local size is declared in the header and applies to compute shaders only.
      header_ += "layout(local_size_x = " + std::to_string(workgroup[0]) + ", local_size_y = " + std::to_string(workgroup[1]) +
                 ", local_size_z = " + std::to_string(workgroup[2]) + ") in;\n";
    }
    std::string arguments;
    for (std::size_t i = 0; i < f.params.size(); ++i) {
      const Param& p = f.params[i];
      std::string value;
      if (p.type->kind == TypeKind::Struct) {
        const StructDecl& decl = declaration_of(*p.type);
        // Builds the structure in place by its constructor, whose arguments follow the members in
        // order, as in "In(_in_loc0, gl_FragCoord)". The declaration and the type list their
        // members in the same order, so one index serves both.
        value = type_name(*p.type) + "(";
        for (std::size_t m = 0; m < decl.members.size(); ++m) {
          value += (m ? ", " : "") + input(decl.members[m].attributes, *p.type->members[m].type);
        }
        value += ")";
      } else {
        value = input(p.attributes, *p.type);
      }
      arguments += (i ? ", " : "") + value;
    }
    body_ += "void main() {\n";
    depth_ = 1;
    // Workgroup memory starts zeroed in WGSL: the first invocation clears it before any reads.
    bool workgroup_memory = false;
    // The list includes globals reached through calls, so memory used only by a called function is
    // cleared as well.
    for (auto g : c_.uses[index].globals) workgroup_memory |= m_.globals[g].space == Space::Workgroup;
    if (workgroup_memory) {
      line("if (gl_LocalInvocationIndex == 0u) {");
      for (auto g : c_.uses[index].globals) {
        const auto& gv = m_.globals[g];
        if (gv.space == Space::Workgroup) line("    " + ident(gv.name) + " = " + zero_value(*gv.type) + ";");
      }
      line("}");
      // Makes the other invocations wait for the clearing. Without it one could read old values,
      // or have its own first write wiped.
      line("barrier();");
    }
    // An entry point named `main` is no clash: ident() makes it `main_`, both here and at its
    // definition.
    const std::string call = ident(f.name) + "(" + arguments + ")";
    const Type& result = *f.result_type;
    if (result.kind == TypeKind::Void) {
      line(call + ";");
    } else if (result.kind == TypeKind::Struct) {
      // The result is stored first so that the entry point runs once however many outputs are
      // taken from it.
      line(type_name(result) + " _result = " + call + ";");
      const StructDecl& decl = declaration_of(result);
      for (std::size_t m = 0; m < decl.members.size(); ++m) {
        output(decl.members[m].attributes, *result.members[m].type, "_result." + ident(decl.members[m].name));
      }
    } else {
      // A result that isn't a structure has its builtin or location on the function's return type.
      output(f.result_attributes, result, call);
    }
    // Comes after the outputs are stored, since it changes the gl_Position written there.
    if (f.stage == ShaderStage::Vertex && opt_.flip_y) line("gl_Position.y = -gl_Position.y;");
    if (f.stage == ShaderStage::Vertex && opt_.point_size) line("gl_PointSize = 1.0;");
    body_ += "}\n";
  }
};

}  // namespace
}  // namespace glsl_writer

// The first alternative is the finished shader, the second the reason there is none. The writer
// refers to the arguments only while this call lasts.
std::variant<Glsl, std::string> write_glsl(const Checked& checked, const OverrideValues& overrides,
                                           const GlslOptions& options) {
  glsl_writer::GlslWriter writer(checked, overrides, options);
  try {
    return writer.run();
  } catch (const glsl_writer::GlslError& e) {
    return e.message;
  }
}

}  // namespace vorn::gpu::metal::wgsl
