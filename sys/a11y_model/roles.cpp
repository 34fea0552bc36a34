/*
 * Chooses a tree role from an element's role string and its facts. Text inputs are decided first
 * from the facts, then the string is looked up in a table built at compile time, whose entry gives
 * either a fixed role or a rule that consults the facts. Strings not in the table go to the
 * fallback, which yields a role for any facts, whereas the table's rules may yield none.
 */
#include "sys/a11y_model/roles.h"

#include <algorithm>
#include <array>

namespace vorn::a11y::roles {

namespace {

// How a table entry answers: a fixed role, or one that depends on the facts.
enum class Rule : uint8_t { Fixed, NoRole, Group, ButtonLike, IconLike, KeyedGroup, PressableSplitter };

// The role is read for Rule::Fixed alone; entries with another rule leave it Unknown.
struct Entry {
  std::string_view name;
  Rule rule;
  Role role = Role::Unknown;
};

constexpr Entry fixed(std::string_view name, Role role) { return {name, Rule::Fixed, role}; }

// Sorted by name.
constexpr auto kTable = [] {
  // The size must equal the number of entries. A spare element would have an empty name, the rule
  // Fixed and the role Unknown, so an empty role string would match it instead of reaching the
  // fallback.
  std::array<Entry, 80> t{{
      fixed("img", Role::Image), fixed("row", Role::Row), fixed("tab", Role::Tab), fixed("log", Role::Log),
      fixed("link", Role::Link), fixed("text", Role::Label), fixed("mark", Role::Label),
      {"icon", Rule::IconLike}, fixed("list", Role::List), fixed("tree", Role::Tree), fixed("grid", Role::Grid),
      fixed("cell", Role::Cell), fixed("menu", Role::Menu), fixed("note", Role::Note), fixed("main", Role::Main),
      fixed("form", Role::Form), fixed("code", Role::Code), {"none", Rule::NoRole},
      fixed("radio", Role::RadioButton), fixed("label", Role::Label), fixed("image", Role::Image),
      fixed("table", Role::Table), fixed("alert", Role::Alert), fixed("timer", Role::Timer),
      fixed("meter", Role::Meter), {"group", Rule::Group}, {"button", Rule::ButtonLike},
      {"toggle", Rule::ButtonLike}, {"swatch", Rule::ButtonLike}, fixed("switch", Role::Switch),
      fixed("slider", Role::Slider), fixed("canvas", Role::Canvas), fixed("option", Role::ListBoxOption),
      fixed("dialog", Role::Dialog), fixed("status", Role::Status), fixed("region", Role::Region),
      fixed("window", Role::Window), fixed("banner", Role::Banner), fixed("search", Role::Search),
      fixed("figure", Role::Figure), fixed("segment", Role::RadioButton), fixed("heading", Role::Heading),
      fixed("listbox", Role::ListBox), fixed("menubar", Role::MenuBar), fixed("tablist", Role::TabList),
      fixed("tooltip", Role::Tooltip), fixed("toolbar", Role::Toolbar), fixed("article", Role::Article),
      {"textbox", Rule::KeyedGroup}, fixed("checkbox", Role::CheckBox), fixed("listitem", Role::ListItem),
      fixed("treeitem", Role::TreeItem), fixed("treegrid", Role::TreeGrid), fixed("rowgroup", Role::RowGroup),
      fixed("gridcell", Role::GridCell), fixed("menuitem", Role::MenuItem), fixed("tabpanel", Role::TabPanel),
      fixed("combobox", Role::ComboBox), fixed("document", Role::Document),
      fixed("segmented", Role::RadioGroup), fixed("paragraph", Role::Paragraph),
      fixed("rowheader", Role::RowHeader), {"separator", Rule::PressableSplitter},
      {"searchbox", Rule::KeyedGroup}, fixed("radiogroup", Role::RadioGroup),
      fixed("spinbutton", Role::SpinButton), fixed("navigation", Role::Navigation),
      fixed("blockquote", Role::Blockquote), fixed("alertdialog", Role::AlertDialog),
      fixed("progressbar", Role::ProgressIndicator), fixed("contentinfo", Role::ContentInfo),
      fixed("sidebar-list", Role::List), fixed("columnheader", Role::ColumnHeader),
      {"sidebar-grip", Rule::PressableSplitter}, {"presentation", Rule::NoRole},
      fixed("menuitemradio", Role::MenuItemRadio), fixed("complementary", Role::Complementary),
      {"sidebar-toggle", Rule::ButtonLike}, fixed("section-header", Role::Heading),
      fixed("menuitemcheckbox", Role::MenuItemCheckBox),
  }};
  // Runs at compile time. The index below stores positions in the sorted array, so it has to be
  // built from the finished table.
  std::sort(t.begin(), t.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return t;
}();

// The table by a hash of the name, open addressing about a third full: a lookup hashes the name
// once and compares one entry or two, where the accessibility walk asks for every node.
constexpr uint32_t role_name_hash(std::string_view name) {
  uint32_t h = 2166136261u;
  // The cast gives bytes above 127 the same value whether char is signed or not, and the unsigned
  // product wraps by definition.
  for (const char c : name) h = (h ^ uint8_t(c)) * 16777619u;
  return h;
}
constexpr size_t kRoleSlots = 256;
constexpr auto kRoleIndex = [] {
  // Adding 1 keeps position 0 distinct from an empty slot. With 80 entries the largest stored
  // value is 80, well within a byte.
  std::array<uint8_t, kRoleSlots> index{};  // table position + 1; 0: empty
  for (size_t e = 0; e < kTable.size(); ++e) {
    // A taken slot sends the entry to the next one, wrapping from 255 to 0. find_entry must use
    // the same hash and step, or it would miss entries that were moved along.
    size_t at = role_name_hash(kTable[e].name) % kRoleSlots;
    while (index[at] != 0) at = (at + 1) % kRoleSlots;
    index[at] = uint8_t(e + 1);
  }
  return index;
}();
// Empty slots are what end both probing loops. The limit also keeps position + 1 below 128, so it
// cannot overflow the byte.
static_assert(kTable.size() < kRoleSlots / 2);

// The result points into the constant table and stays valid for the whole run; null means the name
// is not there.
const Entry* find_entry(std::string_view role) {
  for (size_t at = role_name_hash(role) % kRoleSlots; kRoleIndex[at] != 0; at = (at + 1) % kRoleSlots) {
    const Entry& e = kTable[kRoleIndex[at] - 1];
    // The names are compared because different names can share a slot or a run of slots.
    if (e.name == role) return &e;
  }
  return nullptr;
}

Role button_or_default(const RoleFacts& f) { return f.default_button ? Role::DefaultButton : Role::Button; }

// The first fact that holds decides, so a pressable modal element is a Button here but a Dialog in
// group(). The default_button fact is not consulted.
std::optional<Role> fallback(const RoleFacts& f) {
  if (f.pressable) return Role::Button;
  if (f.modal) return Role::Dialog;
  if (f.scroll_viewport) return Role::ScrollView;
  if (f.has_text) return Role::Label;
  // An image with neither label nor key ends up as a Group, where group() would give no role.
  if (f.labelled || f.keyed) return f.has_image ? Role::Image : Role::Group;
  return Role::Group;
}

}  // namespace

// Text is tested before the image, so an element showing both is a Label. An image or a bare
// container needs a label or a key to be exposed.
std::optional<Role> group(const RoleFacts& f) {
  if (f.modal) return Role::Dialog;
  if (f.pressable) return button_or_default(f);
  if (f.scroll_viewport) return Role::ScrollView;
  if (f.has_text) return Role::Label;
  if (f.has_image) return f.labelled || f.keyed ? std::optional(Role::Image) : std::nullopt;
  return f.labelled || f.keyed ? std::optional(Role::Group) : std::nullopt;
}

std::optional<Role> map(std::string_view role, const RoleFacts& f) {
  // Comes before the lookup, so a text input whose role string is "button" is still a text input.
  // Secrecy is tested first: a secret "searchbox" is a PasswordInput, not a SearchInput.
  if (f.text_input) {
    if (f.secret) return Role::PasswordInput;
    if (role == "searchbox") return Role::SearchInput;
    return f.multi_line ? Role::MultilineTextInput : Role::TextInput;
  }
  const Entry* at = find_entry(role);
  if (!at) return fallback(f);
  switch (at->rule) {
    // The facts do not alter a fixed role: a modal "link" stays a Link.
    case Rule::Fixed: return at->role;
    case Rule::NoRole: return std::nullopt;
    case Rule::Group: return group(f);
    // The string alone makes it a button; it need not be pressable.
    case Rule::ButtonLike: return button_or_default(f);
    case Rule::IconLike: return f.labelled || f.keyed ? std::optional(Role::Image) : std::nullopt;
    // Text inputs have already returned, so "textbox" and "searchbox" get here just for elements
    // that are not inputs themselves.
    case Rule::KeyedGroup: return f.keyed ? std::optional(Role::Group) : std::nullopt;
    case Rule::PressableSplitter: return f.pressable ? std::optional(Role::Splitter) : std::nullopt;
  }
  // The switch covers each Rule and has no default; this answers for a value outside the
  // enumeration.
  return std::nullopt;
}

}  // namespace vorn::a11y::roles
