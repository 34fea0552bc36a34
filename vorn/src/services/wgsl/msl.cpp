/*
 * Translates one entry point of a checked WGSL module, with the functions it reaches, into Metal
 * Shading Language text. MslWriter walks the syntax tree: expression methods return strings, while
 * statement methods append indented lines to body_. Types and division helpers are defined on
 * demand as side effects and collect in strings of their own, which run joins at the end in
 * dependency order. Metal has no mutable module-scope variables, so WGSL's globals become
 * parameters or locals of the entry point and travel to helper functions as extra arguments.
 */
#include "vorn/src/services/wgsl/msl.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "vorn/src/services/wgsl/c_text.h"

namespace vorn::gpu::metal::wgsl {

namespace {

struct MslError {
  std::string message;
};

[[noreturn]] void msl_fail(std::string message) { throw MslError{std::move(message)}; }

// Words a WGSL name may not keep in MSL: C++ and Metal keywords, Metal's types and attributes.
bool reserved_in_msl(std::string_view name) {
  static const std::set<std::string_view> WORDS = {
      "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "const",
      "constexpr", "const_cast", "continue", "decltype", "default", "delete", "do", "double", "dynamic_cast",
      "else", "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
      "int", "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr", "operator", "or", "private",
      "protected", "public", "register", "reinterpret_cast", "return", "short", "signed", "sizeof", "static",
      "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true", "try",
      "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "while", "xor",
      "main", "metal", "std", "kernel", "vertex", "fragment", "compute", "device", "constant", "thread",
      "threadgroup", "threadgroup_imageblock", "ray_data", "object_data", "half", "uint", "uchar", "ushort",
      "ulong", "size_t", "ptrdiff_t", "texture", "sampler", "visible", "intersection", "patch", "stage_in",
      "assert", "NAN", "INFINITY", "float2", "float3", "float4", "int2", "int3", "int4", "uint2", "uint3", "uint4",
      "bool2", "bool3", "bool4", "half2", "half3", "half4", "simd", "vec", "packed_float3"};
  // Names with a leading underscore count as reserved too, because names the writer makes up, such
  // as _in, _result and _loop_bound1, begin that way. A WGSL variable called _in becomes _in_.
  return WORDS.count(name) != 0 || name.rfind("_", 0) == 0;
}

std::string ident(const std::string& name) { return reserved_in_msl(name) ? name + "_" : name; }

std::string scalar_name(TypeKind k) {
  switch (k) {
    case TypeKind::Bool: return "bool";
    case TypeKind::I32:
    case TypeKind::AbstractInt: return "int";
    case TypeKind::U32: return "uint";
    default: return "float";
  }
}

// Turns a type into a piece of an identifier, used to name array wrappers and division helpers.
// Characters other than letters and digits become underscores, runs shrink to one and the ends are
// trimmed, so a text like vec3<f32> gives vec3_f32. Abstract types are made concrete first and so
// share the name of the type they turn into.
std::string tag_of(const Type& t) {
  std::string text = type_text(*concretize(std::make_shared<const Type>(t)));
  for (auto& ch : text) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  std::string squeezed;
  for (char ch : text) {
    if (ch == '_' && (squeezed.empty() || squeezed.back() == '_')) continue;
    squeezed += ch;
  }
  while (!squeezed.empty() && squeezed.back() == '_') squeezed.pop_back();
  return squeezed;
}

struct LocalName {
  std::string wgsl, msl;
};

class MslWriter {
 public:
  MslWriter(const Checked& c, const OverrideValues& values, const MslOptions& options)
      : c_(c), m_(c.module), values_(values), opt_(options) {}

  Msl run() {
    const std::uint32_t entry_index = find_entry();
    const Function& entry = m_.functions[entry_index];
    // Must come before any function is written: length_of finds a buffer's slot by its position in
    // this list.
    sized_ = runtime_sized_bindings(m_);
    // struct_types runs parallel to structs. ensure_type defines a structure's member types before
    // the structure itself, whatever the order here, because Metal needs a complete type for a
    // member.
    for (std::uint32_t i = 0; i < m_.structs.size(); ++i) ensure_type(*c_.struct_types[i]);
    for (const auto& k : m_.consts) {
      // An abstract constant needs a real type to be declared: const N = 3 becomes a constant int.
      // name() adds a cast where a use wants another type.
      ensure_type(*concretize(k.type));
      header_ += "constant " + type_name(*concretize(k.type)) + " " + ident(k.name) + " = " + expr(*k.value) + ";\n";
    }
    for (std::size_t i = 0; i < m_.overrides.size(); ++i) {
      const auto& o = m_.overrides[i];
      header_ += "constant " + type_name(*o.type) + " " + ident(o.name) + " = " + override_text(*o.type, values_[i]) + ";\n";
    }
    // Only what the entry point reaches, callees first.
    for (auto f : reached_functions(c_, entry_index)) {
      if (f != entry_index) helper(f);
    }
    Msl out;
    out.entry = ident(entry.name);
    // Runs before the source is joined, because it may still put the sizes structure at the front
    // of types_.
    entry_point(entry_index);
    for (std::size_t i = 0; i < entry.workgroup_size.size(); ++i) {
      out.workgroup[i] = std::uint32_t(constant_integer(m_, *entry.workgroup_size[i]).value_or(1));
    }
    out.sizes = sized_;
    // The first line is a comment recording the function name, the digest, the WGSL entry name and
    // the slot plan. The parts below it go out in an order that lets each name things from those
    // before it: types, division helpers, constants and overrides, then functions.
    out.source = "// vorn: function " + out.entry + " digest " + opt_.digest + " entry " + entry.name + " plan " +
                 plan_text(opt_.binds, sized_) + "\n";
    out.source += "#include <metal_stdlib>\n#include <simd/simd.h>\n\nusing metal::uint;\n\n";
    if (!types_.empty()) out.source += types_ + "\n";
    if (!helpers_.empty()) out.source += helpers_ + "\n";
    if (!header_.empty()) out.source += header_ + "\n";
    out.source += body_;
    return out;
  }

 private:
  // The inputs are held by reference and must outlive the writer. A writer is good for one run,
  // since the strings below are not cleared between runs.
  const Checked& c_;
  const Module& m_;
  const OverrideValues& values_;
  const MslOptions& opt_;
  std::string types_, helpers_, header_, body_;
  std::set<std::string> defined_types_, defined_helpers_;
  // Group and binding of the module's runtime-sized buffers; the position N in this list is the N
  // in _buffer_sizes.sizeN.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sized_;
  // Locals in scope, innermost last, with the spelling each has in the output. marks_ holds the
  // length of this list at the start of each open scope.
  std::vector<LocalName> locals_;
  std::vector<std::size_t> marks_;
  const Function* function_ = nullptr;
  bool in_entry_ = false;
  std::string output_struct_;
  int depth_ = 1;
  // Current loop nesting, which numbers the loop budgets. Sibling loops reuse a number; that works
  // because each budget sits in braces of its own.
  int loops_ = 0;

