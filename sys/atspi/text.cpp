// org.a11y.atspi.Text and EditableText: an element's text gathered from its runs, read by
// characters, words and lines, its characters' boxes, the selection and caret, and edits, which
// go to the window as selection and replace requests.
#include <string>
#include <utility>
#include <vector>

#include "sys/atspi/methods.h"

namespace sys::atspi {
namespace text {
namespace {

using vorn::a11y::Action;

// Whole characters of UTF-8 text from byte `at`: the code point there (0 past the end).
uint32_t code_point(std::string_view t, size_t at) {
  if (at >= t.size()) return 0;
  const auto b = static_cast<unsigned char>(t[at]);
  const int n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
  uint32_t cp = n == 1 ? b : b & (0x7f >> n);
  for (int k = 1; k < n && at + k < t.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(t[at + k]) & 0x3f);
  return cp;
}

// A call on an element that has text, with the text and what its methods share.
struct TextCall {
  Call& c;
  Text t;
  int32_t count = int32_t(t.chars.size());

  int32_t clamp_offset(int32_t o) const { return std::clamp(o, int32_t(0), count); }
  // The bytes of characters [a, b).
  std::string slice(int32_t a, int32_t b) const {
    a = clamp_offset(a);
    b = clamp_offset(b);
    if (b <= a) return std::string();
    const uint32_t start = t.chars[size_t(a)].start;
    const uint32_t end = t.chars[size_t(b - 1)].start + t.chars[size_t(b - 1)].length;
    return t.text.substr(start, end - start);
  }
  // Asks the window to select characters [a, b); false when the text has no place for them.
  bool select(int32_t a, int32_t b) {
    const auto pa = c.adapter.position_at(t, clamp_offset(a)), pb = c.adapter.position_at(t, clamp_offset(b));
    if (!pa || !pb) return false;
    c.request({Action::SetTextSelection, c.id, vorn::a11y::TextSelection{*pa, *pb}});
    return true;
  }
  // The caret's offset, 0 without a selection.
  int32_t caret() const { return c.node.text_selection ? c.adapter.offset_of(t, c.node.text_selection->focus) : 0; }
};

using TextHandler = int (*)(TextCall&);

// A text method: a node without text answers it as an unknown method.
template <TextHandler F>
int on_text(Call& c) {
  std::optional<Text> t = c.adapter.tree.text(c.id);
  if (!t) return c.unknown();
  TextCall call{c, std::move(*t)};
  return F(call);
}

int get_text(TextCall& tc) {
  int32_t a = 0, b = 0;
  sd_bus_message_read(tc.c.message, "ii", &a, &b);
  if (b < 0) b = tc.count;
  return sd_bus_reply_method_return(tc.c.message, "s", tc.slice(a, b).c_str());
}

int get_character_at_offset(TextCall& tc) {
  int32_t o = 0;
  sd_bus_message_read(tc.c.message, "i", &o);
  const bool in = o >= 0 && o < tc.count;
  return sd_bus_reply_method_return(tc.c.message, "i", in ? int32_t(code_point(tc.t.text, tc.t.chars[size_t(o)].start)) : 0);
}

// GetStringAtOffset and GetTextAtOffset: characters, else the line (text run) holding the
// offset, and words within the line; the two number their units differently.
int get_string_at_offset(TextCall& tc) {
  const Text& t = tc.t;
  const int32_t count = tc.count;
  int32_t o = 0;
  uint32_t unit = 0;
  sd_bus_message_read(tc.c.message, "iu", &o, &unit);
  o = std::clamp(o, int32_t(0), std::max(count - 1, int32_t(0)));
  int32_t a = o, b = std::min(o + 1, count);
  const bool by_string = tc.c.member == "GetStringAtOffset";
  const bool line = by_string ? unit >= 3 : unit >= 5;
  const bool word = !line && (by_string ? unit == 1 : unit == 1 || unit == 2);
  if ((line || word) && count > 0) {
    const NodeId run = t.chars[size_t(o)].run;
    a = o;
    while (a > 0 && t.chars[size_t(a - 1)].run == run) --a;
    b = o + 1;
    while (b < count && t.chars[size_t(b)].run == run) ++b;
    if (word) {
      const Node* r = tc.c.adapter.tree.find(run);
      size_t lo = 0, hi = size_t(b - a);
      for (const uint8_t w : r ? r->word_starts : std::vector<uint8_t>{}) {
        if (w <= size_t(o - a)) lo = w;
        else if (w < hi) { hi = w; break; }
      }
      b = a + int32_t(hi);
      a = a + int32_t(lo);
    }
  }
  return sd_bus_reply_method_return(tc.c.message, "sii", tc.slice(a, b).c_str(), a, b);
}

int get_character_extents(TextCall& tc) {
  int32_t o = 0;
  uint32_t coords = 0;
  sd_bus_message_read(tc.c.message, "iu", &o, &coords);
  const auto box = o >= 0 ? tc.c.adapter.character_box(tc.t, size_t(o)) : std::nullopt;
  const auto e = tc.c.adapter.bus_box(box, coords);
  return sd_bus_reply_method_return(tc.c.message, "iiii", e[0], e[1], e[2], e[3]);
}

int get_range_extents(TextCall& tc) {
  int32_t a = 0, b = 0;
  uint32_t coords = 0;
  sd_bus_message_read(tc.c.message, "iiu", &a, &b, &coords);
  a = tc.clamp_offset(a);
  b = tc.clamp_offset(b);
  if (b < a) std::swap(a, b);
  std::optional<vorn::a11y::Rect> joined;
  for (int32_t k = a; k < b; ++k) {
    const auto box = tc.c.adapter.character_box(tc.t, size_t(k));
    if (!box) continue;
    if (!joined) joined = box;
    joined->x0 = std::min(joined->x0, box->x0);
    joined->y0 = std::min(joined->y0, box->y0);
    joined->x1 = std::max(joined->x1, box->x1);
    joined->y1 = std::max(joined->y1, box->y1);
  }
  const auto e = tc.c.adapter.bus_box(joined, coords);
  return sd_bus_reply_method_return(tc.c.message, "(iiii)", e[0], e[1], e[2], e[3]);
}

int get_offset_at_point(TextCall& tc) {
  int32_t x = 0, y = 0;
  uint32_t coords = 0;
  sd_bus_message_read(tc.c.message, "iiu", &x, &y, &coords);
  const auto p = tc.c.adapter.window_point(x, y, coords);
  int32_t found = -1;
  for (int32_t k = 0; k < tc.count && found < 0; ++k) {
    const auto box = tc.c.adapter.character_box(tc.t, size_t(k));
    if (box && p[0] >= box->x0 && p[0] < box->x1 && p[1] >= box->y0 && p[1] < box->y1) found = k;
  }
  return sd_bus_reply_method_return(tc.c.message, "i", found);
}

// No run of the text carries attributes of its own: every offset answers the empty set over
// the whole text.
int get_attribute_run(TextCall& tc) {
  sd_bus_message* reply = tc.c.new_reply();
  sd_bus_message_open_container(reply, 'a', "{ss}");
  sd_bus_message_close_container(reply);
  sd_bus_message_append(reply, "ii", int32_t(0), tc.count);
  return tc.c.send(reply);
}

int get_default_attributes(TextCall& tc) {
  sd_bus_message* reply = tc.c.new_reply();
  sd_bus_message_open_container(reply, 'a', "{ss}");
  sd_bus_message_close_container(reply);
  return tc.c.send(reply);
}

int get_attribute_value(TextCall& tc) { return sd_bus_reply_method_return(tc.c.message, "s", ""); }

int get_n_selections(TextCall& tc) {
  const auto& s = tc.c.node.text_selection;
  const bool some = s && !(s->anchor == s->focus);
  return sd_bus_reply_method_return(tc.c.message, "i", int32_t(some ? 1 : 0));
}

int get_selection(TextCall& tc) {
  int32_t a = 0, b = 0;
  if (const auto& s = tc.c.node.text_selection) {
    a = tc.c.adapter.offset_of(tc.t, s->anchor);
    b = tc.c.adapter.offset_of(tc.t, s->focus);
    if (a > b) std::swap(a, b);
  }
  return sd_bus_reply_method_return(tc.c.message, "ii", a, b);
}

int set_caret_offset(TextCall& tc) {
  int32_t o = 0;
  sd_bus_message_read(tc.c.message, "i", &o);
  return tc.c.answer_bool(tc.select(o, o));
}

int set_selection(TextCall& tc) {
  int32_t k = 0, a = 0, b = 0;
  sd_bus_message_read(tc.c.message, "iii", &k, &a, &b);
  return tc.c.answer_bool(tc.select(a, b));
}

int add_selection(TextCall& tc) {
  int32_t a = 0, b = 0;
  sd_bus_message_read(tc.c.message, "ii", &a, &b);
  return tc.c.answer_bool(tc.select(a, b));
}

int remove_selection(TextCall& tc) {
  const int32_t caret = tc.caret();
  return tc.c.answer_bool(tc.select(caret, caret));
}

int set_text_contents(TextCall& tc) {
  const char* s = "";
  sd_bus_message_read(tc.c.message, "s", &s);
  tc.c.request({Action::SetValue, tc.c.id, std::string(s)});
  return tc.c.answer_bool(true);
}

// An edit selects the characters it replaces, then replaces the selection.
int replace(TextCall& tc, int32_t a, int32_t b, std::string inserted) {
  if (!tc.select(a, b)) return tc.c.answer_bool(false);
  tc.c.request({Action::ReplaceSelectedText, tc.c.id, std::move(inserted)});
  return tc.c.answer_bool(true);
}

int insert_text(TextCall& tc) {
  int32_t a = 0, length = 0;
  const char* s = "";
  sd_bus_message_read(tc.c.message, "isi", &a, &s, &length);
  return replace(tc, a, a, s);
}

int delete_text(TextCall& tc) {
  int32_t a = 0, b = 0;
  sd_bus_message_read(tc.c.message, "ii", &a, &b);
  return replace(tc, a, b, "");
}

constexpr std::pair<std::string_view, Handler> kMembers[] = {
    {"GetText", on_text<get_text>},
    {"GetCharacterAtOffset", on_text<get_character_at_offset>},
    {"GetStringAtOffset", on_text<get_string_at_offset>},
    {"GetTextAtOffset", on_text<get_string_at_offset>},
    {"GetCharacterExtents", on_text<get_character_extents>},
    {"GetRangeExtents", on_text<get_range_extents>},
    {"GetOffsetAtPoint", on_text<get_offset_at_point>},
    {"GetAttributes", on_text<get_attribute_run>},
    {"GetAttributeRun", on_text<get_attribute_run>},
    {"GetDefaultAttributes", on_text<get_default_attributes>},
    {"GetDefaultAttributeSet", on_text<get_default_attributes>},
    {"GetAttributeValue", on_text<get_attribute_value>},
    {"GetNSelections", on_text<get_n_selections>},
    {"GetSelection", on_text<get_selection>},
    {"SetCaretOffset", on_text<set_caret_offset>},
    {"SetSelection", on_text<set_selection>},
    {"AddSelection", on_text<add_selection>},
    {"RemoveSelection", on_text<remove_selection>},
    {"SetTextContents", on_text<set_text_contents>},
    {"InsertText", on_text<insert_text>},
    {"DeleteText", on_text<delete_text>},
};

// Every member answers under either interface's name: clients call the edits on EditableText
// and the rest on Text, and some call them all on one of the two.
constexpr auto kMethods = [] {
  constexpr size_t n = std::size(kMembers);
  std::array<Method, 2 * n> rows{};
  for (size_t i = 0; i < n; ++i) {
    rows[i] = {"org.a11y.atspi.Text", kMembers[i].first, kMembers[i].second};
    rows[n + i] = {"org.a11y.atspi.EditableText", kMembers[i].first, kMembers[i].second};
  }
  return rows;
}();

}  // namespace
}  // namespace text

std::span<const Method> text_methods() { return text::kMethods; }

}  // namespace sys::atspi
