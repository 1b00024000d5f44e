// The built-in fields' input-method client and the engine's adapter in front of every client.

#include "vexa/ui/imeclient.h"

#include <algorithm>

#include "base/sha256.h"
#include "base/utf8.h"
#include "vexa/ui/area.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/fieldlayout.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/systext.h"
#include "vexa/ui/textparts.h"

namespace vexa::ui {

namespace {

// The string's code points from `from` to `to`.
std::string runeSlice(std::string_view s, int from, int to) {
  // Walks once from the start, noting the byte where `from` begins. A decode that reports size 0
  // still advances one byte, so malformed text cannot stall the loop. An empty range, or one
  // starting at or past the end, gives an empty string.
  size_t a = 0, i = 0;
  int k = 0;
  while (i < s.size() && k < to) {
    if (k == from) a = i;
    auto d = base::utf8::Decode(s.substr(i));
    i += d.size ? d.size : 1;
    k++;
  }
  if (k <= from) return {};
  return std::string(s.substr(a, i - a));
}

// The code points of s whose UTF-16 units end at or before `units`.
int runesOfUnits(std::string_view s, int units) {
  // A character is counted only if it fits whole. For an "a" followed by a character above U+FFFF,
  // 2 units give 1, because the pair would end at 3.
  int runes = 0, total = 0;
  for (size_t i = 0; i < s.size();) {
    auto d = base::utf8::Decode(s.substr(i));
    int w = d.rune > 0xFFFF ? 2 : 1;
    if (total + w > units) break;
    total += w;
    i += d.size ? d.size : 1;
    runes++;
  }
  return runes;
}

// Leaving the scope sets the flag to false rather than to its earlier value, so guards on one flag
// must not nest; prepare() checks the flag before making one.
struct flagGuard {
  bool& f;
  explicit flagGuard(bool& flag) : f(flag) { f = true; }
  ~flagGuard() { f = false; }
};

}  // namespace

// The counterpart of runesOfUnits. A count beyond the end of the string gives the length of the
// whole string.
int unitsOfRunes(std::string_view s, int runes) {
  int units = 0;
  for (size_t i = 0; i < s.size() && runes > 0; runes--) {
    auto d = base::utf8::Decode(s.substr(i));
    units += d.rune > 0xFFFF ? 2 : 1;
    i += d.size ? d.size : 1;
  }
  return units;
}

// False once the state for this id is gone or carries another editor, which is when this client no
// longer speaks for the field.
bool widgetTextInput::holds() const { return editorOf(rt->stateOf(id)) == ed; }

int widgetTextInput::composeUnits() const { return countUnits(ed->compose); }

// Applies key events still waiting in the editor, so that a query or an edit from the input method
// sees the text as typed so far. The processing flag stops a call made during ed->process from
// handling the same events again.
void widgetTextInput::prepare() {
  ed->syncBuffer();
  if (ed->events.empty() || processing) return;
  state* st = rt->stateOf(id);
  if (editorOf(st) != ed) return;
  flagGuard g(processing);
  // Keys typed after the program changed the bound string edit the program's text.
  takeBound(*ed);
  ed->process(st);
  publish();
}

// Reports the editor's buffer outwards. With a document, the new root is stored only if the
// document still matches the one last published; otherwise the buffer is reloaded with what the
// document returned. With a bound string, only the old value is noted here and the string itself
// is not written.
void widgetTextInput::publish() {
  if (ed->document) {
    if (ed->buf.indexed && ed->buf.root != ed->published.root()) {
      auto [now, ok] = ed->document->compareRestore(ed->published, ed->buf.root);
      if (ok) ed->published = now;
      else ed->loadBuffer(now);
    }
  } else if (ed->value && *ed->value != ed->buf.string()) {
    // Only the first change is noted while the flag is set, so nativeValue stays the value from
    // before a run of edits.
    if (!ed->nativeDirty) {
      // A password field keeps a digest of the old value, never the value itself.
      ed->nativeValue = ed->opts.password ? base::Sha256Hex(*ed->value) : *ed->value;
      ed->nativeDirty = true;
    }
  }
  rt->restartBlink();
}

// Converts a UTF-16 offset in the virtual text, which is the buffer with the composition inserted
// at the caret, to a code point index. With plain text, the caret at 3 and a composition of one
// surrogate pair, offset 5 gives 3 + 1 = 4, and offset 4, inside the pair, falls back to 3.
int widgetTextInput::virtualRune(int i) const {
  const buffer& b = ed->buf;
  int m = ed->composeRunes();
  if (m == 0) return b.runeAtUTF16(i);
  int s = b.utf16At(ed->caret), u = composeUnits();
  if (i <= s) return b.runeAtUTF16(i);
  if (i >= s + u) return b.runeAtUTF16(i - u) + m;
  return ed->caret + runesOfUnits(ed->compose, i - s);
}

// The way back from virtualRune: in the same example index 4 gives 3 + 2 = 5 units.
int widgetTextInput::virtualUnits(int r) const {
  const buffer& b = ed->buf;
  int m = ed->composeRunes();
  int c = ed->caret;
  if (m == 0 || r <= c) return b.utf16At(r);
  if (r >= c + m) return b.utf16At(r - m) + composeUnits();
  return b.utf16At(c) + unitsOfRunes(ed->compose, r - c);
}

std::pair<std::string, platform::TextRange> widgetTextInput::TextForRange(platform::TextRange r) {
  prepare();
  r = platform::NormalizeTextRange(r);
  // A password field gives out only the composition, never the stored text, and its offsets count
  // from the start of the composition.
  if (ed->opts.password) {
    int u = composeUnits();
    int a = std::min(r.Start, u), z = std::min(r.End, u);
    int ra = runesOfUnits(ed->compose, a), rz = runesOfUnits(ed->compose, z);
    return {runeSlice(ed->compose, ra, rz),
            platform::TextRange{unitsOfRunes(ed->compose, ra), unitsOfRunes(ed->compose, rz)}};
  }
  // Going to code points and back moves the ends to character boundaries, so the returned range
  // can differ from the one asked for and describes the text actually returned.
  int a = virtualRune(r.Start), z = virtualRune(r.End);
  platform::TextRange got{virtualUnits(a), virtualUnits(z)};
  std::string out;
  int m = ed->composeRunes(), c = ed->caret;
  if (m == 0) {
    out = ed->buf.slice(a, z);
  } else {
    // The range is put together from up to three pieces: buffer before the caret, composition,
    // buffer after it. With c = 3, m = 2 and the range 1 to 7, these are buffer 1 to 3,
    // composition 0 to 2 and buffer 3 to 5.
    if (a < c) out += ed->buf.slice(a, std::min(z, c));
    if (z > c && a < c + m) out += runeSlice(ed->compose, std::max(a, c) - c, std::min(z, c + m) - c);
    if (z > c + m) out += ed->buf.slice(std::max(a, c + m) - m, z - m);
  }
  return {base::utf8::Valid(out) ? out : base::utf8::Sanitize(out), got};
}

platform::TextSelection widgetTextInput::Selection() {
  prepare();
  // While composing, the selection is the one inside the composition, moved to where the
  // composition sits in the virtual text.
  if (!ed->compose.empty()) {
    int s = ed->opts.password ? 0 : ed->buf.utf16At(ed->caret);
    return platform::TextSelection{platform::TextRange{s + ed->composeSelected.Start, s + ed->composeSelected.End}, false};
  }
  if (ed->opts.password) return {};
  runeRange sp = ed->span();
  // A visual selection can consist of several pieces, but only one range can be reported. The
  // piece touching the caret is used, or an empty range at the caret if none does.
  if (ed->visualSelection && ed->selected.size() >= 2) {
    sp = runeRange{ed->caret, ed->caret};
    for (const runeRange& r : ed->selected) {
      if (r.Start <= ed->caret && ed->caret <= r.End) {
        sp = r;
        break;
      }
    }
  }
  bool reversed = sp.Start != sp.End && ed->caret == sp.Start;
  return platform::TextSelection{platform::TextRange{ed->buf.utf16At(sp.Start), ed->buf.utf16At(sp.End)}, reversed};
}

std::pair<platform::TextRange, bool> widgetTextInput::MarkedRange() {
  prepare();
  if (ed->compose.empty()) return {{}, false};
  // The same origin as in TextForRange and Selection, so that the three answers agree: 0 for a
  // password, else the caret.
  int s = ed->opts.password ? 0 : ed->buf.utf16At(ed->caret);
  return {platform::TextRange{s, s + composeUnits()}, true};
}

void widgetTextInput::ReplaceText(std::optional<platform::TextRange> range, std::string_view text) {
  // Plain typed text is first offered to the engine, which may hold it. That is skipped for a
  // replacement range or an open composition, where the text belongs to the input method's own
  // exchange.
  if (!range && ed->compose.empty() && !ed->compositionActive && rt->holdTyped(text)) return;
  prepare();
  if (ed->opts.readOnly) return;
  // Needed again after prepare(), which returns early and skips this step when no events are
  // waiting.
  takeBound(*ed);
  // A range is ignored for passwords, since their reported offsets do not refer to the stored
  // text.
  if (!range || ed->opts.password) {
    if (!ed->compose.empty()) {
      // The composition lives outside the buffer, so replacing it means clearing it and putting
      // the text at the caret, with nothing to delete.
      ed->compose.clear();
      ed->replace(ed->caret, ed->caret, std::string(text));
    } else {
      ed->insert(std::string(text));
    }
  } else {
    platform::TextRange r = platform::NormalizeTextRange(*range);
    // Both ends are converted while the composition is still separate, because virtualRune counts
    // it at the caret. After the commit it is part of the buffer and the same indexes apply there.
    int a = virtualRune(r.Start), z = virtualRune(r.End);
    bool open = ed->compositionActive;
    ed->commitCompose();
    if (!open) ed->record(false);
    ed->replace(a, z, std::string(text));
  }
  ed->dropCompose();
  ed->hasDesired = false;
  ed->reveal();
  publish();
}

void widgetTextInput::SetMarkedText(std::optional<platform::TextRange> range, std::string_view text,
                                    platform::TextRange sel) {
  prepare();
  if (ed->opts.readOnly) return;
  takeBound(*ed);
  // Only the start of a composition, or a call with an explicit range, edits the buffer. Later
  // updates just swap the composition string below.
  if (ed->compose.empty() || range) {
    bool useRange = range && !ed->opts.password;
    int a = 0, z = 0;
    if (useRange) {
      platform::TextRange r = platform::NormalizeTextRange(*range);
      a = virtualRune(r.Start);
      z = virtualRune(r.End);
    }
    bool openWithText = ed->compositionActive && !ed->compose.empty();
    ed->commitCompose();
    if (!openWithText) ed->record(false);
    ed->compositionActive = true;
    if (useRange) {
      if (a < z) ed->replace(a, z, "");
    } else if (ed->visualSelection && ed->selected.size() >= 2) {
      std::vector<runeRange> rs = ed->selected;
      // Runs from the last piece to the first, so that with pieces in ascending order a deletion
      // does not shift those still to come. The copy keeps the loop independent of changes that
      // replace makes to the selection.
      for (size_t i = rs.size(); i-- > 0;) ed->replace(rs[i].Start, rs[i].End, "");
    } else {
      runeRange sp = ed->span();
      if (sp.Start < sp.End) ed->replace(sp.Start, sp.End, "");
    }
  }
  ed->compose.assign(text);
  int units = composeUnits();
  platform::TextRange s = platform::NormalizeTextRange(sel);
  // The selection counts from the start of the new composition and may reach past it, so it is cut
  // to the composition's length first.
  s.Start = std::min(s.Start, units);
  s.End = std::min(s.End, units);
  // An end inside a surrogate pair moves back to the pair's start.
  s.Start = unitsOfRunes(ed->compose, runesOfUnits(ed->compose, s.Start));
  s.End = unitsOfRunes(ed->compose, runesOfUnits(ed->compose, s.End));
  ed->composeSelected = s;
  // The caret inside the composition is kept in code points, whereas composeSelected is in UTF-16
  // units.
  ed->composeCaret = runesOfUnits(ed->compose, s.End);
  ed->reveal();
  publish();
}

void widgetTextInput::UnmarkText() {
  prepare();
  bool open = ed->compositionActive;
  ed->commitCompose();
  // The flag is put back after the commit, so the composition session outlives its marked text: a
  // following ReplaceText with a range then adds no new record.
  ed->compositionActive = open;
  publish();
}

const text::Layout* widgetTextInput::layout() { return ed->current(); }

// Gives the rectangle of the first cluster in the range, the range that rectangle covers, and
// whether it shows inside the element. An empty range gives a caret one point wide. The result is
// relative to the element; the adapter moves it to the window.
std::tuple<Rect, platform::TextRange, bool> widgetTextInput::BoundsForRange(platform::TextRange r) {
  state* st = rt->stateOf(id);
  if (editorOf(st) != ed) return {};
  prepare();
  r = platform::NormalizeTextRange(r);
  int m = ed->composeRunes();
  int pos, end;
  if (ed->opts.password) {
    int u = composeUnits();
    r.Start = std::min(r.Start, u);
    r.End = std::min(r.End, u);
    // For a password the rectangle is anchored at the composition's caret, whatever start was
    // asked for.
    pos = ed->caret + ed->composeCaret;
    end = ed->caret + runesOfUnits(ed->compose, r.End);
    if (r.Start == r.End) end = pos;
  } else {
    pos = virtualRune(r.Start);
    end = virtualRune(r.End);
  }
  const text::Layout* l = nullptr;
  int local = pos, localEnd = end;
  double y = 0;
  float dx = ed->originX - ed->scrollX;
  if (ed->area) {
    area& ar = *ed->area;
    int c = ed->caret;
    // Turns the virtual position into a buffer position to find its block: anything inside the
    // composition counts as the caret. With c = 3 and m = 2, position 4 becomes 3 and position 7
    // becomes 5.
    int b = pos < c ? pos : pos <= c + m ? c : pos - m;
    int p = ar.blockAt(ed->buf, b);
    int cp = m > 0 ? ar.composeBlock(*ed) : -1;
    l = &ar.blockLayout(*ed, p);
    // Block starts count buffer text only, so positions in blocks after the composition's block
    // must lose its m code points. In the block that holds it, the layout includes them.
    int shift = (cp >= 0 && cp < p) ? m : 0;
    local = pos - shift - ar.blockStart(ed->buf, p);
    localEnd = end - shift - ar.blockStart(ed->buf, p);
    y = ar.top(p) - ar.scroll;
    dx = ed->originX;
  } else {
    l = layout();
    // The virtual text is the buffer's with the composition at the caret, inside the window.
    int from = ed->windowed ? ed->winStart : 0;
    local -= from;
    localEnd -= from;
  }
  if (!l) return {};
  int n = static_cast<int>(l->Runes.size());
  local = std::clamp(local, 0, n);
  // The end is kept at or after the start, so a range running beyond this block or window is cut
  // at the layout's end.
  localEnd = std::clamp(localEnd, local, n);
  // Only the real caret uses the stored affinity, which decides between the two places an index
  // can have at a line wrap.
  bool isCaret = pos == ed->caret + (m ? ed->composeCaret : 0);
  text::caretPos c = caretOf(*l, text::CaretPosition{local, isCaret ? ed->caretAffinity : TextDownstream});
  Rect out{c.x + dx, static_cast<float>(c.y + y) + ed->originY, 1, c.h};
  platform::TextRange got{r.Start, r.Start};
  if (localEnd > local) {
    const std::vector<int>& g = l->boundaries();
    auto it = std::upper_bound(g.begin(), g.end(), local);
    // Stops at the next boundary after the start, so a cluster of several code points is measured
    // as a whole.
    int cluster = it == g.end() ? n : *it;
    int stop = std::min(localEnd, cluster);
    std::vector<text::Rect> rects;
    l->AppendSelection(rects, local, stop, false);
    if (!rects.empty()) {
      out = Rect{rects[0].X + dx, static_cast<float>(rects[0].Y + y) + ed->originY, rects[0].W, rects[0].H};
    }
    // Carries the shortening over to virtual positions: with end 16, localEnd 6 and stop 3 the
    // covered range ends at 13.
    int vend = end - (localEnd - stop);
    got = ed->opts.password ? platform::TextRange{r.Start, unitsOfRunes(ed->compose, vend - ed->caret)}
                            : platform::TextRange{r.Start, virtualUnits(vend)};
  }
  // Partial overlap is enough, and a rectangle without width is treated as one point wide.
  bool visible = out.X < st->w && out.X + std::max(out.W, 1.0f) > 0 && out.Y < st->h && out.Y + out.H > 0;
  return {out, got, visible};
}

std::pair<int, bool> widgetTextInput::IndexForPoint(float x, float y) {
  prepare();
  // No index is given for a password, so a point never reveals a position in the hidden text.
  if (ed->opts.password) return {0, false};
  if (ed->area) {
    text::CaretPosition p = ed->area->hitPosition(*ed, x - ed->originX, y - ed->originY + ed->area->scroll, true);
    return {virtualUnits(p.Index), true};
  }
  const text::Layout* l = layout();
  if (!l) return {0, false};
  text::CaretPosition p = l->PositionAt(x - ed->originX + ed->scrollX, y - ed->originY);
  // The layout may begin at winStart, which is added back before converting to units.
  return {virtualUnits(p.Index + (ed->windowed ? ed->winStart : 0)), true};
}

state* textInputAdapter::owner() const { return rt->stateOf(id); }

// Every request passes through here and gets null unless the window and this id have focus, the
// field is enabled and its state still holds this very adapter. An adapter that was replaced
// therefore goes quiet.
ui::TextInputClient* textInputAdapter::live() {
  if (rt->textInputClosed) return nullptr;
  rt->focusRead = true;
  if (!rt->windowFocused || rt->focused != id) return nullptr;
  state* st = owner();
  if (!st || st->textAdapter.get() != this || st->disabled()) return nullptr;
  return st->textClient();
}

std::string textInputAdapter::TextForRange(platform::TextRange r, platform::TextRange& covered) {
  ui::TextInputClient* c = live();
  covered = {};
  if (!c) return {};
  auto [text, got] = c->TextForRange(platform::NormalizeTextRange(r));
  covered = got;
  return text;
}

platform::TextSelection textInputAdapter::Selection() {
  ui::TextInputClient* c = live();
  if (!c) return {};
  platform::TextSelection s = c->Selection();
  s.Range = platform::NormalizeTextRange(s.Range);
  return s;
}

bool textInputAdapter::MarkedRange(platform::TextRange& r) {
  ui::TextInputClient* c = live();
  r = {};
  if (!c) return false;
  auto [got, ok] = c->MarkedRange();
  r = platform::NormalizeTextRange(got);
  return ok;
}

bool textInputAdapter::BoundsForRange(platform::TextRange r, platform::RectF& bounds, platform::TextRange& covered) {
  ui::TextInputClient* c = live();
  bounds = {};
  covered = {};
  if (!c) return false;
  auto [rect, got, ok] = c->BoundsForRange(r);
  state* st = owner();
  // Goes from the element's coordinates through its world transform and then the content zoom. A
  // zoom of 0 counts as 1.
  Rect w = st->world.Bounds(Rect{rect.X + st->x, rect.Y + st->y, rect.W, rect.H});
  float z = rt->contentZoom;
  if (z != 0 && z != 1) w = Rect{w.X * z, w.Y * z, w.W * z, w.H * z};
  bounds = platform::RectF{w.X, w.Y, w.W, w.H};
  covered = got;
  return ok;
}

bool textInputAdapter::IndexForPoint(double x, double y, int& index) {
  ui::TextInputClient* c = live();
  index = 0;
  if (!c) return false;
  state* st = owner();
  // A transform without an inverse, such as a scale of zero, cannot map the point back. Otherwise
  // the steps of BoundsForRange are undone in reverse, zoom first.
  if (!st->world.Inverse().second) return false;
  float z = rt->contentZoom == 0 ? 1 : rt->contentZoom;
  Point p = rt->local(st, static_cast<float>(x / z), static_cast<float>(y / z));
  auto [i, ok] = c->IndexForPoint(p.X, p.Y);
  index = i;
  return ok;
}

void textInputAdapter::ReplaceText(const platform::TextRange* replace, const std::string& text) {
  ui::TextInputClient* c = live();
  if (!c) return;
  std::optional<platform::TextRange> r;
  // A null pointer becomes an empty optional, which the client takes as "no range given" and not
  // as an empty range at 0.
  if (replace) r = *replace;
  c->ReplaceText(r, text);
  changed();
}

void textInputAdapter::SetMarkedText(const platform::TextRange* replace, const std::string& text,
                                     platform::TextRange selection) {
  ui::TextInputClient* c = live();
  if (!c) return;
  std::optional<platform::TextRange> r;
  if (replace) r = *replace;
  c->SetMarkedText(r, text, selection);
  changed();
}

void textInputAdapter::UnmarkText() {
  ui::TextInputClient* c = live();
  if (!c) return;
  c->UnmarkText();
  changed();
}

void textInputAdapter::changed() {
  rt->requestFrame();
  rt->updateTextInput();
}

// Commits text still being composed. It asks the state directly instead of calling live(), which
// would return null once focus has moved away.
void textInputAdapter::release() {
  state* st = owner();
  if (!st || st->textAdapter.get() != this) return;
  // A client already destroyed has no composition left to commit.
  ui::TextInputClient* c = st->textClient();
  if (c && c->MarkedRange().second) c->UnmarkText();
}

// Creates the adapter on first use and returns the same one afterwards. The state owns it, so the
// pointer must not be kept beyond the state, and the cast relies on textAdapter holding nothing
// but this type.
textInputAdapter* adapterOf(engine& rt, state* st) {
  if (!st || !st->textClient()) return nullptr;
  if (!st->textAdapter) st->textAdapter = std::make_shared<textInputAdapter>(&rt, st->id);
  return static_cast<textInputAdapter*>(st->textAdapter.get());
}

}  // namespace vexa::ui