  std::uint32_t find_entry() {
    std::optional<std::uint32_t> found;
    for (std::uint32_t i = 0; i < m_.functions.size(); ++i) {
      const auto& f = m_.functions[i];
      if (f.name == opt_.entry) {
        if (f.stage != opt_.stage) msl_fail("'" + f.name + "' is not a " + stage_name(opt_.stage) + " entry point");
        found = i;
      }
    }
    if (!found) msl_fail("no entry point '" + opt_.entry + "'");
    return *found;
  }

  // ---- types ----

  std::string type_name(const Type& t) {
    switch (t.kind) {
      case TypeKind::Void: return "void";
      case TypeKind::Bool:
      case TypeKind::I32:
      case TypeKind::U32:
      case TypeKind::F32:
      case TypeKind::AbstractInt:
      case TypeKind::AbstractFloat: return scalar_name(t.kind);
      case TypeKind::Vector: return "metal::" + scalar_name(t.element->kind) + std::to_string(t.width);
      // Columns come first in both languages: a mat4x3 has width 4 and rows 3 and becomes
      // metal::float4x3.
      case TypeKind::Matrix: return "metal::float" + std::to_string(t.width) + "x" + std::to_string(t.rows);
      // Naming an array also defines its wrapper, so a type first met inside an expression still
      // gets a definition. For an element tagged f32, a count of 4 gives array_f32_4, and a count
      // of zero, the runtime-sized case, gives array_f32_rt. ensure_type has to build the same
      // name.
      case TypeKind::Array: ensure_type(t); return "array_" + tag_of(*t.element) + "_" + (t.count ? std::to_string(t.count) : "rt");
      case TypeKind::Struct: return ident(t.name);
      case TypeKind::Atomic: return std::string("metal::atomic_") + (t.element->kind == TypeKind::U32 ? "uint" : "int");
      case TypeKind::Sampler: return "metal::sampler";
      case TypeKind::Texture: {
        const std::string s = scalar_name(t.element->kind);
        if (t.name == "texture_depth_2d") return "metal::depth2d<float, metal::access::sample>";
        if (t.name == "texture_multisampled_2d") return "metal::texture2d_ms<" + s + ", metal::access::read>";
        std::string kind = t.name == "texture_1d"         ? "texture1d"
                           : t.name == "texture_2d_array" ? "texture2d_array"
                           : t.name == "texture_3d"       ? "texture3d"
                           : t.name == "texture_cube"     ? "texturecube"
                                                          : "texture2d";
        return "metal::" + kind + "<" + s + ", metal::access::sample>";
      }
    }
    return "void";
  }

  // Defines arrays' wrapper structures and the module's structures before their first use.
  void ensure_type(const Type& t) {
    // C++ arrays can't be assigned, returned or passed by value, but a structure holding one can,
    // hence the wrapper and the .inner that expr writes when indexing. insert tells whether the
    // name is new, so a repeated type adds nothing.
    if (t.kind == TypeKind::Array) {
      ensure_type(*t.element);
      const std::string name = "array_" + tag_of(*t.element) + "_" + (t.count ? std::to_string(t.count) : "rt");
      if (!defined_types_.insert(name).second) return;
      // A runtime-sized array is declared with one element; its real length comes from the sizes
      // buffer through length_of, not from this declaration.
      types_ += "struct " + name + " {\n    " + type_name(*t.element) + " inner[" + std::to_string(t.count ? t.count : 1) +
                "];\n};\n";
    } else if (t.kind == TypeKind::Struct) {
      if (defined_types_.count(t.name)) return;
      for (const auto& mem : t.members) ensure_type(*mem.type);
      defined_types_.insert(t.name);
      types_ += struct_definition(t);
    }
  }

  // Size and alignment of a member as Metal sees it, which can differ from WGSL. A plain
  // three-component vector fills 16 bytes in Metal against 12 in WGSL, while the packed form takes
  // 12 with alignment 4. A matrix with three rows stores each column in 16 bytes, so a mat3x3
  // takes 48.
  static std::pair<std::uint32_t, std::uint32_t> msl_layout(const Type& t, bool packed) {
    if (t.kind == TypeKind::Vector && t.width == 3) return packed ? std::pair{12u, 4u} : std::pair{16u, 16u};
    if (t.kind == TypeKind::Matrix && t.rows == 3) return {16u * t.width, 16u};
    if (t.kind == TypeKind::Bool) return {1u, 1u};
    return {t.size, t.align};
  }

  // A structure laid out as WGSL lays it out: three-component vectors packed where the next
  // member sits inside their padding, explicit padding where WGSL leaves a gap.
  std::string struct_definition(const Type& t) {
    std::string text = "struct " + ident(t.name) + " {\n";
    // Bytes laid out so far on the Metal side. Take a: f32, b: vec3f, c: f32, with WGSL offsets 0,
    // 16 and 28. After a, at is 4. c starts within 16 bytes of b, so b is packed, its alignment
    // drops to 4 and natural is 4, which calls for 12 bytes of padding. b then ends at 28, where c
    // follows without a gap, and the total is 32.
    std::uint32_t at = 0;
    int pads = 0;
    for (std::size_t i = 0; i < t.members.size(); ++i) {
      const auto& mem = t.members[i];
      const bool packed = mem.type->kind == TypeKind::Vector && mem.type->width == 3 &&
                          (i + 1 == t.members.size() ? t.size < mem.offset + 16 : t.members[i + 1].offset < mem.offset + 16);
      auto [size, align] = msl_layout(*mem.type, packed);
      // Where the Metal compiler would place the member unaided. Padding is written only when
      // WGSL's offset lies beyond that, and its length counts from at, since a char array has no
      // alignment gap before it.
      std::uint32_t natural = (at + align - 1) / align * align;
      if (mem.offset > natural) {
        text += "    char _pad" + std::to_string(pads++) + "[" + std::to_string(mem.offset - at) + "];\n";
      }
      std::string type = packed ? "metal::packed_" + scalar_name(mem.type->element->kind) + "3" : type_name(*mem.type);
      text += "    " + type + " " + ident(mem.name) + ";\n";
      // max accounts for gaps that alignment alone fills, where no padding was written.
      at = std::max(at, mem.offset) + size;
    }
    // Tail padding keeps the structure's size, and so the stride of an array of them, equal to
    // WGSL's. A structure that ends in a runtime-sized array gets none, because its size isn't
    // fixed.
    if (t.size > at && !runtime_sized(t)) text += "    char _pad" + std::to_string(pads++) + "[" + std::to_string(t.size - at) + "];\n";
    return text + "};\n";
  }

  // ---- names ----

