/*
 * Translates X key numbers and modifier masks into W3C names and shell bits, through constant
 * tables searched from the top. key_value answers for the symbol a press produced, so it follows
 * the keyboard layout, while code answers for the key's position whatever the layout. code and
 * keycode_of read one table in opposite directions, so a name found by one leads back to the same
 * key code through the other. Nothing here keeps state, and unknown input gets a fallback value
 * rather than an error.
 */
#include "sys/window_shell/x11/keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <string_view>
#include <utility>

#include "sys/window_shell/window_shell.h"

namespace sys::window_shell::x11::keys {
namespace {

struct Named {
  uint32_t keysym;
  std::string_view key;
};

// Several keysyms share one value: both Shift keys give "Shift" and the keypad arrows match the
// main ones, so this table cannot be read backwards. Shift with Tab commonly arrives as
// ISO_Left_Tab, hence its entry.
constexpr Named kNamed[] = {
    {XKB_KEY_Return, "Enter"},        {XKB_KEY_KP_Enter, "Enter"},      {XKB_KEY_BackSpace, "Backspace"},
    {XKB_KEY_Tab, "Tab"},             {XKB_KEY_ISO_Left_Tab, "Tab"},    {XKB_KEY_Escape, "Escape"},
    {XKB_KEY_Delete, "Delete"},       {XKB_KEY_KP_Delete, "Delete"},    {XKB_KEY_Insert, "Insert"},
    {XKB_KEY_Left, "ArrowLeft"},      {XKB_KEY_Right, "ArrowRight"},    {XKB_KEY_Up, "ArrowUp"},
    {XKB_KEY_Down, "ArrowDown"},      {XKB_KEY_KP_Left, "ArrowLeft"},   {XKB_KEY_KP_Right, "ArrowRight"},
    {XKB_KEY_KP_Up, "ArrowUp"},       {XKB_KEY_KP_Down, "ArrowDown"},   {XKB_KEY_Home, "Home"},
    {XKB_KEY_End, "End"},             {XKB_KEY_Page_Up, "PageUp"},      {XKB_KEY_Page_Down, "PageDown"},
    {XKB_KEY_KP_Home, "Home"},        {XKB_KEY_KP_End, "End"},          {XKB_KEY_KP_Page_Up, "PageUp"},
    {XKB_KEY_KP_Page_Down, "PageDown"}, {XKB_KEY_Shift_L, "Shift"},     {XKB_KEY_Shift_R, "Shift"},
    {XKB_KEY_Control_L, "Control"},   {XKB_KEY_Control_R, "Control"},   {XKB_KEY_Alt_L, "Alt"},
    {XKB_KEY_Alt_R, "Alt"},           {XKB_KEY_Meta_L, "Meta"},         {XKB_KEY_Meta_R, "Meta"},
    {XKB_KEY_Super_L, "Meta"},        {XKB_KEY_Super_R, "Meta"},        {XKB_KEY_ISO_Level3_Shift, "AltGraph"},
    {XKB_KEY_Caps_Lock, "CapsLock"},  {XKB_KEY_Num_Lock, "NumLock"},    {XKB_KEY_Scroll_Lock, "ScrollLock"},
    {XKB_KEY_Menu, "ContextMenu"},    {XKB_KEY_Print, "PrintScreen"},   {XKB_KEY_Pause, "Pause"},
    {XKB_KEY_Help, "Help"},
};

// Evdev key numbers (X key code minus 8) and their W3C codes.
constexpr std::pair<uint32_t, std::string_view> kCodes[] = {
    {1, "Escape"},        {2, "Digit1"},       {3, "Digit2"},       {4, "Digit3"},        {5, "Digit4"},
    {6, "Digit5"},        {7, "Digit6"},       {8, "Digit7"},       {9, "Digit8"},        {10, "Digit9"},
    {11, "Digit0"},       {12, "Minus"},       {13, "Equal"},       {14, "Backspace"},    {15, "Tab"},
    {16, "KeyQ"},         {17, "KeyW"},        {18, "KeyE"},        {19, "KeyR"},         {20, "KeyT"},
    {21, "KeyY"},         {22, "KeyU"},        {23, "KeyI"},        {24, "KeyO"},         {25, "KeyP"},
    {26, "BracketLeft"},  {27, "BracketRight"}, {28, "Enter"},      {29, "ControlLeft"},  {30, "KeyA"},
    {31, "KeyS"},         {32, "KeyD"},        {33, "KeyF"},        {34, "KeyG"},         {35, "KeyH"},
    {36, "KeyJ"},         {37, "KeyK"},        {38, "KeyL"},        {39, "Semicolon"},    {40, "Quote"},
    {41, "Backquote"},    {42, "ShiftLeft"},   {43, "Backslash"},   {44, "KeyZ"},         {45, "KeyX"},
    {46, "KeyC"},         {47, "KeyV"},        {48, "KeyB"},        {49, "KeyN"},         {50, "KeyM"},
    {51, "Comma"},        {52, "Period"},      {53, "Slash"},       {54, "ShiftRight"},   {55, "NumpadMultiply"},
    {56, "AltLeft"},      {57, "Space"},       {58, "CapsLock"},    {59, "F1"},           {60, "F2"},
    {61, "F3"},           {62, "F4"},          {63, "F5"},          {64, "F6"},           {65, "F7"},
    {66, "F8"},           {67, "F9"},          {68, "F10"},         {87, "F11"},          {88, "F12"},
    {86, "IntlBackslash"}, {96, "NumpadEnter"}, {97, "ControlRight"}, {100, "AltRight"},  {102, "Home"},
    {103, "ArrowUp"},     {104, "PageUp"},     {105, "ArrowLeft"},  {106, "ArrowRight"},  {107, "End"},
    {108, "ArrowDown"},   {109, "PageDown"},   {110, "Insert"},     {111, "Delete"},      {125, "MetaLeft"},
    {126, "MetaRight"},   {127, "ContextMenu"},  {69, "NumLock"},     {70, "ScrollLock"},   {71, "Numpad7"},
    {72, "Numpad8"},      {73, "Numpad9"},     {74, "NumpadSubtract"}, {75, "Numpad4"},    {76, "Numpad5"},
    {77, "Numpad6"},      {78, "NumpadAdd"},   {79, "Numpad1"},     {80, "Numpad2"},      {81, "Numpad3"},
    {82, "Numpad0"},      {83, "NumpadDecimal"}, {98, "NumpadDivide"}, {99, "PrintScreen"}, {119, "Pause"},
    {183, "F13"},         {184, "F14"},        {185, "F15"},        {186, "F16"},         {187, "F17"},
    {188, "F18"},         {189, "F19"},        {190, "F20"},        {191, "F21"},         {192, "F22"},
    {193, "F23"},         {194, "F24"},
};

}  // namespace

std::string key_value(uint32_t keysym, const std::string& utf8) {
  // The table goes before the text because a named key can also type a control character: Return
  // with "\r" must become "Enter", but the text test below would reject it.
  for (const Named& n : kNamed) {
    if (n.keysym == keysym) return std::string(n.key);
  }
  // These keysyms are consecutive, so the distance from F1 gives the number: F5 lies 4 above F1,
  // and 4 + 1 makes "F5".
  if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) return "F" + std::to_string(keysym - XKB_KEY_F1 + 1);
  // Control characters are what a modifier made of a printing key, never a key value.
  if (!utf8.empty() && static_cast<unsigned char>(utf8[0]) >= 0x20 && utf8 != "\x7f") return utf8;
  // Reached with empty text or a control character, such as the "\x01" Control makes of A.
  return "Unidentified";
}

