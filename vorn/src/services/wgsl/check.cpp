// The WGSL checker: resolves every name and type of a parsed module, checks its statements,
// expressions, built-ins and entry points, and records what each entry point reaches.
// Sections, in order (each opens with a '// ---- name' line):
//   errors and abstract numbers
//   the checker: module order, declarations, types
//   globals, constants and overrides
//   functions, scopes and statements
//   expressions: names, literals, members, indexes, operators
//   calls, constructors and built-in functions
//   entry points and what they reach
//   names of spaces and stages, constant integers, the entry
#include "vorn/src/services/wgsl/check.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <span>

#include "vorn/src/services/wgsl/lexer.h"

namespace vorn::gpu::metal::wgsl {

namespace {

// ---- errors and abstract numbers ----------------------------------------------------------------
struct CheckError {
  Where where;
  std::string message;
};

// Throwing ends the whole check at the first error, and check() turns it into text. Functions such
// as resolve() end in this call without a return, so it must stay noreturn.
[[noreturn]] void check_fail(Where where, std::string message) { throw CheckError{where, std::move(message)}; }

TypeRef bool_type() { return scalar(TypeKind::Bool); }
TypeRef u32_type() { return scalar(TypeKind::U32); }
TypeRef i32_type() { return scalar(TypeKind::I32); }
TypeRef f32_type() { return scalar(TypeKind::F32); }

// The type `t` with its scalar replaced by `s` (vectors keep their width).
TypeRef with_scalar(const TypeRef& t, const TypeRef& s) {
  // Only the scalar changes and the shape stays: with f32 for `s`, a vec3 of abstract integers
  // becomes vec3<f32>, and an array of three of those keeps its count of 3.
  if (t->kind == TypeKind::Vector) return vector(s, t->width);
  if (t->kind == TypeKind::Matrix) return matrix(s, t->width, t->rows);
  if (t->kind == TypeKind::Array) return array(with_scalar(t->element, s), t->count);
  return s;
}

// Arrays are peeled off one by one before the scalar is read, so array<array<vec2<f32>, 3>, 2>
// gives f32. For a structure the result is not a scalar, which convert_to() relies on.
const Type& innermost(const Type& t) { return t.kind == TypeKind::Array ? innermost(*t.element) : scalar_of(t); }

// Gives an abstract expression the scalar `s`, down through the operands it was made from.
void materialize(Expr& e, const TypeRef& s) {
  // A missing or already concrete type stops the walk, so calling this twice does no harm. In `let
  // x: f32 = 1 + 2` the sum turns f32 first and then both literals, which is why c_literal() later
  // writes 1.0 and 2.0.
  if (!e.type || !is_abstract(e.type->kind == TypeKind::Array ? innermost(*e.type) : *e.type)) return;
  e.type = with_scalar(e.type, s);
  switch (e.kind) {
    case ExprKind::Unary: materialize(*e.args[0], s); break;
    case ExprKind::Binary:
      materialize(*e.args[0], s);
      // A shift amount has a type of its own, the u32 that binary_type() gave it, and must not
      // follow the type of the value being shifted.
      if (e.text != "<<" && e.text != ">>") materialize(*e.args[1], s);
      break;
    case ExprKind::Call:
      for (std::size_t i = 0; i < e.args.size(); ++i) {
        // The third argument of select is its bool condition, which takes no part in the type of
        // the two values.
        if (e.text == "select" && i == 2) continue;
        materialize(*e.args[i], s);
      }
      break;
    // Just the base follows the wanted type; index() has already settled the type of the index by
    // itself.
    case ExprKind::Index: materialize(*e.args[0], s); break;
    case ExprKind::Member: materialize(*e.args[0], s); break;
    default: break;
  }
}

void concretize_expr(Expr& e) {
  // Used where nothing asks for a type, as in `let x = 1`. The array test is separate because the
  // element type has to be looked at to tell whether an array is abstract.
  if (e.type && (is_abstract(*e.type) || (e.type->kind == TypeKind::Array && is_abstract(innermost(*e.type))))) {
    materialize(e, concretize(scalar(innermost(*e.type).kind)));
  }
}

// Makes `e` fit `to`, or fails naming what was wanted.
void convert_to(Expr& e, const TypeRef& to, std::string_view what) {
  // The expression must have been through expression() first, since its type is read here. Nothing
  // in the tree changes until the conversion is known to be allowed.
  if (!converts(e.type, to)) {
    check_fail(e.where, std::string(what) + " must be " + type_text(*to) + ", not " + type_text(*e.type));
  }
  // A structure has no single scalar to push down, so its expression is left as it is.
  if (const Type& inner = innermost(*to); is_scalar(inner)) materialize(e, scalar(inner.kind));
}

// The type both operands convert to, or null.
TypeRef common(const TypeRef& a, const TypeRef& b) {
  // The operand that can give way takes the other's type: 1 beside a u32 meets as u32, in either
  // order. Two different concrete types, such as i32 and u32, have no common type and give null,
  // which callers must test.
  if (converts(a, b)) return b;
  if (converts(b, a)) return a;
  if (a->kind == b->kind && a->width == b->width && is_abstract(*a) && is_abstract(*b)) {
    return with_scalar(a, scalar(TypeKind::AbstractFloat));  // abstract int and float meet as float
  }
  return nullptr;
}

// io() looks a @builtin name up in the list for its stage and direction. A name added to one of
// these lists also needs its type in io(), where a name that matches no case is taken to be a u32.
constexpr std::string_view VERTEX_INPUTS[] = {"vertex_index", "instance_index"};
constexpr std::string_view FRAGMENT_INPUTS[] = {"position", "front_facing", "sample_index", "sample_mask"};
constexpr std::string_view COMPUTE_INPUTS[] = {"global_invocation_id", "local_invocation_id",
                                               "local_invocation_index", "workgroup_id", "num_workgroups"};

// One entry in the stack of names visible inside a function. mutable_value is true just for `var`,
// so reference() refuses to assign to a let, a const or a parameter.
struct Binding {
  std::string name;
  TypeRef type;
  bool mutable_value = false;
  Expr::Refers refers = Expr::Refers::Local;
};

// ---- the checker: module order, declarations, types ---------------------------------------------
class WgslChecker {
 public:
  // The module is held by reference and run() moves it into the result at the end, so one checker
  // serves for one run.
  WgslChecker(Module& m, std::string_view source) : m_(m), source_(source) {}

  // The phases build on each other. Names come first so that declarations can refer to later ones,
  // and structure types before anything that resolves a type. Signatures are complete before the
  // first body, so a call can be checked against a function declared further down. Bodies fill in
  // uses_, which call_order() and spread_uses() need at the end.
  Checked run() {
    for (std::uint32_t i = 0; i < m_.order.size(); ++i) {
      const auto& d = m_.order[i];
      const std::string& name = decl_name(d);
      // All kinds of declaration share one set of names, so a structure and a function with the
      // same name clash as well.
      if (!module_names_.emplace(name, d).second) check_fail(decl_where(d), "'" + name + "' is declared twice");
    }
    struct_types_.resize(m_.structs.size());
    struct_state_.assign(m_.structs.size(), 0);
    uses_.resize(m_.functions.size());
    // This runs before the constants are checked. A member such as array<f32, N> still resolves,
    // because constant_integer() reads N from the syntax tree and needs no checked type.
    for (std::uint32_t i = 0; i < m_.structs.size(); ++i) struct_type(i);
    // Constants are typed in list order, and name() fails on one whose type is still null. `const
    // A = B;` placed before `const B = 1;` is therefore an error.
    for (auto& c : m_.consts) check_const(c);
    for (auto& o : m_.overrides) check_override(o);
    check_globals();
    for (std::uint32_t i = 0; i < m_.functions.size(); ++i) signature(m_.functions[i]);
    for (std::uint32_t i = 0; i < m_.functions.size(); ++i) body(i);
    for (auto& f : m_.functions) {
      if (f.stage != ShaderStage::None) entry_point(f);
    }
    Checked out;
    // The call order and the spreading still read m_ and uses_, so both steps come before the
    // moves below empty them.
    out.call_order = call_order();
    spread_uses(out.call_order);
    out.uses = std::move(uses_);
    out.struct_types = std::move(struct_types_);
    out.module = std::move(m_);
    return out;
  }

 private:
  Module& m_;
  std::string_view source_;
  std::map<std::string, DeclRef, std::less<>> module_names_;
  std::vector<TypeRef> struct_types_;
  // For each structure: 0 is not started, 1 is being resolved and 2 is done. struct_type() uses
  // this both to reuse a finished type and to notice a cycle.
  std::vector<int> struct_state_;
  // Indexed like m_.functions. While bodies are being checked an entry holds what the function
  // uses directly; spread_uses() then adds what its callees reach.
  std::vector<FunctionUse> uses_;
  // Function scope.
  std::vector<Binding> locals_;
  // The size locals_ had when each open scope began. Leaving a scope cuts locals_ back to the last
  // mark, so every push_scope() needs its pop_scope().
  std::vector<std::size_t> scope_marks_;
  // Null while constants, overrides and global initialisers are checked. name() and user_call()
  // take null as the sign of a constant context and refuse variables and function calls there.
  const Function* function_ = nullptr;
  std::uint32_t function_index_ = 0;
  // How many loops surround the statement being checked; break and continue are refused at 0.
  int loops_ = 0;

