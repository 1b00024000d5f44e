// The drawing: settings and labels, columns and the gaps between them, the layout pass that
// fixes every statement's horizontal reach, the downward walk that writes the markup, and the
// document around it. In tight mode the gaps under wrapped messages may be stretched.

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

#include "quilan/internal/diagrams/common/sizing.h"
#include "quilan/internal/diagrams/sequence/sequence.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/svg/edges.h"
#include "quilan/internal/svg/ink.h"
#include "quilan/internal/svg/literal.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/titles.h"
#include "quilan/internal/svg/writer.h"

namespace quilan::diagrams::sequence {

namespace {

using svg::Num;
// Serves as "no wrapping limit", as the seed of empty extents (minimum at INF, maximum at -INF),
// and as a hold so large that stretchGaps finds no spare room.
constexpr double INF = std::numeric_limits<double>::infinity();

struct LineStyle {
  bool dotted = false;
  int head = 0;  // 0 none, 1 arrow point, 2 cross, 3 open arrow, 4 filled half, 5 stick half
  bool atStart = false, atEnd = false, bottom = false;
};

// Returns null for a type that is not a message line, so callers also use it as the test for one.
// The table is built once and not changed afterwards, which keeps the returned pointers valid.
const LineStyle* styleOf(int type) {
  static const auto table = [] {
    std::map<int, LineStyle> t;
    auto both = [&](int solid, int dotted, LineStyle s) {
      t[solid] = s;
      s.dotted = true;
      t[dotted] = s;
    };
    both(0, 1, {false, 1, false, true, false});
    both(3, 4, {false, 2, false, true, false});
    both(5, 6, {false, 0, false, true, false});
    both(24, 25, {false, 3, false, true, false});
    both(33, 34, {false, 1, true, true, false});
    // Derives the sixteen half-headed types from k. For k = 6 these are 47 solid and 57 dotted:
    // the head is at the start since 6 >= 4, it is a stick since 6 % 4 is 2, and it is the upper
    // half since 6 is even.
    for (int k = 0; k < 8; k++) {
      bool start = k >= 4;
      int head = (k % 4) < 2 ? 4 : 5;
      bool bottom = k % 2 == 1;
      both(41 + k, 51 + k, {false, head, start, !start, bottom});
    }
    return t;
  }();
  auto it = table.find(type);
  return it == table.end() ? nullptr : &it->second;
}

const char* frameKind(int type) {
  switch (type) {
    case 10: return "loop";
    case 12: return "alt";
    case 15: return "opt";
    case 19:
    case 32: return "par";
    case 27: return "critical";
    case 30: return "break";
    case 22: return "rect";
    default: return nullptr;
  }
}

// The end types are not matched against their openers: layout lets any of them close the innermost
// open frame.
bool isBlockEnd(int t) { return t == 11 || t == 14 || t == 16 || t == 21 || t == 23 || t == 29 || t == 31; }
bool isDivider(int t) { return t == 13 || t == 20 || t == 28; }

const std::vector<std::string_view> KINDS = {"participant", "actor", "boundary", "control",
                                             "entity", "database", "collections", "queue"};
// These kinds are a 34-unit drawing with the label beneath it. The others hold the label inside
// their shape, which changes both the sizes in columns and the ink of the label in
// participantGroup.
bool isFigure(std::string_view k) {
  return k == "actor" || k == "boundary" || k == "control" || k == "entity" || k == "database";
}
std::string actorKind(std::string_view t) {
  return std::find(KINDS.begin(), KINDS.end(), t) != KINDS.end() ? std::string(t) : "participant";
}

// Adds the monospace bit to every width query, so that message text is wrapped and placed by the
// widths of the font it will be shown in.
class monoMeasurer final : public text::TextMeasurer {
 public:
  explicit monoMeasurer(std::shared_ptr<const text::TextMeasurer> base) : base_(std::move(base)) {}
  double Width(std::string_view s, double size, int style) const override {
    return base_->Width(s, size, style | text::Mono);
  }

 private:
  std::shared_ptr<const text::TextMeasurer> base_;
};

// Accepts integers and doubles from 0 to 2000. Any other type, a value outside the range or a NaN,
// which fails both comparisons, yields the fallback, so the layout arithmetic gets finite,
// non-negative settings.
double option(const js::Value::Map* conf, std::string_view key, double fallback) {
  if (!conf) return fallback;
  auto it = conf->find(key);
  if (it == conf->end()) return fallback;
  double v;
  if (auto* d = std::get_if<double>(&it->second.v)) {
    v = *d;
  } else if (auto* i = std::get_if<int64_t>(&it->second.v)) {
    v = static_cast<double>(*i);
  } else {
    return fallback;
  }
  return v >= 0 && v <= 2000 ? v : fallback;
}

std::optional<bool> flag(const js::Value::Map* conf, std::string_view key) {
  if (!conf) return std::nullopt;
  auto it = conf->find(key);
  if (it == conf->end()) return std::nullopt;
  if (auto* b = std::get_if<bool>(&it->second.v)) return *b;
  return std::nullopt;
}

// x is the centre line, and W and H are the size of the head. createAt and destroyAt are message
// indexes, or -1. lifeEnd stays -1 until destroyMark sets it. activations holds the starting y of
// the bars still open, innermost last.
struct Column {
  std::string id;
  const SeqActor* actor = nullptr;
  std::string kind;
  text::Label label;
  double W = 0, H = 0;
  double x = 0;
  int createAt = -1, destroyAt = -1;
  double top = 0, lifeStart = 0, lifeEnd = -1;
  std::vector<double> activations;
};

// Labels are shared rather than copied: a tight drawing lays a message out at several widths
// and keeps each, and a wrapped label has a run per line.
using SharedLabel = std::shared_ptr<const text::Label>;

// One empty label shared by all fresh views, so a view's label pointer is never null. It is
// allocated and kept for the life of the process, which avoids any question of destruction order
// at exit.
const SharedLabel& noLabel() {
  static const auto* none = new SharedLabel(std::make_shared<const text::Label>());
  return *none;
}

SharedLabel share(text::Label l) { return std::make_shared<const text::Label>(std::move(l)); }

// base keeps the layout at wrapW, while label is the one in use and may be replaced when layout
// knows the real room. x and w are filled for notes only.
struct View {
  int kind = -1;  // 0 between two, 1 self, 2 note; -1 none
  int a = 0, b = 0;
  SharedLabel base = noLabel(), label = noLabel();
  double x = 0, w = 0;
};

// dividers starts with the index of the opening statement, whose text becomes title. dividerLabels
// and dividerY leave the opener out, so entry k of either belongs to dividers[k + 1]. x0 > x1
// means that nothing has been placed inside yet.
struct Frame {
  std::string kind;
  double x0 = INF, x1 = -INF, top = 0;
  text::Label title;
  double tabW = 0;
  std::string fill;
  std::vector<int> dividers;
  std::vector<double> dividerY;
  std::vector<text::Label> dividerLabels;
};

// A stretch of neighbouring columns in the same box. grow is the extra width on each side that a
// title wider than its columns needs.
struct Run {
  const SeqBox* box = nullptr;
  int first = 0, last = 0;
  text::Label title;
  double grow = 0;
};

// Demands that the centre lines of columns lo and hi be at least w apart.
struct Need {
  int lo, hi;
  double w;
};

// Holds one attempt at the drawing. The database and options are kept by reference and must
// outlive it. The output buffers are appended to by walk and moved out at the end of run, so an
// object serves for a single run; a retry goes through draw and builds a new one.
struct Drawing {
  const SeqDb& db;
  const types::RenderOptions& o;
  bool tight;
  double hold;
  bool byNeed;

  // settings
  bool mirror = true, rightAngles = false, showNumbers = false, hideUnused = false;
  double actorMargin = 40, minW = 64, minH = 0, wrapW = 160, msgGap = 14, notePad = 10, boxPad = 10;
  int align = 0;
  double size = 16, small = 14, tiny = 12, pad = 8;
  std::shared_ptr<const text::TextMeasurer> measurer, messageMeasurer;
  bool monospaced = false;
  double msgPad = 12, noteOver = 16, framePad = 20, frameNest = 10, paddingX = 16;

  // state
  std::vector<double> numberIndex;
  std::vector<bool> numberShown;
  std::vector<int> nextLine;
  std::vector<Column> cols;
  std::unordered_map<std::string, int> colOf;
  std::vector<View> views;
  std::vector<std::optional<std::map<double, SharedLabel>>> sized;
  std::vector<Need> needs;
  std::map<std::pair<int, int>, size_t> needAt;
  std::vector<double> gaps;
  std::vector<Run> runs;
  std::vector<Frame> frames;
  std::vector<int> frameAt;
  double minX = INF, maxX = -INF;
  std::unordered_map<std::string, std::string> inks;

  // walk
  std::string edgesOut, labelsOut, notesOut, framesOut, crossesOut;
  std::vector<std::string> rectsOut, activationsOut;
  std::vector<int> stack;
  // Per open frame: the innermost rect frame at or outside it, or -1; labels ask it without
  // walking the whole stack, which may be thousands deep.
  std::vector<int> rectOut;
  std::vector<double> xs;
  bool geo = false;
  std::vector<types::GeoMessage> geoMessages;
  std::vector<bool> geoLabeled;  // whether LabelX and LabelY hold a position
  std::vector<types::GeoBox> geoNotes;
  std::vector<types::GeoBlock> geoBlocks;

  // stretching
  bool grown = false, uneven = false;

  Drawing(const SeqDb& d, const types::RenderOptions& opts, bool t, double h, bool n)
      : db(d), o(opts), tight(t), hold(h), byNeed(n) {}