  void push() { marks_.push_back(locals_.size()); }
  // Forgets what was declared since the matching push. Each pop needs one, since reading the back
  // of an empty marks_ is undefined.
  void pop() {
    locals_.resize(marks_.back());
    marks_.pop_back();
  }
  // Records the local and returns its spelling in the output, which may differ from the WGSL name.
  // With a global called count, a local count is written count_, and local_name finds that
  // spelling for later uses.
  std::string declare_local(const std::string& name) {
    std::string msl = ident(name);
    // A local never takes a module-scope name: the module's globals are parameters here.
    for (const auto& g : m_.globals) {
      if (g.name == name) msl += "_";
    }
    if (msl == "_buffer_sizes") msl += "_";
    locals_.push_back({name, msl});
    return msl;
  }
  std::string local_name(const std::string& name) const {
    // Searches backwards, so the innermost declaration of a shadowed name wins.
    for (auto it = locals_.rbegin(); it != locals_.rend(); ++it) {
      if (it->wgsl == name) return it->msl;
    }
    return ident(name);
  }

  const GlobalVar* global_of(const Expr& e) const {
    // Strips member accesses and indexing down to the root: for buf.items[i].pos that is buf. A
    // root that isn't a module-scope variable gives null.
    const Expr* root = &e;
    while (root->kind == ExprKind::Member || root->kind == ExprKind::Index) root = root->args[0].get();
    if (root->kind != ExprKind::Name || root->refers != Expr::Refers::Global) return nullptr;
    for (const auto& g : m_.globals) {
      if (g.name == root->text) return &g;
    }
    return nullptr;
  }

  // The byte length's slot in the sizes buffer of a runtime-sized global.
  std::string length_of(const GlobalVar& g) {
    // g has to be in sized_. The element count is the bytes bound, less the trailing array's
    // offset, divided by its stride: with the array at offset 16, a stride of 16 and 80 bytes
    // bound, (80 - 16) / 16 is 4. A bare array has offset 0.
    const auto it = std::find(sized_.begin(), sized_.end(), std::pair{*g.group, *g.binding});
    const std::size_t slot = std::size_t(it - sized_.begin());
    const Type& t = *g.type;
    const Type& tail = t.kind == TypeKind::Array ? t : *t.members.back().type;
    const std::uint32_t offset = t.kind == TypeKind::Array ? 0 : t.members.back().offset;
    return "((_buffer_sizes.size" + std::to_string(slot) + " - " + std::to_string(offset) + "u) / " +
           std::to_string(stride(tail)) + "u)";
  }

  // ---- expressions ----

  std::string name(const Expr& e) {
    switch (e.refers) {
      case Expr::Refers::Local:
      case Expr::Refers::Param: return local_name(e.text);
      case Expr::Refers::Const: {
        // A module constant was declared with its concrete type, so a use of another type needs a
        // cast: const N = 3 is an int, and a use the checker typed as f32 reads
        // static_cast<float>(N).
        for (const auto& k : m_.consts) {
          if (k.name == e.text && !same(concretize(k.type), e.type)) {
            return "static_cast<" + type_name(*e.type) + ">(" + ident(e.text) + ")";
          }
        }
        return locals_has(e.text) ? local_name(e.text) : ident(e.text);
      }
      default: return ident(e.text);
    }
  }
  bool locals_has(const std::string& n) const {
    for (const auto& l : locals_) {
      if (l.wgsl == n) return true;
    }
    return false;
  }

  std::string args_text(const Expr& e, std::size_t first = 0) {
    std::string text;
    for (std::size_t i = first; i < e.args.size(); ++i) text += (i > first ? ", " : "") + expr(*e.args[i]);
    return text;
  }

  // The index into a container of `count` elements (0: runtime-sized) under the policy.
  std::string bounded_index(const Expr& base, const Expr& at, std::uint32_t count) {
    std::string index = expr(at);
    // Uniform and storage data follow the buffer policy; other bases, such as locals, private and
    // workgroup variables, follow the index policy.
    const GlobalVar* g = global_of(base);
    const bool in_buffer = g && (g->space == Space::Uniform || g->space == Space::Storage);
    const BoundsPolicy policy = in_buffer ? opt_.buffer : opt_.index;
    if (policy == BoundsPolicy::Unchecked || constant_integer(m_, at)) return index;
    // The conversion to unsigned lets one min handle both ends: for 4 elements an index of -1
    // turns into 4294967295 and is cut to 3, and so is 9. A count of zero reads g, so a
    // runtime-sized base has to be rooted in a global.
    const std::string last = count ? std::to_string(count - 1) + "u" : "(" + length_of(*g) + " - 1u)";
    return "metal::min(unsigned(" + index + "), " + last + ")";
  }

  std::string expr(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Literal: return c_literal(e);
      case ExprKind::Name: return name(e);
      case ExprKind::Member: {
        const auto& base = *e.args[0];
        // Structure members go through ident, as they did in struct_definition, so both spellings
        // agree. Vector swizzles are written the same in both languages.
        return expr(base) + "." + (base.type->kind == TypeKind::Struct ? ident(e.text) : e.text);
      }
      case ExprKind::Index: {
        const auto& base = *e.args[0];
        const Type& t = *base.type;
        // Arrays are reached through the wrapper's inner. Vectors and matrices are indexed
        // directly with width as the bound, which for a matrix is its number of columns.
        if (t.kind == TypeKind::Array) return expr(base) + ".inner[" + bounded_index(base, *e.args[1], t.count) + "]";
        return expr(base) + "[" + bounded_index(base, *e.args[1], t.width) + "]";
      }
      // Operator text comes back in parentheses or as a call, so a caller can embed it without
      // thinking about precedence.
      case ExprKind::Unary: return "(" + e.text + expr(*e.args[0]) + ")";
      case ExprKind::Binary: return binary(e.text, *e.args[0], *e.args[1], *e.type);
      case ExprKind::Call: return call(e);
    }
    return {};
  }

  std::string division_helper(const Type& t, bool modulo) {
    const std::string type = type_name(t);
    const std::string name = std::string(modulo ? "_mod_" : "_div_") + tag_of(t);
    // Written once for each type and operation; later uses just get the name. Where the divisor
    // can't be used, select swaps in 1, so 7 % 0 is 7 - 1 * 7 = 0. The remainder is built from the
    // truncated quotient and takes the dividend's sign: -7 % 3 is -7 - 3 * -2 = -1.
    if (defined_helpers_.insert(name).second) {
      const bool vector_type = t.kind == TypeKind::Vector;
      const std::string zero = type + "(0)", one = type + "(1)";
      std::string bad = vector_type ? "(b == " + zero + ")" : "b == 0";
      if (is_signed(t)) {
        // The lowest int divided by -1 has no int result. It is spelled -2147483647 - 1 because
        // 2147483648 doesn't fit an int. Vectors join their tests with | and &, which work on each
        // component, where || needs a single bool.
        bad = vector_type ? bad + " | ((a == " + type + "(-2147483647 - 1)) & (b == " + type + "(-1)))"
                          : bad + " || (a == -2147483647 - 1 && b == -1)";
      }
      // Division by zero gives a; the one overflowing quotient gives a as well.
      helpers_ += type + " " + name + "(" + type + " a, " + type + " b) {\n    " + type + " d = metal::select(b, " + one +
                  ", " + bad + ");\n    return " + (modulo ? "a - d * (a / d)" : "a / d") + ";\n}\n";
    }
    return name;
  }

