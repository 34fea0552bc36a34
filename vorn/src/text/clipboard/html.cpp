/*
 * Filters foreign HTML in one pass and holds the tests that decide which attributes and CSS
 * survive it. sanitize_html prepares the input and gives it to a Scanner, whose step() picks a
 * handler from the characters after each "<" and moves pos_ past what it handled. Tags go through
 * Tag::parse, which asks keep_attr about each attribute as it is read, so Tag::write can print
 * what is left without judging it again. The URL, srcset and CSS tests look at decoded or squeezed
 * copies, while the raw value is what gets written.
 */
#include "vorn/src/text/clipboard/html.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "base/src/utf8.h"

namespace vorn::clipboard::html {

namespace {

// These helpers compare ASCII ranges directly, so the result does not depend on the locale and the
// bytes of multi-byte characters never count as letters.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool tag_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool name_char(char c) { return ascii_letter(c) || ascii_digit(c) || c == '-' || c == ':' || c == '_'; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != lower(prefix[i])) return false;
  return true;
}

// Markup may hide a dangerous element behind a namespace prefix, so the lists judge the name
// after the last colon.
std::string_view local_name(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Lowercase local names of elements that go together with everything up to their end tag. "style"
// is the exception: start_tag keeps it when its CSS passes.
constexpr std::array<std::string_view, 15> kRemovedWithContent = {
    "script", "style", "iframe", "object", "applet", "portal", "svg", "xml",
    "math", "noscript", "noembed", "noframes", "template", "frameset", "fencedframe"};
// Only the tags of these go; what stands between them is still scanned, so "<form><b>x</b></form>"
// leaves "<b>x</b>".
constexpr std::array<std::string_view, 12> kTagRemoved = {
    "xmp", "base", "link", "meta", "form", "embed", "frame", "param", "title", "listing", "textarea", "plaintext"};
constexpr std::array<std::string_view, 17> kUrlAttrs = {
    "href", "src", "cite", "data", "ping", "icon", "poster", "lowsrc", "dynsrc", "longdesc",
    "codebase", "manifest", "profile", "classid", "archive", "xlink:href", "background"};
constexpr std::array<std::string_view, 4> kRemovedAttrs = {"srcdoc", "action", "formaction", "http-equiv"};
// Searched for in squeezed text, so an entry must be lowercase and hold no white space. A lone
// backslash is listed because a CSS escape can spell the other tokens: "\75rl(" reads as "url(".
constexpr std::array<std::string_view, 12> kCssTokens = {
    "expression(", "javascript:", "vbscript:", "data:", "@import", "url(", "image-set(", "behavior:",
    "-moz-binding", "</", "\\", "<"};
constexpr std::array<std::string_view, 5> kUrlSchemes = {"http", "https", "mailto", "tel", "cid"};
constexpr std::array<std::string_view, 5> kDataImageTypes = {"png", "jpeg", "jpg", "gif", "webp"};

struct NamedRef {
  std::string_view name;
  char32_t code;
};
// decode_entities lowercases a reference before it looks here, so names must be lowercase, and
// "&LT;" and "&lt;" both match.
constexpr std::array<NamedRef, 24> kNamedRefs = {{
    {"lt", '<'}, {"nvlt", '<'}, {"gt", '>'}, {"nvgt", '>'}, {"amp", '&'}, {"quot", '"'},
    {"apos", '\''}, {"tab", '\t'}, {"newline", '\n'}, {"nbsp", ' '}, {"sol", '/'}, {"bsol", '\\'},
    {"num", '#'}, {"lpar", '('}, {"rpar", ')'}, {"semi", ';'}, {"plus", '+'}, {"colon", ':'},
    {"grave", '`'}, {"comma", ','}, {"period", '.'}, {"commat", '@'}, {"equals", '='}, {"dollar", '$'},
}};

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool removed_with_content(std::string_view name) { return listed(kRemovedWithContent, local_name(name)); }
bool tag_removed(std::string_view name) { return listed(kTagRemoved, local_name(name)); }

// Control characters and white space removed, ASCII lowercased: how a browser's URL and CSS
// readers see past padding.
std::string squeezed(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const utf8::Char ch = utf8::decode(text, at);
    const bool drop = ch.code <= 0x20 || (ch.code >= 0x7f && ch.code <= 0x9f) || utf8::is_white_space(ch.code);
    if (!drop) {
      for (size_t i = 0; i < ch.length; ++i) out.push_back(lower(text[at + i]));
    }
    at += ch.length;
  }
  return out;
}

int hex_value(char c) {
  if (ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decides whether Tag::parse keeps an attribute. A missing value is judged as empty text, so a
// bare href stays and a bare srcset goes.
bool keep_attr(const Attr& a) {
  const std::string_view name = a.name;
  if (name.empty()) return false;
  // Tag::write prints names without escaping, so a name holding a quote, "<" or any other odd
  // character must be refused here.
  if (!std::all_of(name.begin(), name.end(), [](char c) { return name_char(c) || c == '.'; })) return false;
  // Event handlers start with "on". The local name is tested too, so "x:onclick" is dropped like
  // "onclick".
  if (name.starts_with("on") || local_name(name).starts_with("on")) return false;
  if (listed(kRemovedAttrs, name)) return false;
  const std::string_view value = a.value ? std::string_view(*a.value) : std::string_view();
  // The value is written raw but a browser decodes it before reading the CSS, so both readings
  // must pass: "u&#114;l(" holds no listed token until it is decoded to "url(".
  if (name == "style") return css_is_inert(value) && css_is_inert(decode_entities(value));
  if (name == "srcset") return srcset_is_safe(value);
  if (listed(kUrlAttrs, name)) return url_is_safe(value, name == "src");
  return true;
}

// The end of the element a removed start tag opened: just past the ">" of the first end tag of
// that name (nesting not counted), with where that end tag starts; nothing without one.
std::optional<std::pair<size_t, size_t>> element_end(std::string_view text, size_t from, std::string_view name) {
  for (size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
    const size_t after = at + 2 + name.size();
    // The name must end where the end tag's name ends, so "</scripty>" does not close "script".
    if (after >= text.size() || !starts_with_nocase(text.substr(at + 2), name) || name_char(text[after])) continue;
    const size_t close = text.find('>', after);
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair{at, close + 1};
  }
  return std::nullopt;
}

class Scanner {
 public:
  explicit Scanner(std::string_view input) : text_(input) {}

  SecretBuffer run() {
    while (pos_ < text_.size()) {
      const size_t lt = text_.find('<', pos_);
      if (lt == std::string_view::npos) {
        out_.append(text_.substr(pos_));
        break;
      }
      out_.append(text_.substr(pos_, lt - pos_));
      pos_ = lt;
      if (!step()) break;  // the output ends here
    }
    return std::move(out_);
  }

 private:
  std::string_view rest() const { return text_.substr(pos_); }

  // Skips through the next ">" at or after `from`; false when there is none.
  bool drop_through(std::string_view needle, size_t from) {
    const size_t at = text_.find(needle, from);
    if (at == std::string_view::npos) return false;
    pos_ = at + needle.size();
    return true;
  }

  // The order of the tests matters: "<!--" and "<![CDATA[" also begin with "<!", and the general
  // rule would end them at the first ">" inside. Each branch that returns true has moved pos_
  // forward, which is what lets run() finish.
  bool step() {
    const std::string_view r = rest();
    if (r.starts_with("<!--")) return comment();
    if (starts_with_nocase(r, "<![CDATA[")) return drop_through("]]>", pos_ + 9);
    if (r.starts_with("<!") || r.starts_with("<?")) return drop_through(">", pos_ + 2);
    if (r.starts_with("</")) {
      if (r.size() > 2 && ascii_letter(r[2])) return end_tag();
      return drop_through(">", pos_ + 2);
    }
    if (r.size() > 1 && ascii_letter(r[1])) return start_tag();
    // A "<" that opens nothing is text, so "a < b" comes out as "a &lt; b" and cannot join later
    // text into a tag.
    out_.append("&lt;");
    pos_ += 1;
    return true;
  }

  // Follows the HTML rules for where a comment ends: "<!-->" and "<!--->" are already complete,
  // and otherwise the first "-->" or "--!>" closes it. An unclosed comment ends the output.
  bool comment() {
    const std::string_view body = rest().substr(4);
    if (body.starts_with(">")) {
      pos_ += 5;
      return true;
    }
    if (body.starts_with("->")) {
      pos_ += 6;
      return true;
    }
    if (body.size() < 3) return false;
    const size_t plain = body.find("-->"), bang = body.find("--!>");
    if (plain == std::string_view::npos && bang == std::string_view::npos) return false;
    // npos is the largest size_t, so an ending that was not found loses the comparison. For
    // "<!--a-->" plain is 1, and pos_ moves by 4 + 1 + 3 = 8.
    pos_ += 4 + (plain < bang ? plain + 3 : bang + 4);
    return true;
  }

  // Attributes on an end tag are parsed to find its ">" but not written, so "</b x=1>" becomes
  // "</b>".
  bool end_tag() {
    const std::optional<Tag> tag = Tag::parse(rest().substr(2));
    if (!tag) return false;
    pos_ += 2 + tag->consumed;
    if (removed_with_content(tag->name) || tag_removed(tag->name)) return true;
    out_.append("</");
    out_.append(tag->name);
    out_.append(">");
    return true;
  }

  bool start_tag() {
    const std::optional<Tag> tag = Tag::parse(rest().substr(1));
    if (!tag) return false;
    pos_ += 1 + tag->consumed;
    if (removed_with_content(tag->name)) {
      // An end tag is needed even after "<script/>", because HTML ignores the slash on such
      // elements. Without one, all the remaining text would belong to the element, so the output
      // ends.
      const auto end = element_end(text_, pos_, tag->name);
      if (!end) return false;
      if (local_name(tag->name) == "style" && !tag->self_closing) {
        const std::string_view css = text_.substr(pos_, end->first - pos_);
        // The CSS is copied unchanged only if it passes both raw and decoded; otherwise the whole
        // element goes. Since "<" is a refused token, the copied text cannot contain a tag.
        if (css_is_inert(css) && css_is_inert(decode_entities(css))) {
          tag->write(out_);
          out_.append(css);
          out_.append("</style>");
        }
      }
      pos_ = end->second;
      return true;
    }
    if (!tag_removed(tag->name)) tag->write(out_);
    return true;
  }

  std::string_view text_;
  size_t pos_ = 0;
  SecretBuffer out_;
};

}  // namespace

// Reads the name, then attributes until the closing ">". Only attributes that keep_attr accepts
// are stored, but refused ones are still read to their end so that a ">" inside a quoted value
// does not close the tag.
std::optional<Tag> Tag::parse(std::string_view text) {
  Tag tag;
  size_t at = 0;
  while (at < text.size() && name_char(text[at])) ++at;
  if (at >= text.size()) return std::nullopt;
  tag.name = lowered(text.substr(0, at));
  for (;;) {
    bool slash = false, skipped = false;
    while (at < text.size() && (tag_space(text[at]) || text[at] == '/')) {
      // Remembers only the last skipped character, so "<br />" is self-closing while "<br / >" is
      // not.
      slash = text[at] == '/';
      skipped = true;
      ++at;
    }
    if (at >= text.size()) return std::nullopt;
    if (text[at] == '>') {
      tag.self_closing = skipped && slash;
      tag.consumed = at + 1;
      return tag;
    }
    const size_t name_start = at;
    while (at < text.size() && !tag_space(text[at]) && text[at] != '/' && text[at] != '=' && text[at] != '>') ++at;
    Attr attr{lowered(text.substr(name_start, at - name_start)), std::nullopt};
    while (at < text.size() && tag_space(text[at])) ++at;
    if (at < text.size() && text[at] == '=') {
      ++at;
      while (at < text.size() && tag_space(text[at])) ++at;
      if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
        const size_t close = text.find(text[at], at + 1);
        if (close == std::string_view::npos) return std::nullopt;
        attr.value.emplace(text.substr(at + 1, close - at - 1));
        at = close + 1;
      } else {
        const size_t start = at;
        while (at < text.size() && !tag_space(text[at]) && text[at] != '>') ++at;
        attr.value.emplace(text.substr(start, at - start));
      }
    }
    if (keep_attr(attr)) tag.attrs.push_back(std::move(attr));
  }
}

// Values always go out in double quotes, whatever the source used, so a double quote inside must
// be escaped. "&" is left alone because the value was never decoded, and escaping it would change
// the references it holds.
void Tag::write(SecretBuffer& out) const {
  out.append("<");
  out.append(name);
  for (const Attr& a : attrs) {
    out.append(" ");
    out.append(a.name);
    if (!a.value) continue;
    out.append("=\"");
    size_t from = 0;
    for (size_t i = 0; i < a.value->size(); ++i) {
      const char c = (*a.value)[i];
      const std::string_view escape = c == '"' ? "&quot;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "";
      if (escape.empty()) continue;
      out.append(std::string_view(*a.value).substr(from, i - from));
      out.append(escape);
      from = i + 1;
    }
    out.append(std::string_view(*a.value).substr(from));
    out.append("\"");
  }
  out.append(self_closing ? " />" : ">");
}

SecretBuffer sanitize_html(std::string_view html) {
  if (html.size() > kMaxInputBytes) {
    size_t cut = kMaxInputBytes;
    while (cut > 0 && utf8::is_continuation(html[cut])) --cut;
    html = html.substr(0, cut);
  }
  if (html.find('\0') == std::string_view::npos) return Scanner(html).run();
  SecretBuffer without_nul;
  // NULs are taken out before the scan, so the tag names the Scanner judges are the ones in the
  // output. When no NUL is left, nul becomes html.size() and from ends one past it, which stops
  // the loop.
  for (size_t from = 0; from <= html.size();) {
    const size_t nul = std::min(html.find('\0', from), html.size());
    without_nul.append(html.substr(from, nul - from));
    from = nul + 1;
  }
  return Scanner(without_nul.view()).run();
}

// Makes a single pass and does not decode its own output, so "&amp;lt;" gives "&lt;". Unknown
// names and "&#" without digits stay as they are.
std::string decode_entities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '&') {
      out.push_back(text[at++]);
      continue;
    }
    size_t run = at + 1;
    while (run < text.size() && (ascii_letter(text[run]) || ascii_digit(text[run]) || text[run] == '#')) ++run;
    const std::string_view ref = text.substr(at + 1, run - at - 1);
    size_t end = 0;  // past the reference when replaced
    if (ref.starts_with("#")) {
      const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
      size_t d = hex ? 2 : 1;
      const size_t digits_start = d;
      while (d < ref.size() && ref[d] == '0') ++d;
      uint64_t value = 0;
      bool overflow = false;
      size_t digits_end = d;
      while (digits_end < ref.size() && (hex ? hex_value(ref[digits_end]) >= 0 : ascii_digit(ref[digits_end]))) {
        value = value * (hex ? 16 : 10) + uint64_t(hex ? hex_value(ref[digits_end]) : ref[digits_end] - '0');
        // Capping the value keeps the next multiplication within 64 bits however many digits
        // follow; the flag makes the result U+FFFD.
        if (value > UINT32_MAX) overflow = true, value = UINT32_MAX;
        ++digits_end;
      }
      if (digits_end > digits_start) {
        // Zero, surrogates and values past the last code point are not characters, so they become
        // U+FFFD.
        const bool bad = overflow || value == 0 || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff;
        utf8::append(out, bad ? char32_t(0xfffd) : char32_t(value));
        end = at + 1 + digits_end;
      }
    } else if (!ref.empty()) {
      const std::string name = lowered(ref);
      for (const NamedRef& n : kNamedRefs) {
        if (n.name != name) continue;
        utf8::append(out, n.code);
        end = run;
        break;
      }
    }
    if (end == 0) {
      out.push_back('&');
      ++at;
      continue;
    }
    // The closing semicolon is optional, as in browsers. For "&#58;" end is at + 4, the semicolon
    // is skipped, and reading goes on at + 5.
    at = end < text.size() && text[end] == ';' ? end + 1 : end;
  }
  return out;
}