  void extend(double a, double b) {
    minX = std::min(minX, a);
    maxX = std::max(maxX, b);
  }

  // Text wraps only when the statement asks for it or the drawing is tight. In tight mode a label
  // still wider than the limit, such as one long word, is broken further, but not to less than
  // 120, so that narrow columns do not chop words into slivers.
  text::Label textBy(std::string_view raw, double fontSize, bool wrap, double width, const text::TextMeasurer& by) {
    double maxW = tight || wrap ? width : INF;
    text::Label l = text::LayoutLabel(raw, false, by, fontSize, maxW, 0);
    // BreakLabel gives a label that fits back as a copy.
    if (tight && l.Width > std::max(120.0, width)) l = svg::BreakLabel(l, by, std::max(120.0, width));
    return l;
  }
  text::Label textLabel(std::string_view raw, double fontSize, bool wrap, double width) {
    return textBy(raw, fontSize, wrap, width, *measurer);
  }
  text::Label messageText(std::string_view raw, bool wrap, double width) {
    return textBy(raw, small, wrap, width, *messageMeasurer);
  }
  // Caches a message's layout for each width tried, since stretchGaps runs layout several times.
  // While only wrapW has been asked for, base answers and no table is made. Callers come here only
  // for text that wraps, which is why base and the later layouts agree on wrapping. Map nodes do
  // not move, so returned references survive later insertions.
  const SharedLabel& sizedText(size_t i, double room) {
    auto& table = sized[i];
    if (!table && room == wrapW) return views[i].base;
    if (!table) {
      table.emplace();
      (*table)[wrapW] = views[i].base;
    }
    auto it = table->find(room);
    if (it == table->end()) it = table->emplace(room, share(messageText(db.Messages[i].Message, true, room))).first;
    return it->second;
  }
  // Zero means that no number is shown, and callers test for that. Otherwise the width is the text
  // plus 8, but at least 16, the badge's height, so a single digit gets a round badge.
  double badgeWidth(size_t i) const {
    if (!numberShown[i]) return 0;
    return std::max(16.0, measurer->Width(js::Num(numberIndex[i]), tiny, 0) + 8);
  }
  // Records a minimum distance and keeps the largest for each pair. Pairs reaching past the first
  // or last column are dropped, because there is no gap there to widen; extend makes room for such
  // content at the drawing's edge instead.
  void need(int lo, int hi, double w) {
    if (lo < 0 || hi >= static_cast<int>(cols.size())) return;
    auto [it, fresh] = needAt.emplace(std::make_pair(lo, hi), needs.size());
    if (fresh) {
      needs.push_back({lo, hi, w});
    } else {
      needs[it->second].w = std::max(needs[it->second].w, w);
    }
  }
  double needOf(int lo, int hi) const {
    auto it = needAt.find({lo, hi});
    return it == needAt.end() ? 0 : needs[it->second].w;
  }
  // Caches the text or line colour that suits a fill, as many labels share few fills. An empty
  // result means that the default colour applies. The references stay valid as the cache grows,
  // since unordered_map does not move its elements.
  const std::string& inkOf(const std::string& fill) {
    static const std::string none;
    if (fill.empty()) return none;
    auto it = inks.find(fill);
    if (it == inks.end()) it = inks.emplace(fill, svg::Ink(svg::ResolveStyle({"fill:" + fill}).Shape, "")).first;
    return it->second;
  }
  std::string inkOn(const std::string& fill) {
    const std::string& ink = inkOf(fill);
    return ink.empty() ? "" : " fill=\"" + ink + "\"";
  }

  // Must run first, because measuring, numbering and column sizes all read these fields. A missing
  // "sequence" entry, or one that is not a map, leaves conf null and every option at its default.
  void settings(const types::ConfigMap& config) {
    const js::Value::Map* conf = nullptr;
    auto it = config.find("sequence");
    if (it != config.end()) conf = std::get_if<js::Value::Map>(&it->second.v);
    size = common::FontSizeOf(o);
    small = js::Round(size * 0.875);
    tiny = js::Round(size * 0.75);
    pad = common::PaddingOf(o);
    measurer = common::MeasurerOf(o);
    monospaced = o.HasMonospace("messages");
    messageMeasurer = monospaced ? std::make_shared<monoMeasurer>(measurer) : measurer;
    mirror = flag(conf, "mirrorActors").value_or(true);
    rightAngles = flag(conf, "rightAngles").value_or(false);
    showNumbers = flag(conf, "showSequenceNumbers").value_or(false);
    hideUnused = flag(conf, "hideUnusedParticipants").value_or(false);
    actorMargin = option(conf, "actorMargin", 40);
    minW = option(conf, "width", 64);
    minH = option(conf, "height", 20 + js::Round(1.5 * size));
    // The "width" option feeds two settings with different defaults: the minimum head width (64)
    // and the wrapping width (160). Setting it to 200 makes both 200.
    wrapW = option(conf, "width", 160);
    // The option counts relative to its default of 35: 35 gives a gap of 14, 50 gives 29, and 20
    // would give -1 and is raised to 4.
    msgGap = std::max(4.0, (14 + option(conf, "messageMargin", 35)) - 35);
    notePad = option(conf, "noteMargin", 10);
    boxPad = option(conf, "boxMargin", 10);
    if (conf) {
      auto a = conf->find("messageAlign");
      if (a != conf->end()) {
        if (auto* s = std::get_if<std::string>(&a->second.v)) align = *s == "left" ? -1 : *s == "right" ? 1 : 0;
      }
    }
    if (tight) {
      actorMargin = std::min(actorMargin, 8.0);
      minW = std::min(minW, 48.0);
      notePad = std::min(notePad, 6.0);
      boxPad = std::min(boxPad, 6.0);
      double maxW = o.MaxWidth && std::isfinite(*o.MaxWidth) ? *o.MaxWidth : 320;
      double n = std::max(1.0, static_cast<double>(db.Actors.Len()));
      // Shares the permitted width among the actors. With a maximum of 320, padding 8, margin 8
      // and four actors this is (320 - 16) / 4 - 8 - 24 = 44. The floor of 32 keeps text readable
      // with many actors, and n is at least 1 so that an empty diagram does not divide by zero.
      double wrapLimit = std::max(32.0, (maxW - 2 * pad) / n - actorMargin - 24);
      wrapW = std::min(wrapW, wrapLimit);
      msgPad = 6;
      noteOver = 8;
      framePad = 12;
      frameNest = 6;
      paddingX = 8;
    }
  }

  // Numbers each message line in order, shown or not, so numbering switched on midway continues
  // the true count. A type 26 statement changes the counter, step or visibility for the lines
  // after it; a zero or NaN start or step leaves the current value alone. Entries that are not
  // lines keep NaN.
  void numberMessages() {
    size_t n = db.Messages.size();
    numberIndex.assign(n, std::nan(""));
    numberShown.assign(n, false);
    double counter = 1, step = 1;
    bool visible = false;
    for (size_t i = 0; i < n; i++) {
      const SeqMessage& m = db.Messages[i];
      if (m.Type == 26 && m.Numbering) {
        if (m.Numbering->Start != 0 && !std::isnan(m.Numbering->Start)) counter = m.Numbering->Start;
        if (m.Numbering->Step != 0 && !std::isnan(m.Numbering->Step)) step = m.Numbering->Step;
        visible = m.Numbering->Visible;
      } else if (styleOf(m.Type)) {
        numberIndex[i] = counter;
        numberShown[i] = showNumbers || visible;
        counter = nextNumber(counter, step);
      }
    }
  }

  void columns() {
    size_t n = db.Messages.size();
    nextLine.assign(n + 1, -1);
    // Filled from the back: nextLine[k] is the index of the first message line at or after k, or
    // -1. The extra slot at n lets a position recorded after the last statement be looked up
    // without a special case.
    for (size_t k = n; k-- > 0;) nextLine[k] = styleOf(db.Messages[k].Type) ? static_cast<int>(k) : nextLine[k + 1];
    std::unordered_map<std::string_view, bool> used;
    if (hideUnused) {
      for (const auto& m : db.Messages) {
        // An actor counts as used when any statement names it, including notes and activations.
        // The views point into db, which outlives this map.
        if (m.From) used[*m.From] = true;
        if (m.To) used[*m.To] = true;
      }
    }
    for (const std::string& id : db.Actors.keys) {
      if (hideUnused && !used.contains(id)) continue;
      const SeqActor* a = db.Actors.Get(id);
      Column c;
      c.id = id;
      c.actor = a;
      c.kind = actorKind(a->Type);
      c.label = textLabel(a->Description, size, a->Wrap, wrapW);
      // Turns a recorded position into the message that performs the creation or destruction. The
      // next line at or after it must point to the actor, or, for a destruction, may also come
      // from it. Otherwise the result is -1, and the actor is drawn as if it had not been created
      // or destroyed there.
      auto at = [&](const std::map<std::string, int, std::less<>>& m, bool either) {
        auto it = m.find(id);
        if (it == m.end()) return -1;
        int j = nextLine[static_cast<size_t>(std::min(static_cast<size_t>(std::max(0, it->second)), n))];
        if (j < 0) return -1;
        const SeqMessage& msg = db.Messages[static_cast<size_t>(j)];
        bool hit = msg.To == id || (either && msg.From == id);
        return hit ? j : -1;
      };
      c.createAt = at(db.CreatedActors, false);
      c.destroyAt = at(db.DestroyedActors, true);
      if (isFigure(c.kind)) {
        c.W = std::max(40.0, 8 + c.label.Width);
        // 34 for the drawing and 4 between it and the label, which matches the offset of 38 in
        // drawActor.
        c.H = c.label.Height > 0 ? (4 + c.label.Height) + 34 : 34;
      } else {
        c.W = std::max(minW, 2 * paddingX + c.label.Width);
        c.H = std::max(minH, 20 + c.label.Height);
        // The extra 5 each way is the offset between the two stacked sheets, and the 12 of a queue
        // is 6 for the cap on either end. drawActor takes the same amounts off again.
        if (c.kind == "collections") {
          c.W += 5;
          c.H += 5;
        } else if (c.kind == "queue") {
          c.W += 12;
        }
      }
      colOf[id] = static_cast<int>(cols.size());
      cols.push_back(std::move(c));
    }
  }

