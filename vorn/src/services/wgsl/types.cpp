/*
 * Builds the shared, immutable type descriptions and answers questions about them. Composites are
 * built bottom-up: each reads the size and alignment of an element or member already built, so
 * layout is fixed at construction. Scalars come from one shared table while the other builders
 * allocate afresh, which is why equality goes through same() and not through pointers alone.
 */
#include "vorn/src/services/wgsl/types.h"

namespace vorn::gpu::metal::wgsl {

namespace {

// Textures and samplers have alignment 0, and the value then comes back unchanged instead of being
// divided by zero. Otherwise 12 with alignment 16 gives (12 + 15) / 16 * 16 = 16.
std::uint32_t round_up(std::uint32_t value, std::uint32_t align) { return align ? (value + align - 1) / align * align : value; }

TypeRef make(Type t) { return std::make_shared<const Type>(std::move(t)); }

}  // namespace

TypeRef scalar(TypeKind kind) {
  // The kind is the index, so the entries must stay in TypeKind's order, Void through F32. A kind
  // from Vector on would read past the end.
  static const TypeRef types[] = {
      make({.kind = TypeKind::Void}),
      make({.kind = TypeKind::Bool, .size = 4, .align = 4}),
      make({.kind = TypeKind::AbstractInt, .size = 8, .align = 8}),
      make({.kind = TypeKind::AbstractFloat, .size = 8, .align = 8}),
      make({.kind = TypeKind::I32, .size = 4, .align = 4}),
      make({.kind = TypeKind::U32, .size = 4, .align = 4}),
      make({.kind = TypeKind::F32, .size = 4, .align = 4}),
  };
  return types[static_cast<int>(kind)];
}

// Three components align as four: vec3<f32> has size 12 and alignment 16, while vec2<f32> has 8
// and 8.
TypeRef vector(TypeRef element, std::uint32_t width) {
  const std::uint32_t s = element->size;
  return make({.kind = TypeKind::Vector, .element = element, .width = width, .size = s * width,
               .align = s * (width == 2 ? 2 : 4)});
}

// Each column is padded to its vector's alignment, so mat3x3<f32> takes 3 * 16 = 48 bytes, not 36.
TypeRef matrix(TypeRef element, std::uint32_t columns, std::uint32_t rows) {
  const auto column = vector(element, rows);
  return make({.kind = TypeKind::Matrix, .element = element, .width = columns, .rows = rows,
               .size = round_up(column->size, column->align) * columns, .align = column->align});
}

// A count of 0 means runtime-sized and gives size 0, so a structure ending in such an array counts
// none of its elements.
TypeRef array(TypeRef element, std::uint32_t count) {
  const std::uint32_t step = round_up(element->size, element->align);
  return make({.kind = TypeKind::Array, .element = element, .count = count, .size = step * count,
               .align = element->align});
}

TypeRef atomic(TypeRef element) {
  return make({.kind = TypeKind::Atomic, .element = element, .size = 4, .align = 4});
}

TypeRef texture(std::string name, TypeRef sampled) {
  return make({.kind = TypeKind::Texture, .element = std::move(sampled), .name = std::move(name)});
}

TypeRef sampler_type(bool comparison) {
  return make({.kind = TypeKind::Sampler, .name = comparison ? "sampler_comparison" : "sampler"});
}

// Puts each member at the next multiple of its alignment, then rounds the total up to the largest
// alignment. An f32 followed by a vec3<f32> gets offsets 0 and 16, ends at 28 and has size 32.
TypeRef structure(std::string name, std::vector<StructMember> members) {
  std::uint32_t offset = 0, align = 1;
  for (auto& m : members) {
    offset = round_up(offset, m.type->align);
    m.offset = offset;
    offset += m.type->size;
    align = std::max(align, m.type->align);
  }
  return make({.kind = TypeKind::Struct, .name = std::move(name), .members = std::move(members),
               .size = round_up(offset, align), .align = align});
}

// Relies on Bool through F32 being adjacent in TypeKind.
bool is_scalar(const Type& t) { return t.kind >= TypeKind::Bool && t.kind <= TypeKind::F32; }
bool is_numeric_scalar(const Type& t) { return is_scalar(t) && t.kind != TypeKind::Bool; }

// Looks one level down only: an array or atomic comes back as itself, so the predicates below
// answer false for it.
const Type& scalar_of(const Type& t) {
  return (t.kind == TypeKind::Vector || t.kind == TypeKind::Matrix) ? *t.element : t;
}

bool is_abstract(const Type& t) {
  const auto k = scalar_of(t).kind;
  return k == TypeKind::AbstractInt || k == TypeKind::AbstractFloat;
}

bool is_integer(const Type& t) {
  const auto k = scalar_of(t).kind;
  return t.kind != TypeKind::Matrix && (k == TypeKind::AbstractInt || k == TypeKind::I32 || k == TypeKind::U32);
}

// A matrix of floats passes here, whereas is_integer turns every matrix away.
bool is_float(const Type& t) {
  const auto k = scalar_of(t).kind;
  return k == TypeKind::AbstractFloat || k == TypeKind::F32;
}

bool is_signed(const Type& t) {
  const auto k = scalar_of(t).kind;
  return k == TypeKind::AbstractInt || k == TypeKind::I32 || is_float(t);
}

// Two nulls are equal, which textures without a sampled type rely on. Structures compare by name
// alone, their members unread.
bool same(const TypeRef& a, const TypeRef& b) {
  if (a == b) return true;
  if (!a || !b || a->kind != b->kind) return false;
  switch (a->kind) {
    case TypeKind::Vector: return a->width == b->width && same(a->element, b->element);
    case TypeKind::Matrix: return a->width == b->width && a->rows == b->rows && same(a->element, b->element);
    case TypeKind::Array: return a->count == b->count && same(a->element, b->element);
    case TypeKind::Atomic: return same(a->element, b->element);
    case TypeKind::Struct: return a->name == b->name;
    case TypeKind::Texture: return a->name == b->name && same(a->element, b->element);
    case TypeKind::Sampler: return a->name == b->name;
    default: return true;
  }
}

TypeRef concretize(const TypeRef& t) {
  if (!t) return t;
  switch (t->kind) {
    case TypeKind::AbstractInt: return scalar(TypeKind::I32);
    case TypeKind::AbstractFloat: return scalar(TypeKind::F32);
    case TypeKind::Vector: return is_abstract(*t) ? vector(concretize(t->element), t->width) : t;
    case TypeKind::Matrix: return is_abstract(*t) ? matrix(concretize(t->element), t->width, t->rows) : t;
    case TypeKind::Array: {
      auto element = concretize(t->element);
      // Concretizing returns its own argument when nothing is abstract, so comparing pointers
      // shows whether a rebuild is needed. The rebuild also redoes the layout: three abstract-ints
      // take 24 bytes, three i32 take 12.
      return element == t->element ? t : array(element, t->count);
    }
    default: return t;
  }
}

bool converts(const TypeRef& from, const TypeRef& to) {
  if (same(from, to)) return true;
  if (!from || !to) return false;
  if (from->kind == TypeKind::AbstractInt) return is_numeric_scalar(*to);
  if (from->kind == TypeKind::AbstractFloat) return to->kind == TypeKind::F32 || to->kind == TypeKind::AbstractFloat;
  // Rows are 0 on vectors, so one test serves both shapes. vec3<abstract-int> converts to
  // vec3<f32>, but vec3<i32> does not, since concrete elements must match exactly.
  if ((from->kind == TypeKind::Vector || from->kind == TypeKind::Matrix) && from->kind == to->kind &&
      from->width == to->width && from->rows == to->rows) {
    return converts(from->element, to->element);
  }
  if (from->kind == TypeKind::Array && to->kind == TypeKind::Array && from->count == to->count) {
    return converts(from->element, to->element);
  }
  return false;
}

bool runtime_sized(const Type& t) {
  if (t.kind == TypeKind::Array) return t.count == 0;
  // Recursion follows the last member down through nested structures.
  if (t.kind == TypeKind::Struct && !t.members.empty()) return runtime_sized(*t.members.back().type);
  return false;
}

std::uint32_t stride(const Type& a) { return round_up(a.element->size, a.element->align); }

std::string type_text(const Type& t) {
  switch (t.kind) {
    case TypeKind::Void: return "void";
    case TypeKind::Bool: return "bool";
    case TypeKind::AbstractInt: return "abstract-int";
    case TypeKind::AbstractFloat: return "abstract-float";
    case TypeKind::I32: return "i32";
    case TypeKind::U32: return "u32";
    case TypeKind::F32: return "f32";
    case TypeKind::Vector: return "vec" + std::to_string(t.width) + "<" + type_text(*t.element) + ">";
    case TypeKind::Matrix:
      return "mat" + std::to_string(t.width) + "x" + std::to_string(t.rows) + "<" + type_text(*t.element) + ">";
    case TypeKind::Array:
      return "array<" + type_text(*t.element) + (t.count ? ", " + std::to_string(t.count) : std::string()) + ">";
    case TypeKind::Atomic: return "atomic<" + type_text(*t.element) + ">";
    case TypeKind::Struct: return t.name;
    case TypeKind::Texture: return t.element ? t.name + "<" + type_text(*t.element) + ">" : t.name;
    case TypeKind::Sampler: return t.name;
  }
  return "?";
}

}  // namespace vorn::gpu::metal::wgsl