  const std::string& decl_name(const DeclRef& d) const {
    switch (d.kind) {
      case DeclKind::Struct: return m_.structs[d.index].name;
      case DeclKind::Global: return m_.globals[d.index].name;
      case DeclKind::Override: return m_.overrides[d.index].name;
      case DeclKind::Const: return m_.consts[d.index].name;
      case DeclKind::Function: return m_.functions[d.index].name;
    }
    return m_.structs[0].name;
  }
  Where decl_where(const DeclRef& d) const {
    switch (d.kind) {
      case DeclKind::Struct: return m_.structs[d.index].where;
      case DeclKind::Global: return m_.globals[d.index].where;
      case DeclKind::Override: return m_.overrides[d.index].where;
      case DeclKind::Const: return m_.consts[d.index].where;
      case DeclKind::Function: return m_.functions[d.index].where;
    }
    return {};
  }

  // Resolves a structure on demand, so a member may use a structure declared later. If A holds B
  // and B holds A, resolving A starts B, which asks for A again while its state is still 1, and
  // the check fails instead of recursing without end.
  TypeRef struct_type(std::uint32_t index) {
    if (struct_state_[index] == 2) return struct_types_[index];
    auto& s = m_.structs[index];
    if (struct_state_[index] == 1) check_fail(s.where, "structure '" + s.name + "' contains itself");
    struct_state_[index] = 1;
    std::vector<StructMember> members;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < s.members.size(); ++i) {
      auto& mem = s.members[i];
      if (!seen.insert(mem.name).second) check_fail(mem.where, "member '" + mem.name + "' is declared twice");
      auto t = resolve(mem.type);
      if (t->kind == TypeKind::Texture || t->kind == TypeKind::Sampler) {
        check_fail(mem.where, "a structure can't hold a " + type_text(*t));
      }
      // Members after a runtime-sized array would have no fixed offset, since its length is not
      // known until the buffer is bound.
      if (runtime_sized(*t) && i + 1 != s.members.size()) {
        check_fail(mem.where, "only a structure's last member may be a runtime-sized array");
      }
      for (const auto& a : mem.attributes) {
        // Layout attributes such as @align and @size are refused too, so a structure's layout
        // follows from its member types alone.
        if (a.name != "location" && a.name != "builtin" && a.name != "interpolate" && a.name != "invariant") {
          check_fail(a.where, "@" + a.name + " is not supported on a member");
        }
      }
      members.push_back({mem.name, t, 0});
    }
    struct_types_[index] = structure(s.name, std::move(members));
    // The state turns 2 after the type is stored, because the early return above hands out
    // struct_types_ on the strength of it.
    struct_state_[index] = 2;
    return struct_types_[index];
  }

  // Turns a written type into a resolved one, calling itself for template arguments. Built-in
  // names are tried first and the module's structures last; whatever is left over is an error, so
  // the result is not null.
  TypeRef resolve(const TypeExpr& t) {
    const std::string& n = t.name;
    auto one_arg = [&]() -> TypeRef {
      if (t.args.size() != 1) check_fail(t.where, "'" + n + "' takes one type");
      return resolve(t.args[0]);
    };
    if (n == "f32") return f32_type();
    if (n == "i32") return i32_type();
    if (n == "u32") return u32_type();
    if (n == "bool") return bool_type();
    if (n == "f16") check_fail(t.where, "f16 is not supported");
    // Two spellings are taken: vec3 with one template argument and the short vec3f, vec3i and
    // vec3u. Other names that begin this way, such as a structure called vec3data, fall through to
    // the look-up at the end.
    if (n.size() >= 4 && n.rfind("vec", 0) == 0 && n[3] >= '2' && n[3] <= '4') {
      const std::uint32_t width = n[3] - '0';
      if (n.size() == 4) {
        auto e = one_arg();
        if (!is_scalar(*e) || is_abstract(*e)) check_fail(t.where, "a vector holds a concrete scalar");
        return vector(e, width);
      }
      if (n.size() == 5 && t.args.empty()) {
        if (n[4] == 'f') return vector(f32_type(), width);
        if (n[4] == 'i') return vector(i32_type(), width);
        if (n[4] == 'u') return vector(u32_type(), width);
      }
    }
    if (n.size() >= 6 && n.rfind("mat", 0) == 0 && n[4] == 'x') {
      // The first digit counts columns and the second rows, so mat4x3 has c = 4 and r = 3. A
      // character below '0' wraps round to a huge unsigned value and fails the range test below.
      const std::uint32_t c = n[3] - '0', r = n[5] - '0';
      if (c >= 2 && c <= 4 && r >= 2 && r <= 4) {
        if (n.size() == 6) {
          auto e = one_arg();
          if (e->kind != TypeKind::F32) check_fail(t.where, "a matrix holds f32");
          return matrix(e, c, r);
        }
        if (n.size() == 7 && n[6] == 'f' && t.args.empty()) return matrix(f32_type(), c, r);
      }
    }
    if (n == "array") {
      auto e = one_arg();
      if (runtime_sized(*e) || e->kind == TypeKind::Texture || e->kind == TypeKind::Sampler) {
        check_fail(t.where, "an array can't hold " + type_text(*e));
      }
      // A count of 0 marks a runtime-sized array. index() skips its bounds check on it and
      // array_length() requires it, so a written count must never resolve to 0.
      if (!t.count) return array(e, 0);
      auto count = constant_integer(m_, *t.count);
      // The count may be a literal, a module constant or arithmetic on them, but not an override.
      // The upper limit of 16777216 also keeps the value within the 32-bit cast below.
      if (!count || *count <= 0 || *count > (1 << 24)) {
        check_fail(t.where, "an array's element count is a positive constant");
      }
      return array(e, std::uint32_t(*count));
    }
    if (n == "atomic") {
      auto e = one_arg();
      if (e->kind != TypeKind::U32 && e->kind != TypeKind::I32) check_fail(t.where, "an atomic holds i32 or u32");
      return atomic(e);
    }
    if (n == "sampler" || n == "sampler_comparison") return sampler_type(n == "sampler_comparison");
    // A depth texture is written without a template argument, so its f32 is supplied here.
    if (n == "texture_depth_2d") return texture(n, f32_type());
    if (n == "texture_1d" || n == "texture_2d" || n == "texture_2d_array" || n == "texture_3d" ||
        n == "texture_cube" || n == "texture_multisampled_2d") {
      auto e = one_arg();
      if (!is_numeric_scalar(*e) || is_abstract(*e)) check_fail(t.where, "a texture samples f32, i32 or u32");
      return texture(n, e);
    }
    if (n.rfind("texture_storage", 0) == 0) check_fail(t.where, "storage textures are not supported");
    if (n == "ptr") check_fail(t.where, "pointers are not supported");
    auto it = module_names_.find(n);
    // This may start resolving a structure that run() has not reached yet, and it is also the way
    // a structure that contains itself is met again. Names of functions, constants and variables
    // don't count as types.
    if (it != module_names_.end() && it->second.kind == DeclKind::Struct) return struct_type(it->second.index);
    check_fail(t.where, "unknown type '" + n + "'");
  }

  // ---- globals, constants and overrides ---------------------------------------------------------
  void check_const(ConstDecl& c) {
    expression(*c.value);
    if (c.declared) {
      c.type = resolve(*c.declared);
      convert_to(*c.value, c.type, "the constant's value");
    } else {
      // Without a written type the constant stays abstract. After `const N = 4;` one use of N can
      // become a u32 and another an f32, each settled at its own place in the tree.
      c.type = c.value->type;
    }
  }

  void check_override(Override& o) {
    if (o.init) expression(*o.init);
    if (o.declared) {
      o.type = resolve(*o.declared);
      if (o.init) convert_to(*o.init, o.type, "the override's default");
    } else if (o.init) {
      // Unlike a constant, an override gets a concrete type at its declaration, so every use of it
      // sees the same type.
      concretize_expr(*o.init);
      o.type = o.init->type;
    } else {
      check_fail(o.where, "an override needs a type or a default");
    }
    if (!is_scalar(*o.type)) check_fail(o.where, "an override is a scalar");
  }