  int colFor(const std::optional<std::string>& id) const {
    if (!id) return -1;
    auto it = colOf.find(*id);
    return it == colOf.end() ? -1 : it->second;
  }

  // Lays out each statement's text once at the default width and turns it into distance demands
  // for placeGaps. Statements with a missing or hidden participant keep kind -1, and the later
  // passes skip them.
  void viewsAndNeeds() {
    size_t n = db.Messages.size();
    views.assign(n, {});
    sized.assign(n, std::nullopt);
    for (size_t i = 0; i < n; i++) {
      const SeqMessage& m = db.Messages[i];
      if (!m.From || !m.To || m.Numbering) continue;
      int a = colFor(m.From), b = colFor(m.To);
      if (a < 0 || b < 0) continue;
      int lo = std::min(a, b), hi = std::max(a, b);
      View& v = views[i];
      v.a = a;
      v.b = b;
      if (m.Type == 2) {
        v.kind = 2;
        v.label = v.base = share(textLabel(m.Message, small, m.Wrap, wrapW));
        double w = v.label->Width + 2 * notePad;
        v.w = w;
        // A side note claims the gap on its side, its width plus 30. A note over one column claims
        // half its width in both directions. A note over several may overhang the outer lines by
        // noteOver on each side, so that much is taken off its demand.
        if (m.Placement == 0) {
          need(a - 1, a, (w + 20) + 10);
        } else if (m.Placement == 1) {
          need(a, a + 1, (w + 20) + 10);
        } else if (a == b) {
          need(a - 1, a, w / 2 + 10);
          need(a, a + 1, w / 2 + 10);
        } else {
          need(lo, hi, w - 2 * noteOver);
        }
      } else if (styleOf(m.Type)) {
        v.label = v.base = share(messageText(m.Message, m.Wrap, wrapW));
        double badge = badgeWidth(i);
        if (a == b) {
          v.kind = 1;
          // The loop reaches out 28 and its label starts 8 further on, hence 36. Only the gap to
          // the right matters; for the last column need drops the demand.
          need(a, a + 1, 36 + v.label->Width + 16 + 10 + badge);
        } else {
          v.kind = 0;
          // A message that creates its target stops at the head, not at the centre line, so half
          // the head's width is added to the room needed.
          double created = cols[static_cast<size_t>(b)].createAt == static_cast<int>(i) ? cols[static_cast<size_t>(b)].W / 2 : 0;
          double lw = v.label->Width;
          // In tight mode a label asks for no more than wrapW - 16, so text that could not be
          // broken to that width does not push the columns apart. With wrapW 44 the demand is
          // capped at 28.
          if (tight) lw = std::min(lw, std::max(16.0, wrapW - 16));
          // With the default padding of 12 and no badge, a label 100 wide asks for 24 + 100 + 10 =
          // 134 between the two lines.
          need(lo, hi, created + (2 * msgPad + lw + 10 + badge) + (m.CentralConnection != 0 ? 16 : 0));
        }
      }
    }
    for (int c = 0; c < static_cast<int>(cols.size()); c++) {
      const SeqBox* box = cols[static_cast<size_t>(c)].actor->Box.get();
      if (!box) continue;
      // Boxes are compared by identity, and the columns must touch. A box whose columns are
      // separated by others therefore gives several runs, each drawn with its own rectangle and
      // title.
      if (!runs.empty() && runs.back().box == box && runs.back().last == c - 1) {
        runs.back().last = c;
      } else {
        text::Label title = textLabel(box->Name.value_or(""), small, box->Wrap, wrapW);
        // A title of markup alone ("</style>") shows nothing: the box is drawn as one without
        // a title, not with an empty line of room above its participants.
        bool blank = true;
        for (const std::string& line : title.Plain()) blank = blank && js::Trim(line).empty();
        if (blank) title = textLabel("", small, box->Wrap, wrapW);
        runs.push_back({box, c, c, std::move(title), 0});
      }
    }
  }

  // Fixes the gaps in three steps: neighbours first, then demands that span several gaps, then
  // room for wide box titles. The order matters, since the second step tops up what the first left
  // short and the third measures columns already placed.
  void placeGaps() {
    size_t n = cols.size();
    gaps.assign(n > 0 ? n - 1 : 0, 0);
    for (size_t k = 0; k + 1 < n; k++) {
      const SeqBox* p = cols[k].actor->Box.get();
      const SeqBox* q = cols[k + 1].actor->Box.get();
      // Neighbours in the same box, or both outside any box, need no padding for an edge.
      // Otherwise each side that has a box adds its own.
      double boxed = p == q ? 0 : (p ? boxPad : 0) + (q ? boxPad : 0);
      gaps[k] = std::max(boxed + actorMargin + cols[k].W / 2 + cols[k + 1].W / 2,
                         needOf(static_cast<int>(k), static_cast<int>(k + 1)));
    }
    std::vector<Need> spans;
    for (const Need& s : needs) {
      if (s.hi - s.lo > 1) spans.push_back(s);
    }
    // Narrow spans go first, because what they add also counts towards wider spans over the same
    // gaps. The ties are settled by position, so the result does not depend on the order of the
    // statements.
    std::stable_sort(spans.begin(), spans.end(), [](const Need& a, const Need& b) {
      if (a.hi - a.lo != b.hi - b.lo) return a.hi - a.lo < b.hi - b.lo;
      return a.lo < b.lo;
    });
    for (const Need& s : spans) {
      double sum = 0;
      for (int g = s.lo; g < s.hi; g++) sum += gaps[static_cast<size_t>(g)];
      if (sum < s.w) {
        // Spreads the deficit evenly: a demand of 300 over two gaps that sum to 240 adds 30 to
        // each.
        double share = (s.w - sum) / (s.hi - s.lo);
        for (int g = s.lo; g < s.hi; g++) gaps[static_cast<size_t>(g)] += share;
      }
    }
    place();
    for (Run& r : runs) {
      const Column& f = cols[static_cast<size_t>(r.first)];
      const Column& l = cols[static_cast<size_t>(r.last)];
      double span = (l.x + l.W / 2) - (f.x - f.W / 2);
      r.grow = std::max(0.0, (r.title.Width - span) / 2);
      if (r.grow > 0) {
        // Only gaps outside the run grow, so its own span, on which grow was based, stays right.
        // The column positions are now stale until layout calls place again.
        if (r.first > 0) gaps[static_cast<size_t>(r.first - 1)] += r.grow;
        if (r.last + 1 < static_cast<int>(n)) gaps[static_cast<size_t>(r.last)] += r.grow;
      }
    }
  }

  void place() {
    for (size_t k = 0; k < cols.size(); k++) cols[k].x = k == 0 ? 0 : cols[k - 1].x + gaps[k - 1];
  }

  // The box's outer edges, padding and title growth included. layout, fillUnder and the final
  // rectangles all use them, so the three agree on where a box ends.
  std::pair<double, double> boxEdges(const Run& r) const {
    const Column& f = cols[static_cast<size_t>(r.first)];
    const Column& l = cols[static_cast<size_t>(r.last)];
    return {f.x - f.W / 2 - boxPad - r.grow, l.x + l.W / 2 + boxPad + r.grow};
  }

  // Settles a frame's width once its content is known. It must already be off the open stack,
  // because the back of the stack is taken as its parent. An empty frame spans all the columns, or
  // 0 to 120 when there are none.
  void closeFrame(Frame& f, std::vector<int>& open) {
    if (f.x0 > f.x1) {
      if (cols.empty()) {
        f.x0 = 0;
        f.x1 = 120;
      } else {
        f.x0 = cols.front().x - framePad;
        f.x1 = cols.back().x + framePad;
      }
    }
    if (f.kind != "rect") {
      f.tabW = 14 + measurer->Width(f.kind, tiny, text::Bold);
      double limit = tight ? std::min(240.0, wrapW) : 240;
      f.dividerLabels.reserve(f.dividers.size());
      for (size_t k = 0; k < f.dividers.size(); k++) {
        const std::string& t = db.Messages[static_cast<size_t>(f.dividers[k])].Message;
        // The first label stands beside the kind tab and loses 8 plus the tab's width. Divider
        // labels have the whole line, less 8 at either end.
        double tab = k == 0 ? 8 + f.tabW : 0;
        double room = f.x1 - f.x0 - 16 - tab;
        text::Label l = t.empty() ? text::EMPTY : textLabel("[" + t + "]", small, true, std::max(room, limit));
        // The frame widens to the right instead of squeezing its text: at 100 wide, a divider
        // label of 150 has 84 of room, so x1 moves by 66. Labels settled earlier keep their
        // layout, since the frame only grows.
        if (room < l.Width) f.x1 += l.Width - room;
        if (k == 0) {
          f.title = std::move(l);
        } else {
          f.dividerLabels.push_back(std::move(l));
        }
      }
    }
    extend(f.x0, f.x1);
    if (!open.empty()) {
      Frame& p = frames[static_cast<size_t>(open.back())];
      // Passed up after the labels have widened this frame, so the parent encloses the final size
      // plus frameNest on each side. Children close before parents, which carries the widths
      // outwards.
      p.x0 = std::min(p.x0, f.x0 - frameNest);
      p.x1 = std::max(p.x1, f.x1 + frameNest);
    }
  }

