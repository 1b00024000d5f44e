#include "lumorance/terminal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumorance {

Character* Terminal::allocate(std::string symbol, Coord coord) {
  int n = int(Characters.size());
  fields.add();
  auto c = newCharacter(n, std::move(symbol), coord, &visuals, fields, n);
  c->animation.existingColorHandling = Config.existingColorHandling;
  Characters.push_back(std::move(c));
  return Characters.back().get();
}

Character* Terminal::AddCharacter(std::string symbol, Coord coord) {
  Character* c = allocate(std::move(symbol), coord);
  AddedCharacters.push_back(c);
  return c;
}

void Terminal::IndexInputCoords() {
  gridWidth_ = std::max(canvas.Right, 0);
  gridHeight_ = std::max(canvas.Top, 0);
  inputGrid_.assign(size_t(gridWidth_) * size_t(gridHeight_), nullptr);
  gridHoldsAll_ = true;
  for (const auto& [at, ch] : byInputCoord) {
    if (at.Column >= 1 && at.Column <= gridWidth_ && at.Row >= 1 && at.Row <= gridHeight_) {
      inputGrid_[size_t(at.Row - 1) * size_t(gridWidth_) + size_t(at.Column - 1)] = ch;
    } else {
      gridHoldsAll_ = false;
    }
  }
  gridOf_ = byInputCoord.size();
}

Character* Terminal::CharacterAtInputCoord(Coord c) const {
  if (!inputGrid_.empty() && gridOf_ == byInputCoord.size() && c.Column >= 1 && c.Column <= gridWidth_ &&
      c.Row >= 1 && c.Row <= gridHeight_) {
    return inputGrid_[size_t(c.Row - 1) * size_t(gridWidth_) + size_t(c.Column - 1)];
  }
  // Off the grid, when every character is on it, there is none to find.
  if (!inputGrid_.empty() && gridOf_ == byInputCoord.size() && gridHoldsAll_) return nullptr;
  auto it = byInputCoord.find(c);
  return it == byInputCoord.end() ? nullptr : it->second;
}

std::vector<Character*> Terminal::Neighbors(const Character& c) const {
  std::vector<Character*> out;
  Coord p = c.InputCoord;
  for (Coord n : {Coord{p.Column, p.Row + 1}, Coord{p.Column + 1, p.Row}, Coord{p.Column, p.Row - 1},
                  Coord{p.Column - 1, p.Row}}) {
    if (Character* x = CharacterAtInputCoord(n)) out.push_back(x);
  }
  return out;
}

void Terminal::SetCharacterVisibility(Character& c, bool isVisible) {
  if (c.IsVisible == isVisible) return;
  c.IsVisible = isVisible;
  fields.visible(size_t(c.index)) = isVisible;
  const size_t k = size_t(c.index);
  if (visibleAt_.size() <= k) visibleAt_.resize(std::max(Characters.size(), k + 1));
  if (isVisible) {
    visibleAt_[k] = visible.size();
    visible.push_back(&c);
    return;
  }
  // Where it was put, unless the list was changed from outside.
  if (const size_t i = visibleAt_[k]; i < visible.size() && visible[i] == &c) {
    visible[i] = visible.back();
    visibleAt_[size_t(visible[i]->index)] = i;
    visible.pop_back();
    return;
  }
  auto it = std::find(visible.begin(), visible.end(), &c);
  if (it != visible.end()) {
    *it = visible.back();
    if (it != visible.end() - 1) visibleAt_[size_t((*it)->index)] = size_t(it - visible.begin());
    visible.pop_back();
  }
}

std::vector<Character*> Terminal::CollectCharacters(CharacterFilter f) const {
  std::vector<Character*> out;
  if (f.Input) out.insert(out.end(), InputCharacters.begin(), InputCharacters.end());
  if (f.InnerFill) out.insert(out.end(), InnerFillCharacters.begin(), InnerFillCharacters.end());
  if (f.OuterFill) out.insert(out.end(), OuterFillCharacters.begin(), OuterFillCharacters.end());
  if (f.Added) out.insert(out.end(), AddedCharacters.begin(), AddedCharacters.end());
  return out;
}

namespace {

bool topFirst(const Character* a, const Character* b) {
  if (a->InputCoord.Row != b->InputCoord.Row) return a->InputCoord.Row > b->InputCoord.Row;
  return a->InputCoord.Column < b->InputCoord.Column;
}

bool bottomFirst(const Character* a, const Character* b) {
  if (a->InputCoord.Row != b->InputCoord.Row) return a->InputCoord.Row < b->InputCoord.Row;
  return a->InputCoord.Column < b->InputCoord.Column;
}

}  // namespace

