#pragma once

// A held file edit as the rows of a monospaced review box of a given width in cells, and
// the record of which rows have been on screen at that width. No state, no input or
// output; the UI thread calls it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/integration/editbody.h"

namespace dravo::editreview {

// What a review row shows.
enum Kind : int64_t {
  KindHead = 0,  // a hunk's number and notes
  KindOld = 1,  // "- " rows of the replaced text
  KindNew = 2,  // "+ " rows of the replacement
  KindNote = 3,  // a side does not end in a line break
};

struct Line {
  int Hunk = 0;
  Kind kind = KindHead;
  std::string Text;   // prefix included, already wrapped
  bool Cont = false;  // continues the row before
  bool operator==(const Line&) const = default;
};

// Which rows were seen at the width they were laid out for; left only decreases.
struct Review {
  int width = 0;
  std::vector<bool> seen;
  int left = 0;
};

// The rows of the edit at width cells; none below 20.
std::vector<Line> Lines(const kelvo::integration::EditBody& e, int width);

std::unique_ptr<Review> New(int n, int width);
// Marks rows from..to-1 seen when the width is the review's; a null review does nothing.
void Shown(Review* r, int width, int from, int to);
bool Complete(const Review* r);
int Left(const Review* r);
int Width(const Review* r);

// Cells a text takes in a terminal, by grapheme cluster; escape sequences take none.
int Cells(std::string_view s);
// Word wrap at spaces (a word wider than w is broken inside) and hard wrap exactly at w
// cells keeping spaces; both split at "\n" into rows and carry escape sequences whole.
std::vector<std::string> WordWrap(std::string_view s, int w);
std::vector<std::string> HardWrap(std::string_view s, int w);

// One source line made safe to show: tabs to spaces at stops of 4, trailing blanks as
// visible marks.
std::string visible(std::string_view line);

}  // namespace dravo::editreview