  // Recomputes every horizontal position from gaps. It resets the extents and frames, so
  // stretchGaps may call it again after changing the gaps. Heights are left to walk, which needs
  // the labels and frame titles settled here.
  void layout() {
    place();
    minX = INF;
    maxX = -INF;
    for (const Column& c : cols) extend(c.x - c.W / 2, c.x + c.W / 2);
    for (const Run& r : runs) {
      auto [l, rr] = boxEdges(r);
      extend(l, rr);
    }
    frames.clear();
    frameAt.assign(db.Messages.size(), -1);
    std::vector<int> open;
    for (size_t i = 0; i < db.Messages.size(); i++) {
      const SeqMessage& m = db.Messages[i];
      if (const char* k = frameKind(m.Type)) {
        Frame f;
        f.kind = k;
        // The opener is stored as the first divider. walk relies on this to tell a frame's opening
        // statement from its end, as frameAt gives both the same frame.
        f.dividers = {static_cast<int>(i)};
        if (f.kind == "rect") f.fill = m.Message;
        frameAt[i] = static_cast<int>(frames.size());
        open.push_back(static_cast<int>(frames.size()));
        frames.push_back(std::move(f));
        continue;
      }
      if (isDivider(m.Type)) {
        if (!open.empty()) frames[static_cast<size_t>(open.back())].dividers.push_back(static_cast<int>(i));
        continue;
      }
      if (isBlockEnd(m.Type)) {
        if (!open.empty()) {
          int fi = open.back();
          open.pop_back();
          frameAt[i] = fi;
          closeFrame(frames[static_cast<size_t>(fi)], open);
        }
        continue;
      }
      View& v = views[i];
      if (v.kind < 0) continue;
      double xa = cols[static_cast<size_t>(v.a)].x, xb = cols[static_cast<size_t>(v.b)].x;
      double e = 0, c = 0;
      if (v.kind == 2) {
        if (m.Placement == 0) {
          v.x = xa - 10 - v.w;
        } else if (m.Placement == 1) {
          v.x = xa + 10;
        } else if (v.a == v.b) {
          v.x = xa - v.w / 2;
        } else {
          double xl = std::min(xa, xb), xh = std::max(xa, xb);
          double span = (xh + noteOver) - (xl - noteOver);
          if (tight || m.Wrap) v.label = share(textLabel(m.Message, small, true, std::max(wrapW, span - 2 * notePad)));
          v.w = std::max(span, 2 * notePad + v.label->Width);
          v.x = ((xh + noteOver) + (xl - noteOver) - v.w) / 2;
        }
        e = v.x;
        c = v.x + v.w;
      } else if (v.kind == 1) {
        e = xa;
        c = xa + 10 + 28 + 8 + v.label->Width + badgeWidth(i);
      } else {
        e = std::min(xa, xb);
        c = std::max(xa, xb);
        if (tight || m.Wrap) v.label = sizedText(i, std::max(wrapW, c - e - 2 * msgPad - 10));
        const Column& cb = cols[static_cast<size_t>(v.b)];
        // The created head sits at the end of the line, so its outer half must count towards the
        // extents and the enclosing frame.
        if (cb.createAt == static_cast<int>(i)) {
          if (xb > xa) {
            c += cb.W / 2;
          } else {
            e -= cb.W / 2;
          }
        }
      }
      extend(e, c);
      if (!open.empty()) {
        Frame& f = frames[static_cast<size_t>(open.back())];
        f.x0 = std::min(f.x0, e - framePad);
        f.x1 = std::max(f.x1, c + framePad);
      }
    }
  }

  // Line counts of the wrapped messages with every gap at its unstretched width plus a share.
  template <class Share>
  std::vector<size_t> trial(const std::vector<double>& before, const std::vector<size_t>& wrapped, Share share) {
    for (size_t g = 0; g < gaps.size(); g++) gaps[g] = before[g] + share(g);
    layout();
    std::vector<size_t> counts;
    counts.reserve(wrapped.size());
    for (size_t i : wrapped) counts.push_back(views[i].label->Lines.size());
    return counts;
  }

  // Spends the width left under the limit on gaps crossed by messages that had to wrap, and keeps
  // the result only if lines are saved. MaxWidth must be set. With a limit of 400, a drawing of
  // 352 and no hold, 48 is spare; an infinite hold leaves nothing and ends the call here.
  void stretchGaps() {
    double maxW = *o.MaxWidth;
    double spare = std::floor(maxW) - std::ceil(maxX - minX + 2 * pad) - hold;
    if (!(spare > 0) || gaps.empty()) return;
    size_t n = cols.size();
    std::vector<int> stretch(n, 0);
    std::vector<double> want(gaps.size(), 0);
    std::vector<size_t> wrapped;
    size_t lines = 0;
    for (size_t i = 0; i < views.size(); i++) {
      const View& v = views[i];
      if (v.kind != 0) continue;
      // The label with only its own line breaks. A message that has no more lines than this gains
      // nothing from a wider gap and is left out.
      text::Label natural = textBy(db.Messages[i].Message, small, false, INF, *messageMeasurer);
      if (natural.Lines.size() >= v.label->Lines.size()) continue;
      wrapped.push_back(i);
      int lo = std::min(v.a, v.b), hi = std::max(v.a, v.b);
      // Marks the range by its ends, +1 at the first gap and -1 past the last. The running sum
      // below is then positive exactly where some wrapped message crosses a gap.
      stretch[static_cast<size_t>(lo)]++;
      stretch[static_cast<size_t>(hi)]--;
      double shortfall =
          natural.Width - (cols[static_cast<size_t>(hi)].x - cols[static_cast<size_t>(lo)].x - 2 * msgPad - 10);
      // What the message lacks to fit unwrapped, split over the gaps it crosses. The largest
      // demand on a gap wins, and the zero start hides negative shortfalls.
      for (int g = lo; g < hi; g++) want[static_cast<size_t>(g)] = std::max(want[static_cast<size_t>(g)], shortfall / (hi - lo));
      lines += v.label->Lines.size();
    }
    std::vector<double> marks(gaps.size(), 0);
    double crossed = 0;
    int sum = 0;
    for (size_t g = 0; g < gaps.size(); g++) {
      sum += stretch[g];
      marks[g] = sum >= 1 ? 1 : 0;
      crossed += marks[g];
    }
    if (crossed == 0) return;
    std::vector<double> before = gaps;
    auto even = [&](size_t g) { return marks[g] * spare / crossed; };
    auto counts = trial(before, wrapped, even);
    double missing = std::accumulate(want.begin(), want.end(), 0.0);
    auto byWant = [&](size_t g) { return want[g] * (spare - 0.01) / missing; };
    bool tryNeed = false;
    // Sharing by demand is worth a trial only if some gap would get more than its even share. With
    // one crossed gap the two ways coincide, and missing > 0 also keeps byWant from dividing by
    // zero.
    if (byNeed && crossed > 1 && missing > 0) {
      for (size_t g = 0; g < gaps.size(); g++) {
        if ((spare - 0.01) * want[g] / missing > spare * marks[g] / crossed) tryNeed = true;
      }
    }
    auto total = [](const std::vector<size_t>& c) { return std::accumulate(c.begin(), c.end(), size_t{0}); };
    if (tryNeed) {
      auto counts2 = trial(before, wrapped, byWant);
      bool worse = false;
      // The total must drop and no single message may take more lines than under the even split,
      // so that one message does not pay for another.
      for (size_t k = 0; k < counts.size(); k++) worse = worse || counts[k] < counts2[k];
      uneven = total(counts2) < total(counts) && !worse;
      if (uneven) {
        counts = std::move(counts2);
      } else {
        // Run again because the demand trial overwrote the gaps and labels.
        counts = trial(before, wrapped, even);
      }
    }
    // No line saved means that the stretch would only spread the columns, so the old gaps come
    // back and everything placed from them is redone.
    grown = total(counts) < lines;
    if (!grown) {
      gaps = before;
      layout();
    }
  }

