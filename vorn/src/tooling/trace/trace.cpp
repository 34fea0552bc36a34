/*
 * Writes a trace as one JSON object per line: a header on opening, then a line per timed frame
 * with what changed. frame_timed drives the work: still_since_last tells whether the elements need
 * looking at, element_rows compares them with what was last written, and the pieces are joined
 * into one line. Maps keyed by element id carry that memory from frame to frame, so frames must be
 * given in order. The text goes to a temporary, which close puts in place only when no failure was
 * noted.
 */
#include "vorn/src/tooling/trace/trace.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "base/src/quoted.h"
#include "vorn/src/core/dev_options/args.h"
#include "vorn/src/engine/runtime/commit/elements/element_info.h"
#include "vorn/src/engine/runtime/commit/elements/elements.h"
#include "vorn/src/engine/runtime/runtime.h"
#include "vorn/src/tooling/trace/numbers.h"
#include "vorn/src/tooling/trace/present_summary.h"

namespace vorn::tooling::trace {

namespace {

constexpr size_t kTraceBuffer = 8192;

// Pieces of a JSON line, written straight into one text.
struct Line {
  std::string out;

  // The comma is left out right after an opening brace, which is what lets a nested object such as
  // "quality" use the same call. The text must not be empty, since its last character is read, and
  // the key is written without escaping.
  void key(const char* k) {
    if (out.back() != '{') out += ',';
    out += '"';
    out += k;
    out += "\":";
  }
  void text(std::string_view s) { out += vorn::quoted(s); }
  void integer(long long v) { out += std::to_string(v); }
  void number(double v) { json_number(out, v); }
  // For arrays: `start` is the length just after the opening bracket, so the first entry gets no
  // comma.
  void comma_unless_first(size_t start) {
    if (out.size() > start) out += ',';
  }
};

// The lists one frame line collects before they are written in line order.
struct FrameRows {
  std::string m, e, sc, ai, retarget;
};

void append_row(std::string& list, const std::string& row) {
  if (!list.empty()) list += ',';
  list += row;
}

// An empty list leaves its key out altogether, so a missing key means that nothing changed.
void put_list(Line& line, const char* key, const std::string& rows) {
  if (rows.empty()) return;
  line.key(key);
  line.out += '[';
  line.out += rows;
  line.out += ']';
}

// The scaled visible rectangle, computed in 32-bit arithmetic.
long long scaled_f32(float v) {
  // The product is rounded to a float first, so the result can differ from scaled() on the same
  // value widened to a double.
  const float r = std::round(v * 100.0f);
  if (std::isnan(r)) return 0;
  if (r >= 9.2233720e18f) return std::numeric_limits<long long>::max();
  if (r <= -9.2233720e18f) return std::numeric_limits<long long>::min();
  return static_cast<long long>(r);
}

bool traced(const runtime::elements::ElementInfo& e, bool all) { return all || e.key || e.trace_label; }

}  // namespace

Trace::Trace(std::string path, vorn::OutputTemporary output, std::FILE* file)
    : path_(std::move(path)), output_(std::move(output)), file_(file) {
  buffer_ = std::make_unique<char[]>(kTraceBuffer);
  // setvbuf has to come before any other use of the stream, and stdio works in this buffer until
  // fclose, so the buffer must outlive the stream.
  std::setvbuf(file_, buffer_.get(), _IOFBF, kTraceBuffer);
}

std::unique_ptr<Trace> Trace::open_clock(const std::string& path, std::string_view clock, float width, float height,
                                         double hz, float scale) {
  auto output = vorn::OutputTemporary::create(path);
  if (!output) args::die("vorn: --trace: " + output.error());
  // The stream takes over the descriptor, so the fclose in close() ends it, while the temporary's
  // object stays behind for reading the file back and for the commit.
  std::FILE* file = ::fdopen(output->take_fd(), "wb");
  if (!file) args::die("vorn: --trace: cannot write " + vorn::quoted(path) + ": " + std::strerror(errno));
  std::unique_ptr<Trace> trace(new Trace(path, std::move(*output), file));
  Line header{"{"};
  header.key("type"), header.text("header");
  header.key("launch"), header.text("vorn");
  header.key("width"), header.number(width);
  header.key("height"), header.number(height);
  header.key("hz"), header.number(hz);
  header.key("scale"), header.number(scale);
  header.key("platform"), header.text("vorn");
  header.key("units"), header.text("pt");
  header.key("clock"), header.text(clock);
  if (clock == "wall") header.key("timestamp"), header.text("cpu-submit");
  header.out += '}';
  // This must be the first line written, because present_summary takes the first JSON line as the
  // header.
  trace->write_line(header.out);
  return trace;
}

std::unique_ptr<Trace> Trace::open(const std::string& path, float width, float height, double hz, float scale) {
  return open_clock(path, "virtual", width, height, hz, scale);
}

Trace::~Trace() { close(); }

// Can be called again: once the stream is gone it only reports the outcome. The destructor calls
// it too, so a trace that was not closed by hand is still finished.
bool Trace::close() {
  if (!file_) return !failed();
  if (surface_) {
    const frame::surface_stats::Snapshot now = frame::surface_stats::read(*surface_, std::chrono::steady_clock::now());
    std::fprintf(stderr, "vorn: frames %s\n", vorn::terminal_safe(frame::surface_stats::display(now)).c_str());
    if (app_stats_) std::fprintf(stderr, "vorn: app %s\n", vorn::terminal_safe(app_stats_()).c_str());
  }
  if (presents_) {
    // The order matters. Pending presents are settled into the file first, then flushed, because
    // the summary reads the file through a second stream that cannot see bytes still in this one's
    // buffer.
    settle_presents(std::chrono::milliseconds(150));
    flush();
    print_present_summary();
  }
  flush();
  // fsync needs the descriptor still open, and it runs before the commit so that a failure to
  // store the data keeps the file from being put in place.
  if (!failed() && ::fsync(::fileno(file_)) != 0) note_failure(std::strerror(errno));
  // The member is cleared before fclose runs, because the stream is gone afterwards even when
  // fclose fails. Such a failure still counts, since the last buffered bytes may be lost.
  if (std::fclose(std::exchange(file_, nullptr)) != 0) note_failure(std::strerror(errno));
  if (!failed()) {
    if (auto placed = output_->commit(); !placed) note_failure(placed.error());
  }
  output_.reset();  // removes the temporary unless it was put in place
  return !failed();
}

// Reads the whole temporary back by its path. If it cannot be opened or read, the summary is
// dropped and the trace itself does not fail.
void Trace::print_present_summary() {
  std::FILE* back = std::fopen(output_->temporary().c_str(), "rb");
  if (!back) return;
  std::string text;
  char chunk[65536];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, back)) > 0;) text.append(chunk, got);
  const bool read = !std::ferror(back);
  std::fclose(back);
  if (!read) return;
  if (const auto summary = present_summary(text)) std::fprintf(stderr, "%s\n", summary->c_str());
}

