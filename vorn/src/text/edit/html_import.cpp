// The HTML importer: a forgiving single pass over a fragment that builds text, mark ranges, one
// block per line and the soft breaks. No tree is built and no input is an error.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "base/src/fx_hash.h"
#include "vorn/src/text/edit/html.h"
#include "vorn/src/text/edit/html_chars.h"
#include "vorn/src/text/edit/text_edit.h"

namespace vorn::edit::html {

using model::Block;
using model::Mark;
using model::MarkKind;
using model::MarkRange;

namespace {

// Opening tags past this depth return from open_tag before they touch a line or a mark, while the
// text inside them is still imported.
constexpr size_t kMaxOpenElements = 512;

// Consulted by block_tag_follows alone, to decide what happens to white space ahead of a tag. The
// tags that begin lines are named again in open_tag and close_tag, so a new block tag has to be
// added in all three places.
constexpr std::array<std::string_view, 13> kBlockTags = {"p",  "div", "ul", "ol", "li", "blockquote", "pre",
                                                         "h1", "h2",  "h3", "h4", "h5", "h6"};
// Treated as self-closing even without a slash, so they push no frame that would wait for a
// closing tag. "br" is absent because open_tag handles it before that flag matters.
constexpr std::array<std::string_view, 12> kVoidTags = {"hr",    "col",  "img",  "wbr",   "area",  "base",
                                                        "link",  "meta", "embed", "input", "track", "source"};


std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

bool one_of(std::string_view name, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_heading(std::string_view n) { return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6'; }

size_t find_ci(std::string_view hay, std::string_view needle, size_t from) {
  // Adding on the left side keeps the unsigned arithmetic from wrapping when the needle is longer
  // than what remains.
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    bool match = true;
    for (size_t k = 0; match && k < needle.size(); ++k) match = ascii_lower(hay[i + k]) == ascii_lower(needle[k]);
    if (match) return i;
  }
  return std::string_view::npos;
}

std::vector<std::string_view> split_words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && ascii_space(s[i])) ++i;
    size_t start = i;
    while (i < s.size() && !ascii_space(s[i])) ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

// from_chars takes no leading plus sign, so that is removed first. The whole word has to be
// consumed: "700" parses, "700px" gives nothing.
std::optional<double> parse_number(std::string_view word) {
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size() || std::isnan(value)) return std::nullopt;
  return value;
}

// Reads the "style" attribute into marks to add and kinds to remove.
void read_style(std::string_view style, std::vector<Mark>& add, std::vector<MarkKind>& remove) {
  size_t i = 0;
  // The bound is inclusive because the last declaration may have no semicolon. Then semi becomes
  // style.size() and i ends one past it, which stops the loop before substr could be given a start
  // beyond the end.
  while (i <= style.size()) {
    size_t semi = style.find(';', i);
    if (semi == std::string_view::npos) semi = style.size();
    std::string_view decl = style.substr(i, semi - i);
    // Moves on before the checks below, since their continue statements would otherwise repeat the
    // same declaration forever.
    i = semi + 1;
    size_t colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    std::string property = lower(trim_ascii(decl.substr(0, colon)));
    std::vector<std::string_view> words = split_words(trim_ascii(decl.substr(colon + 1)));
    if (words.empty()) continue;
    std::string first = lower(words[0]);
    if (property == "font-style") {
      if (first == "normal") remove.push_back(MarkKind::Em);
      else if (first == "italic" || first == "oblique") add.push_back(Mark::em());
    } else if (property == "font-weight") {
      // 600 is the dividing line: "600" adds Strong, "599" removes it, and a word such as "700px"
      // is no number and does neither.
      auto number = parse_number(words[0]);
      if (first == "bold" || first == "bolder" || (number && *number >= 600)) add.push_back(Mark::strong());
      else if (first == "normal" || first == "lighter" || (number && *number < 600)) remove.push_back(MarkKind::Strong);
    } else if (property == "text-decoration" || property == "text-decoration-line") {
      for (std::string_view w : words) {
        std::string word = lower(w);
        if (word == "none") {
          remove.push_back(MarkKind::Underline);
          remove.push_back(MarkKind::Strike);
        } else if (word == "underline") {
          add.push_back(Mark::underline());
        } else if (word == "line-through") {
          add.push_back(Mark::strike());
        }
      }
    }
  }
}

// Runs once over the source. run() cuts it into text and tags, text_run and code_text append
// characters, and open_tag and close_tag keep the stack of open elements and marks. Where
// new_line, code_line or line_break append a newline they push a block too, because blocks_ is
// indexed by line.
class Importer {
 public:
  explicit Importer(std::string_view html) : html_(html) {}