std::vector<Character*> Terminal::GetCharacters(Rng& rng, CharacterFilter filter,
                                                CharacterSort order) const {
  std::vector<Character*> chars = CollectCharacters(filter);
  std::stable_sort(chars.begin(), chars.end(), topFirst);
  switch (order) {
    case SortTopToBottomLeftToRight: break;
    case SortTopToBottomRightToLeft:
      std::stable_sort(chars.begin(), chars.end(), bottomFirst);
      std::reverse(chars.begin(), chars.end());
      break;
    case SortBottomToTopLeftToRight: std::stable_sort(chars.begin(), chars.end(), bottomFirst); break;
    case SortBottomToTopRightToLeft: std::reverse(chars.begin(), chars.end()); break;
    case SortOutsideRowToMiddle:
    case SortMiddleRowToOutside: {
      std::vector<Character*> out;
      out.reserve(chars.size());
      size_t lo = 0, hi = chars.size();
      while (lo < hi) {
        out.push_back(chars[lo++]);
        if (lo < hi) out.push_back(chars[--hi]);
      }
      if (order == SortMiddleRowToOutside) std::reverse(out.begin(), out.end());
      chars.swap(out);
      break;
    }
    case SortRandom: rng.Shuffle(chars); break;
  }
  return chars;
}

std::vector<std::vector<Character*>> Terminal::GetCharactersGrouped(CharacterFilter filter,
                                                                   CharacterGroup grouping) const {
  std::vector<Character*> chars = CollectCharacters(filter);
  std::stable_sort(chars.begin(), chars.end(), bottomFirst);
  const Canvas& cv = canvas;
  auto buckets = [&](int first, int last, auto key) {
    std::vector<std::vector<Character*>> groups;
    if (last < first) return groups;
    groups.resize(size_t(last - first + 1));
    for (Character* c : chars) {
      int k = key(c);
      if (k < first || k > last) continue;
      groups[size_t(k - first)].push_back(c);
    }
    std::erase_if(groups, [](const auto& g) { return g.empty(); });
    return groups;
  };
  auto column = [](const Character* c) { return c->InputCoord.Column; };
  auto row = [](const Character* c) { return c->InputCoord.Row; };
  auto sum = [](const Character* c) { return c->InputCoord.Column + c->InputCoord.Row; };
  auto diff = [](const Character* c) { return c->InputCoord.Column - c->InputCoord.Row; };
  auto centre = [&](const Character* c) {
    return std::abs(c->InputCoord.Column - cv.TextCenter.Column) +
           std::abs(c->InputCoord.Row - cv.TextCenter.Row);
  };
  std::vector<std::vector<Character*>> groups;
  bool reversed = false;
  switch (grouping) {
    case GroupColumnRightToLeft: reversed = true; [[fallthrough]];
    case GroupColumnLeftToRight: groups = buckets(0, cv.Right, column); break;
    case GroupRowTopToBottom: reversed = true; [[fallthrough]];
    case GroupRowBottomToTop: groups = buckets(0, cv.Top, row); break;
    case GroupDiagonalTopRightToBottomLeft: reversed = true; [[fallthrough]];
    case GroupDiagonalBottomLeftToTopRight: groups = buckets(0, cv.Top + cv.Right, sum); break;
    case GroupDiagonalBottomRightToTopLeft: reversed = true; [[fallthrough]];
    case GroupDiagonalTopLeftToBottomRight:
      groups = buckets(cv.Left - cv.Top, cv.Right - cv.Bottom, diff);
      break;
    case GroupOutsideToCenter: reversed = true; [[fallthrough]];
    case GroupCenterToOutside: {
      int largest = -1;
      for (Character* c : chars) largest = std::max(largest, centre(c));
      groups = buckets(0, largest, centre);
      break;
    }
    default: return groups;
  }
  if (reversed) std::reverse(groups.begin(), groups.end());
  return groups;
}

namespace {

static_assert(CharacterFields::kBlock % 64 == 0);

// Bit i set when flags[i] is, for 64 flags of 0 or 1.
uint64_t setFlags(const bool* flags) {
  uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int q = 0; q < 4; q++) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flags + 16 * q));
    bits |= uint64_t(uint16_t(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)))) << (16 * q);
  }
#else
  for (int i = 0; i < 64; i++) bits |= uint64_t(flags[i]) << i;
#endif
  return bits;
}

}  // namespace

