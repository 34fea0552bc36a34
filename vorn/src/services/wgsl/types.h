#pragma once
// WGSL types as the checker resolves them, with their host-shareable layout (size and alignment
// in the uniform and storage address spaces).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorn::gpu::metal::wgsl {

enum class TypeKind : std::uint8_t {
  Void, Bool, AbstractInt, AbstractFloat, I32, U32, F32, Vector, Matrix, Array, Struct, Texture, Sampler, Atomic
};

struct Type;
using TypeRef = std::shared_ptr<const Type>;

struct StructMember {
  std::string name;
  TypeRef type;
  std::uint32_t offset = 0;
};

struct Type {
  TypeKind kind = TypeKind::Void;
  TypeRef element;            // vector, matrix and array element; atomic's scalar; texture's sampled type
  std::uint32_t width = 0;    // vector components; matrix columns
  std::uint32_t rows = 0;     // matrix rows
  std::uint32_t count = 0;    // array length, 0 for a runtime-sized array
  std::string name;           // struct name; texture kind ("texture_2d", "texture_depth_2d", ...)
  std::vector<StructMember> members;
  std::uint32_t size = 0, align = 0;  // layout, for host-shareable types
};

TypeRef scalar(TypeKind kind);
TypeRef vector(TypeRef element, std::uint32_t width);
TypeRef matrix(TypeRef element, std::uint32_t columns, std::uint32_t rows);
TypeRef array(TypeRef element, std::uint32_t count);
TypeRef atomic(TypeRef element);
TypeRef texture(std::string name, TypeRef sampled);
TypeRef sampler_type(bool comparison);
TypeRef structure(std::string name, std::vector<StructMember> members);  // lays the members out

bool is_scalar(const Type& t);
bool is_numeric_scalar(const Type& t);
bool is_abstract(const Type& t);       // an abstract scalar or a vector of one
bool is_integer(const Type& t);        // scalar or vector of i32, u32 or abstract int
bool is_float(const Type& t);          // scalar or vector of f32 or abstract float
bool is_signed(const Type& t);
// The scalar of a scalar or vector (or matrix), the type itself otherwise.
const Type& scalar_of(const Type& t);
bool same(const TypeRef& a, const TypeRef& b);
// The concrete type an abstract value takes by default (int → i32, float → f32).
TypeRef concretize(const TypeRef& t);
// Whether a value of `from` may be used where `to` is wanted (same, or an abstract number that
// converts: int → any number, float → f32).
bool converts(const TypeRef& from, const TypeRef& to);
// A runtime-sized array, or a structure whose last member is one.
bool runtime_sized(const Type& t);
// The element stride of an array.
std::uint32_t stride(const Type& array_type);

// The WGSL spelling: "vec4<f32>", "array<u32>", "Globals".
std::string type_text(const Type& t);

}  // namespace vorn::gpu::metal::wgsl
