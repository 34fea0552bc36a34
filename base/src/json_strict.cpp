#include "base/src/json_strict.h"
#include "base/src/json_streamed.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace vorn::json {
namespace {

// Builds the document from the library's event stream. Each event touches only the innermost
// open container, so reading stays linear in the input however many values one container holds
// (the library's own filtering builder rescans the parent each time a child closes).
class StrictBuilder {
 public:
  explicit StrictBuilder(std::span<const StreamedMember> streamed) : streamed_(streamed) {}

  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  bool null() { return place(nullptr); }
  bool boolean(bool value) { return place(value); }
  bool number_integer(number_integer_t value) { return place(value); }
  bool number_unsigned(number_unsigned_t value) { return place(value); }
  bool number_float(number_float_t value, const string_t& /*text*/) { return place(value); }
  bool string(string_t& value) { return place(std::move(value)); }
  bool binary(binary_t& value) { return place(Json::binary(std::move(value))); }

  bool start_object(std::size_t /*size*/) { return open(Json::object()); }
  bool start_array(std::size_t /*size*/) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(string_t& name) {
    if (open_.size() == 1) keyed_ = streamed_member(name);
    auto& members = open_.back()->get_ref<Json::object_t&>();
    auto [slot, inserted] = members.emplace(std::move(name), nullptr);
    if (!inserted) return fail("duplicate key \"" + slot->first + "\"");
    member_ = &slot->second;
    return true;
  }

  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const nlohmann::detail::exception& error) {
    return fail(error.what());
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // Where the next value goes: the root, the end of the open array, or the member just keyed.
  Json* place_value(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      if (streaming_ && open_.size() == 2) {
        element_ = std::move(value);
        return &element_;
      }
      container.get_ref<Json::array_t&>().push_back(std::move(value));
      return &container.get_ref<Json::array_t&>().back();
    }
    *member_ = std::move(value);
    return member_;
  }

  bool place(Json&& value) {
    if (place_value(std::move(value)) == &element_) return hand_over();
    return true;
  }

  bool open(Json&& container) {
    if (open_.size() >= kMaxDepth) return fail("nesting deeper than " + std::to_string(kMaxDepth) + " levels");
    const bool streams = open_.size() == 1 && keyed_ && container.is_array();
    open_.push_back(place_value(std::move(container)));
    if (streams) streaming_ = std::exchange(keyed_, nullptr);
    return true;
  }

  bool close() {
    open_.pop_back();
    if (streaming_ && open_.size() == 2) return hand_over();  // an element of the streamed array is whole
    if (streaming_ && open_.size() == 1) streaming_ = nullptr;
    return true;
  }

  const StreamedMember* streamed_member(std::string_view name) const {
    for (const StreamedMember& member : streamed_)
      if (member.key == name) return &member;
    return nullptr;
  }

  bool hand_over() {
    const bool taken = streaming_->take(std::move(element_));
    element_ = nullptr;
    if (!taken) return fail("an element of \"" + std::string(streaming_->key) + "\" was refused");
    return true;
  }

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  Json root_;
  std::vector<Json*> open_;  // the containers still open, outermost first
  Json* member_ = nullptr;   // the object member the last key made
  std::string error_;
  std::span<const StreamedMember> streamed_;
  const StreamedMember* keyed_ = nullptr;      // the streamed member the last top-level key named
  const StreamedMember* streaming_ = nullptr;  // the streamed member whose array is open
  Json element_;                               // the element of that array being read
};

// The text's characters as the library reads them, leaving behind how far it got, so an error
// found by the builder (which the library gives no position) can name its line.
struct Cursor {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  const char** reached = nullptr;

  reference operator*() const { return *at; }
  Cursor& operator++() {
    *reached = ++at;
    return *this;
  }
  Cursor operator++(int) {
    Cursor before = *this;
    ++*this;
    return before;
  }
  bool operator==(const Cursor& other) const { return at == other.at; }
};

}  // namespace

std::string what_went_wrong(const ParseError& error) {
  // The library's messages begin "[json.exception.parse_error.101] parse error at line 1, column 2: ",
  // or "[json.exception.out_of_range.406] " alone.
  std::string_view what = error.message;
  if (what.starts_with("[json.exception.")) {
    if (const size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    if (what.starts_with("parse error")) {
      if (const size_t colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
    }
  }
  return std::string(what);
}

std::string located(const ParseError& error) { return "line " + std::to_string(error.line) + ": " + what_went_wrong(error); }

std::expected<Json, ParseError> parse_strict(std::string_view text) { return parse_strict(text, {}); }

std::expected<Json, ParseError> parse_strict(std::string_view text, std::span<const StreamedMember> streamed) {
  // A byte-order mark is not part of a JSON text; the lenient parser would skip it silently.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(ParseError{"byte-order mark before the document"});
  StrictBuilder builder(streamed);
  const char* reached = text.data();
  const Cursor begin{text.data(), &reached}, end{text.data() + text.size(), &reached};
  // Strict mode: text after the document is an error. Strings are checked as UTF-8 by the lexer.
  const bool ok = Json::sax_parse(begin, end, &builder, Json::input_format_t::json, /*strict=*/true,
                                  /*ignore_comments=*/false);
  if (!ok) {
    // The library reads one character past a token at most; a line feed just read ends the
    // line the error is on.
    std::string_view read(text.data(), static_cast<size_t>(reached - text.data()));
    if (read.ends_with('\n')) read.remove_suffix(1);
    const size_t line = 1 + static_cast<size_t>(std::count(read.begin(), read.end(), '\n'));
    return std::unexpected(ParseError{builder.error().empty() ? "not a JSON document" : builder.error(), line});
  }
  return std::move(builder.root());
}

}  // namespace vorn::json