// Numbers run from 1 in the order paths are first asked for. Taking the next one from the map's
// size keeps them unique only as long as no entry is erased.
std::uint32_t Trace::id(std::string_view path) {
  if (const auto known = ids_.find(path); known != ids_.end()) return known->second;
  const std::uint32_t fresh = std::uint32_t(ids_.size() + 1);
  ids_.emplace(std::string(path), fresh);
  return fresh;
}

// Keeps and prints the first failure only, so the errors that follow from it do not hide the
// cause.
void Trace::note_failure(std::string_view error) {
  if (failure_) return;
  failure_ = "vorn: trace " + path_ + ": " + std::string(error);
  std::fprintf(stderr, "%s\n", vorn::terminal_safe(*failure_).c_str());
}

void Trace::write_line(const std::string& line) {
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF)
    note_failure(std::strerror(errno));
}

void Trace::flush() {
  if (std::fflush(file_) != 0) note_failure(std::strerror(errno));
}

void Trace::record_presents(frame::present_time::Source& source, frame::Instant start) {
  presents_.emplace(start, source);
}

void Trace::record_surface(std::shared_ptr<frame::surface_stats::SurfaceStats> stats,
                           std::function<std::string()> app_stats) {
  surface_ = std::move(stats);
  app_stats_ = std::move(app_stats);
}