  TextEdit run() {
    size_t pos = 0;
    const size_t n = html_.size();
    while (pos < n) {
      if (html_[pos] != '<') {
        size_t next = html_.find('<', pos);
        if (next == std::string_view::npos) next = n;
        // The end of the run is passed along so that text_run can look at the tag that follows it.
        text_run(html_.substr(pos, next - pos), next);
        pos = next;
        continue;
      }
      if (html_.substr(pos, 4) == "<!--") {
        size_t close = html_.find("-->", pos + 4);
        // An unclosed comment or declaration drops the rest of the input, unlike an unclosed tag,
        // whose characters are kept. finish() still runs after the break.
        if (close == std::string_view::npos) break;
        pos = close + 3;
        continue;
      }
      if (html_.substr(pos, 2) == "<!" || html_.substr(pos, 2) == "<?") {
        size_t close = html_.find('>', pos);
        if (close == std::string_view::npos) break;
        pos = close + 1;
        continue;
      }
      size_t close = html_.find('>', pos + 1);
      if (close == std::string_view::npos) {
        // An unterminated tag: the rest is text as written, minus control characters.
        std::string rest = decode_entities(html_.substr(pos));
        // These characters bypass text_run, so spaces, tabs and line feeds stay as they are and
        // are not collapsed.
        for (size_t i = 0; i < rest.size();) {
          utf8::Char ch = utf8::decode(rest, i);
          if (!is_control(ch.code) || ch.code == '\n' || ch.code == '\t') append_char(rest, i, ch);
          i += ch.length;
        }
        secure_zero(rest.data(), rest.size());
        break;
      }
      std::string_view content = trim_ascii(html_.substr(pos + 1, close - pos - 1));
      pos = close + 1;
      if (content.empty()) continue;
      // Both flags are read before the slashes are stripped. For "br /" slash_end is true and the
      // name that remains is "br"; for "/p" closing is true and the name is "p".
      bool closing = content[0] == '/';
      bool slash_end = content.back() == '/';
      while (!content.empty() && content.front() == '/') content.remove_prefix(1);
      while (!content.empty() && content.back() == '/') content.remove_suffix(1);
      content = trim_ascii(content);
      size_t name_end = 0;
      while (name_end < content.size() && !ascii_space(content[name_end]) && content[name_end] != '/') ++name_end;
      std::string name = lower(content.substr(0, name_end));
      std::string_view attributes = content.substr(name_end);
      if (closing) {
        close_tag(name);
      } else {
        // pos goes in by reference because open_tag moves it past the contents of head, style and
        // script.
        open_tag(name, attributes, slash_end || one_of(name, kVoidTags), pos);
      }
    }
    return finish();
  }

 private:
  // ---- runs and lines ----

  // Appends one decoded character; a byte that is no character becomes U+FFFD.
  void append_char(std::string_view from, size_t at, utf8::Char ch) {
    // A genuine U+FFFD in the source is three bytes long, so a length of one marks a byte that
    // failed to decode.
    if (ch.code == 0xfffd && ch.length == 1) text_.append("\xef\xbf\xbd");
    else text_.append(from.substr(at, ch.length));
  }

