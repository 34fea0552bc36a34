// html-probe: reads an HTML fragment on standard input, imports it the way paste does and prints
// the document as one JSON object; with --export reads that JSON and prints the exported HTML.
#include <fmt/format.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "base/src/help_option.h"
#include "base/src/json_keys.h"
#include "base/src/json_strict.h"
#include "vorn/src/text/edit/html.h"
#include "vorn/src/text/edit/text_edit.h"

namespace {

using vorn::edit::TextEdit;
using vorn::edit::model::Block;
using vorn::edit::model::Mark;
using vorn::edit::model::MarkKind;
using vorn::edit::model::MarkRange;
using Json = vorn::json::Json;

constexpr const char* kUsage = "usage: html-probe [--export] < input";

// Returns 2 so that a caller can write `return fail(...)` and have the value reach main as the
// exit status.
int fail(const std::string& message) {
  std::fprintf(stderr, "html-probe: %s\n", message.c_str());
  return 2;
}

int import_html(const std::string& input) {
  TextEdit doc = vorn::edit::html::parse_html(input);
  doc.sync_invariants();
  Json out = Json::object();
  out["text"] = std::string(doc.text());
  out["blocks"] = Json::array();
  for (const Block& b : doc.blocks) out["blocks"].push_back(Json::array({b.kind, b.level}));
  out["marks"] = Json::array();
  for (const MarkRange& r : doc.marks) {
    // A mark without a payload prints null, which export_html reads back as an empty string.
    Json payload = r.mark.has_payload() ? Json(r.mark.payload) : Json(nullptr);
    out["marks"].push_back(Json::array({r.start, r.end, static_cast<int>(r.mark.kind), payload}));
  }
  out["soft_breaks"] = doc.soft_breaks;
  // The replace handler turns bytes that are not valid UTF-8 into U+FFFD. With the default handler
  // dump would throw, and nothing here catches it.
  std::cout << out.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
  return 0;
}

// A field that must be a whole number from 0 to `most`, written as one (not 1.5, -1 or 1e0).
struct BadNumber {
  std::string message;
};
uint64_t whole(const Json& value, const char* what, uint64_t most) {
  // The type test comes first, so get never converts a negative or fractional number. The limit
  // itself is allowed: with `most` 255, 255 passes and 256 throws "block level must be a whole
  // number from 0 to 255, not 256".
  if (!value.is_number_unsigned() || value.get<uint64_t>() > most)
    throw BadNumber{fmt::format("{} must be a whole number from 0 to {}, not {}", what, most, value.dump())};
  return value.get<uint64_t>();
}

int export_html(const std::string& input) {
  auto parsed = vorn::json::parse_strict(input);
  if (!parsed) return fail("input is not valid JSON: " + parsed.error().message);
  const Json& doc_json = *parsed;
  try {
    // "text", "blocks" and "marks" are required, since at() throws when one is absent;
    // "soft_breaks" may be left out.
    if (auto known = vorn::json::only_keys(doc_json, "", {"text", "blocks", "marks", "soft_breaks"}); !known)
      return fail(known.error());
    std::string text = doc_json.at("text").get<std::string>();
    std::vector<Block> blocks;
    for (const Json& b : doc_json.at("blocks")) {
      auto kind = whole(b.at(0), "block kind", 4);
      auto level = whole(b.at(1), "block level", 255);
      // The limits checked above make both casts lossless.
      blocks.push_back({static_cast<uint8_t>(kind), static_cast<uint8_t>(level)});
    }
    std::vector<MarkRange> marks;
    for (const Json& m : doc_json.at("marks")) {
      auto kind = whole(m.at(2), "mark kind", 6);
      Mark mark{static_cast<MarkKind>(kind), m.at(3).is_null() ? std::string() : m.at(3).get<std::string>()};
      // Offsets count bytes of `text`, and its size is a valid offset: for "abc", 3 passes and 4
      // throws.
      uint64_t start = whole(m.at(0), "mark start", text.size()), end = whole(m.at(1), "mark end", text.size());
      marks.push_back({std::move(mark), start, end});
    }
    // `text` is passed without a move because the soft-break limit below still reads its size.
    TextEdit doc = TextEdit::from_parts(text, std::move(marks), std::move(blocks));
    if (doc_json.contains("soft_breaks")) {
      // A given list replaces whatever from_parts set up, so an empty array means no soft breaks,
      // while a missing key keeps from_parts' result.
      doc.soft_breaks.clear();
      for (const Json& b : doc_json.at("soft_breaks"))
        doc.soft_breaks.push_back(static_cast<uint32_t>(whole(b, "soft break", text.size())));
    }
    doc.sync_invariants();
    std::cout << vorn::edit::html::serialize_html(doc, 0, doc.text().size()) << "\n";
  } catch (const BadNumber& e) {
    return fail(e.message);
  } catch (const Json::exception& e) {
    // Missing fields and wrong JSON types end up here, thrown by at() and get().
    return fail(std::string("malformed document: ") + e.what());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (vorn::help_asked(argc, argv, kUsage)) return 0;
  bool to_html = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--export") to_html = true;
    else return fail("unknown option " + arg + " (use --export or nothing)");
  }
  // Input is read to its end only after the options are accepted, so a wrong option fails without
  // waiting for input. The stream-buffer iterators keep whitespace and line ends.
  std::string input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  return to_html ? export_html(input) : import_html(input);
}