void Trace::settle_presents(std::chrono::milliseconds timeout) {
  if (!presents_) return;
  presents_->settle(timeout, file_);
  if (presents_->error()) note_failure(*presents_->error());
}

// Gathers the state that element rows are built from and compares it with the previous frame's.
// Anything new that element_rows comes to read must be gathered here as well, or its changes go
// unwritten while the rest stands still.
bool Trace::still_since_last(const runtime::Runtime& rt) {
  StillInputs& now = next_inputs_;
  now.generation = rt.tree.generation;
  now.nodes = rt.tree.nodes.size();
  now.all = all;
  now.instant = rt.paint.instant_frame;
  now.reduced = rt.clock.reduced_motion;
  now.animating = rt.turn.animating;
  now.pixel_scale = rt.window.pixel_scale;
  now.viewport = rt.window.viewport;
  now.drawn.assign(rt.drawn.boxes.begin(), rt.drawn.boxes.end());
  now.handed_down.clear();
  for (const runtime::types::Inh& inh : rt.paint.inherited) {
    now.handed_down.insert(now.handed_down.end(), {inh.opacity, inh.scale, inh.blur, inh.lift.scale, float(inh.turn)});
    now.handed_down.insert(now.handed_down.end(), inh.clip.begin(), inh.clip.end());
  }
  now.scrolls.clear();
  for (const auto& [node, s] : rt.scrolling.states)
    now.scrolls.insert(now.scrolls.end(), {double(node.value), double(s.painted_offset_x), double(s.painted_offset),
                                          double(s.velocity_x), double(s.velocity_y), s.moving ? 1.0 : 0.0});
  now.scrolls.push_back(double(rt.scrolling.touch.axis));
  // The first frame is never still. The previous frame must have been at rest too, so the first
  // frame after an animation still gets a full pass.
  const bool still = has_inputs_ && !inputs_.animating && !now.animating && !rt.paint.turns.size() && inputs_ == now;
  // Swapped whatever the answer, so the next call compares with this frame. The old lists become
  // the next scratch space and keep their memory.
  std::swap(inputs_, now);
  has_inputs_ = true;
  return still;
}

