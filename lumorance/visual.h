#pragma once

// What one cell shows: a symbol with its attributes and colours and the control text that draws
// it. Visuals are immutable and shared through one cache per terminal, so equal looks are one
// object and the frame writer can compare them by identity first.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lumorance/color.h"

namespace lumorance {

struct VisualParams {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  ColorPair Colors;
  bool operator==(const VisualParams&) const = default;
};

class CharacterVisual {
 public:
  CharacterVisual(std::string symbol, const VisualParams& params);

  std::string Symbol;

  // The symbol drawn in its style, then a reset if it has one.
  std::string Formatted() const;
  std::string_view sgr() const { return {text_, sgrLength_}; }
  bool sameStyle(const CharacterVisual& o) const { return style_ == o.style_; }
  // The packed style sameStyle compares; it never takes kNoStyle.
  uint64_t style() const { return style_; }
  static constexpr uint64_t kNoStyle = ~uint64_t(0);
  // What a frame writes for the visual: the style's escapes, then the symbol.
  size_t drawnLength() const { return drawnLength_; }
  // Whether text() holds the symbol right after the escapes: then kTextRoom bytes may be read
  // from text(), and kSymbolRoom from where the symbol starts, so that a writer copies a fixed
  // size and moves on by the length.
  bool symbolInText() const { return symbolInText_; }
  const char* text() const { return text_; }
  size_t sgrLength() const { return sgrLength_; }
  static constexpr size_t kTextRoom = 64, kSymbolRoom = 8;

 private:
  // What the frame writer reads of a visual comes first, beside the symbol.
  // The attributes and both colours packed in one word, so equal styles compare at once.
  uint64_t style_ = 0;
  uint32_t drawnLength_ = 0;
  uint8_t sgrLength_ = 0;
  bool symbolInText_ = false;

 public:
  bool Bold, Italic, Underline;
  ColorPair Colors;

 private:
  // The style's escapes, then a short symbol, kept in place so that a new visual made mid-run
  // (a colour faded by distance) allocates nothing: three attributes and two colours take at
  // most 50 bytes.
  char text_[kTextRoom];
};

std::unique_ptr<CharacterVisual> NewCharacterVisual(std::string symbol, const VisualParams& params);

void writeSGRColor(std::string& out, const char* prefix, Color c);

struct visualKey {
  std::string symbol;
  VisualParams params;
  bool operator==(const visualKey&) const = default;
};

struct visualKeyHash {
  size_t operator()(const visualKey& k) const;
};

class VisualCache {
 public:
  VisualCache() = default;
  VisualCache(const VisualCache&) = delete;
  VisualCache& operator=(const VisualCache&) = delete;
  ~VisualCache();

  // The shared visual of the pair, made on the first request; lives as long as the cache.
  const CharacterVisual* get(const std::string& symbol, const VisualParams& params);
  size_t size() const { return m.size() + shortCount_; }
  // Asks ahead for where get will look for the pair: a hint only, it changes nothing.
  void readAhead(const std::string& symbol, const VisualParams& params) const;
  // The longest drawnLength of the visuals made here.
  size_t longestDrawn() const { return longestDrawn_; }

 private:
  // Effects ask for a visual per character per frame, mostly of one short symbol: those are
  // found in an open-addressed table of packed keys, without a string's hash or a node's miss.
  struct slot {
    uint64_t symbol = 0, params = 0;
    const CharacterVisual* visual = nullptr;
  };
  const CharacterVisual* insertShort(uint64_t symbol, uint64_t params, const CharacterVisual* v);
  // A new visual in the current block of room; a block holds many, so making one seldom
  // allocates.
  CharacterVisual* make(const std::string& symbol, const VisualParams& params);

  std::vector<slot> slots_;
  size_t shortCount_ = 0;
  static constexpr size_t kBlock = 256;
  struct block {
    alignas(CharacterVisual) std::byte room[sizeof(CharacterVisual) * kBlock];
  };
  std::vector<std::unique_ptr<block>> blocks_;
  size_t usedInLast_ = kBlock;
  size_t longestDrawn_ = 0;
  std::unordered_map<visualKey, const CharacterVisual*, visualKeyHash> m;
};

}  // namespace lumorance
