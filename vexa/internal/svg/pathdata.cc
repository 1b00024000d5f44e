// Path data: commands and their argument groups, read up to the first error.
#include <cctype>

#include "vexa/internal/svg/geom.h"

namespace vexa::svg {

namespace {

bool isCommand(char c) {
  switch (c) {
    case 'M': case 'm': case 'L': case 'l': case 'H': case 'h': case 'V': case 'v':
    case 'C': case 'c': case 'S': case 's': case 'Q': case 'q': case 'T': case 't':
    case 'A': case 'a': case 'Z': case 'z':
      return true;
    default:
      return false;
  }
}

// Reads n numbers or none as far as the position goes: on failure sc.i is put back, though v may
// already hold some of the new values.
bool readNumbers(scanner& sc, double* v, int n) {
  size_t at = sc.i;
  for (int k = 0; k < n; ++k) {
    sc.skipSep();
    if (!sc.number(v[k])) {
      sc.i = at;
      return false;
    }
  }
  return true;
}

// A flag is exactly one character, so it needs no separator after it: in "a5 5 0 1120 20" the text
// 1120 is read as the flags 1 and 1 and the number 20.
bool readFlag(scanner& sc, bool& f) {
  sc.skipSep();
  if (sc.eat('0')) {
    f = false;
    return true;
  }
  if (sc.eat('1')) {
    f = true;
    return true;
  }
  return false;
}

}  // namespace

// Each turn carries out one command with one group of arguments. An error ends the parse and
// returns what was built so far.
path parsePath(std::string_view d) {
  path p;
  scanner sc{d};
  char cmd = 0;
  char prev = 0;  // upper-case letter of the last command carried out
  point lastCubic, lastQuad;
  for (;;) {
    // Only space is skipped here. A comma is left to readNumbers, so it may separate two groups
    // but not stand before a command letter.
    sc.skipSpace();
    if (sc.done()) break;
    char c = sc.peek();
    if (isCommand(c)) {
      cmd = c;
      // Without a new letter cmd keeps its value, which is how further groups repeat a command. Z
      // takes no arguments, so text after it that is not a command ends the path.
      ++sc.i;
    } else if (cmd == 0 || cmd == 'Z' || cmd == 'z') {
      break;
    }
    if (p.ops.empty() && cmd != 'M' && cmd != 'm') break;
    bool rel = std::islower(static_cast<unsigned char>(cmd)) != 0;
    char up = static_cast<char>(std::toupper(static_cast<unsigned char>(cmd)));
    // Taken once per group, so the control points and the end point of a relative curve are
    // measured from the same place.
    point o = rel ? p.cur : point{};
    auto at = [&](double x, double y) { return point{o.x + x, o.y + y}; };
    double v[7];
    switch (up) {
      case 'M':
        if (!readNumbers(sc, v, 2)) return p;
        p.moveTo(at(v[0], v[1]));
        // Further pairs after a move are lines, relative if the move was.
        cmd = rel ? 'l' : 'L';
        break;
      case 'L':
        if (!readNumbers(sc, v, 2)) return p;
        p.lineTo(at(v[0], v[1]));
        break;
      case 'H':
        if (!readNumbers(sc, v, 1)) return p;
        p.lineTo({rel ? p.cur.x + v[0] : v[0], p.cur.y});
        break;
      case 'V':
        if (!readNumbers(sc, v, 1)) return p;
        p.lineTo({p.cur.x, rel ? p.cur.y + v[0] : v[0]});
        break;
      case 'C': {
        if (!readNumbers(sc, v, 6)) return p;
        point c2 = at(v[2], v[3]);
        p.cubicTo(at(v[0], v[1]), c2, at(v[4], v[5]));
        lastCubic = c2;
        break;
      }
      case 'S': {
        if (!readNumbers(sc, v, 4)) return p;
        point c1 = p.cur;
        // The reflection holds only right after C or S; otherwise lastCubic is stale and the
        // control point stays at the current point. With the current point (10, 0) and the last
        // control (10, 10) it is (10, -10).
        if (prev == 'C' || prev == 'S') c1 = {2 * p.cur.x - lastCubic.x, 2 * p.cur.y - lastCubic.y};
        point c2 = at(v[0], v[1]);
        p.cubicTo(c1, c2, at(v[2], v[3]));
        lastCubic = c2;
        break;
      }
      case 'Q': {
        if (!readNumbers(sc, v, 4)) return p;
        point c1 = at(v[0], v[1]);
        p.quadTo(c1, at(v[2], v[3]));
        lastQuad = c1;
        break;
      }
      case 'T': {
        if (!readNumbers(sc, v, 2)) return p;
        point c1 = p.cur;
        if (prev == 'Q' || prev == 'T') c1 = {2 * p.cur.x - lastQuad.x, 2 * p.cur.y - lastQuad.y};
        p.quadTo(c1, at(v[0], v[1]));
        // Stores the derived control point, so a run of T commands keeps reflecting from one to
        // the next.
        lastQuad = c1;
        break;
      }
      case 'A': {
        size_t start = sc.i;
        bool large, sweep;
        if (!readNumbers(sc, v, 3) || !readFlag(sc, large) || !readFlag(sc, sweep) ||
            !readNumbers(sc, v + 3, 2)) {
          sc.i = start;
          return p;
        }
        p.arcTo(v[0], v[1], v[2], large, sweep, at(v[3], v[4]));
        break;
      }
      case 'Z':
        p.close();
        break;
    }
    prev = up;
  }
  return p;
}

}  // namespace vexa::svg