  // Turns the stretch since m.start into a range. An empty stretch, or one closed while pre_depth_
  // is above zero, records nothing.
  void close_run(const ActiveMark& m) {
    if (m.start < text_.size() && pre_depth_ == 0) ranges_.push_back({m.mark, m.start, text_.size()});
  }
  void close_all_runs() {
    for (const ActiveMark& m : open_) close_run(m);
  }
  void restart_all_runs() {
    for (ActiveMark& m : open_) m.start = text_.size();
  }

  // Marks are cut at the newline so that no range made here spans it: "<b>ab<p>cd</p></b>" gives
  // Strong over 0 to 2 and over 3 to 5, with the newline at 2 outside both.
  void new_line(Block block) {
    close_all_runs();
    text_.append("\n");
    blocks_.push_back(block);
    restart_all_runs();
  }

  // Code wins over a list item, and a list item over a quotation. The list level is the nesting
  // depth less one, capped at 3, so a fifth nested list still gives level 3. An item outside a
  // list falls through to the quotation or paragraph case.
  Block context_block(bool begun_by_text) const {
    if (pre_depth_ > 0) return {model::CodeBlock, 0};
    if (item_depth_ > 0 && !lists_.empty()) {
      uint8_t kind = lists_.back() == ListKind::Unordered ? model::Bullet : model::Numbered;
      return {kind, static_cast<uint8_t>(std::min<size_t>(lists_.size() - 1, 3))};
    }
    if (quote_depth_ > 0) return {model::Quote, static_cast<uint8_t>(begun_by_text ? 0 : 1)};
    return {model::Paragraph, 0};
  }

  // Reuses the current line while nothing is on it and its block is still open, so "<li><p>x"
  // makes one line. In "<p></p><p>x" the first paragraph has been closed, so it keeps its empty
  // line and the second begins another.
  void begin_line(Block block) {
    if (!line_has_content_ && (!started_ || in_block_)) {
      blocks_.back() = block;
    } else {
      new_line(block);
      line_has_content_ = false;
    }
    started_ = in_block_ = true;
  }

  // The break counts only while neither text nor a line has been added since it was noted;
  // otherwise it is stale and is ignored.
  bool break_holds() const {
    return break_pending_ && text_.size() == pending_length_ && blocks_.size() == pending_blocks_;
  }

  // The new line copies the block of the line it continues, and soft_breaks_ records the index of
  // the line after the break.
  void make_pending_break() {
    new_line(blocks_.back());
    soft_breaks_.push_back(static_cast<uint32_t>(blocks_.size() - 1));
    break_pending_ = false;
  }

  void line_break() {
    if (break_holds()) {
      make_pending_break();
      started_ = in_block_ = true;
    }
    if (pre_depth_ > 0) {
      text_.append("\n");
      blocks_.push_back(blocks_.back());
      restart_all_runs();
      line_has_content_ = false;
      in_block_ = false;
      started_ = true;
      break_pending_ = false;
      return;
    }
    break_pending_ = true;
    pending_length_ = text_.size();
    pending_blocks_ = blocks_.size();
    // A noted break counts as content, so the next block begins a new line and does not take over
    // this one.
    started_ = in_block_ = line_has_content_ = true;
  }

  // ---- text ----

  void code_line() {
    text_.append("\n");
    blocks_.push_back({model::CodeBlock, 0});
    started_ = true;
    in_block_ = false;
    line_has_content_ = false;
  }

  // Keeps white space as written and turns a lone CR, a LF or a CR LF pair into one new code line.
  void code_text(std::string_view run) {
    for (size_t i = 0; i < run.size();) {
      utf8::Char ch = utf8::decode(run, i);
      if (ch.code == '\r') {
        bool crlf = i + 1 < run.size() && run[i + 1] == '\n';
        if (!crlf) code_line();
        i += 1;
        if (crlf) continue;  // the LF that follows is handled as one
        continue;
      }
      if (ch.code == '\n') {
        // The first LF straight after the opening tag is swallowed: "<pre>\na" yields the single
        // line "a". Clearing in_block_ lets a second LF count as a real empty line.
        if (!(in_block_ && !line_has_content_)) code_line();
        in_block_ = false;
      } else if (ch.code != '\t' && is_control(ch.code)) {
        // dropped
      } else {
        append_char(run, i, ch);
        started_ = true;
        in_block_ = false;
        line_has_content_ = true;
      }
      i += ch.length;
    }
  }