  void check_globals() {
    // The slots taken so far, as group and binding pairs. They are shared by the whole module, so
    // two variables clash even if no entry point uses both.
    std::set<std::pair<std::uint32_t, std::uint32_t>> bound;
    for (auto& g : m_.globals) {
      if (!g.declared) check_fail(g.where, "a module-scope variable needs a type");
      g.type = resolve(*g.declared);
      const bool handle = g.type->kind == TypeKind::Texture || g.type->kind == TypeKind::Sampler;
      // Being a texture or sampler and having no address space must go together: a texture in
      // `var<uniform>` fails, and so does a plain f32 without a space.
      if (handle != (g.space == Space::Handle)) {
        check_fail(g.where, handle ? "a texture or sampler takes no address space" : "a variable needs an address space");
      }
      if (g.space == Space::Uniform && runtime_sized(*g.type)) {
        check_fail(g.where, "a uniform buffer can't hold a runtime-sized array");
      }
      if (g.space == Space::Uniform) uniform_layout(*g.type, g.where);
      if (g.space == Space::Storage && g.access != "read" && g.access != "read_write") {
        check_fail(g.where, "a storage buffer is read or read_write");
      }
      if (g.space != Space::Storage && !g.access.empty()) check_fail(g.where, "only storage buffers take an access mode");
      const bool resource = g.space == Space::Uniform || g.space == Space::Storage || g.space == Space::Handle;
      // Past this test a resource has both numbers, which the look-up below needs because it reads
      // the two optionals without asking again.
      if (resource != (g.group && g.binding)) {
        check_fail(g.where, resource ? "a resource needs @group and @binding" : "only resources take @group and @binding");
      }
      if (resource && !bound.insert({*g.group, *g.binding}).second) {
        check_fail(g.where, "@group(" + std::to_string(*g.group) + ") @binding(" + std::to_string(*g.binding) +
                                ") is bound twice");
      }
      if (g.init) {
        if (g.space != Space::Private) check_fail(g.where, "only private variables take an initialiser");
        // function_ is still null here, so an initialiser can use literals, constants, overrides
        // and built-ins, but name() rejects other variables.
        expression(*g.init);
        convert_to(*g.init, g.type, "the initialiser");
      }
    }
  }

  // Uniform buffers keep arrays' elements and nested structures on 16-byte boundaries.
  void uniform_layout(const Type& t, Where where) {
    if (t.kind == TypeKind::Array) {
      // array<f32, 4> has a stride of 4 and is refused, while array<vec4<f32>, 4> has a stride of
      // 16 and passes. The element is then checked in turn, as it may hold arrays of its own.
      if (stride(t) % 16) check_fail(where, "an array in a uniform buffer needs a stride that is a multiple of 16");
      uniform_layout(*t.element, where);
    } else if (t.kind == TypeKind::Struct) {
      for (const auto& mem : t.members) {
        // A structure of one vec2<f32> placed after a single f32 lands at offset 8 and is refused;
        // padding it to offset 16 makes it pass. Scalars and vectors are not held to this rule.
        if ((mem.type->kind == TypeKind::Struct || mem.type->kind == TypeKind::Array) && mem.offset % 16) {
          check_fail(where, "member '" + mem.name + "' of a uniform buffer needs a 16-byte aligned offset");
        }
        uniform_layout(*mem.type, where);
      }
    }
  }

  // ---- functions, scopes and statements ---------------------------------------------------------
  void signature(Function& f) {
    for (auto& p : f.params) p.type = resolve(p.declared);
    // A function without a result gets the Void type instead of null, so later checks can read the
    // kind without a null test.
    f.result_type = f.result ? resolve(*f.result) : scalar(TypeKind::Void);
  }

  void push_scope() { scope_marks_.push_back(locals_.size()); }
  void pop_scope() {
    // Drops the names declared since the scope opened; names from outer scopes sit below the mark
    // and stay.
    locals_.resize(scope_marks_.back());
    scope_marks_.pop_back();
  }
  void declare(Where where, std::string name, TypeRef type, bool mutable_value, Expr::Refers refers) {
    // The search begins at the innermost scope's mark, so an inner block may reuse a name of an
    // outer one. name() searches from the back and thus finds the nearest.
    for (std::size_t i = scope_marks_.empty() ? 0 : scope_marks_.back(); i < locals_.size(); ++i) {
      if (locals_[i].name == name) check_fail(where, "'" + name + "' is declared twice in one scope");
    }
    locals_.push_back({std::move(name), std::move(type), mutable_value, refers});
  }

  // Checks one function's statements. function_ and function_index_ have to be set before block()
  // runs, because name(), user_call() and array_length() record what they meet under that index
  // and return statements read the result type.
  void body(std::uint32_t index) {
    auto& f = m_.functions[index];
    function_ = &f;
    function_index_ = index;
    locals_.clear();
    scope_marks_.clear();
    push_scope();
    // Parameters are declared as not mutable, so assigning to one fails in reference().
    for (auto& p : f.params) declare(p.where, p.name, p.type, false, Expr::Refers::Param);
    block(f.body);
    pop_scope();
    if (f.result_type->kind != TypeKind::Void && !returns(f.body)) {
      check_fail(f.where, "function '" + f.name + "' can end without returning a value");
    }
  }

  // Whether every path through the statements ends in return or discard.
  static bool returns(const std::vector<StmtPtr>& list) {
    // One statement that always leaves is enough for the list, because whatever follows it can't
    // be reached.
    for (const auto& s : list) {
      if (returns_one(*s)) return true;
    }
    return false;
  }
  static bool returns_one(const Stmt& s) {
    switch (s.kind) {
      case StmtKind::Return:
      case StmtKind::Discard: return true;
      case StmtKind::Block: return returns(s.body);
      // Both branches have to leave, so an if without an else does not count. An `else if` is
      // itself an If statement and is judged by the same rule.
      case StmtKind::If: return s.otherwise && returns(s.body) && returns_one(*s.otherwise);
      // A loop has no condition, so without a break it can't fall through to the statement after
      // it. For and while loops fall under the default, since their condition may be false at
      // once.
      case StmtKind::Loop: return !breaks(s.body);
      default: return false;
    }
  }
  // Whether a break leaves this loop's body (breaks inside nested loops don't).
  static bool breaks(const std::vector<StmtPtr>& list) {
    for (const auto& s : list) {
      if (s->kind == StmtKind::Break) return true;
      if ((s->kind == StmtKind::Block || s->kind == StmtKind::If) && breaks(s->body)) return true;
      // An else branch is either a block or another if, and breaks_if() follows the rest of such a
      // chain. In `if a {} else if b { break; }` the break is found there.
      if (s->kind == StmtKind::If && s->otherwise &&
          (s->otherwise->kind == StmtKind::Block ? breaks(s->otherwise->body) : breaks_if(*s->otherwise))) {
        return true;
      }
    }
    return false;
  }
  static bool breaks_if(const Stmt& s) {
    if (breaks(s.body)) return true;
    if (!s.otherwise) return false;
    return s.otherwise->kind == StmtKind::Block ? breaks(s.otherwise->body) : breaks_if(*s.otherwise);
  }

  void block(std::vector<StmtPtr>& list) {
    push_scope();
    // Statements are checked in order and declare their names as they go, so a name is unknown to
    // the statements before it.
    for (auto& s : list) statement(*s);
    pop_scope();
  }

  void condition(Expr& e) {
    expression(e);
    // The type has to be bool itself. Comparing two vectors gives a vector of bool, which must go
    // through any() or all() first.
    if (e.type->kind != TypeKind::Bool) check_fail(e.where, "a condition must be bool, not " + type_text(*e.type));
  }

  void statement(Stmt& s) {
    switch (s.kind) {
      case StmtKind::Block: block(s.body); break;
      case StmtKind::Let:
      case StmtKind::Const:
      case StmtKind::Var: {
        // Stays null when no type is written; the value then decides, after taking its default
        // concrete type.
        TypeRef declared = s.declared ? resolve(*s.declared) : nullptr;
        if (s.value) {
          expression(*s.value);
          if (declared) convert_to(*s.value, declared, "the initialiser");
          else concretize_expr(*s.value);
          // A barrier is a built-in with no result, so `let x = workgroupBarrier();` gets as far
          // as this test.
          if (s.value->type->kind == TypeKind::Void) check_fail(s.value->where, "the call returns no value");
        }
        s.type = declared ? declared : s.value->type;
        if (s.kind != StmtKind::Let && (s.type->kind == TypeKind::Texture || s.type->kind == TypeKind::Sampler)) {
          check_fail(s.where, "a texture or sampler can't be a variable");
        }
        if (s.kind == StmtKind::Var && runtime_sized(*s.type)) check_fail(s.where, "a local can't be runtime-sized");
        // The name is declared after its initialiser has been checked, so in `let x = x + 1;`
        // inside a block the x on the right is the outer one.
        declare(s.where, s.name, s.type, s.kind == StmtKind::Var,
                s.kind == StmtKind::Const ? Expr::Refers::Const : Expr::Refers::Local);
        break;
      }
      case StmtKind::Assign: {
        expression(*s.value);
        // The form `_ = value` has no variable to look at, so it must be handled before the target
        // is read. The value still has to end up with a concrete type.
        if (s.name == "_=") {
          concretize_expr(*s.value);
          break;
        }
        reference(*s.target);
        if (s.name == "=") {
          convert_to(*s.value, s.target->type, "the assigned value");
        } else {
          // "+=" becomes "+" and is checked as an ordinary operation, which also gives an abstract
          // right side its type. With v a vec3<f32>, `v *= 2.0` stays a vec3 and passes; with x an
          // f32, `x += v` would give a vec3 and fails below.
          const std::string op = s.name.substr(0, s.name.size() - 1);
          auto t = binary_type(op, *s.target, *s.value, s.where);
          if (!same(t, s.target->type)) check_fail(s.where, "'" + s.name + "' changes the target's type");
        }
        break;
      }
      case StmtKind::Increment:
      case StmtKind::Decrement:
        reference(*s.target);
        if (s.target->type->kind != TypeKind::I32 && s.target->type->kind != TypeKind::U32) {
          check_fail(s.where, "only an i32 or u32 variable can be incremented or decremented");
        }
        break;
      case StmtKind::If:
        condition(*s.value);
        block(s.body);
        // The else branch is a block or another if, and statement() handles either one.
        if (s.otherwise) statement(*s.otherwise);
        break;
      case StmtKind::For:
        // This scope holds the loop variable: the condition, the step and the body see it and the
        // code after the loop does not. The step is checked before the body opens its own scope,
        // so it can't use names declared in the body.
        push_scope();
        if (s.init) statement(*s.init);
        if (s.value) condition(*s.value);
        if (s.step) statement(*s.step);
        ++loops_;
        block(s.body);
        --loops_;
        pop_scope();
        break;
      case StmtKind::While:
        condition(*s.value);
        ++loops_;
        block(s.body);
        --loops_;
        break;
      case StmtKind::Loop:
        ++loops_;
        block(s.body);
        --loops_;
        break;
      case StmtKind::Break:
      case StmtKind::Continue:
        if (loops_ == 0) check_fail(s.where, "break and continue belong in a loop");
        break;
      case StmtKind::Return:
        if (s.value) {
          expression(*s.value);
          if (function_->result_type->kind == TypeKind::Void) check_fail(s.where, "the function returns no value");
          // The function's result type settles abstract values: `return 1;` in a function that
          // returns f32 makes the literal an f32.
          convert_to(*s.value, function_->result_type, "the returned value");
        } else if (function_->result_type->kind != TypeKind::Void) {
          check_fail(s.where, "the function must return a value");
        }
        break;
      case StmtKind::Discard:
        if (function_->stage == ShaderStage::Vertex || function_->stage == ShaderStage::Compute) {
          check_fail(s.where, "discard belongs in fragment shaders");
        }
        break;
      case StmtKind::Call: call(*s.value, true); break;
    }
  }