  // Walk helpers.
  bool crosses(double x0, double x1) const {
    auto it = std::upper_bound(xs.begin(), xs.end(), x0);
    return it != xs.end() && *it < x1;
  }
  // The colour behind a stretch of the drawing: the innermost open rect frame wins, then a box
  // that holds the whole stretch. A stretch sticking out of its box gets no fill, since a single
  // ink could not suit both backgrounds.
  std::string fillUnder(double l, double r) const {
    if (!rectOut.empty() && rectOut.back() >= 0) return frames[static_cast<size_t>(rectOut.back())].fill;
    for (const Run& run : runs) {
      auto [a, b] = boxEdges(run);
      if (a <= l && r <= b) return run.box->Fill;
    }
    return "";
  }
  std::string labelAt(const text::Label& label, double cx, double cy, bool frame) {
    if (label.Width <= 0) return "";
    double l = cx - label.Width / 2;
    std::string plate, attrs;
    // A label over a lifeline gets a background plate so the line does not run through the text,
    // and then needs no special ink. A label 100 wide centred at 200 gets a plate from 147 to 253.
    if (crosses(l, l + label.Width)) {
      plate = "<rect x=\"" + Num(l - 3) + "\" y=\"" + Num(cy - label.Height / 2 + 2) + "\" width=\"" +
              Num(label.Width + 6) + "\" height=\"" + Num(label.Height - 4) +
              "\" rx=\"3\" fill=\"var(--_bg)\" stroke=\"none\"/>";
    } else {
      attrs = inkOn(fillUnder(l, l + label.Width));
    }
    if (frame) attrs = " class=\"orvy-frame-label\"" + (attrs.empty() ? " fill=\"var(--_m)\"" : attrs) + " stroke=\"none\"";
    return plate + svg::LabelSvg(label, cx, cy, attrs, o.Icons);
  }
  // The tip is at (x, y). dir is 1 for a head pointing right and -1 for left, and up is the sign
  // of the side on which a half head lies; y grows downwards, so -1 is above the line.
  static std::string head(int type, const std::string& colour, double x, double y, double dir, double up) {
    switch (type) {
      case 1: return svg::Marker("arrow_point", x, y, dir, 0, colour);
      case 2: return svg::Marker("arrow_cross", x, y, dir, 0, colour);
      case 3:
        return "<path class=\"orvy-marker\" d=\"M" + Num(x - 8 * dir) + "," + Num(y - 4.5) + "L" + Num(x) + "," +
               Num(y) + "L" + Num(x - 8 * dir) + "," + Num(y + 4.5) + "\" stroke-linejoin=\"round\"/>";
      case 4:
        return "<path class=\"orvy-marker\" d=\"M" + Num(x) + "," + Num(y) + "L" + Num(x - 8 * dir) + "," +
               Num(y + 4.5 * up) + "V" + Num(y) + "Z\" fill=\"" + colour + "\" stroke=\"none\"/>";
      case 5:
        return "<path class=\"orvy-marker\" d=\"M" + Num(x) + "," + Num(y) + "L" + Num(x - 8 * dir) + "," +
               Num(y + 5 * up) + "\"/>";
      default: return "";
    }
  }
  // How far the line stops short of the tip, so that its end does not show through a point or a
  // cross. The other heads need no shortening.
  static double trim(int type) { return type == 1 ? 7 : type == 2 ? 4 : 0; }
  std::string badge(size_t i, double cx, double cy, double w) const {
    return "<g class=\"orvy-sequence-number\"><rect x=\"" + Num(cx - w / 2) + "\" y=\"" + Num(cy - 8) +
           "\" width=\"" + Num(w) + "\" height=\"16\" rx=\"8\" fill=\"var(--_l)\" stroke=\"none\"/><text x=\"" +
           Num(cx) + "\" y=\"" + Num(cy + 0.35 * tiny) + "\" text-anchor=\"middle\" font-size=\"" + js::Num(tiny) +
           "\" fill=\"var(--_bg)\" stroke=\"none\">" + svg::Esc(js::Num(numberIndex[i])) + "</text></g>";
  }
  static std::string dot(double cx, double cy, const std::string& colour) {
    return "<circle class=\"orvy-central\" cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\" r=\"4\" fill=\"" + colour +
           "\" stroke=\"none\"/>";
  }
  // Draws the innermost bar and returns its lower end, which can lie below the requested one
  // because a bar is at least 14 tall. At least one bar must be open. The depth is read after the
  // pop: an outermost bar starts 5 left of the lifeline, and each nested one 4 further right.
  double closeActivation(Column& c, double end) {
    double s = c.activations.back();
    c.activations.pop_back();
    double e = std::max(end, s + 14);
    double bx = (c.x - 5) + 4 * static_cast<double>(c.activations.size());
    extend(bx, bx + 10);
    activationsOut.push_back("<rect class=\"orvy-activation\" data-id=\"" + svg::EscText(c.id) + "\" x=\"" + Num(bx) +
                             "\" y=\"" + Num(s) + "\" width=\"10\" height=\"" + Num(e - s) + "\" rx=\"2\"/>");
    return e;
  }
  // Setting lifeEnd ends the lifeline at the cross and also keeps the participant out of the
  // footer row. The returned value is the cross's lower edge, which the cursor must clear.
  double destroyMark(Column& c, double lineY) {
    double cy = lineY + 16;
    c.lifeEnd = cy;
    double x = c.x;
    crossesOut += "<path class=\"orvy-destroy\" data-id=\"" + svg::EscText(c.id) + "\" d=\"M" + Num(x - 6) + "," +
                  Num(cy - 6) + "L" + Num(x + 6) + "," + Num(cy + 6) + "M" + Num(x + 6) + "," + Num(cy - 6) + "L" +
                  Num(x - 6) + "," + Num(cy + 6) + "\"/>";
    return cy + 6;
  }
  // The right edge of d stacked bars, by the same steps as closeActivation: x for none, x + 5 for
  // one, x + 9 for two.
  static double rightEdge(double x, size_t d) { return d == 0 ? x : (5 + x) + 4 * static_cast<double>(d - 1); }

  // Called at the end statement, when the bottom and the dividers' heights are known. Rect frames
  // go to their own list because they are painted behind the lifelines.
  void writeFrame(Frame& f, double bottom) {
    if (f.kind == "rect") {
      std::string attrs = f.fill.empty() ? "" : svg::ResolveStyle({"fill:" + f.fill}).Shape;
      rectsOut.push_back("<rect class=\"orvy-rect\" x=\"" + Num(f.x0) + "\" y=\"" + Num(f.top) + "\" width=\"" +
                         Num(f.x1 - f.x0) + "\" height=\"" + Num(bottom - f.top) + "\"" +
                         svg::Rounded(attrs.empty() ? " fill-opacity=\"0.5\"" : attrs) + "/>");
    } else {
      // Written in place: a frame of many dividers is most of a long drawing.
      std::string& b = framesOut;
      b += "<g class=\"orvy-frame orvy-frame-" + f.kind + "\"><rect x=\"" + Num(f.x0) + "\" y=\"" + Num(f.top) +
           "\" width=\"" + Num(f.x1 - f.x0) + "\" height=\"" + Num(bottom - f.top) +
           "\" fill=\"none\" style=\"rx:var(--_r)\"/>";
      for (size_t k = 0; k < f.dividerY.size(); k++) {
        const text::Label& l = k < f.dividerLabels.size() ? f.dividerLabels[k] : text::EMPTY;
        double yd = f.dividerY[k];
        b += "<path d=\"M" + Num(f.x0) + "," + Num(yd) + "H" + Num(f.x1) + "\" stroke-dasharray=\"4 4\"/>";
        b += labelAt(l, f.x0 + 8 + l.Width / 2, yd + 2 + l.Height / 2, true);
      }
      b += "<rect x=\"" + Num(f.x0) + "\" y=\"" + Num(f.top) + "\" width=\"" + Num(f.tabW) +
           "\" height=\"20\" fill=\"var(--_s)\" style=\"rx:var(--_r)\"/>";
      b += "<text class=\"orvy-frame-kind\" x=\"" + Num(f.x0 + f.tabW / 2) + "\" y=\"" + Num(f.top + 10 + 0.35 * tiny) +
           "\" text-anchor=\"middle\" font-size=\"" + js::Num(tiny) +
           "\" font-weight=\"var(--_hw)\" fill=\"var(--_m)\" stroke=\"none\">" + f.kind + "</text>";
      b += labelAt(f.title, f.x0 + f.tabW + 8 + f.title.Width / 2, f.top + std::max(20.0, f.title.Height) / 2, true);
      b += "</g>";
    }
    if (geo) {
      types::GeoBlock g;
      g.Kind = f.kind;
      g.Title = f.title.Plain();
      g.X0 = f.x0;
      g.X1 = f.x1;
      g.Top = f.top;
      g.Bottom = bottom;
      g.Dividers = f.dividerY;
      for (const auto& l : f.dividerLabels) g.DividerLabels.push_back(l.Plain());
      geoBlocks.push_back(std::move(g));
    }
  }

  // Counts the activations of the target that directly follow message k. Their bars open only
  // after the message is drawn, yet the arrow must already stop at their edge. The first statement
  // of another kind ends the search.
  size_t starting(size_t k, const std::optional<std::string>& to) const {
    size_t count = 0;
    for (size_t j = k + 1; j < db.Messages.size(); j++) {
      int t = db.Messages[j].Type;
      if (t != 17 && t != 18 && t != 59 && t != 60) break;
      if (t == 17 && db.Messages[j].From == to) count++;
    }
    return count;
  }

  // Returns the cursor after the walk.
  double walk(double y) {
    xs.clear();
    for (const Column& c : cols) xs.push_back(c.x);
    stack.clear();
    rectOut.clear();
    edgesOut.reserve(db.Messages.size() * 304);
    for (size_t k = 0; k < db.Messages.size(); k++) {
      const SeqMessage& m = db.Messages[k];
      if (m.Type == 17) {
        int c = colFor(m.From);
        if (c >= 0) cols[static_cast<size_t>(c)].activations.push_back(y);
        continue;
      }
      if (m.Type == 18) {
        int c = colFor(m.From);
        if (c >= 0 && !cols[static_cast<size_t>(c)].activations.empty())
          y = std::max(y, closeActivation(cols[static_cast<size_t>(c)], y));
        continue;
      }
      double next = y + 12;
      if (frameAt[k] >= 0) {
        Frame& f = frames[static_cast<size_t>(frameAt[k])];
        if (f.dividers.front() == static_cast<int>(k)) {
          stack.push_back(frameAt[k]);
          // Keeps rectOut in step with stack: a rect frame names itself, and any other frame
          // passes on the entry of the one around it.
          rectOut.push_back(f.kind == "rect" ? frameAt[k] : rectOut.empty() ? -1 : rectOut.back());
          if (f.kind == "rect") {
            y += 8;
            f.top = y;
          } else {
            f.top = next;
            // The content starts below the tab, 20 tall, or below a taller wrapped title.
            y = f.top + std::max(20.0, 2 + f.title.Height);
          }
        } else {
          if (!stack.empty()) {
            stack.pop_back();
            rectOut.pop_back();
          }
          writeFrame(f, next);
          y = next;
        }
        continue;
      }
      if (isDivider(m.Type)) {
        if (!stack.empty()) {
          Frame& f = frames[static_cast<size_t>(stack.back())];
          // Since dividerY has no entry for the opener, its size before the push is this divider's
          // index in dividerLabels.
          size_t at = f.dividerY.size();
          double h = at < f.dividerLabels.size() ? f.dividerLabels[at].Height : 0;
          f.dividerY.push_back(next);
          y = h > 0 ? next + h : next;
        }
        continue;
      }
      const View& v = views[k];
      if (v.kind == 2) {
        y = note(k, v, y);
      } else if (v.kind == 0 || v.kind == 1) {
        y = message(k, v, y);
      }
    }
    return y;
  }