  // Recognises opening tags only, since the slash of a closing tag matches no name. The character
  // after the name is checked too, so "<pre>" is not taken for "p".
  bool block_tag_follows(size_t at) const {
    if (at >= html_.size() || html_[at] != '<') return false;
    size_t i = at + 1;
    while (i < html_.size() && ascii_space(html_[i])) ++i;
    for (std::string_view tag : kBlockTags) {
      if (i + tag.size() > html_.size()) continue;
      bool same = true;
      for (size_t k = 0; same && k < tag.size(); ++k) same = ascii_lower(html_[i + k]) == tag[k];
      if (!same) continue;
      size_t after = i + tag.size();
      if (after < html_.size() && (ascii_space(html_[after]) || html_[after] == '/' || html_[after] == '>')) return true;
    }
    return false;
  }

  void text_run(std::string_view raw, size_t next) {
    std::string run = decode_entities(raw);
    if (pre_depth_ > 0) {
      code_text(run);
      secure_zero(run.data(), run.size());
      return;
    }
    bool space_only = true;
    for (size_t i = 0; i < run.size() && space_only;) {
      utf8::Char ch = utf8::decode(run, i);
      space_only = utf8::is_white_space(ch.code);
      i += ch.length;
    }
    // The decoded copy may hold private text and a std::string does not clear its memory, so the
    // exits below go through this.
    auto drop = [&] { secure_zero(run.data(), run.size()); };
    // White space between blocks, such as the newline in "</p>\n<p>", makes no line of its own.
    if (!in_block_ && space_only && (!started_ || line_has_content_)) return drop();
    if (in_block_ && !line_has_content_ && space_only && block_tag_follows(next)) return drop();
    // Loose text outside a block gets its own line: "<p>a</p>b" becomes "a\nb". On a line that was
    // begun but is still empty, the text simply fills it.
    if (!in_block_ && !space_only) {
      if (!started_) {
        blocks_.back() = context_block(true);
        started_ = in_block_ = true;
      } else if (line_has_content_) {
        begin_line(context_block(true));
      }
    }
    if (break_holds()) {
      // White space alone leaves the break pending, so "a<br> </p>" still ends without an empty
      // line.
      if (space_only) return drop();
      make_pending_break();
    }
    break_pending_ = false;

    std::string_view t = text_.view();
    // Looks at text already imported so that collapsing works across tags: "a <b> b</b>" becomes
    // "a b", with Strong over 2 to 3.
    bool after_space = t.empty() || t.back() == '\n' || t.back() == ' ';
    for (size_t i = 0; i < run.size();) {
      utf8::Char ch = utf8::decode(run, i);
      bool appended = false;
      // U+00A0 is excluded from collapsing and is copied as an ordinary character.
      if (ch.code != 0xa0 && utf8::is_white_space(ch.code)) {
        if (!after_space) {
          text_.append(" ");
          after_space = appended = true;
        }
      } else if (!is_control(ch.code)) {
        append_char(run, i, ch);
        after_space = false;
        appended = true;
      }
      if (appended) started_ = in_block_ = line_has_content_ = true;
      i += ch.length;
    }
    drop();
  }

  // ---- tags ----

  void open_mark(Mark mark, TagFrame& frame) {
    // Copied into the frame before the move below empties it; close_tag later finds the open mark
    // through this copy.
    frame.added.push_back(mark);
    open_.push_back({std::move(mark), text_.size()});
  }

