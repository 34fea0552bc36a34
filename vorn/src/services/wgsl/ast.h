#pragma once
// The syntax tree of a WGSL module, as much of the language as the framework's shaders use.
// Expressions and statements own their children; `type` on an expression is filled in by the
// checker (the concrete type after abstract numbers took the type their use asks for).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/src/services/wgsl/types.h"

namespace vorn::gpu::metal::wgsl {

struct Where {
  std::uint32_t line = 1, column = 1;
};

// A type as written: a name with template arguments, an array's element count as an expression.
struct TypeExpr;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct TypeExpr {
  Where where;
  std::string name;
  std::vector<TypeExpr> args;       // vec4<f32>, texture_2d<f32>, array<T, N>'s element
  std::shared_ptr<Expr> count;      // array's element count; null for a runtime-sized array
  std::string access;               // ptr or storage texture access word
};

enum class ExprKind : std::uint8_t { Literal, Name, Call, Member, Index, Unary, Binary };

struct Expr {
  ExprKind kind = ExprKind::Literal;
  Where where;
  std::string text;  // literal text, name, member name, operator, or called function / type name
  std::optional<TypeExpr> templated;  // vec2<f32>(..), array<vec2<f32>, 3>(..), bitcast<f32>(..)
  std::vector<ExprPtr> args;          // operands, call arguments, [base, index], [base]
  TypeRef type;                       // set by the checker
  // Set by the checker on names: what the name refers to.
  enum class Refers : std::uint8_t { Unknown, Local, Param, Global, Override, Const, Function, Type } refers =
      Refers::Unknown;
};

struct Attribute {
  Where where;
  std::string name;
  std::vector<ExprPtr> args;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;

enum class StmtKind : std::uint8_t {
  Block, Let, Var, Const, Assign, Increment, Decrement, If, For, While, Loop, Break, Continue, Return, Discard, Call
};

struct Stmt {
  StmtKind kind = StmtKind::Block;
  Where where;
  std::string name;                   // declared name; assignment operator ("=", "+=", ...)
  std::optional<TypeExpr> declared;   // a declaration's written type
  ExprPtr value;                      // initialiser, assigned value, condition, returned value, call
  ExprPtr target;                     // assignment or increment target
  std::vector<StmtPtr> body;          // block, then-branch, loop body
  StmtPtr otherwise;                  // else branch (a block or an if)
  StmtPtr init, step;                 // for-loop parts
  TypeRef type;                       // a declaration's resolved type
};

struct Member {
  Where where;
  std::string name;
  TypeExpr type;
  std::vector<Attribute> attributes;
};

struct StructDecl {
  Where where;
  std::string name;
  std::vector<Member> members;
};

enum class Space : std::uint8_t { Function, Private, Workgroup, Uniform, Storage, Handle };
const char* space_name(Space space);

struct GlobalVar {
  Where where;
  std::string name;
  Space space = Space::Handle;
  std::string access;  // "read", "read_write" for storage; empty otherwise
  std::optional<TypeExpr> declared;
  ExprPtr init;
  std::optional<std::uint32_t> group, binding;
  TypeRef type;
};

struct Override {
  Where where;
  std::string name;
  std::optional<std::uint32_t> id;
  std::optional<TypeExpr> declared;
  ExprPtr init;
  TypeRef type;
};

struct ConstDecl {
  Where where;
  std::string name;
  std::optional<TypeExpr> declared;
  ExprPtr value;
  TypeRef type;
};

struct Param {
  Where where;
  std::string name;
  TypeExpr declared;
  std::vector<Attribute> attributes;
  TypeRef type;
};

enum class ShaderStage : std::uint8_t { None, Vertex, Fragment, Compute };
const char* stage_name(ShaderStage stage);  // "Vertex", "Fragment", "Compute"

struct Function {
  Where where;
  std::string name;
  std::vector<Param> params;
  std::optional<TypeExpr> result;
  std::vector<Attribute> result_attributes;
  std::vector<Attribute> attributes;
  std::vector<StmtPtr> body;
  ShaderStage stage = ShaderStage::None;
  std::vector<ExprPtr> workgroup_size;  // the attribute's one to three expressions
  TypeRef result_type;
};

// Module-scope declarations in source order, by kind and index.
enum class DeclKind : std::uint8_t { Struct, Global, Override, Const, Function };
struct DeclRef {
  DeclKind kind;
  std::uint32_t index;
};

struct Module {
  std::vector<StructDecl> structs;
  std::vector<GlobalVar> globals;
  std::vector<Override> overrides;
  std::vector<ConstDecl> consts;
  std::vector<Function> functions;
  std::vector<DeclRef> order;
};

}  // namespace vorn::gpu::metal::wgsl