  std::string binary(const std::string& op, const Expr& a, const Expr& b, const Type& result) {
    const std::string left = expr(a), right = expr(b);
    const Type& operand = *a.type;
    // C++ has no % for floats. fmod truncates toward zero as WGSL's % does, so -5.5 % 2.0 gives
    // -1.5.
    if (op == "%" && is_float(operand)) return "metal::fmod(" + left + ", " + right + ")";
    if ((op == "/" || op == "%") && is_integer(result) && opt_.int_div_checks) {
      // Broadcast the scalar side first so the helper sees one type.
      const std::string type = type_name(result);
      const std::string l = a.type->kind == result.kind ? left : type + "(" + left + ")";
      const std::string r = b.type->kind == result.kind ? right : type + "(" + right + ")";
      return division_helper(result, op == "%") + "(" + l + ", " + r + ")";
    }
    // WGSL takes a shift amount modulo the 32-bit width when it isn't constant: a shift by 33
    // becomes 33 & 31, which is 1.
    if ((op == "<<" || op == ">>") && !constant_integer(m_, b)) {
      const std::string mask = b.type->kind == TypeKind::Vector ? type_name(*b.type) + "(31u)" : "31u";
      return "(" + left + " " + op + " (" + right + " & " + mask + "))";
    }
    // C++ promotes bool operands to int here, so the result is cast back. Bool vectors have a
    // different kind and take the plain form below.
    if ((op == "&" || op == "|" || op == "^") && result.kind == TypeKind::Bool) {
      return "static_cast<bool>(" + left + " " + op + " " + right + ")";
    }
    return "(" + left + " " + op + " " + right + ")";
  }

  // The module's globals and the sizes buffer a helper takes, as its call passes them.
  std::string extra_arguments(std::uint32_t function) {
    // Must list the globals in the order helper declares them, with the sizes buffer last; both
    // walk the same uses list. The names resolve in the caller, so the caller's own uses have to
    // include those of the functions it calls.
    std::string text;
    const auto& use = c_.uses[function];
    bool sized = false;
    for (auto g : use.globals) {
      text += ", " + ident(m_.globals[g].name);
      sized |= runtime_sized(*m_.globals[g].type) && m_.globals[g].space != Space::Private;
    }
    if (sized) text += ", _buffer_sizes";
    return text;
  }

  std::string call(const Expr& e) {
    const std::string& n = e.text;
    if (e.refers == Expr::Refers::Function) {
      std::uint32_t index = 0;
      while (m_.functions[index].name != n) ++index;
      std::string text = ident(n) + "(" + args_text(e) + extra_arguments(index) + ")";
      // Without WGSL arguments the extras begin with a comma, as in f(, g), and this turns it into
      // f(g).
      if (text.find("(, ") != std::string::npos) text.replace(text.find("(, "), 3, "(");
      return text;
    }
    if (e.refers == Expr::Refers::Type) return construct(e);
    return builtin(e);
  }

  std::string construct(const Expr& e) {
    const Type& t = *e.type;
    const std::string type = type_name(t);
    // WGSL's T() is the zero value of T, and empty braces give the same.
    if (e.args.empty()) return type + " {}";
    switch (t.kind) {
      case TypeKind::Array:
        // Two pairs of braces: the outer for the wrapper structure, the inner for the array it
        // holds.
        return type + " {{" + args_text(e) + "}}";
      case TypeKind::Struct:
        return type + " {" + args_text(e) + "}";
      case TypeKind::Vector:
      case TypeKind::Matrix:
        return type + "(" + args_text(e) + ")";
      default:
        // A scalar conversion. An argument that already has the type passes through without a
        // cast.
        if (same(e.args[0]->type, e.type)) return expr(*e.args[0]);
        return "static_cast<" + type + ">(" + expr(*e.args[0]) + ")";
    }
  }

  // Mip level for a texture read. A negative level turns into a large unsigned number, so min
  // lands on the last level: with 4 levels, both -1 and 9 give 3.
  std::string texture_level(const Expr& tex, const Expr& level) {
    const std::string l = expr(level);
    if (opt_.image == BoundsPolicy::Unchecked) return "uint(" + l + ")";
    return "metal::min(uint(" + l + "), " + expr(tex) + ".get_num_mip_levels() - 1u)";
  }