  // The line is begun before the marks are opened, because a mark starts at the current text
  // length and would otherwise start on the previous line.
  void open_tag(const std::string& name, std::string_view attributes, bool self_closing, size_t& pos) {
    if (name == "br") {
      line_break();
      return;
    }
    if (name == "head" || name == "style" || name == "script") {
      if (self_closing) return;
      // Skips everything up to the end of the matching closing tag. Without one, the remaining
      // input is skipped.
      size_t end = find_ci(html_, "</" + name, pos);
      size_t gt = end == std::string_view::npos ? end : html_.find('>', end);
      pos = gt == std::string_view::npos ? html_.size() : gt + 1;
      return;
    }
    if (!self_closing && frames_.size() >= kMaxOpenElements) return;

    if (name == "p" || name == "div" || is_heading(name)) {
      begin_line(context_block(false));
    } else if (name == "li") {
      // The counter goes up first because context_block reads it to choose the block.
      ++item_depth_;
      begin_line(context_block(false));
    } else if (name == "blockquote") {
      ++quote_depth_;
      begin_line(context_block(false));
    } else if (name == "pre") {
      ++pre_depth_;
      begin_line({model::CodeBlock, 0});
    } else if (name == "ul" || name == "ol") {
      lists_.push_back(name == "ul" ? ListKind::Unordered : ListKind::Ordered);
      // Text directly inside a nested list then starts a line of its own. If the item is still
      // empty the flag stays set, so "<ul><li><ul><li>x" makes one line, at level 1.
      if (line_has_content_) in_block_ = false;
    }

    std::vector<Mark> add;
    std::vector<MarkKind> remove;
    if (name == "a") {
      if (auto href = extract_attr(attributes, "href"); href && is_safe_href(*href)) {
        add.push_back(Mark::link(strip_controls(utf8::trim_white_space(*href))));
      }
    } else if (name == "b" || name == "strong" || is_heading(name)) {
      add.push_back(Mark::strong());
    } else if (name == "i" || name == "em") {
      add.push_back(Mark::em());
    } else if (name == "u" || name == "ins") {
      add.push_back(Mark::underline());
    } else if (name == "s" || name == "strike" || name == "del") {
      add.push_back(Mark::strike());
    } else if (name == "code" && pre_depth_ == 0) {
      add.push_back(Mark::code());
    } else if (name == "span") {
      if (auto label = extract_attr(attributes, "data-pill")) add.push_back(Mark::pill(strip_controls(*label)));
    }
    if (auto style = extract_attr(attributes, "style")) read_style(*style, add, remove);
    // Removal beats addition, whatever their order, even for the tag's own mark: <b
    // style="font-weight:normal"> opens no Strong.
    std::erase_if(add, [&](const Mark& m) { return std::find(remove.begin(), remove.end(), m.kind) != remove.end(); });

    TagFrame frame;
    frame.name = name;
    // An outer mark switched off here is suspended until this element closes. In "<b>a<span
    // style="font-weight:normal">b</span>c</b>" Strong covers 0 to 1 and 2 to 3.
    for (MarkKind kind : remove) {
      auto it = std::find_if(open_.begin(), open_.end(), [&](const ActiveMark& m) { return m.mark.kind == kind; });
      if (it == open_.end()) continue;
      close_run(*it);
      frame.suspended.push_back(it->mark);
      open_.erase(it);
    }
    for (Mark& mark : add) {
      auto it = std::find_if(open_.begin(), open_.end(), [&](const ActiveMark& m) { return m.mark.kind == mark.kind; });
      if (it != open_.end()) {
        // An equal mark is already open, so the frame records nothing and closing the inner tag
        // leaves the outer mark running. A link to a different address suspends the outer one
        // instead.
        if (!mark.has_payload() || it->mark.payload == mark.payload) continue;
        close_run(*it);
        frame.suspended.push_back(it->mark);
        open_.erase(it);
      }
      open_mark(std::move(mark), frame);
    }
    if (self_closing) return;
    ++open_counts_[name];
    frames_.push_back(std::move(frame));
  }