  // ---- expressions: names, literals, members, indexes, operators --------------------------------
  // A target of an assignment: a variable, or a member or element of one.
  void reference(Expr& e) {
    // This has to come first, as it fills in the types and the `refers` marks that the rest of the
    // method reads.
    expression(e);
    // The walk goes down to the variable that holds the target: for `a.b[2].c` it ends at `a`,
    // whose kind decides whether the whole may be written. A call or other expression at the root
    // is refused.
    const Expr* root = &e;
    while (root->kind == ExprKind::Member || root->kind == ExprKind::Index) root = root->args[0].get();
    bool ok = false;
    if (root->kind == ExprKind::Name) {
      if (root->refers == Expr::Refers::Local) {
        // Searching from the innermost scope outwards finds the same binding that name() chose, so
        // a `let` that shadows a `var` is not mistaken for it.
        for (auto it = locals_.rbegin(); it != locals_.rend(); ++it) {
          if (it->name == root->text) {
            ok = it->mutable_value;
            break;
          }
        }
      } else if (root->refers == Expr::Refers::Global) {
        const auto& g = m_.globals[module_names_.find(root->text)->second.index];
        // Uniform buffers, read-only storage buffers, textures and samplers remain read-only.
        ok = g.space == Space::Private || g.space == Space::Workgroup ||
             (g.space == Space::Storage && g.access == "read_write");
      }
    }
    if (!ok) check_fail(e.where, "the target can't be assigned: only variables can");
    // `v.x = 1.0` names one component and is fine; `v.xy = w` names two and is refused.
    if (e.kind == ExprKind::Member && e.args[0]->type->kind == TypeKind::Vector && e.text.size() > 1) {
      check_fail(e.where, "a swizzle can't be assigned");
    }
  }

  void use_global(std::uint32_t index) {
    auto& list = uses_[function_index_].globals;
    // Each variable is listed once however often it is used. The list stays in order of first use
    // until spread_uses() sorts it.
    if (std::find(list.begin(), list.end(), index) == list.end()) list.push_back(index);
  }

  void name(Expr& e) {
    // Local names are tried before the module's, from the innermost scope outwards, so a local
    // hides a module-scope declaration of the same name.
    for (auto it = locals_.rbegin(); it != locals_.rend(); ++it) {
      if (it->name == e.text) {
        e.type = it->type;
        e.refers = it->refers;
        return;
      }
    }
    auto it = module_names_.find(e.text);
    if (it == module_names_.end()) check_fail(e.where, "unknown name '" + e.text + "'");
    switch (it->second.kind) {
      case DeclKind::Global: {
        if (!function_) check_fail(e.where, "'" + e.text + "' can't be used in a constant");
        e.refers = Expr::Refers::Global;
        e.type = m_.globals[it->second.index].type;
        // Recording the use here means every path that reads or writes a variable, including
        // reference() and array_length(), is counted.
        use_global(it->second.index);
        return;
      }
      case DeclKind::Override:
        e.refers = Expr::Refers::Override;
        e.type = m_.overrides[it->second.index].type;
        return;
      case DeclKind::Const:
        e.refers = Expr::Refers::Const;
        e.type = m_.consts[it->second.index].type;
        if (!e.type) check_fail(e.where, "'" + e.text + "' is used before its declaration");
        return;
      // Functions and structures are used through calls, so as a bare name neither has a value.
      default: check_fail(e.where, "'" + e.text + "' is not a value");
    }
  }

  void expression(Expr& e) {
    switch (e.kind) {
      case ExprKind::Literal: literal(e); return;
      case ExprKind::Name: name(e); return;
      case ExprKind::Call: call(e, false); return;
      case ExprKind::Member: member(e); return;
      case ExprKind::Index: index(e); return;
      case ExprKind::Unary: unary(e); return;
      case ExprKind::Binary:
        // Both operands need their types before binary_type() looks at them, and that call may
        // still change them from abstract to concrete.
        expression(*e.args[0]);
        expression(*e.args[1]);
        e.type = binary_type(e.text, *e.args[0], *e.args[1], e.where);
        return;
    }
  }

  static void literal(Expr& e) {
    if (e.text == "true" || e.text == "false") {
      e.type = bool_type();
      return;
    }
    const char last = e.text.back();
    // In hex the letters e and f are digits: 0x1f is the integer 31 and not a float with a suffix.
    const bool hex = e.text.size() > 1 && (e.text[1] == 'x' || e.text[1] == 'X');
    const bool is_float = !hex && (e.text.find_first_of(".eE") != std::string::npos || last == 'f');
    if (is_float) {
      e.type = scalar(last == 'f' ? TypeKind::F32 : TypeKind::AbstractFloat);
      return;
    }
    // An integer without a suffix stays abstract, so the place it is used can still make it an
    // i32, a u32 or an f32.
    e.type = scalar(last == 'u' ? TypeKind::U32 : last == 'i' ? TypeKind::I32 : TypeKind::AbstractInt);
    std::string_view digits = e.text;
    if (last == 'u' || last == 'i') digits.remove_suffix(1);
    std::uint64_t value = 0;
    const int base = hex ? 16 : 10;
    if (hex) digits.remove_prefix(2);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // The limit follows the suffix: 2147483648u passes and 2147483648i is refused. The digits must
    // also be read to the end, so stray characters count as a bad number. A minus sign is a
    // separate unary operator and not part of the text.
    const std::uint64_t most = last == 'u' ? 0xFFFFFFFFull : last == 'i' ? 0x7FFFFFFFull : 0xFFFFFFFFull;
    if (ec != std::errc() || end != digits.data() + digits.size() || value > most) {
      check_fail(e.where, "the number " + e.text + " does not fit its type");
    }
  }

  void member(Expr& e) {
    auto& base = *e.args[0];
    expression(base);
    const auto& t = *base.type;
    if (t.kind == TypeKind::Struct) {
      for (const auto& mem : t.members) {
        if (mem.name == e.text) {
          e.type = mem.type;
          return;
        }
      }
      check_fail(e.where, "'" + t.name + "' has no member '" + e.text + "'");
    }
    if (t.kind == TypeKind::Vector) {
      // A swizzle has to stay within one naming set, so `xy` and `rg` pass but `xg` does not.
      static constexpr std::string_view SETS[] = {"xyzw", "rgba"};
      bool fits = e.text.size() <= 4;
      for (auto set : SETS) {
        bool all = fits;
        for (char c : e.text) {
          const auto at = set.find(c);
          // The position of the letter in its set must lie within the vector: on a vec2, `z` is at
          // 2, which is not below the width of 2, and fails.
          all = all && at != std::string_view::npos && at < t.width;
        }
        if (all) {
          // One letter gives the bare scalar and more letters a vector of that length, so `v.xxx`
          // on a vec2 is a vec3.
          e.type = e.text.size() == 1 ? t.element : vector(t.element, std::uint32_t(e.text.size()));
          return;
        }
      }
      check_fail(e.where, "'" + e.text + "' is not a swizzle of " + type_text(t));
    }
    check_fail(e.where, type_text(t) + " has no members");
  }

