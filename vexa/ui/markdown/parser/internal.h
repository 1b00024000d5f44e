#pragma once

// Pieces shared by the parser's files: the line scanners and character tables, the inline
// parser and the block parser.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vexa/ui/markdown/parser/parser.h"

namespace vexa::ui::markdown::parser {

// --- Character tables and scanners ------------------------------------------------------

struct tables {
  std::array<bool, 256> hrefSafe{};
  std::array<bool, 256> special{};
};
const tables& charTables();
bool isHTMLBlockTag(std::string_view name);  // any ASCII case

inline bool isASCIIPunct(unsigned char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}
inline bool isLetter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool isAlnum(unsigned char c) { return isLetter(c) || isDigit(c); }
inline bool isSpaceTab(unsigned char c) { return c == ' ' || c == '\t'; }
inline bool isLineEnd(unsigned char c) { return c == '\n' || c == '\r'; }
// Byte at i, or '\n' past the end.
inline char at(std::string_view s, size_t i) { return i < s.size() ? s[i] : '\n'; }

// Unicode classes of the character starting at s (whitespace: tab, newline, form feed,
// carriage return, space or Zs; punctuation: ASCII punctuation or P or S).
bool isUnicodeSpace(char32_t c);
bool isUnicodePunct(char32_t c);
bool isUnicodePunctP(char32_t c);  // category P only
bool isUnicodeAlnum(char32_t c);

int scanATXStart(std::string_view line, int pos);
int scanOpenFence(std::string_view line, int pos);
int scanFootnoteDef(std::string_view line, int pos);
int scanHTMLBlockStart(std::string_view line, int pos);
int scanHTMLBlockStart7(std::string_view line, int pos);
bool htmlBlockEnds(int kind, std::string_view text);
int scanTagName(std::string_view s, int pos);
int scanOpenTag(std::string_view s, int pos);
int scanClosingTag(std::string_view s, int pos);

struct htmlMemo {
  int pi = -1, comment = -1, cdata = -1, decl = -1;
  int64_t steps = 0;
  void reset() { pi = comment = cdata = decl = -1, steps = 0; }
  int until(std::string_view s, int pos, int skip, std::string_view term, int& memo);
};
int scanHTMLTag(std::string_view s, int pos, htmlMemo& memo);

bool scanDelimiterRow(std::string_view line, std::vector<Align>* aligns);
std::vector<std::pair<int, int>> splitRow(std::string_view line);
std::string unescapeString(std::string_view s);
int scanEntity(std::string_view s, int pos, std::string* out);
int literalToSource(std::string_view source, std::string_view text, int j);

// --- Inline parser ------------------------------------------------------------------------

// A node of the working tree. A link's destination and title are kept beside the nodes (few
// nodes have them), so that the many of a long paragraph stay small.
struct inode {
  InlineKind kind = InlineText;
  bool auto_ = false, display = false, plain = false;
  int start = 0, end = 0;
  int parent = -1, first = -1, last = -1, prev = -1, next = -1;
  int link = -1;  // index into the parser's links
  std::string text;
};

struct linkTarget {
  std::string dest, title;
};

struct delim {
  char c = 0;
  int n = 0, orig = 0;
  int node = -1;
  int prev = -1, next = -1;
  bool canOpen = false, canClose = false;
  int at = 0;
};

struct bracket {
  int node = -1;
  int prev = -1;
  int index = 0;
  bool image = false;
  bool bracketAfter = false;
};

struct leftoverRun {
  char c = 0;
  int n = 0, orig = 0, at = 0;
};

class inlineParser {
 public:
  explicit inlineParser(Document* d) : d(d) {}

  // The inline nodes of block i and the labels it looked up.
  void parse(int i, bool heal, std::vector<Inline>* out, std::vector<std::string>* labelsOut);
  void run(std::string_view s);
  int parseReference(std::string_view s, int at);

  Document* d;
  Extensions ext = 0;
  std::string_view s;
  int pos = 0;
  std::vector<inode> nodes;
  std::vector<linkTarget> links;
  std::vector<delim> dl;
  int last = -1;
  std::vector<bracket> br;
  int lastB = -1;
  int linked = 0;
  std::vector<int> backticks = std::vector<int>(1001, -1);
  bool scannedBackticks = false;
  htmlMemo html;
  int noMath = -1, noDollar = -1, noParen = -1, noBracket = -1;
  int openMath = -1, openDollar = -1;
  int hide = -1;
  std::vector<std::string> labels;
  std::unordered_set<std::string> labelSet;
  std::vector<leftoverRun> leftover;