  void close_tag(const std::string& name) {
    auto count = open_counts_.find(name);
    // A closing tag with no open partner is ignored; without this check the loop below would empty
    // the whole stack.
    if (count == open_counts_.end() || count->second == 0) return;
    // Unclosed inner elements are closed on the way down, so "</b>" in "<b><i>x</b>" ends both.
    // The count above guarantees that a frame with this name is reached.
    while (!frames_.empty()) {
      TagFrame frame = std::move(frames_.back());
      frames_.pop_back();
      --open_counts_[frame.name];
      for (auto added = frame.added.rbegin(); added != frame.added.rend(); ++added) {
        for (size_t i = open_.size(); i-- > 0;) {
          const Mark& m = open_[i].mark;
          bool match = m.kind == added->kind && (!m.has_payload() || m.payload == added->payload);
          if (!match) continue;
          close_run(open_[i]);
          open_.erase(open_.begin() + static_cast<int64_t>(i));
          break;
        }
      }
      // Runs after the frame's own marks are closed, since an inner link still open would keep the
      // outer one from coming back.
      for (Mark& mark : frame.suspended) {
        bool kind_open = std::any_of(open_.begin(), open_.end(), [&](const ActiveMark& m) { return m.mark.kind == mark.kind; });
        if (!kind_open) open_.push_back({std::move(mark), text_.size()});
      }
      const std::string& n = frame.name;
      if (n == "p" || n == "div" || is_heading(n)) {
        in_block_ = false;
      } else if (n == "li") {
        // The comparison subtracts one or zero, so the unsigned depth cannot wrap below zero.
        item_depth_ -= item_depth_ > 0;
        in_block_ = false;
      } else if (n == "blockquote") {
        quote_depth_ -= quote_depth_ > 0;
        in_block_ = false;
      } else if (n == "pre") {
        pre_depth_ -= pre_depth_ > 0;
        in_block_ = false;
      } else if (n == "ul" || n == "ol") {
        if (!lists_.empty()) lists_.pop_back();
        in_block_ = false;
      }
      if (n == name) break;
    }
  }

  TextEdit finish() {
    // Elements left unclosed still have running marks, and this gives them their ranges.
    close_all_runs();
    std::string_view t = text_.view();
    uint32_t last_line = static_cast<uint32_t>(blocks_.size() - 1);
    // The newline before "</pre>" leaves an empty code line at the end, which is removed together
    // with its block. A line made by a soft break stays.
    if (blocks_.size() >= 2 && blocks_.back().kind == model::CodeBlock && !t.empty() && t.back() == '\n' &&
        std::find(soft_breaks_.begin(), soft_breaks_.end(), last_line) == soft_breaks_.end()) {
      text_.erase(text_.size() - 1, 1);
      blocks_.pop_back();
    }
    // The view is fetched afresh because t was taken before the erase.
    TextEdit doc = TextEdit::from_parts(text_.view(), std::move(ranges_), std::move(blocks_));
    doc.soft_breaks = std::move(soft_breaks_);
    return doc;
  }

  // Views the caller's source, which must outlive the importer; parse_html uses it within a single
  // call.
  std::string_view html_;
  SecretBuffer text_;
  std::vector<MarkRange> ranges_;
  // Starts with one entry because empty text is still one line, so back() is valid from the
  // beginning.
  std::vector<Block> blocks_{Block{}};
  std::vector<uint32_t> soft_breaks_;
  // Holds at most one mark of a kind: open_tag and close_tag check for the kind before they add
  // one.
  std::vector<ActiveMark> open_;
  std::vector<TagFrame> frames_;
  // Counts the entries in frames_ by name, so it has to change with each push and pop.
  FxHashMap<std::string, uint32_t> open_counts_;
  std::vector<ListKind> lists_;
  size_t pre_depth_ = 0, item_depth_ = 0, quote_depth_ = 0;
  // started_ says that a line is in use, in_block_ that text may go on with the current line, and
  // line_has_content_ that the line holds text or a noted break.
  bool started_ = false, in_block_ = false, line_has_content_ = false;
  bool break_pending_ = false;
  // Text length and line count when the break was noted, for break_holds to compare.
  size_t pending_length_ = 0, pending_blocks_ = 0;
};

}  // namespace

TextEdit parse_html(std::string_view html) { return Importer(html).run(); }

}  // namespace vorn::edit::html