  void index(Expr& e) {
    auto& base = *e.args[0];
    auto& at = *e.args[1];
    expression(base);
    expression(at);
    if (!is_integer(*at.type) || at.type->kind == TypeKind::Vector) {
      check_fail(at.where, "an index must be i32 or u32, not " + type_text(*at.type));
    }
    // The index settles its own type apart from the base, as nothing around the expression says
    // which integer type it should have.
    concretize_expr(at);
    const auto& t = *base.type;
    // Stays 0 for a runtime-sized array, and the bounds check at the end is then skipped because
    // there is no length to compare with.
    std::uint32_t count = 0;
    if (t.kind == TypeKind::Array) {
      e.type = t.element;
      count = t.count;
    } else if (t.kind == TypeKind::Vector) {
      e.type = t.element;
      count = t.width;
    } else if (t.kind == TypeKind::Matrix) {
      // Indexing a matrix picks a column: on a mat4x3 the result is a vec3 and the index may run
      // from 0 to 3.
      e.type = vector(t.element, t.rows);
      count = t.width;
    } else {
      check_fail(e.where, type_text(t) + " can't be indexed");
    }
    // Bounds are checked just for an index known now. On array<f32, 4> the index 3 passes and 4
    // fails; an index computed by the shader is not looked at.
    if (auto value = constant_integer(m_, at); value && count && (*value < 0 || *value >= count)) {
      check_fail(at.where, "the index " + std::to_string(*value) + " is out of bounds of " + type_text(t));
    }
  }

  void unary(Expr& e) {
    auto& a = *e.args[0];
    expression(a);
    const auto& t = *a.type;
    if (e.text == "-") {
      // Looking at the inner scalar refuses vectors of u32 along with a lone u32.
      if ((!is_integer(t) && !is_float(t)) || (scalar_of(t).kind == TypeKind::U32)) {
        check_fail(e.where, "'-' needs a signed number, not " + type_text(t));
      }
    } else if (e.text == "!") {
      if (scalar_of(t).kind != TypeKind::Bool) check_fail(e.where, "'!' needs bool, not " + type_text(t));
    } else if (e.text == "~") {
      if (!is_integer(t)) check_fail(e.where, "'~' needs an integer, not " + type_text(t));
    } else {
      // The address operator is accepted in arrayLength alone, where array_length() takes it apart
      // without coming through here.
      check_fail(e.where, "pointers are not supported");
    }
    // An abstract operand stays abstract, so -1 can still become an i32 or an f32 where it is
    // used.
    e.type = a.type;
  }

  // Works out the result type and also gives abstract operands the type they are computed at. The
  // target of a compound assignment passes through here as the left operand.
  TypeRef binary_type(const std::string& op, Expr& a, Expr& b, Where where) {
    // These are references to the operands' own types, so they change as soon as an operand is
    // materialized. Tests on the original types must come before that.
    const auto& ta = a.type;
    const auto& tb = b.type;
    auto fail_types = [&]() -> TypeRef {
      check_fail(where, "'" + op + "' can't combine " + type_text(*ta) + " and " + type_text(*tb));
    };
    if (op == "&&" || op == "||") {
      if (ta->kind != TypeKind::Bool || tb->kind != TypeKind::Bool) fail_types();
      return bool_type();
    }
    if (op == "<<" || op == ">>") {
      // Shapes have to match: shifting a vec3 takes a vec3 of amounts, as a single amount is not
      // spread over the vector.
      if (!is_integer(*ta) || !is_integer(*tb) || ta->width != tb->width) fail_types();
      convert_to(b, with_scalar(tb, u32_type()), "a shift amount");
      // An amount known now must be from 0 to 31, since the values shifted are 32 bits wide.
      if (auto amount = constant_integer(m_, b); amount && (*amount < 0 || *amount >= 32)) {
        check_fail(b.where, "a shift by " + std::to_string(*amount) + " is past the width");
      }
      return ta;
    }
    const bool compare = op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
    if (compare) {
      // Comparison does not spread a scalar over a vector, so a vec3 against an f32 has no common
      // type and fails.
      auto t = common(ta, tb);
      if (!t || !(is_scalar(*t) || t->kind == TypeKind::Vector)) fail_types();
      if (scalar_of(*t).kind == TypeKind::Bool && op != "==" && op != "!=") fail_types();
      // The result is bool, so nothing further out could ever tell the operands of `1 < 2` which
      // number type to take. They get their default now.
      if (is_abstract(*t)) t = concretize(t);
      materialize(a, scalar(scalar_of(*t).kind));
      materialize(b, scalar(scalar_of(*t).kind));
      return t->kind == TypeKind::Vector ? vector(bool_type(), t->width) : bool_type();
    }
    const bool bitwise = op == "&" || op == "|" || op == "^";
    const bool arithmetic = op == "+" || op == "-" || op == "*" || op == "/" || op == "%";
    if (!bitwise && !arithmetic) fail_types();
    if (ta->kind == TypeKind::Matrix || tb->kind == TypeKind::Matrix) {
      check_fail(where, "matrix arithmetic is not supported");
    }
    // Arithmetic broadcasts a scalar over a vector; bitwise operands have one shape.
    TypeRef shape_a = ta, shape_b = tb;
    // For `v * 2` with v a vec3<f32>, the 2 is treated as a vec3 of abstract integers just to find
    // the common type vec3<f32>. The operand itself stays a scalar and becomes an f32 below.
    if (arithmetic && ta->kind == TypeKind::Vector && is_scalar(*tb)) shape_b = vector(tb, ta->width);
    if (arithmetic && tb->kind == TypeKind::Vector && is_scalar(*ta)) shape_a = vector(ta, tb->width);
    auto t = common(shape_a, shape_b);
    if (!t) fail_types();
    const auto& s = scalar_of(*t);
    // Bitwise operators take integers or bool, the arithmetic ones integers or floats; the test
    // covers a vector through its scalar.
    if (bitwise ? !(is_integer(*t) || s.kind == TypeKind::Bool) : !(is_integer(*t) || is_float(*t))) fail_types();
    materialize(a, scalar(s.kind));
    materialize(b, scalar(s.kind));
    return t;
  }

  // ---- calls, constructors and built-in functions -----------------------------------------------
  // Calls: a type's constructor, a built-in function or one of the module's functions.
  void call(Expr& e, bool as_statement) {
    // Handled before the arguments are checked, because its argument begins with `&`, which
    // unary() would reject.
    if (e.text == "arrayLength" && !e.templated) {
      array_length(e);
      return;
    }
    for (auto& a : e.args) expression(*a);
    auto it = module_names_.find(e.text);
    // The module's own functions are tried before constructors and built-ins, so a function
    // declared under the name of a built-in takes its place.
    if (!e.templated && it != module_names_.end() && it->second.kind == DeclKind::Function) {
      user_call(e, it->second.index, as_statement);
      return;
    }
    if (as_statement && !(e.text == "workgroupBarrier" || e.text == "storageBarrier")) {
      // Built-ins and constructors make values; only a function may stand as a statement.
      check_fail(e.where, "the value of '" + e.text + "' is unused");
    }
    // The order matters for templated names: construct() claims types and returns false for
    // bitcast, which builtin() then handles.
    if (construct(e)) return;
    builtin(e);
  }

  // arrayLength(&buffer) or arrayLength(&buffer.member): the one place a pointer is taken.
  void array_length(Expr& e) {
    if (e.args.size() != 1 || e.args[0]->kind != ExprKind::Unary || e.args[0]->text != "&") {
      check_fail(e.where, "arrayLength takes the address of a runtime-sized array");
    }
    auto& target = *e.args[0]->args[0];
    // Checking the target as an ordinary expression also records the buffer among the function's
    // globals.
    expression(target);
    const Expr* root = &target;
    // At most one member step is followed: `&buffer` and `&buffer.items` are accepted, a longer
    // path is not.
    if (root->kind == ExprKind::Member) root = root->args[0].get();
    if (root->kind != ExprKind::Name || root->refers != Expr::Refers::Global ||
        target.type->kind != TypeKind::Array || target.type->count != 0) {
      check_fail(e.where, "arrayLength takes the address of a runtime-sized array");
    }
    // The address node itself was never put through expression(), so it is given the array's type
    // here and does not keep a null one.
    e.args[0]->type = target.type;
    e.type = u32_type();
    // Marked for this function here; spread_uses() hands the mark on to the functions that call
    // it.
    uses_[function_index_].reads_length = true;
  }

  void user_call(Expr& e, std::uint32_t callee, bool as_statement) {
    auto& f = m_.functions[callee];
    if (f.stage != ShaderStage::None) check_fail(e.where, "an entry point can't be called");
    if (!function_) check_fail(e.where, "a function can't be called in a constant");
    if (e.args.size() != f.params.size()) {
      check_fail(e.where, "'" + f.name + "' takes " + std::to_string(f.params.size()) + " arguments");
    }
    // Reads the parameter types that signature() filled in, which is why every signature is done
    // before the first body.
    for (std::size_t i = 0; i < e.args.size(); ++i) convert_to(*e.args[i], f.params[i].type, "the argument");
    e.type = f.result_type;
    e.refers = Expr::Refers::Function;
    if (!as_statement && e.type->kind == TypeKind::Void) check_fail(e.where, "'" + f.name + "' returns no value");
    // Each callee is listed once. call_order() walks these lists to put callees first and to find
    // recursion.
    auto& callees = uses_[function_index_].callees;
    if (std::find(callees.begin(), callees.end(), callee) == callees.end()) callees.push_back(callee);
  }

