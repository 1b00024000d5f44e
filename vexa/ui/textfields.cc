// The text parts of a window and their installation, custom input clients, and the line
// tracking of text fields.

#include <algorithm>
#include <cmath>

#include "vexa/ui/api.h"
#include "vexa/ui/area.h"
#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/fieldlayout.h"
#include "vexa/ui/imeclient.h"
#include "vexa/ui/richtext.h"
#include "vexa/ui/selection.h"
#include "vexa/ui/systext.h"
#include "vexa/ui/textparts.h"

namespace vexa::ui {

namespace {

// Line height for positions when neither the area nor a layout can give one.
constexpr float fallbackLine = 18;
constexpr Cursor textCursor = 2;

// A selectable text's editor takes the element's layout and its text's origin.
void selectableLaidOut(node* e, const laidText& tl, float ox, float oy) {
  editor* ed = editorOf(e->st);
  if (!ed) return;
  // A layout that came with the text is shared; otherwise the text is laid out again from its
  // parameters.
  if (tl.Source) ed->layout = tl.Source->layout;
  else ed->layout = fieldSystem().Layout(toParams(tl.Params));
  ed->shown_.reset();
  // Marks the layout as made from the buffer's present text.
  ed->layoutVersion = ed->buf.version;
  ed->originX = ox;
  ed->originY = oy;
  ed->scrollX = 0;
}

void releaseAdapter(state* st) {
  if (!st || !st->textAdapter) return;
  // Released explicitly, because dropping this pointer need not destroy the adapter: the
  // text-input state last sent may hold it too.
  static_cast<textInputAdapter*>(st->textAdapter.get())->release();
  st->textAdapter.reset();
}

}  // namespace

// The parts are created on first use and shared by later calls.
textParts& textPartsOf(engine& rt) {
  if (!rt.fields) rt.fields = std::make_shared<textParts>();
  return *rt.fields;
}

void useTextFields(engine& rt) {
  rt.seams.layoutInput = layoutInput;
  rt.seams.inputHeight = inputHeight;
  rt.seams.inputBaseline = inputBaseline;
  rt.seams.textLaidOut = selectableLaidOut;
  rt.hooks.releaseTextInput = releaseAdapter;
  useTextSelection(rt);
  linkTextPainting(rt);
  useRichText(rt);
}

Element Element::HandleTextInput(TextInputClient* client) const {
  node* n = resolve();
  if (!n) return *this;
  // A null client is stored as well, but then the focus flags and the cursor are left alone.
  n->setRare().textClient = client;
  if (client) {
    n->flags |= flagFocusable | flagHover;
    n->cursor = textCursor + 1;
  }
  return *this;
}

Element Element::TrackLines(TextLines* l) const {
  node* n = resolve();
  // For an element without an editor, l is left as it was and keeps following any earlier field.
  if (!n || !l || !editorOf(n->st)) return *this;
  l->window = n->c->rt->self;
  l->id = n->id;
  return *this;
}

// Looks the editor up anew on each call, so a TextLines may outlive its window or field; the
// answer is then null.
editor* TextLines::field() const {
  std::shared_ptr<engineRef> ref = window.lock();
  if (!ref || !ref->rt) return nullptr;
  return editorOf(ref->rt->stateOf(id));
}

namespace {

// The tracked field's area, when it has been laid out, with its heights current.
area* usable(editor* ed) {
  if (!ed || !ed->multiline || !ed->area || !(ed->area->lineH > 0)) return nullptr;
  area& a = *ed->area;
  // Synced only when the text's version or the number of blocks has changed, so repeated queries
  // on unchanged text stay cheap.
  if (a.version != ed->buf.version || a.hs.size() != a.blocks(ed->buf)) a.sync(ed->buf, a.params);
  return &a;
}

float lineOf(editor* ed) {
  if (!ed) return fallbackLine;
  if (ed->area && ed->area->lineH > 0) return ed->area->lineH;
  if (ed->layout && !ed->layout->Lines.empty()) return ed->layout->Lines[0].Height;
  return fallbackLine;
}

}  // namespace

int TextLines::Count() const {
  editor* ed = field();
  return ed ? ed->buf.paragraphs() : 0;
}

float TextLines::Top(int i) const {
  editor* ed = field();
  // The index may equal the paragraph count, which gives the end of the content; Height relies on
  // this.
  if (area* a = usable(ed)) return static_cast<float>(a->top(a->blockOf(std::clamp(i, 0, ed->buf.paragraphs()))));
  return static_cast<float>(i) * lineOf(ed);
}

int TextLines::At(float y) const {
  editor* ed = field();
  if (area* a = usable(ed)) return a->paraOf(a->hs.at(std::max(y, 0.0f)));
  if (!ed) return 0;
  int line = static_cast<int>(std::floor(y / lineOf(ed)));
  // A y above the text gives the first line, and one below it the last.
  return std::clamp(line, 0, ed->buf.paragraphs() - 1);
}

std::vector<int> TextLines::AppendRows(std::vector<int> dst, int i) const {
  editor* ed = field();
  area* a = usable(ed);
  // Without an area or a valid line the answer is a single row starting at 0.
  if (!a || i < 0 || i >= ed->buf.paragraphs()) {
    dst.push_back(0);
    return dst;
  }
  // Every row of the paragraph, through each of its pieces.
  const int start = ed->buf.start(i);
  const size_t had = dst.size();
  for (int k = a->blockOf(i), end = a->blockOf(i + 1); k < end; k++) {
    const text::LayoutRef l = a->passingLayout(*ed, k);
    // global counts from the start of the text, so the paragraph's start is taken off: a row at
    // 140 in a paragraph starting at 100 gives 40.
    for (const text::Line& line : l->Lines) dst.push_back(a->global(*ed, k, line.Start) - start);
  }
  // Compared with the size on entry, because dst may already hold rows of other lines.
  if (dst.size() == had) dst.push_back(0);
  return dst;
}

}  // namespace vexa::ui