  std::string builtin(const Expr& e) {
    const std::string& n = e.text;
    auto arg = [&](std::size_t i) { return expr(*e.args[i]); };
    // Functions whose arguments pass through in the same order under the Metal name. round maps to
    // rint because WGSL rounds halves to even: 2.5 gives 2, where Metal's round gives 3.
    static const std::map<std::string, std::string, std::less<>> SAME_NAME = {
        {"sin", "sin"},     {"cos", "cos"},       {"tan", "tan"},       {"asin", "asin"},         {"acos", "acos"},
        {"atan", "atan"},   {"exp", "exp"},       {"exp2", "exp2"},     {"log", "log"},           {"log2", "log2"},
        {"sqrt", "sqrt"},   {"inverseSqrt", "rsqrt"}, {"floor", "floor"}, {"ceil", "ceil"},        {"round", "rint"},
        {"trunc", "trunc"}, {"fract", "fract"},   {"saturate", "saturate"}, {"normalize", "normalize"},
        {"abs", "abs"},     {"min", "min"},       {"max", "max"},       {"atan2", "atan2"},       {"pow", "pow"},
        {"step", "step"},   {"distance", "distance"}, {"dot", "dot"},   {"cross", "cross"},       {"clamp", "clamp"},
        {"smoothstep", "smoothstep"}, {"fma", "fma"}, {"length", "length"}, {"countOneBits", "popcount"},
        {"reverseBits", "reverse_bits"}, {"unpack4x8unorm", "unpack_unorm4x8_to_float"},
        {"unpack4x8snorm", "unpack_snorm4x8_to_float"}, {"unpack2x16unorm", "unpack_unorm2x16_to_float"},
        {"pack4x8unorm", "pack_float_to_unorm4x8"}, {"pack4x8snorm", "pack_float_to_snorm4x8"},
        {"pack2x16unorm", "pack_float_to_unorm2x16"}};
    // Metal's sign takes floats, so integers use two selects: the inner one picks 1 for x above 0
    // and -1 otherwise, and the outer one replaces that by 0 when x is 0.
    if (n == "sign" && is_integer(*e.type)) {
      const std::string t = type_name(*e.type), x = arg(0);
      return "metal::select(metal::select(" + t + "(-1), " + t + "(1), " + x + " > " + t + "(0)), " + t + "(0), " + x +
             " == " + t + "(0))";
    }
    if (n == "sign") return "metal::sign(" + arg(0) + ")";
    // Has to come before the table, which also lists abs. An unsigned value is its own absolute
    // value.
    if (n == "abs" && e.type->kind == TypeKind::U32) return arg(0);
    if (auto it = SAME_NAME.find(n); it != SAME_NAME.end()) return "metal::" + it->second + "(" + args_text(e) + ")";
    if (n == "mix") {
      // WGSL lets a scalar factor blend two vectors. It is widened to the result type, as in
      // metal::float3(t), so the three arguments match.
      if (e.args[0]->type->kind == TypeKind::Vector && e.args[2]->type->kind != TypeKind::Vector) {
        return "metal::mix(" + arg(0) + ", " + arg(1) + ", " + type_name(*e.type) + "(" + arg(2) + "))";
      }
      return "metal::mix(" + args_text(e) + ")";
    }
    // Both languages take the value for false first, then the value for true, then the condition,
    // so nothing is reordered.
    if (n == "select") return "metal::select(" + args_text(e) + ")";
    if (n == "any" || n == "all") {
      // For a lone bool, any and all are the value itself.
      return e.args[0]->type->kind == TypeKind::Vector ? "metal::" + n + "(" + arg(0) + ")" : arg(0);
    }
    if (n == "degrees") return "(" + arg(0) + " * 57.295779513082323)";
    if (n == "radians") return "(" + arg(0) + " * 0.017453292519943295)";
    // The 32 bits are read as two half floats, low 16 bits first, and widened. pack2x16float runs
    // the same steps backwards.
    if (n == "unpack2x16float") return "metal::float2(as_type<metal::half2>(" + arg(0) + "))";
    if (n == "pack2x16float") return "as_type<uint>(metal::half2(" + arg(0) + "))";
    if (n == "bitcast") return "as_type<" + type_name(*e.type) + ">(" + arg(0) + ")";
    if (n == "arrayLength") {
      // The argument is an address such as &buf.items; the second args[0] steps past the & to the
      // expression under it. That path must lead to a global listed in sized_.
      const GlobalVar* g = global_of(*e.args[0]->args[0]);
      return length_of(*g);
    }
    if (n == "workgroupBarrier") return "metal::threadgroup_barrier(metal::mem_flags::mem_threadgroup)";
    if (n == "storageBarrier") return "metal::threadgroup_barrier(metal::mem_flags::mem_device)";
    // What is left must be a texture function: texture_call takes the first argument to be a
    // texture without checking.
    return texture_call(e);
  }

  std::string texture_call(const Expr& e) {
    const std::string& n = e.text;
    const Expr& tex_expr = *e.args[0];
    const Type& tex = *tex_expr.type;
    const std::string t = expr(tex_expr);
    const bool arrayed = tex.name == "texture_2d_array";
    // Components of a coordinate, not counting an array layer, which is passed separately.
    const std::uint32_t dims = tex.name == "texture_1d" ? 1 : (tex.name == "texture_3d" || tex.name == "texture_cube") ? 3 : 2;
    // Builds the text for a texture's size at a mip level. An empty level leaves the argument out,
    // which asks for the base level; a one-dimensional texture ignores the level.
    auto size_at = [&](const std::string& level) {
      const std::string l = level.empty() ? "" : level;
      if (dims == 1) return t + ".get_width()";
      std::string text = "metal::uint" + std::to_string(dims) + "(" + t + ".get_width(" + l + "), " + t + ".get_height(" + l + ")";
      if (dims == 3) text += tex.name == "texture_cube" ? ", " + t + ".get_height(" + l + ")" : ", " + t + ".get_depth(" + l + ")";
      return text + ")";
    };
    if (n == "textureDimensions") {
      const bool ms = tex.name == "texture_multisampled_2d";
      return size_at(e.args.size() > 1 && !ms ? "uint(" + expr(*e.args[1]) + ")" : "");
    }
    if (n == "textureNumLevels") return t + ".get_num_mip_levels()";
    if (n == "textureNumLayers") return t + ".get_array_size()";
    if (n == "textureNumSamples") return t + ".get_num_samples()";
    if (n == "textureLoad") {
      const std::string coord_type = dims == 1 ? "uint" : "metal::uint" + std::to_string(dims);
      std::string coords = coord_type + "(" + expr(*e.args[1]) + ")";
      // next walks the arguments after the coordinates: an array layer if there is one, then the
      // mip level, which for a multisampled texture is a sample index instead. The layer has to be
      // taken first because it moves next along.
      std::size_t next = 2;
      std::string layer = arrayed ? "uint(" + expr(*e.args[next++]) + ")" : "";
      const bool ms = tex.name == "texture_multisampled_2d";
      std::string level = ms ? "uint(" + expr(*e.args[next]) + ")" : texture_level(tex_expr, *e.args[next]);
      // Clamps to the size of the level that is read, which is why size_at gets the level after
      // its own bound. An x of -1 became 4294967295 in the unsigned cast, and in a texture 256
      // texels wide min brings it to 255.
      if (opt_.image == BoundsPolicy::Restrict) {
        coords = "metal::min(" + coords + ", " + size_at(ms ? "" : level) + " - 1)";
        if (arrayed) layer = "metal::min(" + layer + ", " + t + ".get_array_size() - 1u)";
      }
      std::string text = t + ".read(" + coords + (arrayed ? ", " + layer : "");
      // A one-dimensional texture is read without a level argument.
      if (tex.name != "texture_1d") text += ", " + level;
      return text + ")";
    }
    const std::string sampler = expr(*e.args[1]);
    std::string text = t + ".sample(" + sampler + ", " + expr(*e.args[2]);
    std::size_t next = 3;
    // The layer comes ahead of the level in both languages, so next passes over it before the
    // level is read.
    if (arrayed) text += ", " + expr(*e.args[next++]);
    if (n == "textureSampleLevel") text += ", metal::level(" + expr(*e.args[next]) + ")";
    text += ")";
    return text;
  }

  // ---- statements ----

  std::string pad() const { return std::string(std::size_t(depth_) * 4, ' '); }
  void line(const std::string& text) { body_ += pad() + text + "\n"; }

  // Opens a scope for names but writes no braces; callers write those and set the indent.
  void block(const std::vector<StmtPtr>& list) {
    push();
    for (const auto& s : list) statement(*s);
    pop();
  }

