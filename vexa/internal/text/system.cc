// The System: settings, fonts, the family list, the layout cache and the end of a frame.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/log.h"
#include "base/textutil.h"
#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/stub.h"

namespace vexa::text {
namespace {

// Layout cache limits: the hard ceiling, the soft one above which only layouts idle for
// kIdleFrames go, the entry count, the age limit, and the sizes past which a layout is cached
// only when idle entries free room, or never.
constexpr int64_t kHardBytes = 64 << 20;
constexpr int64_t kSoftBytes = 8 << 20;
constexpr size_t kMaxLayouts = 4096;
constexpr uint64_t kIdleFrames = 8;
constexpr uint64_t kMaxAge = 240;
constexpr int64_t kNeverBytes = 32 << 20;
constexpr size_t kMaxFonts = 1024;
// Past this many font records the engine's fonts are flushed at the end of a frame.
constexpr int kForgetFonts = 512;
// recent entries of masks older than this are dropped.
constexpr uint64_t kRecentFrames = 8;

// The shifts of h make the result depend on the order of the calls, so equal values in different
// fields do not cancel out.
void mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }

// The sRGB decoding curve for each byte value, as linear light from 0 to 1. Values up to 10 fall
// on the straight part (10/255 is about 0.039), those from 11 on the power curve.
std::array<float, 256> makeLinear() {
  std::array<float, 256> t{};
  for (int i = 0; i < 256; ++i) {
    double v = i / 255.0;
    t[static_cast<size_t>(i)] =
        static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  return t;
}

// Builds the font key from just the fields that pick a font, so styles that differ only in letter
// spacing or language share one entry. Weight 0 becomes 400 and 1200 becomes 999.
Style normalise(const Style& s) {
  Style k;
  k.Family = s.Family;
  k.Size = s.FontSize();
  k.Weight = s.Weight <= 0 ? 400 : std::min(s.Weight, 999);
  k.Italic = s.Italic;
  return k;
}

}  // namespace

const std::array<float, 256> linear = makeLinear();
// The angle is 14 degrees in radians, which gives a skew of about 0.249.
const double obliqueSkew = std::tan(0.24434609527920614);

size_t ParamsHash::operator()(const Params& p) const {
  std::hash<std::string_view> hs;
  size_t h = hs(p.Text);
  mix(h, StyleHash{}(p.Style));
  mix(h, std::hash<float>{}(p.Width));
  mix(h, static_cast<size_t>(p.MaxLines));
  mix(h, hs(p.Ellipsis));
  // Each switch has its own bit and Align starts at bit 5, so they cannot overlap: RTL with
  // Justify and a zero Align gives 2 + 16 = 18.
  mix(h, static_cast<size_t>(p.NoWrap) | static_cast<size_t>(p.RTL) << 1 |
             static_cast<size_t>(p.KeepSpaces) << 2 | static_cast<size_t>(p.NoBreakWords) << 3 |
             static_cast<size_t>(p.Justify) << 4 | static_cast<size_t>(p.Align) << 5);
  mix(h, std::hash<float>{}(p.Indent));
  mix(h, hs(p.Spans));
  return h;
}

size_t System::markHash::operator()(const markKey& k) const {
  size_t h = StyleHash{}(k.style);
  mix(h, std::hash<std::string_view>{}(k.mark));
  mix(h, k.rtl);
  return h;
}

// The engine is not made here but by the first eng() call; settings that arrive earlier are only
// stored.
System::System(atlasMaker atlases, engineMaker makeEngine) : makeEngine_(std::move(makeEngine)) {
  if (atlases) {
    atlases_[0] = atlases(1, 256, 256);
    atlases_[1] = atlases(4, 1, 1);
  }
}

System::~System() { dropLayouts(); }

// The instance is never deleted, so it can still be used while other statics are destroyed at
// exit.
System& shared() {
  static System* s = new System();
  return *s;
}

// Does not lock: the callers here already hold mu_, which the other methods take for themselves.
engine& System::eng() {
  if (!eng_) {
    eng_ = makeEngine_ ? makeEngine_() : nullptr;
    // A missing maker and one that returns null both end with the stub, so the reference returned
    // is always valid.
    if (!eng_) eng_ = std::make_unique<stubEngine>();
    // Hands the new engine the settings stored before it existed. Font rendering is passed on only
    // if it was ever set.
    if (auto* u = dynamic_cast<uiFamilySetter*>(eng_.get())) u->setUIFamily(uiFamily_);
    if (rendering_) {
      if (auto* r = dynamic_cast<fontRenderer*>(eng_.get())) {
        r->setFontRendering((*rendering_)[0], (*rendering_)[1], (*rendering_)[2]);
      }
    }
  }
  return *eng_;
}

void System::SetFontRendering(std::string_view antialias, std::string_view hinting,
                              std::string_view subpixels) {
  std::lock_guard lock(mu_);
  if (rendering_ && (*rendering_)[0] == antialias && (*rendering_)[1] == hinting &&
      (*rendering_)[2] == subpixels) {
    return;
  }
  rendering_ = std::make_unique<std::array<std::string, 3>>(
      std::array<std::string, 3>{std::string(antialias), std::string(hinting), std::string(subpixels)});
  // Without an engine the stored values are enough, as eng() passes them on, and the generation
  // stays as it is.
  if (!eng_) return;
  auto* r = dynamic_cast<fontRenderer*>(eng_.get());
  if (!r) return;
  r->setFontRendering(antialias, hinting, subpixels);
  // Glyphs, places and runs go too, unlike in SetUIFamily(), which empties only fonts, layouts and
  // marks.
  ++gen_;
  fonts_.clear();
  dropLayouts();
  marks_.clear();
  glyphs_.clear();
  places_.clear();
  runs_.clear();
}

void System::SetUIFamily(std::string_view family) {
  std::lock_guard lock(mu_);
  if (uiFamily_ == family) return;
  uiFamily_ = family;
  if (!eng_) return;
  auto* u = dynamic_cast<uiFamilySetter*>(eng_.get());
  if (!u) return;
  u->setUIFamily(family);
  ++gen_;
  fonts_.clear();
  dropLayouts();
  marks_.clear();
}

void System::SetLanguage(std::string_view tag) {
  std::lock_guard lock(mu_);
  if (lang_ == tag) return;
  lang_ = tag;
  // The generation grows even before there is an engine. fonts_ stays, because normalise() leaves
  // the language out of its key.
  ++gen_;
  dropLayouts();
  marks_.clear();
}

std::string System::Language() {
  std::lock_guard lock(mu_);
  return lang_;
}

base::Status System::RegisterFont(std::span<const uint8_t> data, std::string_view family) {
  std::lock_guard lock(mu_);
  base::Status st = eng().registerFont(data, family);
  // A refused font changes nothing: cached layouts, the family list and the generation all stay.
  if (!st) return st;
  families_.clear();
  listed_ = false;
  // Tells a listing that is running without the lock that its result is out of date.
  ++familiesGen_;
  ++gen_;
  fonts_.clear();
  dropLayouts();
  marks_.clear();
  return st;
}

std::vector<FontFamily> System::FontFamilies() {
  std::vector<FontFamily> app, system;
  uint64_t seen;
  bool listed;
  std::function<std::vector<FontFamily>()> list;
  {
    std::lock_guard lock(mu_);
    app = eng().appFamilies();
    system = families_;
    seen = familiesGen_;
    listed = listed_;
    // eng() above has already made the engine, so eng_ is not null here. Only the function is
    // fetched under the lock; it is called after the release.
    if (!listed) list = eng_->systemFamilies();
  }
  if (!listed) {
    // Listing may be slow: it runs without the lock, and a font registered meanwhile makes it
    // stale.
    system = list ? list() : std::vector<FontFamily>{};
    std::lock_guard lock(mu_);
    // If a font was registered during the listing, this caller still gets the result but it is not
    // stored, and the next call lists again.
    if (familiesGen_ == seen) {
      families_ = system;
      listed_ = true;
    }
  }
  std::vector<FontFamily> out;
  std::unordered_map<std::string, std::pair<int, size_t>> names;  // group, index in out
  // Names match without regard to ASCII case, and the first spelling wins. A repeat within the
  // group only adds its Monospaced flag, so "Alpha" and a monospaced "alpha" give one monospaced
  // "Alpha"; a system name the app group already has is skipped.
  auto group = [&](const std::vector<FontFamily>& fams, int g, bool registered) {
    size_t first = out.size();
    for (const FontFamily& f : fams) {
      if (f.Name.empty()) continue;
      std::string key = base::text::ToLowerASCII(f.Name);
      auto it = names.find(key);
      if (it == names.end()) {
        names.emplace(key, std::pair<int, size_t>{g, out.size()});
        out.push_back(FontFamily{f.Name, f.Monospaced, registered});
      } else if (it->second.first == g) {
        out[it->second.second].Monospaced = out[it->second.second].Monospaced || f.Monospaced;
      }
    }
    // Sorts only the part this call added, so the app's families stay ahead of the system's.
    std::stable_sort(out.begin() + static_cast<long>(first), out.end(),
                     [](const FontFamily& a, const FontFamily& b) {
                       std::string la = base::text::ToLowerASCII(a.Name);
                       std::string lb = base::text::ToLowerASCII(b.Name);
                       return la != lb ? la < lb : a.Name < b.Name;
                     });
    // Indexes moved with the sort.
    for (size_t i = first; i < out.size(); ++i) {
      names[base::text::ToLowerASCII(out[i].Name)].second = i;
    }
  };
  group(app, 0, true);
  group(system, 1, false);
  return out;
}

void System::Preload() {
  std::lock_guard lock(mu_);
  // Asking for the default font makes the engine if need be and leaves the font in the table.
  font(Style{});
}

lineMetrics System::Metrics(const Style& style) {
  std::lock_guard lock(mu_);
  FontRef f = font(style);
  return metricsOf(f.get(), style);
}

uint64_t System::Generation() {
  std::lock_guard lock(mu_);
  return gen_;
}

uint64_t System::LayoutsMade() {
  std::lock_guard lock(mu_);
  return made_;
}

// Expects mu_ to be held. The engine sees the normalised style, and a null answer is cached like
// any other.
FontRef System::font(const Style& style) {
  Style key = normalise(style);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  FontRef f = eng().font(key);
  // The table is emptied whole, not entry by entry: the 1025th distinct key clears the other 1024
  // and is then added alone.
  if (fonts_.size() >= kMaxFonts) fonts_.clear();
  fonts_.emplace(std::move(key), f);
  return f;
}

// A null font, or one without a positive ascent, gets 0.8 and 0.2 of the size. A set LineHeight
// multiplies the size and overrides the font's own spacing: size 10 with 1.5 gives 15.
lineMetrics System::metricsOf(const Font* f, const Style& style) {
  float size = style.FontSize();
  float ascent = 0.8f * size, descent = 0.2f * size, gap = 0;
  if (f && f->Ascent > 0) {
    ascent = f->Ascent;
    descent = f->Descent;
    gap = f->LineGap > 0 ? f->LineGap : 0;
  }
  float h = style.LineHeight > 0 ? style.LineHeight * size : ascent + descent + gap;
  return {ascent, descent, h};
}

// Layout cache.

LayoutRef System::Layout(const Params& p) {
  std::lock_guard lock(mu_);
  // A hit returns the same shared object, so equal params give equal pointers while the entry
  // lives. The lock is held through a miss as well, so two threads cannot build the same entry at
  // once.
  if (auto it = layouts_.find(p); it != layouts_.end()) {
    touch(it->second.get());
    return it->second->layout;
  }
  LayoutRef l = layout(p);
  cacheLayout(p, l);
  return l;
}

LayoutRef System::Shape(const Params& p) {
  std::lock_guard lock(mu_);
  return layout(p);
}

// An approximate cost, not a measurement. With one glyph per rune it is about 4 + 8 + 56 + 72 =
// 140 bytes a rune, so 100,000 runes come to some 14 million.
int64_t System::estimate(const text::Layout& l) {
  const Params& p = l.Params;
  int64_t size = static_cast<int64_t>(p.Text.size() + p.Spans.size() + p.Ellipsis.size() +
                                      p.Style.Family.size() + p.Style.Features.size() +
                                      p.Style.Lang.size());
  size += 4 * static_cast<int64_t>(l.Runes.capacity()) + 592;
  if (l.Lines.capacity() >= 2) size += 152 * static_cast<int64_t>(l.Lines.capacity());
  size += 8 * (static_cast<int64_t>(l.Runes.size()) + 1);
  for (const Line& ln : l.Lines) {
    size += 56 * static_cast<int64_t>(ln.Glyphs.size()) + 72 * (ln.End - ln.Start) + 72;
  }
  return size;
}

void System::cacheLayout(const Params& p, const LayoutRef& l) {
  int64_t size = estimate(*l);
  if (size <= kSoftBytes) {
    // Evicts from the oldest end until the hard and count limits hold; between the soft and hard
    // limits only idle entries go. A layout of this size always gets in, if need be by evicting
    // everything else.
    while (oldest_ && (layoutBytes_ + size > kHardBytes ||
                       (layoutBytes_ + size > kSoftBytes && frame_ - oldest_->used >= kIdleFrames) ||
                       layouts_.size() >= kMaxLayouts)) {
      evict(oldest_);
    }
    insert(p, l, size);
    return;
  }
  if (size > kNeverBytes) return;
  // A large layout is cached only when idle entries can make room for it.
  int64_t free = kHardBytes - layoutBytes_;
  size_t count = layouts_.size();
  // A trial run that adds up what the idle entries would free before evicting any, so a layout
  // that cannot fit leaves the cache untouched. With four entries of 14 million bytes used in this
  // frame, about 11 million are free, and a fifth is turned away.
  for (cached* c = oldest_;; c = c->next) {
    if (free >= size && count < kMaxLayouts) {
      while (oldest_ && (layoutBytes_ + size > kHardBytes ||
                         (layoutBytes_ + size > kSoftBytes && frame_ - oldest_->used >= kIdleFrames) ||
                         layouts_.size() >= kMaxLayouts)) {
        evict(oldest_);
      }
      insert(p, l, size);
      return;
    }
    // The list is ordered by last use, so behind the first entry that is not idle there are no
    // idle ones.
    if (!c || frame_ - c->used < kIdleFrames) return;
    free += c->bytes;
    --count;
  }
}

void System::insert(const Params& p, LayoutRef l, int64_t bytes) {
  auto c = std::make_unique<cached>();
  c->layout = std::move(l);
  c->bytes = bytes;
  auto [it, ok] = layouts_.emplace(p, std::move(c));
  // An existing key keeps its old entry; neither the list nor the byte count may change then.
  if (!ok) return;
  cached* e = it->second.get();
  // Points at the map's own copy of the key, not at p, which belongs to the caller; evict() erases
  // through it.
  e->key = &it->first;
  layoutBytes_ += bytes;
  e->used = frame_;
  e->prev = newest_;
  if (newest_) newest_->next = e;
  newest_ = e;
  if (!oldest_) oldest_ = e;
}

// Moves an entry to the newest end, which keeps the list sorted by frame of last use, as the
// eviction loops need.
void System::touch(cached* c) {
  c->used = frame_;
  // Past this point the list has at least two entries, so newest_ is still valid after the
  // unlinking.
  if (c == newest_) return;
  // Unlink, then append at the newest end.
  if (c->prev) c->prev->next = c->next;
  if (c->next) c->next->prev = c->prev;
  if (oldest_ == c) oldest_ = c->next;
  c->prev = newest_;
  c->next = nullptr;
  newest_->next = c;
  newest_ = c;
}

// The erase must come last, as it destroys c. The size subtracted is the one stored by insert(),
// so the total stays exact. A layout still held elsewhere lives on.
void System::evict(cached* c) {
  if (c->prev) c->prev->next = c->next;
  if (c->next) c->next->prev = c->prev;
  if (oldest_ == c) oldest_ = c->next;
  if (newest_ == c) newest_ = c->prev;
  layoutBytes_ -= c->bytes;
  layouts_.erase(*c->key);
}

void System::dropLayouts() {
  layouts_.clear();
  // The entries died with the map, so the list ends must be reset along with it.
  oldest_ = newest_ = nullptr;
  layoutBytes_ = 0;
}

void System::EndFrame() {
  std::lock_guard lock(mu_);
  for (auto it = recent_.begin(); it != recent_.end();) {
    // Uses the frame that is ending: in frame 20 an entry last used in frame 12 goes.
    it = frame_ - it->second >= kRecentFrames ? recent_.erase(it) : std::next(it);
  }
  // Room made again before a frame fits grows the atlas, however the retries are framed.
  if (!full_[0] && !full_[1]) rooms_ = 0;
  // Counted up before the eviction below, so a layout used in frame 0 is 8 frames idle at the
  // eighth call.
  ++frame_;
  // With no engine yet the cast gives null and the flush is skipped.
  if (auto* f = dynamic_cast<fontForgetter*>(eng_.get()); f && f->fontCount() > kForgetFonts) {
    // The tables filled from the engine's fonts are emptied before it forgets them, and the new
    // generation marks the change. No layouts are left to age, hence the early return.
    ++gen_;
    dropLayouts();
    marks_.clear();
    fonts_.clear();
    glyphs_.clear();
    places_.clear();
    runs_.clear();
    f->forgetFonts();
    return;
  }
  // Under the soft limit only the age limit below removes entries: one used in frame 0 is kept at
  // 240 and goes at 241.
  while (oldest_ && (layoutBytes_ > kHardBytes ||
                     (layoutBytes_ > kSoftBytes && frame_ - oldest_->used >= kIdleFrames))) {
    evict(oldest_);
  }
  while (oldest_ && frame_ - oldest_->used > kMaxAge) evict(oldest_);
}

}  // namespace vexa::text