// Works in three passes: the listed elements against what was last written, then the ids that are
// no longer seen, then the layout targets of nodes with an id. The first pass has to come first,
// because it hands out the ids and fills `seen` for the others.
void Trace::element_rows(runtime::Runtime& rt, std::string& m_rows, std::string& e_rows, std::string& gone,
                         std::string& sc_rows, std::string& ai_rows, std::string& retarget_rows) {
  using runtime::elements::ElementInfo;
  const std::vector<ElementInfo> list = rt.elements();
  const FxHashSet<std::string_view> blank = runtime::elements::blank_leaves(rt);
  const bool instant = rt.paint.instant_frame, reduced = rt.clock.reduced_motion;
  FxHashSet<std::uint32_t> seen;
  seen.reserve(list.size());
  // Parents are looked up by path only when an element is declared.
  std::optional<FxHashMap<std::string_view, size_t>> by_path;

  for (const ElementInfo& e : list) {
    if (e.trace_hidden || !traced(e, all)) continue;
    const std::uint32_t tid = id(e.path);
    seen.insert(tid);

    // Declared again only when the name or a label changed; compared without copying.
    const std::string_view name = e.trace_label ? *e.trace_label : std::string_view(e.path);
    const std::string_view cls = e.inherited_texts ? e.inherited_texts->first : "vorn";
    const std::string_view host = e.inherited_texts ? e.inherited_texts->second : "vorn";
    const auto known = declared_.find(tid);
    const bool fresh = known == declared_.end() || known->second.name != name || known->second.cls != cls ||
                       known->second.host != host;
    if (fresh) {
      Line m{"{"};
      m.key("id"), m.integer(tid);
      m.key("cls"), m.text(cls);
      m.key("nm"), m.text(name);
      m.key("host"), m.text(host);
      m.key("role"), m.text(e.role);
      if (e.parent && *e.parent < rt.tree.nodes.size()) {
        if (!by_path) {
          by_path.emplace();
          // The keys are views into `list`, which must stay unchanged while the map is in use. For
          // a repeated path the first entry is kept.
          for (size_t k = 0; k < list.size(); ++k) by_path->try_emplace(list[k].path, k);
        }
        const std::string& parent_path = rt.tree.nodes[*e.parent].path;
        if (const auto p = by_path->find(parent_path); p != by_path->end()) {
          const ElementInfo& pe = list[p->second];
          // The parent is named only when it is traced itself, so the id always belongs to an
          // element that gets declared. Asking for it here may number the parent before its own
          // turn in the loop.
          if (!pe.trace_hidden && traced(pe, all)) m.key("pv"), m.integer(id(parent_path));
        }
      }
      m.out += '}';
      append_row(m_rows, m.out);
      declared_.insert_or_assign(tid, Declared{std::string(name), std::string(cls), std::string(host)});
    }

    // The element's own channels: its scale and blur, under its name. A channel already live at
    // the same value is left alone, which is what sampling it again would do.
    auto channel = channel_names_.find(tid);
    // Tells whether the name changed without building a string: ".scale" has six characters, so
    // "box" fits "box.scale" with 3 + 6 = 9 and the same beginning.
    if (channel == channel_names_.end() || channel->second.scale_name.size() != name.size() + 6 ||
        !channel->second.scale_name.starts_with(name)) {
      Channels next{std::string(name) + ".scale", std::string(name) + ".blur"};
      if (channel != channel_names_.end()) {
        // The old channels go before the new names take their place, except a name that both sets
        // share.
        for (const std::string& was : {channel->second.scale_name, channel->second.blur_name})
          if (was != next.scale_name && was != next.blur_name) channels_.remove(was);
        channel->second = std::move(next);
      } else {
        channel = channel_names_.emplace(tid, std::move(next)).first;
      }
    }
    Channels& own = channel->second;
    // A renamed element has a fresh record not yet sampled, so both values go out under the new
    // names even when they are the same as before.
    if (!own.sampled || !(own.scale == e.scale) || !(own.blur == e.blur)) {
      channels_.sample(own.scale_name, "position", e.scale);
      channels_.owner(own.scale_name, tid, "ratio");
      channels_.sample(own.blur_name, "position", e.blur);
      channels_.owner(own.blur_name, tid, "pt");
      own.sampled = true;
      own.scale = e.scale;
      own.blur = e.blur;
    }

    const std::array<long long, 2> s{scaled(e.offset[0], 2), scaled(e.offset[1], 2)};
    const auto was = scroll_.find(tid);
    // A missing entry stands for an offset of zero. An element that never scrolled therefore
    // writes nothing, and one that returns to the origin writes a last row and gives up its entry.
    const std::array<long long, 2> before = was != scroll_.end() ? was->second : std::array<long long, 2>{0, 0};
    if (s != before) {
      Line row{"["};
      row.integer(tid), row.out += ',', row.number(double(s[0]) / 100), row.out += ',', row.number(double(s[1]) / 100);
      row.out += ']';
      append_row(sc_rows, row.out);
      if (s[0] == 0 && s[1] == 0) {
        scroll_.erase(tid);
      } else {
        scroll_.insert_or_assign(tid, s);
      }
    }

    // Differences of up to 0.5 do not count as clipping.
    const auto far = [](float a, float b) { return std::fabs(a - b) > 0.5f; };
    const bool clipped = far(e.rect.x, e.visible.x) || far(e.rect.y, e.visible.y) || far(e.rect.w, e.visible.w) ||
                         far(e.rect.h, e.visible.h);
    const bool carried = e.growing, pending = e.revealing;
    std::uint32_t low = 0;
    if (e.moving || carried) low |= 0x01;
    if (e.scrolling) low |= 0x04;
    if (clipped) low |= 0x08;
    if (blank.contains(e.path)) low |= 0x40;
    std::uint32_t high = e.intent;
    if (instant) high |= 0x33;
    if (reduced) high |= 0x03;
    high |= carried ? 0x22 : pending ? 0x20 : 0;

    State state;
    // Opacity keeps three decimals and the others two. Comparing the rounded integers leaves out
    // changes too small to be written: an x going from 10.001 to 10.004 stays 1000.
    state.values = {scaled(e.rect.x, 2), scaled(e.rect.y, 2), scaled(e.rect.w, 2),
                    scaled(e.rect.h, 2), scaled(e.opacity, 3), scaled(e.radius, 2)};
    // The low part reaches at most 0x4D, so it never runs into the high part from bit 8 up. A
    // scrolling, clipped element in an instant frame has 0x0C and 0x33 when nothing else adds
    // bits, giving 0x330C.
    state.flags = low + (high << 8);
    state.visible = {scaled_f32(e.visible.x), scaled_f32(e.visible.y), scaled_f32(e.visible.w),
                     scaled_f32(e.visible.h)};
    const auto last = last_.find(tid);
    if (last != last_.end() && last->second == state) continue;
    Line row{"["};
    row.integer(tid);
    // Index 4 is the opacity, so its divisor must match the three decimals used above.
    for (size_t k = 0; k < 6; ++k) row.out += ',', row.number(double(state.values[k]) / (k == 4 ? 1000 : 100));
    row.out += ',', row.integer(state.flags);
    if (clipped) {
      for (const float v : {e.visible.x, e.visible.y, e.visible.w, e.visible.h})
        row.out += ',', row.number(rounded(v, 2));
    }
    row.out += ']';
    append_row(e_rows, row.out);
    last_.insert_or_assign(tid, state);
  }

  // Elements gone this frame lose their rows, scroll and channels; their ids stay theirs.
  std::vector<std::uint32_t> left;
  // The ids are collected first, because erasing from the map while walking it would upset the
  // walk. An element that is still there but no longer traced is missing from `seen` and counts as
  // gone too.
  for (const auto& [tid, state] : last_)
    if (!seen.contains(tid)) left.push_back(tid);
  for (const std::uint32_t tid : left) {
    scroll_.erase(tid);
    if (const auto names = channel_names_.find(tid); names != channel_names_.end()) {
      channels_.remove(names->second.scale_name);
      channels_.remove(names->second.blur_name);
      channel_names_.erase(names);
    }
    // Copied before the entry is erased, since the row below still needs the last written
    // rectangle.
    const State state = last_.at(tid);
    last_.erase(tid);
    append_row(gone, std::to_string(tid));
    if (instant) {
      Line row{"["};
      row.integer(tid);
      for (size_t k = 0; k < 4; ++k) row.out += ',', row.number(double(state.values[k]) / 100);
      row.out += ",20,0]";
      append_row(ai_rows, row.out);
    }
  }

  // Layout targets that moved, by traced node.
  if (!ids_.empty()) {
    FxHashSet<std::uint32_t> placed;
    placed.reserve(seen.size());
    for (const runtime::types::Node& n : rt.tree.nodes) {
      const auto known = ids_.find(n.path);
      if (known == ids_.end()) continue;
      const auto& b = n.layout_result;
      // The box holds two corners, so the size is their difference: {10, 20, 110, 70} gives 100 by
      // 50. Places 0 and 1 are the position, 2 and 3 the size, 4 and 5 the visual offset, and 6
      // the zoom.
      const std::array<long long, 7> now{scaled(b[0], 4),         scaled(b[1], 4), scaled(b[2] - b[0], 4),
                                         scaled(b[3] - b[1], 4),  scaled(n.visual.offset[0], 4),
                                         scaled(n.visual.offset[1], 4), scaled(n.zoom, 4)};
      const std::uint32_t tid = known->second;
      placed.insert(tid);
      const auto before = retarget_.find(tid);
      // A node met for the first time has nothing to compare with; its values are only stored.
      if (before != retarget_.end()) {
        const auto& o = before->second;
        std::uint32_t bits = 0;
        if (o[0] != now[0] || o[4] != now[4]) bits |= 1;
        if (o[1] != now[1] || o[5] != now[5]) bits |= 2;
        if (o[2] != now[2]) bits |= 4;
        if (o[3] != now[3]) bits |= 8;
        // Bits 1 and 2 stand for the two axes, 4 and 8 for width and height. A change of x and
        // width gives bits 5, so pos is 1 and mask 5; a change of zoom sets all four in both.
        const std::uint32_t pos = o[6] != now[6] ? 15 : bits & 3;
        const std::uint32_t mask = pos | (bits & 12);
        if (mask != 0)
          append_row(retarget_rows, "[" + std::to_string(tid) + "," + std::to_string(mask) + "," + std::to_string(pos) + "]");
      }
      retarget_.insert_or_assign(tid, now);
    }
    // A node that left is forgotten, so if it returns it starts afresh and is not compared with
    // its old place.
    absl::erase_if(retarget_, [&](const auto& entry) { return !placed.contains(entry.first); });
  }
}