  // A constructor or conversion; false when `e` names no type.
  bool construct(Expr& e) {
    // Decides which type the call names, stores it as the call's type, then checks the arguments
    // against it. A false result leaves the call for builtin(); a wrong argument is an error and
    // not a false.
    const std::string& n = e.text;
    TypeRef target;
    if (e.templated) {
      if (n == "bitcast") return false;
      target = resolve(*e.templated);
    } else if (n == "f32" || n == "i32" || n == "u32" || n == "bool" ||
               (n.size() == 5 && n.rfind("vec", 0) == 0 && std::string_view("fiu").find(n[4]) != std::string::npos) ||
               (n.size() == 7 && n.rfind("mat", 0) == 0)) {
      // A name without template arguments is wrapped as a written type, so resolve() stays the one
      // place that knows the short names.
      TypeExpr t;
      t.name = n;
      t.where = e.where;
      target = resolve(t);
    } else if ((n == "vec2" || n == "vec3" || n == "vec4") && !e.args.empty()) {
      // Element type from the arguments.
      TypeRef element = e.args[0]->type;
      for (auto& a : e.args) element = common(scalar(scalar_of(*element).kind), scalar(scalar_of(*a->type).kind));
      if (!element) check_fail(e.where, "the vector's components differ in type");
      // The digit in the name is the width. The element type may still be abstract: vec2(1, 2)
      // becomes a vec2<f32> or a vec2<i32> depending on where it is used.
      e.type = vector(element, n[3] - '0');
      e.refers = Expr::Refers::Type;
      vector_arguments(e);
      return true;
    } else if (n == "array" && !e.args.empty()) {
      TypeRef element = e.args[0]->type;
      for (auto& a : e.args) {
        // The common type is narrowed down one element at a time: array(1, 2.5) meets as abstract
        // float, and the loop below then gives both literals that type.
        element = common(element, a->type);
        if (!element) check_fail(a->where, "the array's elements differ in type");
      }
      for (auto& a : e.args) materialize(*a, scalar(innermost(*element).kind));
      e.type = array(element, std::uint32_t(e.args.size()));
      e.refers = Expr::Refers::Type;
      return true;
    } else {
      auto it = module_names_.find(n);
      if (it == module_names_.end() || it->second.kind != DeclKind::Struct) return false;
      target = struct_type(it->second.index);
    }
    e.type = target;
    e.refers = Expr::Refers::Type;
    const auto& t = *target;
    if (e.args.empty()) return true;  // the zero value
    if (is_scalar(t)) {
      if (e.args.size() != 1 || !is_scalar(*e.args[0]->type)) check_fail(e.where, "a conversion takes one scalar");
      // The argument takes its own default type, not the target's, because converting it is the
      // constructor's work.
      concretize_expr(*e.args[0]);
      return true;
    }
    if (t.kind == TypeKind::Vector) {
      vector_arguments(e);
      return true;
    }
    if (t.kind == TypeKind::Array) {
      // Fewer values are not filled up with zeros: the number must match exactly, or be none at
      // all for the zero value.
      if (e.args.size() != t.count) check_fail(e.where, "the array takes " + std::to_string(t.count) + " elements");
      for (auto& a : e.args) convert_to(*a, t.element, "an element");
      return true;
    }
    if (t.kind == TypeKind::Struct) {
      if (e.args.size() != t.members.size()) check_fail(e.where, "'" + t.name + "' takes one value a member");
      for (std::size_t i = 0; i < e.args.size(); ++i) convert_to(*e.args[i], t.members[i].type, "a member");
      return true;
    }
    check_fail(e.where, type_text(t) + " can't be constructed");
  }

  // A vector from one scalar (splat), one vector (conversion) or components adding up to its width.
  void vector_arguments(Expr& e) {
    const auto& t = *e.type;
    const auto element = t.element;
    if (e.args.size() == 1 && e.args[0]->type->kind == TypeKind::Vector) {
      // A lone vector is converted component by component, so its element type may differ from the
      // result's but its width may not.
      if (e.args[0]->type->width != t.width) check_fail(e.where, "a vector conversion keeps the width");
      concretize_expr(*e.args[0]);
      return;
    }
    if (e.args.size() == 1 && is_scalar(*e.args[0]->type)) {
      // A scalar that fits the element takes its type, so the 1 in vec3<f32>(1) becomes an f32.
      // Another concrete scalar, such as a u32, keeps its own type and is converted by the
      // constructor.
      if (!converts(e.args[0]->type, element)) concretize_expr(*e.args[0]);
      else materialize(*e.args[0], element);
      return;
    }
    // Counts components over mixed arguments: vec4<f32>(v.xy, 0, 1) adds 2 + 1 + 1 = 4. With
    // several arguments each must fit the element type, so an i32 variable in a vec4<f32> is
    // refused.
    std::uint32_t total = 0;
    for (auto& a : e.args) {
      const auto& at = *a->type;
      if (at.kind == TypeKind::Vector) {
        total += at.width;
        convert_to(*a, vector(element, at.width), "a component");
      } else {
        total += 1;
        convert_to(*a, element, "a component");
      }
    }
    if (total != t.width) check_fail(e.where, type_text(t) + " needs " + std::to_string(t.width) + " components");
  }

  [[noreturn]] void bad_arguments(const Expr& e) {
    // Lists the argument types found, so all arguments must have been through expression() before
    // a built-in is checked.
    std::string text = "no overload of '" + e.text + "' takes (";
    for (std::size_t i = 0; i < e.args.size(); ++i) text += (i ? ", " : "") + type_text(*e.args[i]->type);
    check_fail(e.where, text + ")");
  }

  // One common type over the arguments [first, last), materialized; null when they don't meet.
  TypeRef unify(Expr& e, std::size_t first, std::size_t last) {
    // Callers check the argument count first, because this reads the argument at `first` without a
    // test.
    TypeRef t = e.args[first]->type;
    for (std::size_t i = first + 1; i < last; ++i) {
      t = common(t, e.args[i]->type);
      if (!t) return nullptr;
    }
    // Runs after the type is settled, so each literal is given its type once: with x an f32,
    // clamp(x, 0, 1) makes both bounds f32. Shapes must agree already, so clamp(v, 0, 1) with v a
    // vector has no common type.
    for (std::size_t i = first; i < last; ++i) materialize(*e.args[i], scalar(scalar_of(*t).kind));
    return t;
  }

