#pragma once
// Declaring a memo: framework views (the playground's story list) and tests use it; the
// application's own views declare none.
//
// `declare` looks the memo up by key in the open scope's cache. When the entry was built under
// the same scope key and the same dependency word, it answers the element as built (sharing all
// its parts, so reuse passes on identity); otherwise it runs `body`, whose children become the
// memo's shared content, and keeps the new entry. With no open scope it simply runs `body`.
#include <cstdint>
#include <string_view>
#include <utility>

#include "vorn/src/view/memo/key_diagnostics.h"
#include "vorn/src/view/memo/memo.h"

namespace vorn::memo {

// The memo element as its built record holds it, joined again with its content.
inline el::El answer(const Rc<Built>& built) {
  el::El out = built->el;
  out.memo = built->shared;
  out.memo_built = built;
  return out;
}

template <class F>
el::El declare(std::string_view key, uint64_t deps, F&& body) {
  std::vector<Scope>& scopes = SCOPES();
  if (scopes.empty()) return std::forward<F>(body)();
  Scope& scope = scopes.back();
  MemoCache& cache = scope.cache;
  FxState stamp;
  stamp.add(scope.key);
  stamp.add(deps);

  const MemoKey memo_key(key);
  if (auto found = cache.entries.find(memo_key); found != cache.entries.end()) {
    Entry& entry = found->second;
    if (entry.aux_word == stamp.finish() && entry.built) {
      entry.generation = cache.generation;
      entry.row_tag = scope.row_tag;
      return answer(entry.built);
    }
  }

  el::El built_el = std::forward<F>(body)();
  auto shared = Rc<Shared>::make();
  shared->children = std::move(built_el.children_);
  built_el.children_.clear();
  for (const el::El& child : shared->children) {
    shared->holds_focused_input = shared->holds_focused_input || has_focused_input(child);
    shared->subtree_flags |= child.subtree_flag ? 1 : 0;
  }
  // The content's keys are checked once, here; content that repeats a key is left for the
  // view's duplicate-key repair, which expands the memo and renames the repeats on every build.
  shared->keys_unchecked = !memo::key_diagnostics::content_clean(shared->children);
  // Every build gets an id of its own: a span recorded for an older build of the same key never
  // stands for the new content.
  auto built = Rc<Built>::make(Built{std::move(built_el), shared, next_memo_id(), true});

  Entry entry;
  entry.built = built;
  entry.aux_word = stamp.finish();
  entry.generation = cache.generation;
  entry.row_tag = scope.row_tag;
  cache.entries.insert_or_assign(memo_key, std::move(entry));
  return answer(built);
}

}  // namespace vorn::memo