  double note(size_t k, const View& v, double y) {
    const SeqMessage& m = db.Messages[k];
    double x = v.x;
    size_t d = cols[static_cast<size_t>(v.a)].activations.size();
    // Bars grow to the right, so a note on that side moves past all of them, while one on the left
    // clears just the 5 by which the outermost bar sticks out. layout did not know of the bars,
    // hence the extend that follows.
    if (m.Placement == 1 && d > 0) x += 5 + 4 * static_cast<double>(d - 1);
    if (m.Placement == 0 && d > 0) x -= 5;
    extend(x, x + v.w);
    y += 10;
    double margin = std::max(4.0, notePad - 4);
    double h = 2 * margin + v.label->Height;
    notesOut += "<g class=\"orvy-note\" data-id=\"i" + svg::EscText(m.ID) + "\"><rect x=\"" + Num(x) + "\" y=\"" +
                Num(y) + "\" width=\"" + Num(v.w) + "\" height=\"" + Num(h) + "\" style=\"rx:var(--_r)\"/>" +
                svg::LabelSvg(*v.label, x + v.w / 2, y + h / 2,
                              " class=\"orvy-label\" stroke=\"none\" fill=\"var(--_fg)\"", o.Icons) +
                "</g>";
    if (geo) geoNotes.push_back({x, y, v.w, h, v.label->Plain()});
    return y + h;
  }

  // Draws one message and returns the new cursor. Both branches set the line's path, heads and
  // lineY; the shared tail writes them and then handles destruction. walk calls it only for views
  // of kind 0 or 1, for which styleOf is not null.
  double message(size_t k, const View& v, double y) {
    const SeqMessage& m = db.Messages[k];
    const LineStyle& st = *styleOf(m.Type);
    double bw = badgeWidth(k);
    double up = st.bottom ? 1 : -1;
    double headTrim = trim(st.head);
    std::string lineAttrs = st.dotted ? " stroke-dasharray=\"4 4\"" : "";
    std::string colour = "var(--_l)";
    bool circleFrom = m.CentralConnection == 60 || m.CentralConnection == 61;
    bool circleTo = m.CentralConnection == 59 || m.CentralConnection == 61;
    // With a head at the start only, the tail is at the far end, and the number badge goes there
    // to stay clear of the head.
    bool tailAtEnd = st.atStart && !st.atEnd;
    size_t startingN = starting(k, m.To);
    Column& ca = cols[static_cast<size_t>(v.a)];
    Column& cb = cols[static_cast<size_t>(v.b)];
    std::string heads, extras, pathD, line;
    double lineY = 0;
    const text::Label& label = *v.label;
    types::GeoMessage g;
    g.From = v.a;
    g.To = v.b;
    g.Dotted = st.dotted;
    g.HeadStart = st.atStart && st.head != 0;
    g.HeadEnd = st.atEnd && st.head != 0;
    g.Label = label.Plain();
    if (v.kind == 1) {
      double x = ca.x;
      // The label is centred beside a loop 22 tall. A taller one pushes the loop down by half the
      // excess, so a label of 40 shifts it by 9 and does not rise into the row above.
      double hshift = std::max(0.0, (label.Height - 22) / 2);
      size_t d = ca.activations.size();
      double fromX = rightEdge(x, d);
      if (circleFrom) fromX = x + 4;
      // Bars already open plus those about to open, so the returning arrow meets the edge of a bar
      // that this message starts.
      size_t n = startingN + d;
      double toX = n < 1 ? x : (5 + x) + 4 * static_cast<double>(n - 1);
      if (circleTo) toX = x + 4;
      // Measured from the outer of the two ends, so the loop clears nested bars and leaves room
      // for half a badge.
      double out = 28 + std::max(fromX, toX) + bw / 2;
      line = inkOf(fillUnder(x, out));
      if (!line.empty()) colour = line;
      double top = y + msgGap + hshift, bottom = top + 22;
      if (circleFrom) extras += dot(x, top, colour);
      if (circleTo) extras += dot(x, bottom, colour);
      if (bw > 0) {
        if (tailAtEnd) {
          extras += badge(k, toX, bottom, bw);
          toX += bw / 2;
        } else {
          extras += badge(k, fromX, top, bw);
          fromX += bw / 2;
        }
      }
      if (st.atStart) heads += head(st.head, colour, fromX, top, -1, up);
      if (st.atEnd) heads += head(st.head, colour, toX, bottom, -1, -up);
      double sx = st.atStart ? fromX + headTrim : fromX, ex = st.atEnd ? toX + headTrim : toX;
      if (rightAngles) {
        pathD = "M" + Num(sx) + "," + Num(top) + "H" + Num(out) + "V" + Num(bottom) + "H" + Num(ex);
      } else {
        pathD = "M" + Num(sx) + "," + Num(top) + "H" + Num(out - 6) + "A6,6 0 0 1 " + Num(out) + "," + Num(top + 6) +
                "V" + Num(bottom - 6) + "A6,6 0 0 1 " + Num(out - 6) + "," + Num(bottom) + "H" + Num(ex);
      }
      minX = std::min(minX, x);
      double lx = out + 8;
      maxX = std::max(maxX, lx + label.Width);
      double cy = (bottom + top) / 2;
      if (label.Width > 0) {
        std::string ink = inkOf(fillUnder(lx, lx + label.Width));
        std::string attrs = ink.empty() ? "" : " fill=\"" + ink + "\"";
        labelsOut += "<g class=\"orvy-edge-label\" data-id=\"i" + svg::EscText(m.ID) + "\">" +
                     svg::LabelSvg(label, lx + label.Width / 2, cy, attrs, o.Icons) + "</g>";
      }
      g.Self = true;
      g.Y = top;
      g.Y2 = bottom;
      g.X0 = fromX;
      g.X1 = toX;
      g.LabelX = lx + label.Width / 2;
      g.LabelY = cy;
      // A tall label can reach below the loop, and the next statement has to clear whichever is
      // lower.
      lineY = std::max(bottom, cy + label.Height / 2);
    } else {
      double xa = ca.x, xb = cb.x;
      double dir = xb > xa ? 1 : -1;
      line = inkOf(fillUnder(std::min(xa, xb), std::max(xa, xb)));
      if (!line.empty()) colour = line;
      bool creates = cb.createAt == static_cast<int>(k);
      double lift = label.Height > 0 ? 2 + label.Height : 6;
      // The new head is centred on the line, so its upper half needs room as well. For a head of
      // 44 and a msgGap of 14 the lift is at least 22 - 14 + 6 = 14, which puts the head's top 6
      // below the cursor.
      if (creates) lift = std::max(lift, (cb.H / 2 - msgGap) + 6);
      lineY = (y + msgGap) + lift;
      size_t da = ca.activations.size();
      size_t n = startingN + cb.activations.size();
      double fromX, toX;
      if (dir > 0) {
        fromX = rightEdge(xa, da);
        // An arrow going right meets the target's left side, where nested bars do not show and 5
        // is enough. One going left meets the right side and depends on the number of bars.
        toX = n > 0 ? xb - 5 : xb;
      } else {
        fromX = da > 0 ? xa - 5 : xa;
        toX = rightEdge(xb, n);
      }
      if (creates) {
        // Replaces the head-row position that run gave every column. The arrow stops at the edge
        // of the head, or 18 from the centre of a figure.
        cb.top = lineY - cb.H / 2;
        cb.lifeStart = cb.top + cb.H;
        toX = isFigure(cb.kind) ? xb - dir * 18 : xb - dir * (cb.W / 2 + 1);
      }
      if (circleFrom) {
        extras += dot(xa, lineY, colour);
        fromX = xa + dir * 4;
      }
      if (circleTo) {
        extras += dot(xb, lineY, colour);
        toX = xb - dir * 4;
      }
      if (bw > 0) {
        // With a circle on the line, the badge moves along by half its width plus 2 so that it
        // does not cover the circle. The line then starts or ends at the badge's outer side.
        double ex = dir * (bw / 2 + 2);
        if (tailAtEnd) {
          if (circleTo) toX -= ex;
          extras += badge(k, toX, lineY, bw);
          toX -= dir * bw / 2;
        } else {
          if (circleFrom) fromX += ex;
          extras += badge(k, fromX, lineY, bw);
          fromX += dir * bw / 2;
        }
      }
      if (st.atStart) heads += head(st.head, colour, fromX, lineY, -dir, dir * up);
      if (st.atEnd) heads += head(st.head, colour, toX, lineY, dir, dir * up);
      double sx = st.atStart ? fromX + dir * headTrim : fromX;
      double ex = st.atEnd ? toX - dir * headTrim : toX;
      pathD = "M" + Num(sx) + "," + Num(lineY) + "H" + Num(ex);
      g.Y = lineY;
      g.X0 = fromX;
      g.X1 = toX;
      if (label.Width > 0) {
        double lo = std::min(fromX, toX), hi = std::max(fromX, toX);
        // Aligned text hangs on the left or right end of the line as seen on the page, not on the
        // sender or the receiver, because lo and hi are sorted.
        double cx = align < 0 ? lo + msgPad + label.Width / 2 : align > 0 ? hi - msgPad - label.Width / 2 : (hi + lo) / 2;
        extend(cx - label.Width / 2, cx + label.Width / 2);
        double cy = (lineY - 4) - label.Height / 2;
        labelsOut += "<g class=\"orvy-edge-label\" data-id=\"i" + svg::EscText(m.ID) + "\">" +
                     labelAt(label, cx, cy, false) + "</g>";
        g.LabelX = cx;
        g.LabelY = cy;
      }
      // Moves the cursor past the lower half of the new head, less 6 that the next statement's own
      // spacing makes up for.
      if (creates) y = lineY + cb.H / 2 - 6;
    }
    edgesOut += "<g class=\"orvy-edge orvy-message\" data-id=\"i" + svg::EscText(m.ID) + "\"" +
                (line.empty() ? "" : " stroke=\"" + line + "\"") + "><path d=\"" + pathD + "\"" + lineAttrs + "/>" +
                heads + extras + "</g>";
    if (geo) {
      geoLabeled.push_back(v.kind == 1 || label.Width > 0);
      geoMessages.push_back(std::move(g));
    }
    y = std::max(y, lineY);
    if (ca.destroyAt == static_cast<int>(k)) y = std::max(y, destroyMark(ca, lineY));
    // A message to itself has one column at both ends; the test keeps its cross from being drawn
    // twice.
    if (v.b != v.a && cb.destroyAt == static_cast<int>(k)) y = std::max(y, destroyMark(cb, lineY));
    return y;
  }

