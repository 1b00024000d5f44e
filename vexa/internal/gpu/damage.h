#pragma once

// Partial redraws on the GPU: a window's drawables are reused, and each still holds the frame
// drawn into it some frames ago. Ages remembers, for up to four drawables, the damage
// accumulated since each was last drawn; Part turns a drawable's damage into the few scissors
// of one partial redraw (grown until effects that read their surroundings are covered) and
// says whether it is worth it; Pipelines adds damage where an op's content is the same but the
// pipeline that draws it changed. Used once per frame on the renderer's thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vexa/internal/gpu/builder.h"
#include "vexa/internal/scene/differ.h"

namespace vexa::gpu {

inline constexpr int maxAges = 4;
inline constexpr size_t maxRects = 8;

// Merges r into rects: a rectangle that, grown by 8 pixels, overlaps r is absorbed (and the
// scan restarts); more than 8 merge the pair whose union adds the least area.
void addRect(std::vector<scene::IntRect>& rects, scene::IntRect r);

class Ages {
 public:
  // Called when a drawable is dropped from the table.
  std::function<void(Texture)> Forget;

  // This frame's damage; whole: the frame was drawn without known damage.
  void Add(std::span<const scene::IntRect> changed, bool whole);
  struct Taken {
    std::span<const scene::IntRect> Rects;
    bool Known = false;
  };
  // The damage since drawable id was last drawn; unknown for a drawable new to the table.
  Taken Take(Texture id);
  bool Has(Texture id) const;
  void Reset();

 private:
  struct age {
    Texture id = 0;
    std::vector<scene::IntRect> changed;
    bool whole = false;
    uint64_t used = 0;
  };
  age bufs_[maxAges];
  int n_ = 0;
  uint64_t frame_ = 0;
  std::vector<scene::IntRect> taken_;
};

class Part {
 public:
  std::vector<Scissor> Rects;

  // grow widens a list of rectangles (it may change, add or remove them).
  using GrowFunc = std::function<void(std::vector<scene::IntRect>&)>;
  // Whether a partial redraw of changed is worth it in a w × h frame.
  bool Set(std::span<const scene::IntRect> changed, int w, int h, const GrowFunc& grow);
  Scissor Bounds() const;
  std::string String() const;

 private:
  std::vector<scene::IntRect> rects_, grown_, next_;
};

class Pipelines {
 public:
  // The damage with the bounds of ops added whose batches now use other pipelines; pipe(i)
  // is the 64-bit key of the pipeline of batch i.
  void Damage(const Builder& b, const std::function<uint64_t(int)>& pipe, const scene::Differ& d,
              std::vector<scene::IntRect>& damage, bool known);
  void Remember() { std::swap(keys_, last_); }
  std::span<const uint64_t> Keys() const { return keys_; }

 private:
  std::vector<uint64_t> keys_, last_;
};

// The SHA-256 of src with every "\r\n" replaced by "\n", as 64 lower-case hex digits.
std::string SourceSum(std::string_view src);

}  // namespace vexa::gpu
