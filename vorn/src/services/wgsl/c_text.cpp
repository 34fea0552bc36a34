/*
 * Respells literals at the type the checker gave them, finds attributes by name and lists the
 * functions an entry point needs; all of it reads a module that has already been checked.
 */
#include "vorn/src/services/wgsl/c_text.h"

#include <set>

namespace vorn::gpu::metal::wgsl {

std::string c_literal(const Expr& e) {
  if (e.text == "true" || e.text == "false") return e.text;
  const Type& t = *e.type;
  std::string text = e.text;
  const bool hex = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
  if (!text.empty() && (text.back() == 'u' || text.back() == 'i' || (!hex && text.back() == 'f'))) text.pop_back();
  if (t.kind == TypeKind::F32 || t.kind == TypeKind::AbstractFloat) {
    // Hex has no float form here, so 0xFF typed f32 becomes "255.0".
    if (hex) return std::to_string(std::stoull(text, nullptr, 16)) + ".0";
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
  }
  if (t.kind == TypeKind::U32) return text + "u";
  // An i32 above 2^31 - 1 can't be written; the checker held it to range.
  return text;
}

const Attribute* find_attribute(const std::vector<Attribute>& list, std::string_view name) {
  for (const auto& a : list) {
    if (a.name == name) return &a;
  }
  return nullptr;
}

std::vector<std::uint32_t> reached_functions(const Checked& checked, std::uint32_t entry) {
  std::set<std::uint32_t> reached{entry};
  // call_order puts callees before callers, so going backwards meets each caller first and one
  // pass is enough: with order c, b, a and entry a, a adds b and b then adds c.
  for (auto it = checked.call_order.rbegin(); it != checked.call_order.rend(); ++it) {
    if (!reached.count(*it)) continue;
    for (auto callee : checked.uses[*it].callees) reached.insert(callee);
  }
  std::vector<std::uint32_t> list;
  for (auto f : checked.call_order) {
    if (reached.count(f)) list.push_back(f);
  }
  return list;
}

}  // namespace vorn::gpu::metal::wgsl