  std::string figure(const std::string& kind, double cx, double top) const {
    auto N = [](double v) { return Num(v); };
    if (kind == "actor") {
      return "<circle cx=\"" + N(cx) + "\" cy=\"" + N(top + 7) +
             "\" r=\"6\" fill=\"var(--_s)\" stroke=\"var(--_b)\"/><path d=\"M" + N(cx) + "," + N(top + 13) + "V" +
             N(top + 24) + "M" + N(cx - 10) + "," + N(top + 17) + "H" + N(cx + 10) + "M" + N(cx - 8) + "," +
             N(top + 34) + "L" + N(cx) + "," + N(top + 24) + "L" + N(cx + 8) + "," + N(top + 34) +
             "\" fill=\"none\" stroke=\"var(--_b)\"/>";
    }
    if (kind == "boundary") {
      return "<path d=\"M" + N(cx - 19) + "," + N(top + 6) + "V" + N(top + 28) + "M" + N(cx - 19) + "," +
             N(top + 17) + "H" + N(cx - 8) + "\" fill=\"none\" stroke=\"var(--_b)\"/><circle cx=\"" + N(cx + 3) +
             "\" cy=\"" + N(top + 17) + "\" r=\"11\" fill=\"var(--_s)\" stroke=\"var(--_b)\"/>";
    }
    if (kind == "control") {
      return "<circle cx=\"" + N(cx) + "\" cy=\"" + N(top + 21) +
             "\" r=\"11\" fill=\"var(--_s)\" stroke=\"var(--_b)\"/><path d=\"M" + N(cx + 5) + "," + N(top + 5) + "L" +
             N(cx - 1) + "," + N(top + 10) + "L" + N(cx + 5) + "," + N(top + 15) +
             "\" fill=\"none\" stroke=\"var(--_b)\"/>";
    }
    if (kind == "entity") {
      return "<circle cx=\"" + N(cx) + "\" cy=\"" + N(top + 15) +
             "\" r=\"11\" fill=\"var(--_s)\" stroke=\"var(--_b)\"/><path d=\"M" + N(cx - 11) + "," + N(top + 30) +
             "H" + N(cx + 11) + "\" fill=\"none\" stroke=\"var(--_b)\"/>";
    }
    // Reached for "database", the one figure kind left, as drawActor calls this for figure kinds
    // alone.
    return "<path d=\"M" + N(cx - 14) + "," + N(top + 7) + "V" + N(top + 27) + "A14,5 0 0 0 " + N(cx + 14) + "," +
           N(top + 27) + "V" + N(top + 7) + "A14,5 0 0 0 " + N(cx - 14) + "," + N(top + 7) +
           "Z\" fill=\"var(--_s)\" stroke=\"var(--_b)\"/><path d=\"M" + N(cx - 14) + "," + N(top + 7) +
           "A14,5 0 0 0 " + N(cx + 14) + "," + N(top + 7) + "\" fill=\"none\" stroke=\"var(--_b)\"/>";
  }

  std::string drawActor(const Column& c, double top, const std::string& ink) const {
    double cx = c.x, W = c.W, H = c.H, left = cx - W / 2;
    const text::Label& l = c.label;
    const std::string cls = " class=\"orvy-label\"";
    if (isFigure(c.kind)) {
      // Only figures take the ink, since their label stands on the box's fill. The labels of the
      // other kinds lie on the shape's own fill.
      return figure(c.kind, cx, top) + svg::LabelSvg(l, cx, top + 38 + l.Height / 2, cls + ink, o.Icons);
    }
    if (c.kind == "collections") {
      return "<rect x=\"" + Num(left + 5) + "\" y=\"" + Num(top) + "\" width=\"" + Num(W - 5) + "\" height=\"" +
             Num(H - 5) + "\" fill=\"var(--_s)\" stroke=\"var(--_b)\" style=\"rx:var(--_r)\"/><rect x=\"" +
             Num(left) + "\" y=\"" + Num(top + 5) + "\" width=\"" + Num(W - 5) + "\" height=\"" + Num(H - 5) +
             "\" fill=\"var(--_s)\" stroke=\"var(--_b)\" style=\"rx:var(--_r)\"/>" +
             svg::LabelSvg(l, left + (W - 5) / 2, top + 5 + (H - 5) / 2, cls, o.Icons);
    }
    if (c.kind == "queue") {
      std::string r = Num(H / 2);
      return "<path d=\"M" + Num(left + 6) + "," + Num(top) + "H" + Num(left + W - 6) + "A6," + r + " 0 0 1 " +
             Num(left + W - 6) + "," + Num(top + H) + "H" + Num(left + 6) + "A6," + r + " 0 0 1 " + Num(left + 6) +
             "," + Num(top) + "Z\" fill=\"var(--_s)\" stroke=\"var(--_b)\"/><path d=\"M" + Num(left + W - 6) + "," +
             Num(top) + "A6," + r + " 0 0 0 " + Num(left + W - 6) + "," + Num(top + H) +
             "\" fill=\"none\" stroke=\"var(--_b)\"/>" + svg::LabelSvg(l, cx - 3, top + H / 2, cls, o.Icons);
    }
    return "<rect x=\"" + Num(left) + "\" y=\"" + Num(top) + "\" width=\"" + Num(W) + "\" height=\"" + Num(H) +
           "\" fill=\"var(--_s)\" stroke=\"var(--_b)\" style=\"rx:var(--_r)\"/>" +
           svg::LabelSvg(l, cx, top + H / 2, cls, o.Icons);
  }

  std::string participantGroup(const Column& c, double top, bool footer) {
    std::string classes;
    auto it = c.actor->Properties.find("class");
    if (it != c.actor->Properties.end()) {
      if (auto* s = std::get_if<std::string>(&it->second.v)) classes = svg::ClassNames(*s);
    }
    std::string ink = isFigure(c.kind) && c.actor->Box ? inkOn(c.actor->Box->Fill) : "";
    return "<g class=\"orvy-node orvy-actor orvy-actor-" + c.kind + (footer ? " orvy-actor-footer" : "") + classes +
           "\" data-id=\"" + svg::EscText(c.id) + "\">" + drawActor(c, top, ink) + "</g>";
  }