// Judges the address as a browser would see it, after decoding and squeezing, so
// "java&#115;cript:" and "java script:" both show their scheme. Data images pass only where the
// caller allows them.
bool url_is_safe(std::string_view value, bool data_images_allowed) {
  const std::string url = squeezed(decode_entities(value));
  const size_t colon = url.find(':');
  const size_t before = url.find_first_of("/?#&");
  // A colon names a scheme only if none of these characters comes before it: "mailto:x" has a
  // scheme, while "img/a:b" is a relative path.
  if (colon != std::string::npos && (before == std::string::npos || before > colon)) {
    const std::string_view scheme = std::string_view(url).substr(0, colon);
    if (listed(kUrlSchemes, scheme)) return true;
    if (scheme != "data" || !data_images_allowed || !url.starts_with("data:image/")) return false;
    // Skips the 11 characters of "data:image/". The type must be followed by ";" or ",", so
    // "png;base64," passes and "pngx," does not.
    const std::string_view type = std::string_view(url).substr(11);
    return std::any_of(kDataImageTypes.begin(), kDataImageTypes.end(), [&](std::string_view t) {
      return type.starts_with(t) && type.size() > t.size() && (type[t.size()] == ';' || type[t.size()] == ',');
    });
  }
  // Browsers read a backslash as a slash, so any two of them at the start name another host.
  const auto slash = [](char c) { return c == '/' || c == '\\'; };
  if (url.size() >= 2 && slash(url[0]) && slash(url[1])) return false;
  // An "&" still here may start a reference this decoder does not know but a browser does, perhaps
  // one that yields a colon. It is refused anywhere before the first colon, or anywhere at all
  // when there is none.
  return std::string_view(url).substr(0, colon).find('&') == std::string_view::npos;
}