  void builtin(Expr& e) {
    const std::string& n = e.text;
    const std::size_t count = e.args.size();
    auto arg = [&](std::size_t i) -> const Type& { return *e.args[i]->type; };
    // Does not return when the condition is false, so the lines after a `need` may rely on what it
    // tested, such as the argument count or a type that is not null.
    auto need = [&](bool ok) {
      if (!ok) bad_arguments(e);
    };
    static const std::set<std::string, std::less<>> FLOAT_UNARY = {
        "sin", "cos", "tan", "asin", "acos", "atan", "exp", "exp2", "log", "log2", "sqrt", "inverseSqrt",
        "floor", "ceil", "round", "trunc", "fract", "saturate", "normalize", "degrees", "radians"};
    if (FLOAT_UNARY.count(n)) {
      need(count == 1 && is_float(arg(0)) && (n != "normalize" || arg(0).kind == TypeKind::Vector));
      // The result may still be abstract. When its use later settles it, materialize() goes back
      // through the call and settles the argument as well.
      e.type = e.args[0]->type;
      return;
    }
    if (n == "abs" || n == "sign") {
      // abs takes any integer, while sign takes signed ones only.
      need(count == 1 && (is_float(arg(0)) || (is_integer(arg(0)) && (n == "abs" || is_signed(arg(0))))));
      e.type = e.args[0]->type;
      return;
    }
    if (n == "min" || n == "max" || n == "atan2" || n == "pow" || n == "step" || n == "distance" || n == "dot" ||
        n == "cross") {
      need(count == 2);
      auto t = unify(e, 0, 2);
      // All of these take floats; min, max and dot take integers as well.
      need(t && (is_float(*t) || ((n == "min" || n == "max" || n == "dot") && is_integer(*t))));
      if (n == "dot") need(t->kind == TypeKind::Vector);
      if (n == "cross") need(t->kind == TypeKind::Vector && t->width == 3);
      // distance and dot reduce two vectors to one number, so the result is the scalar; the others
      // keep the shape of their arguments.
      e.type = (n == "distance" || n == "dot") ? scalar(scalar_of(*t).kind) : t;
      return;
    }
    if (n == "clamp" || n == "smoothstep" || n == "fma") {
      need(count == 3);
      auto t = unify(e, 0, 3);
      need(t && (is_float(*t) || (n == "clamp" && is_integer(*t))));
      e.type = t;
      return;
    }
    if (n == "mix") {
      need(count == 3);
      auto t = unify(e, 0, 2);
      need(t && is_float(*t));
      // mix(a, b, 0.5) with two vectors may blend by a single number. In the other case all three
      // arguments must share one shape.
      if (is_scalar(arg(2)) && t->kind == TypeKind::Vector) {
        need(converts(e.args[2]->type, t->element) || (is_abstract(*t) && is_float(arg(2))));
        // The first two arguments were unified above, so the first one's scalar is the type that
        // the blend factor has to take.
        materialize(*e.args[2], scalar(scalar_of(*e.args[0]->type).kind));
      } else {
        t = unify(e, 0, 3);
        need(t != nullptr);
      }
      e.type = e.args[0]->type;
      return;
    }
    if (n == "select") {
      need(count == 3);
      auto t = unify(e, 0, 2);
      const auto& c = arg(2);
      // One bool picks a whole value, while a vector of bool picks component by component and so
      // needs the same width as the values.
      need(t && scalar_of(c).kind == TypeKind::Bool &&
           (c.kind == TypeKind::Bool || (t->kind == TypeKind::Vector && c.width == t->width)));
      e.type = t;
      return;
    }
    if (n == "length") {
      need(count == 1 && is_float(arg(0)));
      e.type = scalar(scalar_of(arg(0)).kind);
      return;
    }
    if (n == "any" || n == "all") {
      need(count == 1 && scalar_of(arg(0)).kind == TypeKind::Bool);
      e.type = bool_type();
      return;
    }
    if (n == "unpack2x16float" || n == "unpack4x8unorm" || n == "unpack4x8snorm" || n == "unpack2x16unorm") {
      need(count == 1 && converts(e.args[0]->type, u32_type()));
      materialize(*e.args[0], u32_type());
      // The character after "unpack" is the number of components: '2' in unpack2x16float gives a
      // vec2<f32>, '4' in unpack4x8unorm a vec4<f32>.
      e.type = vector(f32_type(), n[6] == '2' ? 2 : 4);
      return;
    }
    if (n == "pack2x16float" || n == "pack4x8unorm" || n == "pack4x8snorm" || n == "pack2x16unorm") {
      const std::uint32_t width = n[4] == '2' ? 2 : 4;
      need(count == 1 && converts(e.args[0]->type, vector(f32_type(), width)));
      materialize(*e.args[0], f32_type());
      e.type = u32_type();
      return;
    }
    if (n == "bitcast") {
      need(count == 1 && e.templated && e.templated->args.size() == 1);
      e.type = resolve(e.templated->args[0]);
      // The argument needs a concrete type before its size can be compared below.
      concretize_expr(*e.args[0]);
      need(is_numeric_scalar(*e.type) || e.type->kind == TypeKind::Vector);
      // Bits are kept as they are, so sizes must match: a vec2<u32> of 8 bytes can become a
      // vec2<f32>, but not a single f32.
      need(e.args[0]->type->size == e.type->size && !is_abstract(*e.type));
      return;
    }
    if (n == "countOneBits" || n == "reverseBits") {
      need(count == 1 && is_integer(arg(0)));
      // The answer depends on the bits of a particular integer type, so an abstract argument is
      // settled at once.
      concretize_expr(*e.args[0]);
      e.type = e.args[0]->type;
      return;
    }
    if (n == "workgroupBarrier" || n == "storageBarrier") {
      need(count == 0);
      e.type = scalar(TypeKind::Void);
      return;
    }
    if (n.rfind("texture", 0) == 0) {
      texture_builtin(e);
      return;
    }
    check_fail(e.where, "unknown function '" + n + "'");
  }

  void texture_builtin(Expr& e) {
    const std::string& n = e.text;
    auto need = [&](bool ok) {
      if (!ok) bad_arguments(e);
    };
    need(!e.args.empty() && e.args[0]->type->kind == TypeKind::Texture);
    const auto& tex = *e.args[0]->type;
    const bool arrayed = tex.name == "texture_2d_array";
    // How many coordinates a position in the texture has. The layer of a texture_2d_array is an
    // argument of its own and not a third coordinate.
    const std::uint32_t dims = tex.name == "texture_1d" ? 1 : (tex.name == "texture_3d" || tex.name == "texture_cube") ? 3 : 2;
    // Checks the coordinate argument at position `i`, which is a scalar for a 1D texture and a
    // vector of `dims` components otherwise.
    auto coords = [&](std::size_t i, const TypeRef& element) {
      need(i < e.args.size());
      const TypeRef want = dims == 1 ? element : vector(element, dims);
      auto& a = *e.args[i];
      if (!converts(a.type, want)) {
        // Integer coordinates may be i32 or u32.
        need(is_integer(*element) && is_integer(*a.type) && a.type->width == (dims == 1 ? 0 : dims));
        concretize_expr(a);
        return;
      }
      materialize(a, scalar(scalar_of(*want).kind));
    };
    auto integer_arg = [&](std::size_t i) {
      need(i < e.args.size() && is_integer(*e.args[i]->type) && is_scalar(*e.args[i]->type));
      concretize_expr(*e.args[i]);
    };
    const TypeRef sampled = tex.name == "texture_depth_2d" ? f32_type() : tex.element;
    // Reading a depth texture gives a single f32; other textures give four components of their
    // sampled type.
    const TypeRef texel = tex.name == "texture_depth_2d" ? f32_type() : vector(sampled, 4);
    if (n == "textureDimensions") {
      need(e.args.size() <= 2);
      if (e.args.size() == 2) integer_arg(1);
      e.type = dims == 1 ? u32_type() : vector(u32_type(), dims);
      return;
    }
    if (n == "textureLoad") {
      coords(1, i32_type());
      // Tracks the next argument's position, since a layer shifts the rest along. For a
      // texture_2d_array the layer is at 2, the level at 3 and the count must be 4; for a
      // texture_2d the level is at 2 and the count 3.
      std::size_t next = 2;
      if (arrayed) integer_arg(next++);
      integer_arg(next++);  // mip level, or sample index for a multisampled texture
      need(e.args.size() == next && tex.name != "texture_cube");
      e.type = texel;
      return;
    }
    if (n == "textureNumLevels" || n == "textureNumLayers" || n == "textureNumSamples") {
      need(e.args.size() == 1);
      e.type = u32_type();
      return;
    }
    // What remains are the sampling functions. They need a sampler as the second argument and a
    // texture of floats, so integer textures can be read through textureLoad only.
    need(e.args.size() >= 3 && e.args[1]->type->kind == TypeKind::Sampler && tex.name != "texture_multisampled_2d" &&
         is_float(*sampled));
    coords(2, f32_type());
    std::size_t next = 3;
    if (arrayed) integer_arg(next++);
    if (n == "textureSample") {
      // A helper function has stage None and passes. function_ is not null here, because a texture
      // can't be named in a constant.
      if (function_->stage != ShaderStage::Fragment && function_->stage != ShaderStage::None) {
        check_fail(e.where, "textureSample belongs in fragment shaders");
      }
    } else if (n == "textureSampleLevel") {
      need(next < e.args.size());
      // The level is an integer for a depth texture and an f32 for the others.
      if (tex.name == "texture_depth_2d") integer_arg(next);
      else convert_to(*e.args[next], f32_type(), "the level");
      ++next;
    } else {
      check_fail(e.where, "unknown function '" + n + "'");
    }
    // No arguments may be left over, so forms with an extra offset are refused.
    need(e.args.size() == next);
    e.type = texel;
  }

  // ---- entry points and what they reach ---------------------------------------------------------
  // Entry points' inputs and outputs.
  void entry_point(Function& f) {
    function_ = &f;
    auto inputs = f.stage == ShaderStage::Vertex     ? std::span<const std::string_view>(VERTEX_INPUTS)
                  : f.stage == ShaderStage::Fragment ? std::span<const std::string_view>(FRAGMENT_INPUTS)
                                                     : std::span<const std::string_view>(COMPUTE_INPUTS);
    // One set for all parameters and the members of structures among them, so two parameters can't
    // both use @location(0).
    std::set<std::uint32_t> locations;
    for (auto& p : f.params) {
      io(p.attributes, p.type, p.where, inputs, locations, true, f.stage);
    }
    // Outputs are numbered apart from inputs, so @location(0) may appear once on each side.
    locations.clear();
    if (f.stage == ShaderStage::Compute) {
      if (f.workgroup_size.empty()) check_fail(f.where, "a compute entry point needs @workgroup_size");
      for (auto& size : f.workgroup_size) {
        // The size has to be known now: literals, constants and arithmetic on them work, an
        // override does not.
        auto v = constant_integer(m_, *size);
        if (!v || *v < 1 || *v > 1024) check_fail(size->where, "a workgroup size is a constant from 1 to 1024");
      }
      if (f.result) check_fail(f.where, "a compute entry point returns nothing");
      return;
    }
    if (!f.workgroup_size.empty()) check_fail(f.where, "only compute entry points take @workgroup_size");
    if (!f.result) {
      // A fragment entry point may return nothing, for example when it only writes to a storage
      // buffer; a vertex one must at least give a position.
      if (f.stage == ShaderStage::Vertex) check_fail(f.where, "a vertex entry point returns a position");
      return;
    }
    static constexpr std::string_view VERTEX_OUTPUTS[] = {"position"};
    static constexpr std::string_view FRAGMENT_OUTPUTS[] = {"frag_depth", "sample_mask"};
    auto outputs = f.stage == ShaderStage::Vertex ? std::span<const std::string_view>(VERTEX_OUTPUTS)
                                                  : std::span<const std::string_view>(FRAGMENT_OUTPUTS);
    const bool has_position = io(f.result_attributes, f.result_type, f.where, outputs, locations, false, f.stage);
    if (f.stage == ShaderStage::Vertex && !has_position) {
      check_fail(f.where, "a vertex entry point's output needs @builtin(position)");
    }
  }