void Terminal::paint() {
  int width = canvas.Right, height = canvas.Top;
  size_t cells = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  // Apart: the cells swap with the last frame's after each frame text.
  if (cellLayers_.size() < cells) cellLayers_.resize(cells);
  if (cellVisuals_.size() < cells) cellVisuals_.resize(cells);
  std::fill(cellVisuals_.begin(), cellVisuals_.begin() + long(cells), nullptr);
  // No layer is below the lowest: an empty cell goes to the first character on it.
  std::fill(cellLayers_.begin(), cellLayers_.begin() + long(cells), std::numeric_limits<int>::min());
  const unsigned across = unsigned(std::max(width, 0)), down = unsigned(std::max(height, 0));
  // Walked by field in index order, which is ID order: a later character of the same layer
  // takes the cell, so the result is that of the highest layer, then the highest ID.
  for (size_t b = 0; b < fields.blocks(); b++) {
    const CharacterFields::block& f = fields.at(b);
    const size_t n = fields.countIn(b);
    // Flags 64 at a time, as bits walked lowest first: effects with many characters hidden at
    // once (bits waiting to be sent, particles) skip those by the word, and a word of shown
    // ones costs no test per flag.
    auto put = [&](size_t k) {
      const Coord p = f.coord[k];
      // Off the canvas on either side is one unsigned comparison.
      if (unsigned(p.Column - 1) >= across || unsigned(p.Row - 1) >= down) return;
      const size_t i = size_t(p.Row - 1) * size_t(width) + size_t(p.Column - 1);
      const int layer = f.layer[k];
      if (layer >= cellLayers_[i]) {
        cellLayers_[i] = layer;
        cellVisuals_[i] = f.visual[k];
      }
    };
    for (size_t k0 = 0; k0 < n; k0 += 64) {
      uint64_t shown = setFlags(f.visible + k0);
      // All shown, as text mostly is: no bits to walk. Flags past the last character read as
      // hidden, so these 64 are all characters.
      if (shown == ~uint64_t(0)) {
        for (size_t k = k0; k < k0 + 64; k++) put(k);
        continue;
      }
      for (; shown != 0; shown &= shown - 1) put(k0 + size_t(__builtin_ctzll(shown)));
    }
  }
}

const std::vector<std::vector<const CharacterVisual*>>& Terminal::FrameRows() {
  paint();
  int width = canvas.Right, height = canvas.Top;
  rows_.resize(size_t(std::max(height, 0)));
  for (int r = 0; r < height; r++) {
    auto& row = rows_[size_t(r)];
    row.assign(size_t(width), nullptr);
    int canvasRow = height - r;
    const CharacterVisual* const* cells = cellVisuals_.data() + size_t(canvasRow - 1) * size_t(width);
    std::copy(cells, cells + width, row.begin());
  }
  return rows_;
}

namespace {

constexpr char kReset[] = "\x1b[0m";
constexpr size_t kResetLen = sizeof(kReset) - 1;
constexpr char kSpaces[] = "                ";
constexpr size_t kSpacesLen = sizeof(kSpaces) - 1;
// A stretch's spaces may run past it into the room kept after the frame.
static_assert(kSpacesLen <= CharacterVisual::kTextRoom);

// The last frame's cells and text, whose rows are copied where the cells are the same.
struct rowsBefore {
  const CharacterVisual* const* cells = nullptr;
  const char* text = nullptr;
  const size_t* starts = nullptr;
};

// The first cell from c on, before end, that shows something, or end.
const CharacterVisual* const* emptyUntil(const CharacterVisual* const* c, const CharacterVisual* const* end) {
#if defined(__SSE2__)
  // Empty cells come in stretches: found four at a time, a null visual being eight zero bytes,
  // eight mask bits.
  const __m128i zero = _mm_setzero_si128();
  for (; end - c >= 4; c += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 2));
    const unsigned nulls = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero))) |
                           unsigned(_mm_movemask_epi8(_mm_cmpeq_epi32(b, zero))) << 16;
    if (nulls != 0xFFFFFFFFu) return c + __builtin_ctz(~nulls) / 8;
  }
#endif
  while (c != end && !*c) c++;
  return c;
}