// Checks the address of every candidate in the list; one refused address refuses the whole
// attribute. Widths and densities such as "2x" are skipped by jumping to the next comma.
bool srcset_is_safe(std::string_view value) {
  const std::string decoded = decode_entities(value);
  const std::string_view list = utf8::trim_white_space(decoded);
  if (list.empty()) return false;
  auto space = [](char c) { return tag_space(c) || c == '\v'; };
  size_t at = 0;
  for (;;) {
    while (at < list.size() && (space(list[at]) || list[at] == ',')) ++at;
    if (at >= list.size()) return true;
    size_t end = at;
    // A data address has a comma of its own between header and content, so the search for its end
    // starts after that comma. Otherwise "data:image/png;base64,AAAA 1x" would be split in two.
    if (starts_with_nocase(list.substr(at), "data:")) {
      const size_t comma = list.find(',', at);
      end = comma == std::string_view::npos ? at : comma + 1;
    }
    while (end < list.size() && !space(list[end]) && list[end] != ',') ++end;
    if (!url_is_safe(list.substr(at, end - at), true)) return false;
    const size_t comma = list.find(',', end);
    if (comma == std::string_view::npos) return true;
    at = comma + 1;
  }
}

bool css_tokens_clean(std::string_view css) {
  const std::string text = squeezed(css);
  return std::none_of(kCssTokens.begin(), kCssTokens.end(),
                      [&](std::string_view token) { return text.find(token) != std::string::npos; });
}

bool css_is_inert(std::string_view css) {
  std::string without;
  for (size_t at = 0;;) {
    const size_t open = css.find("/*", at);
    if (open == std::string_view::npos) {
      without.append(css.substr(at));
      break;
    }
    const size_t close = css.find("*/", open + 2);
    if (close == std::string_view::npos) return false;
    without.append(css.substr(at, open - at));
    at = close + 2;
  }
  return css_tokens_clean(css) && css_tokens_clean(without);
}

}  // namespace vorn::clipboard::html