std::string code(uint32_t x_keycode) {
  // The subtraction below is unsigned and would wrap to a huge number under 8. Key code 38 becomes
  // 30, which is "KeyA".
  if (x_keycode < 8) return "Unidentified";
  for (const auto& [evdev, name] : kCodes) {
    if (evdev == x_keycode - 8) return std::string(name);
  }
  return "Unidentified";
}

// The match is exact, case included, and "KeyA" gives 30 + 8 = 38. Returning 0 for a miss is
// unambiguous, since the smallest entry gives 1 + 8 = 9.
uint32_t keycode_of(const std::string& name) {
  for (const auto& [evdev, c] : kCodes) {
    if (c == name) return evdev + 8;
  }
  return 0;
}

// Mod1 (0x8) counts as Alt and Mod4 (0x40) as Super, the usual X arrangement. Other bits, such as
// Caps Lock (0x2) and the held pointer buttons, are dropped. A state of 0x45 yields Shift, Control
// and Super.
uint32_t modifiers(uint16_t state) {
  uint32_t bits = 0;
  if (state & 0x1) bits |= kModShift;
  if (state & 0x4) bits |= kModControl;
  if (state & 0x8) bits |= kModAlt;
  if (state & 0x40) bits |= kModSuper;
  return bits;
}

}  // namespace sys::window_shell::x11::keys
