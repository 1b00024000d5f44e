#pragma once

// What one cell shows: a symbol with its attributes and colours and the control text that draws
// it. Visuals are immutable and shared through one cache per terminal, so equal looks are one
// object and the frame writer can compare them by identity first.

#include <cstdint>
#include <memory>
#include <string>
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
  bool Bold, Italic, Underline;
  ColorPair Colors;

  const std::string& Formatted() const { return formatted_; }
  const std::string& sgr() const { return sgr_; }
  bool sameStyle(const CharacterVisual& o) const { return style_ == o.style_; }

 private:
  std::string styleSGR() const;

  std::string formatted_;
  std::string sgr_;
  // The attributes and both colours packed in one word, so equal styles compare at once.
  uint64_t style_ = 0;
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
  // The shared visual of the pair, made on the first request; lives as long as the cache.
  const CharacterVisual* get(const std::string& symbol, const VisualParams& params);
  size_t size() const { return m.size() + owned_.size(); }

 private:
  // Effects ask for a visual per character per frame, mostly of one short symbol: those are
  // found in an open-addressed table of packed keys, without a string's hash or a node's miss.
  struct slot {
    uint64_t symbol = 0, params = 0;
    const CharacterVisual* visual = nullptr;
  };
  const CharacterVisual* insertShort(uint64_t symbol, uint64_t params, std::unique_ptr<CharacterVisual> v);

  std::vector<slot> slots_;
  std::vector<std::unique_ptr<CharacterVisual>> owned_;
  std::unordered_map<visualKey, std::unique_ptr<CharacterVisual>, visualKeyHash> m;
};

}  // namespace lumorance