  // Healing (heal.cc).
  // Heals text into healBuf and parses it; gives the real text's length and whether that
  // parse is final (else healBuf holds the completed text to parse again).
  struct healed {
    int real = 0;
    bool final = false;
  };
  healed heal(std::string_view text);
  std::string healBuf;
  int noQuote[2] = {-1, -1};
  std::vector<int> touchedTicks;
  std::string_view textOf(int n) const {
    const inode& x = nodes[static_cast<size_t>(n)];
    return x.plain ? s.substr(static_cast<size_t>(x.start), static_cast<size_t>(x.end - x.start)) : std::string_view(x.text);
  }

 private:
  friend struct inlineTestAccess;
  int newNode(InlineKind k, int start, int end);
  void setLink(int n, std::string dest, std::string title = {});
  // Hands back the working memory of a long block, so that it is not kept for the short ones.
  void release();
  void append(int parent, int n);
  void insertAfter(int at, int n);
  void unlink(int n);
  void addText(int start, int end);
  int addLiteral(int start, int end, std::string text);
  void parseInline();
  void lineBreak();
  void backslash();
  void codeSpan();
  bool dollarMath();
  void angle();
  void textRun();
  void handleDelim(char c);
  void addBracket(bool image);
  void parseCloseBracket();
  void processEmphasis(int bottom, bool final);
  void insertEmphasis(int opener, int& closer);
  void insertStrike(int opener, int& closer);
  void removeDelim(int i);
  int skipSpace();
  bool linkDest(std::string* out);
  bool linkTitle(std::string* out);
  int linkLabel(int p);
  void joinTexts();
  bool wwwLink();
  bool urlLink();
  void emailLinks(int n);
  void splitEmails(int c);
  void addAutolink(int a, int b, std::string dest);
  void addLabel(const std::string& key);
  void flatten(int base, int healFrom, const sourceMap& m, std::vector<Inline>* out);
};

// Autolink helpers (autolink.cc).
bool isHostChar(std::string_view s);
int checkDomain(std::string_view data, bool shortOK);
int autolinkDelim(std::string_view data, int end);
struct emailFound {
  int a = 0, b = 0;
  bool mailto = false, ok = false;
};
emailFound findEmail(std::string_view data);

// Healing helpers (heal.cc).
std::string_view trimTrailingMarkers(std::string_view text);
std::string pendingLink(std::string_view text);
int openCodeSpan(std::string_view text);
bool wordInside(std::string_view text, int position, int length);

// --- Block parser ---------------------------------------------------------------------------

class blockParser {
 public:
  explicit blockParser(Document* d);
  void processLine(int start, int end);
  int finalize(int i);
  void finish();  // finalizes every block still open at the end
  int current = 0;

 private:
  Document* d;
  std::string_view src;
  Extensions ext;
  std::string_view ln;
  int lineStart = 0;
  int lineNum = 0;
  int offset = 0, column = 0, firstNonspace = 0, firstNonspaceColumn = 0, indent = 0;
  bool blank = false, partiallyConsumedTab = false;
  // The item just opened on this line has a task marker.
  bool taskOpened = false;
  int thematicBreakKillPos = 0;
  int lastMatchedContainer = 0;
  bool lineQuiet = false;
  bool allClosed = true;

  Block& b(int i) { return d->blocks[static_cast<size_t>(i)]; }
  // A block's content lines changed: its content text is read again.
  static void contentChanged(Block& x) {
    x.textS = -1;
    if (inlineCache* ic = x.cache.get()) ic->text.clear();
  }
  char peek(int i) const { return at(ln, static_cast<size_t>(i)); }
  int addChild(int parent, Kind kind, int start);
  void closeUnmatched();
  void addLine(int i);
  void addSeg(int i, int start, int end, int pad, bool cell);
  void findFirstNonspace();
  void advanceOffset(int count, bool columns);
  int checkOpenBlocks(bool* allMatched, bool* done);
  void openNewBlocks(int* container, bool allMatched);
  void addTextToContainer(int container);
  bool blockQuotePrefix();
  bool listItemStart(int* container);
  void taskMarker(int item);
  bool mathStart(int* container);
  bool tableStart(int* container);
  void tableRow(int table);
  void addCells(int row, int lineOff, std::string_view text, const std::vector<std::pair<int, int>>& cells,
                int lineEnd);
  void addHeadingText(int i);
  int scanThematicBreak(int i);
  bool resolveDefinitions(int i);
  bool endsWithBlankLine(int i);
  bool canContain(Kind parent, Kind child) const;
};

}  // namespace vexa::ui::markdown::parser
