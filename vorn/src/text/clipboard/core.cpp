/*
 * Carries out write, clear and read requests against a board and remembers two things about its
 * own last write: an expiring copy in held_, and the pills of an ordinary one in own_pills_. Both
 * records carry the board's change count, so a write by anyone else shows as a mismatch. Expiry
 * happens only inside tick, which must therefore be called repeatedly.
 */
#include "vorn/src/text/clipboard/core.h"

#include <cstdio>
#include <limits>
#include <utility>

#include "vorn/src/text/edit/html.h"
#include "vorn/src/text/edit/text_edit.h"

namespace vorn::clipboard {

using content::ClipboardContent;
using Kind = SecretState::Kind;

// Serves both the write and the read side, so the two lists compared in answer come from the same
// parser.
PillList pills_in(std::string_view html) { return edit::html::parse_html(html).pills(); }

Core::Core() : Core(KeyedHash(), [] { return std::chrono::steady_clock::now(); }) {}

Core::Core(KeyedHash hasher, Clock now) : hasher_(hasher), now_(std::move(now)) {}

// The cheap count is compared first; the text is read and hashed only when the count still
// matches.
bool Core::unchanged(Board& board) {
  if (!held_ || board.change_count() != held_->change) return false;
  const std::optional<SecretBuffer> text = board.plain_text();
  return text && hasher_(text->view()) == held_->hash;
}

// held_ is emptied before the slot and the notifier are told, so a copy reports its end only once.
void Core::release(SecretState state) {
  std::optional<Held> was = std::exchange(held_, std::nullopt);
  if (!was) return;
  if (was->slot) was->slot->set(std::move(state));
  if (was->notify) was->notify->fire();
}

// A null slot means whatever is held. Another write's slot does nothing, and a board that has
// changed since is left alone and reported as Replaced.
void Core::clear(Board& board, const std::shared_ptr<Slot>& slot) {
  if (!held_ || (slot && slot != held_->slot)) return;
  if (unchanged(board)) {
    board.clear();
    own_pills_.reset();
    release({Kind::Cleared, {}});
  } else {
    release({Kind::Replaced, {}});
  }
}

void Core::tick(Board& board) {
  if (own_pills_ && board.change_count() != own_pills_->change) own_pills_.reset();
  if (!held_) return;
  if (held_->expires && now_() >= *held_->expires) {
    clear(board, nullptr);
    // held_ is empty after the clear, so going on to the test below would dereference nothing.
    return;
  }
  if (board.change_count() != held_->change) release({Kind::Replaced, {}});
}

void Core::write(Board& board, request::Write w) {
  const std::shared_ptr<Slot> slot = w.write.slot();
  if (slot && slot->cancelled) return;
  const bool expiring = w.write.clear_after.has_value();
  if (std::optional<std::string> refused = board.write(w.write.content, expiring)) {
    // Without a slot nobody would learn of it, and the copy would pass for done.
    if (slot) slot->set({Kind::Failed, std::move(*refused)});
    else std::fprintf(stderr, "vorn: clipboard: %s\n", refused->c_str());
    if (w.notify) w.notify->fire();
    return;
  }
  // Only a successful write ends the previous copy; after a refusal it stays held with its expiry.
  // The change count is read after the write, so it names this one.
  release({Kind::Replaced, {}});
  const uint64_t change = board.change_count();
  const ClipboardContent& c = w.write.content;
  own_pills_.reset();
  if (!expiring && c.html && c.html->view().find(kPillSpan) != std::string_view::npos) {
    PillList pills = pills_in(c.html->view());
    if (!pills.empty()) own_pills_ = OwnPills{change, std::move(pills), hasher_(c.text.view())};
  }
  if (!expiring) return;
  if (slot) slot->set({Kind::Written, {}});
  std::optional<Instant> expires;
  const Instant now = now_();
  const auto limit = std::chrono::duration_cast<std::chrono::seconds>(Instant::max() - now).count();
  // Staying below the limit leaves a whole second of room for the nanos. A longer delay leaves
  // expires empty, and the copy is then held with no time limit.
  if (w.write.clear_after->seconds < uint64_t(limit)) {
    expires = now + std::chrono::seconds(w.write.clear_after->seconds) + std::chrono::nanoseconds(w.write.clear_after->nanos);
  }
  held_ = Held{change, expires, slot, w.notify, hasher_(c.text.view())};
  if (w.notify) w.notify->fire();
  // Catches a cancel that arrived after the check at the top, now that held_ names this slot and
  // clear can act on it.
  if (slot && slot->cancelled) clear(board, slot);
}

void Core::handle(Board& board, Request request) {
  if (auto* w = std::get_if<request::Write>(&request)) return write(board, std::move(*w));
  if (auto* c = std::get_if<request::Clear>(&request)) return clear(board, c->slot);
  if (auto* r = std::get_if<request::Read>(&request)) {
    std::optional<Reply> reply = answer(board, r->purpose);
    // The wake call runs only once send has accepted the reply.
    if (reply && r->reply_to && r->reply_to->send(std::move(*reply)) && r->wake && *r->wake) (*r->wake)();
  }
}

std::optional<Reply> Core::answer(Board& board, const ReadPurpose& purpose) {
  const auto* paste = std::get_if<PasteRead>(&purpose);
  const PasteForms forms = paste ? paste->forms : PasteForms::All;
  std::optional<ClipboardContent> got;
  if (forms == PasteForms::Plain) {
    std::optional<SecretBuffer> text = board.plain_text();
    if (!text) return std::nullopt;
    got = ClipboardContent::of(std::move(*text));
  } else {
    got = board.read(forms);
    if (!got) {
      // A paste that finds nothing gets no reply, while other reads get empty content.
      if (paste) return std::nullopt;
      got.emplace();
    }
  }
  ClipboardContent content = std::move(*got).untrusted();
  content.pills_trusted = false;
  // Pills are accepted only if the change count, the text's hash and the pill list parsed from the
  // sanitised HTML all match the record. A plain paste has no HTML, so the flag stays false.
  if (own_pills_ && own_pills_->change == board.change_count() && content.html &&
      hasher_(content.text.view()) == own_pills_->text_hash) {
    content.pills_trusted = pills_in(content.html->view()) == own_pills_->pills;
  }
  return Reply{std::move(content), purpose};
}

}  // namespace vorn::clipboard
