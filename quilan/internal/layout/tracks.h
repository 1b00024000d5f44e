#pragma once

// The plain track packer for very large rank gaps: every piece takes the lowest track where its
// run fits, pieces sharing an end may share a track. Free runs are indexed by a segment tree
// over blocks of 64 tracks whose nodes hold treaps.

#include <cstdint>
#include <utility>
#include <vector>

namespace quilan::layout {

struct coverRun {
  int32_t a, b, f, t;
};

struct freeNode {
  int32_t a, b, tr, most, left, right;
  uint32_t prio;
};

class freeRuns {
 public:
  explicit freeRuns(int tracks);  // newFreeRuns
  template <class Holds>
  int lowest(int32_t l, int32_t s, Holds holds) const;
  void add(int32_t a, int32_t b, int32_t tr);
  void remove(int32_t a, int32_t b, int32_t tr);

  // Exposed for the tests.
  int size() const { return size_; }
  const std::vector<freeNode>& nodes() const { return nodes_; }
  const std::vector<int32_t>& unused() const { return unused_; }
  int32_t alloc(int32_t a, int32_t b, int32_t tr);
  int32_t del(int32_t x, int32_t a, int32_t tr);  // delete
  int32_t root(int i) const { return root_[i]; }
  int32_t reach(int32_t x, int32_t l) const;

 private:
  bool before(const freeNode& x, int32_t a, int32_t tr) const {
    return x.a < a || (x.a == a && x.tr < tr);
  }
  void pull(int32_t x);
  void pullPath(std::vector<int32_t>& path);
  std::pair<int32_t, int32_t> split(int32_t x, int32_t a, int32_t tr);
  int32_t join(int32_t l, int32_t r);
  int32_t insert(int32_t x, int32_t n);

  int size_ = 1;
  std::vector<int32_t> root_;
  std::vector<freeNode> nodes_;
  std::vector<int32_t> unused_;
  uint32_t seed_ = 2654435769u;
  std::vector<int32_t> path_, splitPath_;  // reused search paths
};

template <class Holds>
int freeRuns::lowest(int32_t l, int32_t s, Holds holds) const {
  if (reach(root_[1], l) < s) return -1;
  int i = 1;
  while (i < size_) i = reach(root_[2 * i], l) >= s ? 2 * i : 2 * i + 1;
  int tr = (i - size_) * 64;
  for (int k = 0; k < 64; k++, tr++)
    if (holds(tr)) return tr;
  return -1;  // the covering run's track always accepts; kept for safety
}

std::vector<double> distinct(std::vector<double> vs);
std::vector<int32_t> insertSorted(std::vector<int32_t> list, int32_t v);
// Lays a piece over the runs r of track tr (changed in place), keeping free exact.
void cover(std::vector<coverRun>& r, std::vector<coverRun>& scratch, int32_t l,
                            int32_t s, int32_t f, int32_t t, int32_t cells, int32_t tr,
                            freeRuns& free);

// Places the pieces of seq (widest first) on tracks; (0, false) when the input is refused.
std::pair<int, bool> plainTracks(const std::vector<int>& seq, const std::vector<double>& from,
                                 const std::vector<double>& to, const std::vector<double>& LO,
                                 const std::vector<double>& HI, std::vector<int>& track);

}  // namespace quilan::layout