// The frame text of the cells, bottom row first in memory, top row first in the text, into out,
// which has room for it and CharacterVisual::kTextRoom more: a short symbol and its escapes go
// as one fixed-size copy. Stops at a cell whose visual draws longer than longest, giving
// nothing. Where each row starts, its line break first, goes to starts, and the end after.
std::optional<size_t> writeCells(char* out, const CharacterVisual* const* cells, int width, int height,
                                 size_t longest, rowsBefore before, size_t* starts) {
  char* p = out;
  auto put = [&p](std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    p += s.size();
  };
  auto reset = [&p] {
    std::memcpy(p, kReset, kResetLen);
    p += kResetLen;
  };
  for (int canvasRow = height; canvasRow >= 1; canvasRow--) {
    const size_t k = size_t(height - canvasRow);
    starts[k] = size_t(p - out);
    const size_t at = size_t(canvasRow - 1) * size_t(width);
    const CharacterVisual* const* row = cells + at;
    // Visuals are immutable and live as long as the frame's cache: the same ones draw the same.
    if (before.cells && std::memcmp(row, before.cells + at, size_t(width) * sizeof *row) == 0) {
      const size_t n = before.starts[k + 1] - before.starts[k];
      std::memcpy(p, before.text + before.starts[k], n);
      p += n;
      continue;
    }
    if (canvasRow != height) *p++ = '\n';
    // The style of the run being written, kNoStyle when the last cell drew none.
    uint64_t run = CharacterVisual::kNoStyle;
    const CharacterVisual* const* const rowEnd = row + width;
    for (const CharacterVisual* const* c = row; c != rowEnd; c++) {
      const CharacterVisual* v = *c;
      if (!v) {
        if (run != CharacterVisual::kNoStyle) {
          reset();
          run = CharacterVisual::kNoStyle;
        }
        // Written sixteen spaces at a time, the few past the stretch within the room kept
        // after the frame and overwritten: most stretches take one copy.
        const CharacterVisual* const* end = emptyUntil(c + 1, rowEnd);
        const size_t n = size_t(end - c);
        std::memcpy(p, kSpaces, kSpacesLen);
        for (size_t i = kSpacesLen; i < n; i += kSpacesLen) std::memcpy(p + i, kSpaces, kSpacesLen);
        p += n;
        c = end - 1;
        continue;
      }
      if (v->drawnLength() > longest) [[unlikely]] return std::nullopt;
      if (v->style() == run) {
        if (v->symbolInText()) {
          std::memcpy(p, v->text() + v->sgrLength(), CharacterVisual::kSymbolRoom);
          p += v->drawnLength() - v->sgrLength();
        } else {
          put(v->Symbol);
        }
        continue;
      }
      if (run != CharacterVisual::kNoStyle) reset();
      run = v->sgrLength() != 0 ? v->style() : CharacterVisual::kNoStyle;
      if (v->symbolInText()) {
        // A colour's escapes and a short symbol fit the first half of the room.
        if (v->drawnLength() <= CharacterVisual::kTextRoom / 2) {
          std::memcpy(p, v->text(), CharacterVisual::kTextRoom / 2);
        } else {
          std::memcpy(p, v->text(), CharacterVisual::kTextRoom);
        }
        p += v->drawnLength();
      } else {
        put(v->sgr());
        put(v->Symbol);
      }
    }
    if (run != CharacterVisual::kNoStyle) reset();
  }
  starts[height] = size_t(p - out);
  return size_t(p - out);
}

}  // namespace

const std::string& Terminal::FrameView() {
  paint();
  const int width = std::max(canvas.Right, 0), height = std::max(canvas.Top, 0);
  const size_t cells = size_t(width) * size_t(height);
  // Room for the longest frame these cells can give: a reset before each cell and after each
  // row, beside each cell's style and symbol. Bounded by the longest visual the terminal's
  // cache made, which spares a pass over the cells; one from elsewhere that draws longer has
  // the cells measured.
  const size_t longest = std::max<size_t>(visuals.longestDrawn(), 1);
  size_t room = size_t(height) * (1 + kResetLen) + cells * (kResetLen + longest);
  rowStarts_.resize(size_t(height) + 1);
  // The last frame's rows fit the room only when none of its cells draws longer than the
  // room allows for.
  const bool sameCanvas = shown_.longest != 0 && shown_.width == width && shown_.height == height;
  auto before = [&](size_t bound) {
    if (!sameCanvas || shown_.longest > bound) return rowsBefore{};
    return rowsBefore{shown_.cells.data(), shown_.text.data(), shown_.rowStarts.data()};
  };
  size_t bound = longest;
  bool written = false;
  frameBuffer_.resize_and_overwrite(room + CharacterVisual::kTextRoom, [&](char* out, size_t) {
    std::optional<size_t> n = writeCells(out, cellVisuals_.data(), width, height, longest, before(longest), rowStarts_.data());
    written = n.has_value();
    return n.value_or(0);
  });
  if (!written) {
    room = size_t(height) * (1 + kResetLen);
    for (size_t i = 0; i < cells; i++) {
      const CharacterVisual* v = cellVisuals_[i];
      room += kResetLen + (v ? v->drawnLength() : 1);
    }
    bound = std::numeric_limits<size_t>::max();
    frameBuffer_.resize_and_overwrite(room + CharacterVisual::kTextRoom, [&](char* out, size_t) {
      return *writeCells(out, cellVisuals_.data(), width, height, bound, before(bound), rowStarts_.data());
    });
  }
  // The frame just written becomes the last one; its buffers take the next.
  std::swap(cellVisuals_, shown_.cells);
  std::swap(rowStarts_, shown_.rowStarts);
  std::swap(frameBuffer_, shown_.text);
  shown_.width = width;
  shown_.height = height;
  shown_.longest = bound;
  return shown_.text;
}

std::string Terminal::Frame() { return FrameView(); }

}  // namespace lumorance