  // The order is fixed: settings and numbers before sizes, demands before gaps, layout before the
  // downward walk. The walk can still widen the extents, so the final width is known only after
  // it, and that is where a retry is decided.
  types::Rendered run(const types::ConfigMap& config) {
    geo = o.Geometry.has_value();
    settings(config);
    numberMessages();
    columns();
    viewsAndNeeds();
    placeGaps();
    layout();
    if (tight && o.MaxWidth && std::isfinite(*o.MaxWidth) && *o.MaxWidth > 0) stretchGaps();

    // Head row.
    double boxTop = 0;
    if (!runs.empty()) {
      double tallest = 0;
      for (const Run& r : runs) tallest = std::max(tallest, r.title.Height);
      boxTop = boxPad + (tallest > 0 ? tallest + 4 : 0);
    }
    double rowH = 0;
    for (const Column& c : cols) {
      // Participants created later do not count towards the head row, as message places them at
      // their creating line.
      if (c.createAt < 0) rowH = std::max(rowH, c.H);
    }
    double headBottom = rowH + boxTop;
    for (Column& c : cols) {
      // Heads are aligned at the bottom, so the lifelines start level: in a row of 60 a head of 44
      // starts 16 lower.
      c.top = headBottom - c.H;
      c.lifeStart = headBottom;
    }
    double y = walk(headBottom + 6);
    // Activations that were never closed run down to the footer, so they end with the lifelines.
    double footerTop = y + 20;
    for (Column& c : cols) {
      while (!c.activations.empty()) closeActivation(c, footerTop);
    }

    // Footers, heads and lifelines.
    std::string nodes, lifelines;
    double u = footerTop;
    if (mirror) {
      double footH = 0;
      for (const Column& c : cols) {
        // A destroyed participant gets no footer, as its lifeline has already ended at the cross.
        if (c.lifeEnd >= 0) continue;
        nodes += participantGroup(c, footerTop, true);
        footH = std::max(footH, c.H);
      }
      u = footerTop + footH;
    }
    for (const Column& c : cols) {
      nodes += participantGroup(c, c.top, false);
      double end = c.lifeEnd >= 0 ? c.lifeEnd : footerTop;
      if (end > c.lifeStart) {
        lifelines += "<path class=\"orvy-lifeline\" data-id=\"" + svg::EscText(c.id) + "\" d=\"M" + Num(c.x) + "," +
                     Num(c.lifeStart) + "V" + Num(end) + "\"/>";
      }
    }

    // Boxes.
    std::string boxes;
    for (const Run& r : runs) {
      auto [left, right] = boxEdges(r);
      std::string fill = r.box->Fill == "transparent" ? "" : svg::ResolveStyle({"fill:" + r.box->Fill}).Shape;
      std::string id = r.box->Name && !r.box->Name->empty() ? " data-id=\"" + svg::EscText(*r.box->Name) + "\"" : "";
      std::string ink = inkOn(r.box->Fill);
      std::string titleAttrs = " class=\"orvy-cluster-label\"" + (ink.empty() ? " fill=\"var(--_m)\"" : ink);
      boxes += "<g class=\"orvy-cluster orvy-box\"" + id + "><rect x=\"" + Num(left) + "\" y=\"0\" width=\"" +
               Num(right - left) + "\" height=\"" + Num(u + boxPad) + "\" fill=\"var(--_a)\" stroke=\"var(--_b)\"" +
               svg::Rounded(fill.empty() ? " fill-opacity=\"0.5\"" : fill) + "/>" +
               svg::LabelSvg(r.title, (right + left) / 2, boxPad / 2 + 2 + r.title.Height / 2, titleAttrs, o.Icons) +
               "</g>";
    }

    // Title.
    double room = svg::TitleRoom(o);
    text::Label title = svg::TitleLabel(db.Title, measurer, size, tight ? room : INF);
    if (tight) title = svg::BreakLabel(title, *measurer, std::max(120.0, room));
    // True only when nothing was placed at all. It replaces the infinite extents with a width of
    // at least 40, so that the sizes below are finite.
    if (maxX < minX) {
      minX = std::min(minX, 0.0);
      maxX = std::max(maxX, std::max(title.Width, 40.0));
    }
    double minY = 0;
    std::string titleSvg;
    if (title.Width > 0) {
      double centre = (minX + maxX) / 2;
      extend(centre - title.Width / 2, centre + title.Width / 2);
      // The title stands above y = 0 with 12 between, and the translation by minY brings it back
      // into view.
      minY = -title.Height - 12;
      titleSvg = svg::LabelSvg(title, centre, minY + title.Height / 2,
                               " class=\"orvy-title\" font-weight=\"var(--_tw)\"", o.Icons);
    }
    double width = std::ceil(maxX - minX + 2 * pad);
    // Bars and badges can make a stretched drawing too wide after all. It is then redrawn with
    // less ambition: first the even split at the same hold, next a hold equal to the excess (412
    // against 400 holds back 12), finally an infinite hold. That last one cannot stretch, so grown
    // stays false and the recursion ends.
    if (tight && grown && o.MaxWidth && width > *o.MaxWidth) {
      double next = uneven ? hold : hold > 0 ? INF : width - std::floor(*o.MaxWidth);
      return draw(db, config, o, true, next, false);
    }
    double bottom = runs.empty() ? u : u + boxPad;
    double height = std::ceil(bottom - minY + 2 * pad);

    std::string smallText = js::Num(small);
    std::vector<std::string> parts;
    // A group as three parts, its body moved rather than copied: the document joins them all
    // once, and the bodies of long drawings run to megabytes.
    auto group = [&](std::string open, std::string& body) {
      parts.push_back(std::move(open));
      parts.push_back(std::move(body));
      parts.push_back("</g>");
    };
    // From here on the order of the parts is the painting order: later groups cover earlier ones,
    // so edges lie over lifelines and the participants' heads over everything else.
    parts.push_back("<g transform=\"translate(" + Num(pad - minX) + "," + Num(pad - minY) + ")\">");
    parts.push_back(titleSvg);
    if (!boxes.empty()) group("<g class=\"orvy-boxes\" font-size=\"" + smallText + "\">", boxes);
    if (!rectsOut.empty()) {
      std::string s = "<g class=\"orvy-rects\" fill=\"var(--_a)\">";
      // Inner frames end first and are stored first. Walking backwards paints the outer ones
      // beneath them; the activation bars below are reversed for the same reason.
      for (auto it = rectsOut.rbegin(); it != rectsOut.rend(); ++it) s += *it;
      parts.push_back(s + "</g>");
    }
    if (!lifelines.empty()) group("<g class=\"orvy-lifelines\" fill=\"none\" stroke=\"var(--_b)\">", lifelines);
    if (!activationsOut.empty()) {
      std::string s = "<g class=\"orvy-activations\" fill=\"var(--_s)\" stroke=\"var(--_b)\">";
      for (auto it = activationsOut.rbegin(); it != activationsOut.rend(); ++it) s += *it;
      parts.push_back(s + "</g>");
    }
    if (!framesOut.empty()) group("<g class=\"orvy-frames\" font-size=\"" + smallText + "\" stroke=\"var(--_b)\">", framesOut);
    if (!edgesOut.empty())
      group("<g class=\"orvy-edges\" fill=\"none\" stroke=\"var(--_l)\" stroke-linecap=\"round\">", edgesOut);
    if (!crossesOut.empty())
      group("<g class=\"orvy-destroys\" fill=\"none\" stroke=\"var(--_l)\" stroke-width=\"1.5\" stroke-linecap=\"round\">",
            crossesOut);
    if (!labelsOut.empty())
      group("<g class=\"orvy-edge-labels\" font-size=\"" + smallText + "\"" +
                (monospaced ? " font-family=\"var(--_fm)\"" : "") + ">",
            labelsOut);
    if (!notesOut.empty())
      group("<g class=\"orvy-notes\" font-size=\"" + smallText + "\" fill=\"var(--_a)\" stroke=\"var(--_b)\">", notesOut);
    if (!nodes.empty()) group("<g class=\"orvy-nodes\">", nodes);
    parts.push_back("</g>");

    types::Rendered r;
    r.SVG = svg::SvgDocument("sequence", width, height, size, o, {db.AccTitle, db.AccDescr}, parts);
    r.Width = width;
    r.Height = height;
    if (geo) {
      // The same shift as the translate above, so that the reported coordinates are those of the
      // finished picture. Widths and heights are left as they are.
      double dx = pad - minX, dy = pad - minY;
      types::Geometry g;
      g.Width = width;
      g.Height = height;
      for (const Column& c : cols) {
        types::GeoActor a;
        a.ID = c.id;
        a.Kind = c.kind;
        a.Label = c.label.Plain();
        a.X = dx + c.x;
        a.Top = dy + c.top;
        a.W = c.W;
        a.H = c.H;
        // -1 tells the reader that there is no footer, either because mirroring is off or because
        // the participant was destroyed.
        a.Foot = mirror && c.lifeEnd < 0 ? dy + footerTop : -1;
        a.LifeStart = dy + c.lifeStart;
        a.LifeEnd = dy + (c.lifeEnd >= 0 ? c.lifeEnd : footerTop);
        g.Actors.push_back(std::move(a));
      }
      // Fields that hold no position (Y2 between two participants, the place of an absent
      // label) stay 0.
      for (size_t k = 0; k < geoMessages.size(); k++) {
        types::GeoMessage m = geoMessages[k];
        m.X0 += dx;
        m.X1 += dx;
        m.Y += dy;
        if (m.Self) m.Y2 += dy;
        if (geoLabeled[k]) {
          m.LabelX += dx;
          m.LabelY += dy;
        }
        g.Messages.push_back(std::move(m));
      }
      for (auto b : geoNotes) {
        b.X += dx;
        b.Y += dy;
        g.Notes.push_back(std::move(b));
      }
      for (auto b : geoBlocks) {
        b.X0 += dx;
        b.X1 += dx;
        b.Top += dy;
        b.Bottom += dy;
        for (double& d : b.Dividers) d += dy;
        g.Blocks.push_back(std::move(b));
      }
      r.Geometry = std::move(g);
    }
    return r;
  }
};

}  // namespace

// Rounding to two decimals stops error from building up over fractional steps: 0.1 + 0.2 gives
// 0.3, not 0.30000000000000004.
double nextNumber(double counter, double step) { return js::Round((counter + step) * 100) / 100; }

types::Rendered draw(const SeqDb& db, const types::ConfigMap& config, const types::RenderOptions& options, bool tight,
                     double hold, bool byNeed) {
  Drawing d(db, options, tight, hold, byNeed);
  return d.run(config);
}

// Draws at natural width first and tries the tight form only when that exceeds a positive limit.
// The tight drawing must actually be narrower to be used, so the result can still be wider than
// the limit.
types::Rendered renderSequence(const SeqDb& db, const types::ConfigMap& config, const types::RenderOptions& options) {
  types::Rendered first = draw(db, config, options, false, 0, true);
  if (options.MaxWidth && *options.MaxWidth > 0 && first.Width > *options.MaxWidth) {
    types::Rendered second = draw(db, config, options, true, 0, true);
    if (second.Width < first.Width) return second;
  }
  return first;
}

}  // namespace quilan::diagrams::sequence