  // A statement as it stands in a for loop's header (no indent, no semicolon).
  std::string inline_statement(const Stmt& s) {
    switch (s.kind) {
      case StmtKind::Let:
      case StmtKind::Const:
      case StmtKind::Var: {
        // A WGSL variable without an initializer starts at zero, which empty braces give.
        std::string value = s.value ? expr(*s.value) : "{}";
        const std::string type = type_name(*s.type);
        const std::string name = declare_local(s.name);
        return (s.kind == StmtKind::Var ? "" : "const ") + type + " " + name + " = " + value;
      }
      case StmtKind::Assign: {
        // WGSL's phony assignment: the value is evaluated and dropped, and the cast to void marks
        // it as unused on purpose.
        if (s.name == "_=") return "(void)(" + expr(*s.value) + ")";
        const std::string target = expr(*s.target);
        if (s.name == "=") return target + " = " + expr(*s.value);
        const std::string op = s.name.substr(0, s.name.size() - 1);
        // These compound forms carry over unchanged. Division, remainder and shifts are written as
        // target = target op value instead, so that binary can apply its divisor check, fmod or
        // shift mask.
        if (op == "+" || op == "-" || op == "*" || op == "&" || op == "|" || op == "^") {
          return target + " " + s.name + " " + expr(*s.value);
        }
        return target + " = " + binary(op, *s.target, *s.value, *s.target->type);
      }
      case StmtKind::Increment: return expr(*s.target) + " += 1";
      case StmtKind::Decrement: return expr(*s.target) + " -= 1";
      case StmtKind::Call: return expr(*s.value);
      default: return {};
    }
  }

  // With loop bounding on, every loop stops after 2^32 - 1 rounds whatever its condition says.
  void loop_guard() {
    // Goes first in the body, ahead of any continue, so that each round is counted. loop_budget
    // declares the counter just outside the loop and must run at the same loops_ value, or the
    // names won't match.
    if (!opt_.force_loop_bounding) return;
    line("if (_loop_bound" + std::to_string(loops_) + "-- == 0u) { break; }");
  }
  void loop_budget() {
    if (opt_.force_loop_bounding) line("uint _loop_bound" + std::to_string(loops_) + " = 4294967295u;");
  }

  void statement(const Stmt& s) {
    switch (s.kind) {
      case StmtKind::Block:
        line("{");
        ++depth_;
        block(s.body);
        --depth_;
        line("}");
        return;
      case StmtKind::If: {
        line("if (" + expr(*s.value) + ") {");
        // Follows the else-if chain in a loop, so a long chain comes out flat instead of nesting
        // one level deeper at each step.
        const Stmt* at = &s;
        for (;;) {
          ++depth_;
          block(at->body);
          --depth_;
          if (!at->otherwise) break;
          if (at->otherwise->kind == StmtKind::If) {
            at = at->otherwise.get();
            line("} else if (" + expr(*at->value) + ") {");
          } else {
            line("} else {");
            ++depth_;
            block(at->otherwise->body);
            --depth_;
            break;
          }
        }
        line("}");
        return;
      }
      case StmtKind::For: {
        ++loops_;
        line("{");
        ++depth_;
        push();
        loop_budget();
        // The initializer is translated first because it declares the loop variable whose name the
        // condition and step look up. With a global called i, the variable is i_ in the header and
        // the body alike. The scope opened above lasts until the body is done.
        const std::string init = s.init ? inline_statement(*s.init) : "";
        const std::string cond = s.value ? expr(*s.value) : "";
        const std::string step = s.step ? inline_statement(*s.step) : "";
        line("for (" + init + "; " + cond + "; " + step + ") {");
        ++depth_;
        loop_guard();
        block(s.body);
        --depth_;
        line("}");
        pop();
        --depth_;
        line("}");
        --loops_;
        return;
      }
      case StmtKind::While:
      case StmtKind::Loop: {
        ++loops_;
        // The extra braces give the budget variable a scope of its own, so a loop that follows can
        // declare the same name again.
        if (opt_.force_loop_bounding) {
          line("{");
          ++depth_;
          loop_budget();
        }
        line("while (" + (s.value ? expr(*s.value) : std::string("true")) + ") {");
        ++depth_;
        loop_guard();
        block(s.body);
        --depth_;
        line("}");
        if (opt_.force_loop_bounding) {
          --depth_;
          line("}");
        }
        --loops_;
        return;
      }
      case StmtKind::Break: line("break;"); return;
      case StmtKind::Continue: line("continue;"); return;
      case StmtKind::Discard: line("metal::discard_fragment();"); return;
      case StmtKind::Return:
        if (!s.value) {
          line("return;");
        } else if (in_entry_) {
          entry_return(*s.value);
        } else {
          line("return " + expr(*s.value) + ";");
        }
        return;
      default: line(inline_statement(s) + ";"); return;
    }
  }

  // ---- functions ----

  std::string resource_parameter(const GlobalVar& g) {
    const std::string name = ident(g.name);
    const std::string type = type_name(*g.type);
    // Buffers and variables pass by reference in the address space they live in, so a helper's
    // writes reach the original. Read-only storage is const. Textures and samplers fall to the
    // default and pass by value.
    switch (g.space) {
      case Space::Uniform: return "constant " + type + "& " + name;
      case Space::Storage: return (g.access == "read" ? "const device " : "device ") + type + "& " + name;
      case Space::Private: return "thread " + type + "& " + name;
      case Space::Workgroup: return "threadgroup " + type + "& " + name;
      default: return type + " " + name;
    }
  }

  // extra_arguments makes the same decision at the call. The two must agree, or a call and the
  // signature it targets stop matching.
  bool needs_sizes(const FunctionUse& use) const {
    for (auto g : use.globals) {
      const auto& gv = m_.globals[g];
      if ((gv.space == Space::Storage || gv.space == Space::Uniform) && runtime_sized(*gv.type)) return true;
    }
    return false;
  }

  // Callees are written before their callers, so each definition also serves as the declaration
  // and no prototypes are needed.
  void helper(std::uint32_t index) {
    const Function& f = m_.functions[index];
    function_ = &f;
    in_entry_ = false;
    // Names left from the function written before must not take part in this one's lookups.
    locals_.clear();
    marks_.clear();
    push();
    std::vector<std::string> params;
    for (const auto& p : f.params) params.push_back(type_name(*p.type) + " " + declare_local(p.name));
    for (auto g : c_.uses[index].globals) params.push_back(resource_parameter(m_.globals[g]));
    if (needs_sizes(c_.uses[index])) params.push_back("constant _mslBufferSizes& _buffer_sizes");
    std::string signature = type_name(*f.result_type) + " " + ident(f.name) + "(";
    for (std::size_t i = 0; i < params.size(); ++i) signature += (i ? ", " : "") + params[i];
    body_ += signature + ") {\n";
    depth_ = 1;
    block(f.body);
    pop();
    body_ += "}\n\n";
  }

  // One stage input or output: an attribute text and the expression or member it maps to.
  struct IoMember {
    std::string type, name, attribute;
  };

