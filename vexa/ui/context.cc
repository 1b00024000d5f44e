// The build context: passes, the node arena, element ids and keys.

#include "vexa/ui/context.h"

#include <algorithm>

#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/focus_binding.h"

namespace vexa::ui {

namespace {

constexpr uint64_t idOffset = 0x632be59bd9b4e019ULL;

uint64_t idOfKeyHash(uint64_t parent, uint64_t keyHash) {
  uint64_t x = (parent * goldenGamma) ^ ((keyHash ^ 0xa5a5a5a5a5a5a5a5ULL) + idOffset);
  return splitMix(x);
}

}  // namespace

uint64_t positionalID(uint64_t parent, int n, uint8_t kind) {
  uint64_t x = (parent * goldenGamma) ^ (static_cast<uint64_t>(n) + (static_cast<uint64_t>(kind) << 56) + idOffset);
  return splitMix(x);
}

uint64_t keyedID(uint64_t parent, const ElementKey& key) { return idOfKeyHash(parent, key.hash()); }

void context::reset(base::MonoTime t, float width, float height) {
  for (auto& f : rt->focusFields) f.second->beginPass();
  rt->epoch++;
  // Notices of the previous pass are spent; typing marks live on until the next frame.
  for (state* st : rt->notices) {
    if (st->typing) rt->typedInputs.push_back(st);
    st->changed = st->submitted = st->noticeQueued = false;
    st->changeDelivered = st->submitDelivered = false;
  }
  rt->notices.clear();
  if (static_cast<uint32_t>(rt->epoch) == 0) {
    rt->arena->rt = nullptr;
    rt->arena = elementOwner::make(rt);
  }
  rt->arena->generation = static_cast<uint32_t>(rt->epoch);
  keySet = false;
  nextKey.clear();
  siteFile = nullptr;
  rt->actions.clear();
  rt->building = 0;
  rt->parts.clear();
  dirty = std::max(dirty, used);
  used = 0;
  now = t;
  w = width;
  h = height;
  theme = window = &rt->defaultTheme();
  rt->lang = rt->host ? rt->host->locale() : std::string();
  reveal.clear();
  dividers.clear();
  formsUsed = fieldsUsed = 0;
  routers = 0;
  inert = false;

  node* r = alloc();
  r->c = this;
  r->id = 1;
  r->ls.kind = kindBox;
  r->ls.width = length{w, unitPoints};
  r->ls.height = length{h, unitPoints};
  r->st = rt->lookState(1).first;
  r->bg = theme->Background;
  r->ts.family.assign(theme->Font);
  r->ts.size = theme->FontSize;
  r->ts.color = theme->Text;
  r->ts.set = tsFamily | tsSize | tsColor;
  if (!rt->lang.empty()) {
    r->ts.lang.assign(rt->lang);
    r->ts.set |= tsLang;
  }
  if (rt->rightToLeft()) r->ls.dir = dirRTL;
  parent = root = r;
  overlay = nullptr;
}

namespace {

// Once in a chunk's worth of elements: kept out of the path every element takes.
[[gnu::noinline]] void addChunk(std::vector<std::unique_ptr<context::chunk>>& chunks) {
  // Every member of a node has its initializer: a new chunk needs no zeroing before them.
  chunks.push_back(std::make_unique_for_overwrite<context::chunk>());
}

}  // namespace

node* context::alloc() {
  auto slot = static_cast<unsigned>(used);
  if (slot / chunkSize == chunks.size()) [[unlikely]] addChunk(chunks);
  used++;
  node* n = &(*chunks[slot / chunkSize])[slot % chunkSize];
  // Slots from dirty on are new or were cleared when the arena was trimmed.
  if (used <= dirty) n->clear();
  n->serial = used;
  n->epoch = rt->epoch;
  return n;
}

node* context::newElement(uint8_t kind) {
  if (!parent) fail("ui: element created outside of a view function");
  if (parent->ls.kind == kindText && kind != kindText) fail("ui: only text elements (Text, Link, RichText) go inside a text");
  node* p = parent;
  node* n = alloc();
  n->c = this;
  n->ls.kind = kind;
  n->ls.dir = p->ls.dir & dirRTL;
  bool keyed = keySet;
  if (keyed) {
    // A fresh node's key is blank: it takes the pending key over.
    n->key.take(nextKey);
    n->id = idOfKeyHash(p->id, n->key.hash());
    keySet = false;
  } else {
    n->id = positionalID(p->id, p->nchild, kind);
  }
  p->add(n);
  auto [st, built] = rt->lookState(n->id);
  n->st = st;
  if (keyed && built) rt->duplicateKey(n->id, n->key.view());
  if (rt->insp.open && n->id == rt->insp.selected) rt->insp.source = rt->callSite();
  return n;
}

node* context::overlayRoot() {
  if (overlay) return overlay;
  node* n = alloc();
  n->c = this;
  n->id = overlayID;
  n->ls.kind = kindBox;
  n->flags = flagAbsolute | flagPassThrough;
  n->ls.dir = root ? root->ls.dir : 0;
  for (auto& in : n->ls.inset) in = length{0, unitPoints};
  n->depth = 1;
  n->st = rt->lookState(overlayID).first;
  overlay = n;
  return n;
}

void context::rekey(node* n, const ElementKey& key) {
  uint64_t id = keyedID(n->parent ? n->parent->id : 0, key);
  if (id != n->id) {
    // The state the node got for its old id goes back to how it was before this pass.
    if (state* old = n->st) {
      if (old->lookedSeen != 0) {
        old->seen = old->lookedSeen;
        old->pass = old->lookedPass;
      } else {
        rt->states.erase(old->id);
        rt->releaseState(old);
      }
    }
    auto [st, built] = rt->lookState(id);
    n->id = id;
    n->st = st;
    n->key.assign(key);
    if (built) rt->duplicateKey(id, key);
  } else {
    n->key.assign(key);
  }
  if (rt->insp.open) {
    rt->insp.keys[n->id].assign(key);
    if (n->id == rt->insp.selected) rt->insp.source = rt->callSite();
  }
}

void context::children(node* n, const std::function<void()>& fn) {
  node* saved = parent;
  parent = n;
  if (n->rare().themed) {
    const ui::Theme* before = theme;
    bool wasWindow = before == window;
    theme = n->rare().themed;
    fn();
    theme = wasWindow ? window : before;
  } else {
    fn();
  }
  parent = saved;
  if (n->ls.kind == kindText && n->first && rt->seams.inlineText) rt->seams.inlineText(n);
}

void context::finish(bool exitsBuiltNow) {
  parent = nullptr;
  trimArena();
  int keep = exitsBuiltNow ? used : 0;
  size_t keepChunks = static_cast<size_t>((keep + chunkSize - 1) / chunkSize + 1);
  if (spare.size() > keepChunks) spare.resize(keepChunks);
  int limit = std::min(spareDirty, static_cast<int>(spare.size()) * chunkSize);
  for (int i = 0; i < limit; i++) (*spare[static_cast<size_t>(i / chunkSize)])[static_cast<size_t>(i % chunkSize)].clear();
  dirty = used;
  spareDirty = 0;
}

void context::trimArena() {
  dirty = std::max(dirty, used);
  int n = (used + chunkSize - 1) / chunkSize;
  size_t keepChunks = static_cast<size_t>(n + 1);
  int limit = std::min({dirty, chunkSize * (n + 1), static_cast<int>(chunks.size()) * chunkSize});
  // Slots of earlier passes let go of what they reference.
  for (int i = used; i < limit; i++) at(i)->clear();
  if (chunks.size() > keepChunks) chunks.resize(keepChunks);
}

void node::add(node* child) {
  // Cached intrinsic widths of this element and its ancestors no longer hold. What a recording
  // element measured before this child came (a row built during layout) stays in its record.
  for (node* n = this; n && n->measured.intrOK; n = n->parent) {
    if ((n->lay & layOwner) && n->st) {
      n->st->lay.measured = n->measured;
      n->st->lay.measuredOK = true;
    }
    n->measured.intrOK = 0;
  }
  child->parent = this;
  child->depth = depth + 1;
  if (last) last->next = child;
  else first = child;
  last = child;
  nchild++;
}

node& node::Children(const std::function<void()>& fn) {
  if (c && fn) c->children(this, fn);
  return *this;
}

node& node::Key(const ElementKey& k) {
  if (!widget.empty()) fail("ui: Key on a " + widget + ", whose state was initialized: use Context.Key before construction");
  if (c) c->rekey(this, k);
  return *this;
}

}  // namespace vexa::ui