  // Checks one input or output; true when it is or holds @builtin(position).
  bool io(const std::vector<Attribute>& attributes, const TypeRef& type, Where where,
          std::span<const std::string_view> builtins, std::set<std::uint32_t>& locations, bool input,
          ShaderStage stage) {
    const Attribute* builtin_attr = nullptr;
    const Attribute* location = nullptr;
    for (const auto& a : attributes) {
      if (a.name == "builtin") builtin_attr = &a;
      else if (a.name == "location") location = &a;
      else if (a.name != "interpolate" && a.name != "invariant") check_fail(a.where, "@" + a.name + " does not fit here");
    }
    // A structure without attributes of its own carries them on its members, so each member is
    // checked as if it were a separate input or output.
    if (!builtin_attr && !location) {
      if (type->kind != TypeKind::Struct) check_fail(where, "an entry point's input or output needs @location or @builtin");
      auto it = module_names_.find(type->name);
      // The declaration has the attributes and the resolved type has the member types.
      // struct_type() adds members one for one, so the same index fits both.
      const auto& s = m_.structs[it->second.index];
      bool position = false;
      for (std::size_t i = 0; i < s.members.size(); ++i) {
        const auto& mem = s.members[i];
        if (mem.attributes.empty()) check_fail(mem.where, "member '" + mem.name + "' needs @location or @builtin");
        // The |= keeps calling io() after a position was found, so the remaining members are
        // checked too.
        position |= io(mem.attributes, type->members[i].type, mem.where, builtins, locations, input, stage);
      }
      return position;
    }
    if (builtin_attr) {
      if (builtin_attr->args.size() != 1 || builtin_attr->args[0]->kind != ExprKind::Name) {
        check_fail(builtin_attr->where, "@builtin names one built-in value");
      }
      const std::string& b = builtin_attr->args[0]->text;
      if (std::find(builtins.begin(), builtins.end(), b) == builtins.end()) {
        check_fail(builtin_attr->where, "@builtin(" + b + ") is not " + (input ? "an input" : "an output") +
                                            " of a " + stage_name(stage) + " entry point");
      }
      // Matches global_invocation_id, local_invocation_id and workgroup_id. Names ending in _index
      // don't contain "_id" and stay a single u32.
      const bool vec3 = b.find("_id") != std::string::npos || b == "num_workgroups";
      const TypeRef want = b == "position"        ? vector(f32_type(), 4)
                           : b == "front_facing"  ? bool_type()
                           : b == "frag_depth"    ? f32_type()
                           : vec3                 ? vector(u32_type(), 3)
                                                  : u32_type();
      // The type must match exactly; there is no conversion between an entry point's parameter and
      // the built-in value.
      if (!same(type, want)) check_fail(where, "@builtin(" + b + ") is " + type_text(*want));
      return b == "position";
    }
    auto value = location->args.size() == 1 ? constant_integer(m_, *location->args[0]) : std::nullopt;
    if (!value || *value < 0) check_fail(location->where, "@location takes a number");
    // The set comes from the caller and is shared by every parameter and member of one side, so a
    // clash across two structures is found too.
    if (!locations.insert(std::uint32_t(*value)).second) {
      check_fail(location->where, "@location(" + std::to_string(*value) + ") is used twice");
    }
    const auto& s = scalar_of(*type);
    // Matrices, arrays and structures are refused, and so are bool and vectors of bool.
    if (!(is_numeric_scalar(*type) || type->kind == TypeKind::Vector) || s.kind == TypeKind::Bool) {
      check_fail(where, "@location carries a number or a vector of numbers");
    }
    // True for a vertex output and a fragment input, the two ends of the passage between the
    // stages, where integers can't be interpolated. Vertex inputs and fragment outputs may hold
    // integers without the attribute.
    if (is_integer(*type) && input == (stage == ShaderStage::Fragment)) {
      bool flat = false;
      for (const auto& a : attributes) {
        flat |= a.name == "interpolate" && !a.args.empty() && a.args[0]->text == "flat";
      }
      if (!flat) check_fail(where, "integer values between stages need @interpolate(flat)");
    }
    return false;
  }

  std::vector<std::uint32_t> call_order() {
    // Filled after a function's callees have been visited, so callees come before their callers:
    // if a calls b and b calls c, the order is c, b, a.
    std::vector<std::uint32_t> order;
    std::vector<int> state(m_.functions.size(), 0);
    auto visit = [&](auto& self, std::uint32_t i) -> void {
      if (state[i] == 2) return;
      // State 1 means the function is still being visited further up, so a cycle through other
      // functions is caught as well as a direct call to itself.
      if (state[i] == 1) check_fail(m_.functions[i].where, "function '" + m_.functions[i].name + "' calls itself");
      state[i] = 1;
      for (auto c : uses_[i].callees) self(self, c);
      state[i] = 2;
      order.push_back(i);
    };
    for (std::uint32_t i = 0; i < m_.functions.size(); ++i) visit(visit, i);
    return order;
  }

  // A function reaches what its callees reach; globals sorted by declaration.
  void spread_uses(const std::vector<std::uint32_t>& order) {
    // With callees first, a callee's list is already complete when its caller copies from it, so
    // one pass reaches through calls of any depth. Recursion was refused before, so the list being
    // read is never the one being extended.
    for (auto i : order) {
      auto& u = uses_[i];
      for (auto c : u.callees) {
        for (auto g : uses_[c].globals) {
          if (std::find(u.globals.begin(), u.globals.end(), g) == u.globals.end()) u.globals.push_back(g);
        }
        u.reads_length |= uses_[c].reads_length;
      }
      // Sorting by index makes the order independent of which use was met first.
      std::sort(u.globals.begin(), u.globals.end());
    }
  }
};

}  // namespace

// ---- names of spaces and stages, constant integers, the entry -----------------------------------
const char* space_name(Space space) {
  // The entries stand in the order of the Space enumerators, whose value is the index; a new one
  // has to be added at the same place in both.
  static constexpr const char* NAMES[] = {"function", "private", "workgroup", "uniform", "storage", "handle"};
  return NAMES[static_cast<int>(space)];
}

const char* stage_name(ShaderStage stage) {
  // Indexed by the ShaderStage value, so the order must match the enumerators. io() puts these
  // names into its messages.
  static constexpr const char* NAMES[] = {"None", "Vertex", "Fragment", "Compute"};
  return NAMES[static_cast<int>(stage)];
}

// Works on the bare syntax tree and needs no types, so it can be used before constants are
// checked. With `const N = 4;` the expression N * 2 + 1 gives 9. Empty means not an integer known
// here; callers either report that or skip a check.
std::optional<std::int64_t> constant_integer(const Module& module, const Expr& e) {
  switch (e.kind) {
    case ExprKind::Literal: {
      std::string_view text = e.text;
      // A point or an exponent makes a float, which is no integer constant. Hex is let through
      // because e is a digit there: 0x1e is 30.
      if (text.find_first_of(".e") != std::string_view::npos && !(text.size() > 1 && text[1] == 'x')) return std::nullopt;
      if (!text.empty() && (text.back() == 'u' || text.back() == 'i')) text.remove_suffix(1);
      int base = 10;
      if (text.size() > 1 && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
      }
      std::int64_t value = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
      if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
      return value;
    }
    case ExprKind::Name:
      // Follows a constant to its value, through further constants if need be. Overrides are not
      // searched, as their value can still be set from outside the module.
      for (const auto& c : module.consts) {
        if (c.name == e.text && c.value) return constant_integer(module, *c.value);
      }
      return std::nullopt;
    case ExprKind::Unary: {
      if (e.text != "-") return std::nullopt;
      auto v = constant_integer(module, *e.args[0]);
      return v ? std::optional<std::int64_t>(-*v) : std::nullopt;
    }
    case ExprKind::Binary: {
      auto a = constant_integer(module, *e.args[0]);
      auto b = constant_integer(module, *e.args[1]);
      if (!a || !b || *a < -(1ll << 40) || *a > (1ll << 40) || *b < -(1ll << 40) || *b > (1ll << 40)) {
        return std::nullopt;
      }
      if (e.text == "+") return *a + *b;
      if (e.text == "-") return *a - *b;
      if (e.text == "*") return *a * *b;
      // Division drops the remainder, so 7 / 2 gives 3, and dividing by zero gives no value. Other
      // operators, such as % and <<, give none either, so `1 << 4` can't serve as an array's
      // count.
      if (e.text == "/" && *b != 0) return *a / *b;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Takes the module by value: on success it moves on into the result with its types filled in, and
// on failure just the text of the first error comes back.
std::variant<Checked, std::string> check(Module module, std::string_view source) {
  WgslChecker checker(module, source);
  try {
    return checker.run();
  } catch (const CheckError& e) {
    return render_diagnostic(source, e.where, e.message);
  }
}

}  // namespace vorn::gpu::metal::wgsl