  std::string io_attribute(const std::vector<Attribute>& attributes, bool input, ShaderStage stage) {
    if (const auto* b = find_attribute(attributes, "builtin")) {
      const std::string& n = b->args[0]->text;
      static const std::map<std::string, std::string, std::less<>> BUILTINS = {
          {"vertex_index", "vertex_id"}, {"instance_index", "instance_id"}, {"position", "position"},
          {"front_facing", "front_facing"}, {"sample_index", "sample_id"}, {"sample_mask", "sample_mask"},
          {"frag_depth", "depth(any)"}, {"global_invocation_id", "thread_position_in_grid"},
          {"local_invocation_id", "thread_position_in_threadgroup"},
          {"local_invocation_index", "thread_index_in_threadgroup"}, {"workgroup_id", "threadgroup_position_in_grid"},
          {"num_workgroups", "threadgroups_per_grid"}};
      std::string text = BUILTINS.at(n);
      // An input position, as a fragment stage reads it, gets plain position even if the WGSL
      // attribute list says invariant.
      if (n == "position" && !input && find_attribute(attributes, "invariant")) text += ", invariant";
      return text;
    }
    // Without a builtin there must be a location, since the pointer isn't tested. Location 2
    // becomes attribute(2) on a vertex input, color(2) on a fragment output and user(loc2) between
    // stages, where the equal text links a vertex output to its fragment input.
    const auto location = constant_integer(m_, *find_attribute(attributes, "location")->args[0]).value_or(0);
    if (stage == ShaderStage::Vertex && input) return "attribute(" + std::to_string(location) + ")";
    if (stage == ShaderStage::Fragment && !input) return "color(" + std::to_string(location) + ")";
    std::string text = "user(loc" + std::to_string(location) + ")";
    if (const auto* i = find_attribute(attributes, "interpolate")) {
      // Perspective interpolation at the center is the default and adds nothing. linear gives
      // center_no_perspective, perspective with centroid gives centroid_perspective, and flat
      // ignores the second argument.
      const std::string kind = i->args.empty() ? "" : i->args[0]->text;
      const std::string where = i->args.size() > 1 ? i->args[1]->text : "center";
      if (kind == "flat") text += ", flat";
      else if (kind == "linear") text += ", " + where + "_no_perspective";
      else if (where != "center") text += ", " + where + "_perspective";
    }
    return text;
  }

  bool is_builtin(const std::vector<Attribute>& attributes) const { return find_attribute(attributes, "builtin"); }

  std::string unique_member(std::vector<IoMember>& list, const std::string& name) {
    std::string n = ident(name);
    // Members of several structure parameters land in one list. If two of them have a member uv,
    // the second becomes uv_, and a third would be uv__.
    for (;;) {
      bool taken = false;
      for (const auto& m : list) taken |= m.name == n;
      if (!taken) return n;
      n += "_";
    }
  }

  void entry_return(const Expr& value) {
    const Function& f = *function_;
    const Type& t = *f.result_type;
    std::string fields;
    if (t.kind == TypeKind::Struct) {
      // The value goes into _result so that the expression runs once although each member is read
      // from it. The WGSL structure can't be returned directly, because the stage attributes are
      // on the output structure. The braces let each return declare its own _result.
      line("{");
      ++depth_;
      line("const " + type_name(t) + " _result = " + expr(value) + ";");
      for (std::size_t i = 0; i < t.members.size(); ++i) fields += (i ? ", " : "") + ("_result." + ident(t.members[i].name));
      // Has to be last, because the braces fill fields by position and _point_size is the last
      // field entry_point declares.
      if (opt_.point_size && f.stage == ShaderStage::Vertex) fields += ", 1.0";
      line("return " + output_struct_ + " {" + fields + "};");
      --depth_;
      line("}");
      return;
    }
    fields = expr(value);
    if (opt_.point_size && f.stage == ShaderStage::Vertex) fields += ", 1.0";
    line("return " + output_struct_ + " {" + fields + "};");
  }