// Builds one line and either writes it or hands it to the present recorder. Element rows are
// gathered before the line is begun, but tracks, events and channels are added on still frames as
// well.
void Trace::frame_timed(runtime::Runtime& rt, const FrameTiming& timing, double t_ms, double cpu_ms) {
  FrameRows rows;
  std::string gone;
  // A still window's frames repeat the last one's element state: only their time is written.
  if (!still_since_last(rt)) {
    element_rows(rt, rows.m, rows.e, gone, rows.sc, rows.ai, rows.retarget);
    const auto sampling = rt.motion.scene.sampling_error();
    // Kept in members so that the line of a still frame can repeat the last measured figures.
    sampled_edges_ = sampling.count;
    sampled_error_ = sampling.largest;
  }

  Line line{"{"};
  line.key("t"), line.number(rounded(t_ms, 3));
  line.key("n"), line.integer(1);
  put_list(line, "retarget", rows.retarget);
  if (rt.pointer.capture) line.key("k"), line.integer(1);
  line.key("quality");
  line.out += '{';
  line.key("cpu_ms"), line.number(cpu_ms);
  line.key("scene_edges"), line.integer(sampled_edges_);
  line.key("position_error_px"), line.number(sampled_error_);
  // Taken, so each line tells what happened since the previous one.
  vorn_motion::store::RetargetStats retargets;
  if (auto& kept = rt.motion.scene.store.retargets) retargets = std::exchange(*kept, {});
  line.key("retarget_lanes"), line.integer(static_cast<long long>(retargets.lanes));
  line.key("velocity_error_pt_s"), line.number(retargets.velocity_error);
  line.key("animating"), line.out += rt.turn.animating ? "true" : "false";
  line.key("why");
  line.out += '[';
  if (rt.turn.animating) {
    const size_t start = line.out.size();
    for (const std::string_view why : runtime::types::AnimSource::names(rt.turn.anim_sources)) {
      line.comma_unless_first(start);
      line.text(why);
    }
  }
  line.out += "]}";
  std::string tracks;
  for (const auto& [owner, track, running] : runtime::elements::touched_tracks(rt)) {
    Line row{"["};
    // Looked up rather than numbered through id(), so an owner without an id is written by its
    // path and the reader meets no undeclared number. This comes after element_rows, which may
    // just have given the owner its id.
    if (const auto known = ids_.find(owner); known != ids_.end()) {
      row.integer(known->second);
    } else {
      row.text(owner);
    }
    row.out += ',', row.text(track), row.out += running ? ",1]" : ",0]";
    append_row(tracks, row.out);
  }
  put_list(line, "tk", tracks);
  if (!rt.tracing.log.empty()) {
    std::string events;
    // The log is emptied as the loop takes its contents, so an event appears on one line only.
    for (const std::string& ev : std::exchange(rt.tracing.log, {})) append_row(events, vorn::quoted(ev));
    put_list(line, "ev", events);
  }
  put_list(line, "m", rows.m);
  put_list(line, "e", rows.e);
  put_list(line, "g", gone);
  put_list(line, "sc", rows.sc);
  put_list(line, "ai", rows.ai);
  for (const el::tx::TraceChannel& c : rt.tracing.channels) channels_.sample(c.name, el::tx::trace_kind_name(c.kind), c.value);
  // Adds to the object that is still open, so it has to run before the closing brace.
  channels_.write_json(line.out);
  if (timing.target_ms) {
    line.out += ",\"target_ms\":";
    plain_decimal(line.out, *timing.target_ms);
  }
  if (!presents_) {
    line.out += '}';
    write_line(line.out);
    return;
  }
  // Unlike the line written directly above, this one is handed over without its closing brace.
  presents_->push(std::move(line.out), timing.drawable, timing.continues, file_);
  if (presents_->error()) note_failure(*presents_->error());
}

}  // namespace vorn::tooling::trace