  void entry_point(std::uint32_t index) {
    const Function& f = m_.functions[index];
    function_ = &f;
    in_entry_ = true;
    locals_.clear();
    marks_.clear();
    push();
    const std::string name = ident(f.name);
    const std::string stage_word = f.stage == ShaderStage::Vertex ? "vertex" : f.stage == ShaderStage::Fragment ? "fragment" : "kernel";

    // Inputs: locations go through one stage_in structure, built-ins are parameters.
    std::vector<IoMember> inputs, builtins;
    std::vector<std::string> rebuild;  // statements making the WGSL parameters from them
    for (const auto& p : f.params) {
      const std::string local = declare_local(p.name);
      if (p.type->kind == TypeKind::Struct) {
        // The declaration holds the attributes and the checked type holds the member types, so
        // both are read at the same index i. The declaration must exist, as the iterator isn't
        // tested.
        auto it = std::find_if(m_.structs.begin(), m_.structs.end(), [&](const StructDecl& s) { return s.name == p.type->name; });
        std::string fields;
        for (std::size_t i = 0; i < it->members.size(); ++i) {
          const auto& mem = it->members[i];
          const std::string type = type_name(*p.type->members[i].type);
          // Members with a location are read later as _in.name; built-ins are parameters of the
          // entry point and are read by their bare name.
          auto& list = is_builtin(mem.attributes) ? builtins : inputs;
          const std::string member = unique_member(list, mem.name);
          list.push_back({type, member, io_attribute(mem.attributes, true, f.stage)});
          fields += (i ? ", " : "") + (&list == &inputs ? "_in." + member : member);
        }
        rebuild.push_back("const " + type_name(*p.type) + " " + local + " = {" + fields + "};");
      } else if (is_builtin(p.attributes)) {
        builtins.push_back({type_name(*p.type), local, io_attribute(p.attributes, true, f.stage)});
      } else {
        const std::string member = unique_member(inputs, p.name);
        inputs.push_back({type_name(*p.type), member, io_attribute(p.attributes, true, f.stage)});
        // A parameter with a location moves into the input structure and is copied back to a const
        // local, so the body can name it as it did in WGSL.
        rebuild.push_back("const " + type_name(*p.type) + " " + local + " = _in." + member + ";");
      }
    }
    std::string signature;
    std::vector<std::string> params;
    if (!inputs.empty()) {
      const std::string input_struct = name + "Input";
      body_ += "struct " + input_struct + " {\n";
      for (const auto& i : inputs) body_ += "    " + i.type + " " + i.name + " [[" + i.attribute + "]];\n";
      body_ += "};\n";
      params.push_back(input_struct + " _in [[stage_in]]");
    }
    for (const auto& b : builtins) params.push_back(b.type + " " + b.name + " [[" + b.attribute + "]]");

    // Outputs: always one structure.
    std::string result = "void";
    if (f.result) {
      // Kept in a field because entry_return needs the name while the body is being written.
      output_struct_ = name + "Output";
      result = output_struct_;
      body_ += "struct " + output_struct_ + " {\n";
      const Type& t = *f.result_type;
      if (t.kind == TypeKind::Struct) {
        auto it = std::find_if(m_.structs.begin(), m_.structs.end(), [&](const StructDecl& s) { return s.name == t.name; });
        for (std::size_t i = 0; i < it->members.size(); ++i) {
          body_ += "    " + type_name(*t.members[i].type) + " " + ident(it->members[i].name) + " [[" +
                   io_attribute(it->members[i].attributes, false, f.stage) + "]];\n";
        }
      } else {
        body_ += "    " + type_name(t) + " member [[" + io_attribute(f.result_attributes, false, f.stage) + "]];\n";
      }
      if (opt_.point_size && f.stage == ShaderStage::Vertex) body_ += "    float _point_size [[point_size]];\n";
      body_ += "};\n";
    }

    // Resources at the slots the binding map gives them.
    std::vector<std::string> locals_made;
    bool workgroup = false;
    for (auto g : c_.uses[index].globals) {
      const auto& gv = m_.globals[g];
      // Private variables belong to one invocation, so they become locals of the entry point,
      // zeroed if they have no initializer, and reach helpers by thread reference.
      if (gv.space == Space::Private) {
        locals_made.push_back(type_name(*gv.type) + " " + ident(gv.name) + " = " + (gv.init ? expr(*gv.init) : "{}") + ";");
        continue;
      }
      if (gv.space == Space::Workgroup) {
        // Threadgroup variables are declared in the kernel's own body, so reaching one from
        // another stage is an error.
        if (f.stage != ShaderStage::Compute) msl_fail("workgroup variable '" + gv.name + "' used outside a compute shader");
        locals_made.push_back("threadgroup " + type_name(*gv.type) + " " + ident(gv.name) + ";");
        workgroup = true;
        continue;
      }
      // A global absent from the map stops the translation here instead of producing a parameter
      // without a slot. The target must also hold the kind of slot the variable needs: a buffer,
      // sampler or texture number.
      auto it = opt_.binds.resources.find({*gv.group, *gv.binding});
      const std::string at = "(" + std::to_string(*gv.group) + "," + std::to_string(*gv.binding) + ")";
      if (it == opt_.binds.resources.end()) msl_fail("the binding map has no slot for '" + gv.name + "' at " + at);
      const BindTarget& target = it->second;
      std::string slot;
      if (gv.space == Space::Uniform || gv.space == Space::Storage) {
        if (!target.buffer) msl_fail("'" + gv.name + "' at " + at + " is a buffer but its slot is not");
        slot = "buffer(" + std::to_string(*target.buffer) + ")";
      } else if (gv.type->kind == TypeKind::Sampler) {
        if (!target.sampler) msl_fail("'" + gv.name + "' at " + at + " is a sampler but its slot is not");
        slot = "sampler(" + std::to_string(*target.sampler) + ")";
      } else {
        if (!target.texture) msl_fail("'" + gv.name + "' at " + at + " is a texture but its slot is not");
        slot = "texture(" + std::to_string(*target.texture) + ")";
      }
      params.push_back(resource_parameter(gv) + " [[" + slot + "]]");
    }
    // The structure has a field for each runtime-sized buffer of the module, even ones this entry
    // point doesn't use, so field numbers agree with sized_ and with the sizes list in the result.
    // It goes in front of types_, ahead of the functions that name it.
    if (needs_sizes(c_.uses[index])) {
      if (!opt_.binds.sizes) msl_fail("the binding map has no buffer for runtime-sized arrays' lengths");
      params.push_back("constant _mslBufferSizes& _buffer_sizes [[buffer(" + std::to_string(*opt_.binds.sizes) + ")]]");
      std::string fields;
      for (std::size_t i = 0; i < sized_.size(); ++i) fields += "    uint size" + std::to_string(i) + ";\n";
      types_ = "struct _mslBufferSizes {\n" + fields + "};\n" + types_;
    }
    const bool zero_workgroup = workgroup && opt_.zero_initialize_workgroup_memory;
    if (zero_workgroup) params.push_back("uint _local_index [[thread_index_in_threadgroup]]");

    signature = stage_word + " " + result + " " + name + "(";
    for (std::size_t i = 0; i < params.size(); ++i) signature += (i ? "\n  , " : "\n    ") + params[i];
    body_ += signature + "\n) {\n";
    depth_ = 1;
    for (const auto& l : locals_made) line(l);
    // Metal leaves threadgroup memory undefined at the start, while WGSL promises zeros. The
    // thread with index 0 clears it, and the barrier holds the others back until the writes are
    // visible, before the translated body runs.
    if (zero_workgroup) {
      line("if (_local_index == 0u) {");
      for (auto g : c_.uses[index].globals) {
        if (m_.globals[g].space == Space::Workgroup) line("    " + ident(m_.globals[g].name) + " = {};");
      }
      line("}");
      line("metal::threadgroup_barrier(metal::mem_flags::mem_threadgroup);");
    }
    // These must precede the body, which refers to the parameters by the names made here.
    for (const auto& r : rebuild) line(r);
    block(f.body);
    pop();
    body_ += "}\n";
  }
};

}  // namespace

// Group 0, binding 1 on writable buffer 2, with that binding runtime-sized and the sizes in buffer
// 5, gives "(0,1)b2w sizes b5 for (0,1)". Each piece ends in a space and the last one is removed,
// so an empty map gives an empty text.
std::string plan_text(const EntryBinds& binds, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sized) {
  std::string text;
  auto slot = [](char kind, std::optional<std::uint8_t> at) {
    // std::to_string widens the 8-bit slot to an integer, so slot 2 prints as a digit and not as a
    // character code. A slot that isn't set adds nothing.
    return at ? std::string(1, kind) + std::to_string(*at) : std::string();
  };
  for (const auto& [at, target] : binds.resources) {
    text += "(" + std::to_string(at.first) + "," + std::to_string(at.second) + ")" + slot('b', target.buffer) +
            slot('t', target.texture) + slot('s', target.sampler) + (target.writable ? "w" : "") + " ";
  }
  if (binds.immediates) text += "immediates b" + std::to_string(*binds.immediates) + " ";
  if (binds.sizes) {
    text += "sizes b" + std::to_string(*binds.sizes) + " ";
    if (!sized.empty()) text += "for ";
    for (const auto& [group, binding] : sized) text += "(" + std::to_string(group) + "," + std::to_string(binding) + ") ";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

// Module order is the contract: _buffer_sizes.sizeN is the byte length of entry N, so whoever
// fills the sizes buffer must follow this list. Variables without a group or binding are left out.
std::vector<std::pair<std::uint32_t, std::uint32_t>> runtime_sized_bindings(const Module& module) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
  for (const auto& g : module.globals) {
    if ((g.space == Space::Uniform || g.space == Space::Storage) && g.group && g.binding && runtime_sized(*g.type)) {
      list.push_back({*g.group, *g.binding});
    }
  }
  return list;
}

std::variant<Msl, std::string> write_msl(const Checked& checked, const OverrideValues& overrides,
                                         const MslOptions& options) {
  MslWriter writer(checked, overrides, options);
  // msl_fail can throw from deep inside the walk. Here its message becomes the string alternative
  // of the result, and the half-built text goes away with the writer.
  try {
    return writer.run();
  } catch (const MslError& e) {
    return e.message;
  }
}

}  // namespace vorn::gpu::metal::wgsl
