#pragma once

// An incremental CommonMark parser with the table, task list, strikethrough, autolink,
// footnote and math extensions. A Document keeps its source, one flat array of blocks whose
// content lines are segments of the source, and re-parses after Set, Append and Edit only what
// a change can reach. Inlines are parsed when asked for and kept across re-parses. All
// positions are byte offsets into the source; a source is at most 2^31 - 1 bytes.
//
// A Document is used by one thread at a time (reading inlines fills caches).

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::ui::markdown::parser {

enum Kind : uint8_t {
  Root = 0,
  Paragraph = 1,
  Heading = 2,
  ThematicBreak = 3,
  CodeBlock = 4,
  HTMLBlock = 5,
  Quote = 6,
  List = 7,
  Item = 8,
  Table = 9,
  TableRow = 10,
  TableCell = 11,
  FootnoteDefinition = 12,
  MathBlock = 13,
};
const char* String(Kind k);

using Extensions = uint32_t;
inline constexpr Extensions Tables = 0x1;
inline constexpr Extensions TaskLists = 0x2;
inline constexpr Extensions Strikethrough = 0x4;
inline constexpr Extensions Autolinks = 0x8;
inline constexpr Extensions Footnotes = 0x10;
inline constexpr Extensions Math = 0x20;
inline constexpr Extensions DollarMath = 0x40;  // only together with Math

enum Task : uint8_t { NoTask = 0, TaskUnchecked = 1, TaskChecked = 2 };
enum Align : uint8_t { AlignNone = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };

enum InlineKind : uint8_t {
  InlineText = 0,
  InlineSoftBreak = 1,
  InlineLineBreak = 2,
  InlineCode = 3,
  InlineEmphasis = 4,
  InlineStrong = 5,
  InlineStrikethrough = 6,
  InlineLink = 7,
  InlineImage = 8,
  InlineHTML = 9,
  InlineMath = 10,
  InlineFootnoteRef = 11,
};
const char* String(InlineKind k);

// A text most values leave empty, one word then: a paragraph of a hundred thousand inlines
// holds few links and fewer titles.
class rareText {
 public:
  rareText() = default;
  rareText(std::string_view s) : p_(s.empty() ? nullptr : new std::string(s)) {}
  rareText(const std::string& s) : rareText(std::string_view(s)) {}
  rareText(const char* s) : rareText(std::string_view(s)) {}
  rareText(const rareText& o) : rareText(o.view()) {}
  rareText(rareText&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  rareText& operator=(rareText o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~rareText() { delete p_; }

  std::string_view view() const { return p_ != nullptr ? std::string_view(*p_) : std::string_view(); }
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
  bool empty() const { return p_ == nullptr || p_->empty(); }
  size_t size() const { return view().size(); }
  bool starts_with(char c) const { return view().starts_with(c); }
  bool starts_with(std::string_view t) const { return view().starts_with(t); }
  std::string substr(size_t at, size_t n = std::string::npos) const { return std::string(view().substr(at, n)); }
  bool operator==(const rareText& o) const { return view() == o.view(); }
  bool operator==(std::string_view o) const { return view() == o; }
  friend std::string operator+(const std::string& a, const rareText& b) { return a + std::string(b.view()); }
  friend std::ostream& operator<<(std::ostream& os, const rareText& t) { return os << t.view(); }

 private:
  std::string* p_ = nullptr;
};

// One node of a block's inline list, in pre-order; the children of node i are i+1 up to
// Next-1.
struct Inline {
  InlineKind Kind = InlineText;
  std::string Text;
  rareText Dest;
  rareText Title;
  int Start = 0, End = 0;
  int Next = 0;
  bool Auto = false;
  bool Display = false;
  bool Pending = false;
  bool operator==(const Inline&) const = default;
};

// The parser's working state of a block, kept small: a document holds one per block, and a
// few megabytes of list items make millions of blocks.
struct blockState {
  int32_t firstLine = 0;
  int32_t joined = 0;
  int32_t lastChild = -1;
  int32_t prev = -1;
  int32_t startLine = 0;
  union {
    int32_t fenceLength = 0;  // a fenced code block
    int32_t columns;          // a table
  };
  int8_t markerIndent = 0;  // a list marker's indent and width with its spaces: a few columns
  int8_t padding = 0;
  int8_t fenceOffset = 0;
  int8_t htmlType = 0;
  char fenceChar = 0;
  bool open : 1 = false;
  bool lastLineBlank : 1 = false;
  bool lineChecked : 1 = false;
  bool quiet : 1 = false;
  bool tableTried : 1 = false;
  bool mathBracket : 1 = false;
  bool mathDone : 1 = false;
  bool fenceClosed : 1 = false;  // a fenced code block ended by its closing fence
};

// One content line: source offsets of its content (terminator excluded).
struct seg {
  int32_t start = 0, end = 0;
  int8_t pad = 0;  // spaces that stand for the unconsumed columns of a tab
  bool cell = false;  // a table cell's text, in which "\|" stands for '|'
  bool operator==(const seg&) const = default;
};

struct linkRef {
  std::string dest, title;
  int at = -1;
};
struct definition {
  std::string key;
  linkRef ref;
};

// A value most blocks leave empty (a table's alignments, the inlines asked for), held by one
// word: a copy copies the value.
template <class T>
class rareBox {
 public:
  rareBox() = default;
  rareBox(const rareBox& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  rareBox(rareBox&&) noexcept = default;
  rareBox& operator=(const rareBox& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  rareBox& operator=(rareBox&&) noexcept = default;
  bool operator==(const rareBox& o) const { return p_ == o.p_ || (p_ && o.p_ && *p_ == *o.p_); }

  const T* get() const { return p_.get(); }
  T* get() { return p_.get(); }
  T& made() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  void reset() { p_.reset(); }

 private:
  std::unique_ptr<T> p_;
};

// The alignments of a table's columns; empty for every other block.
class alignList {
 public:
  alignList() = default;
  alignList(const std::vector<enum Align>& v) {
    if (!v.empty()) b_.made() = v;
  }
  size_t size() const { return b_.get() != nullptr ? b_.get()->size() : 0; }
  bool empty() const { return size() == 0; }
  enum Align operator[](size_t k) const { return (*b_.get())[k]; }
  const enum Align* begin() const { return b_.get() != nullptr ? b_.get()->data() : nullptr; }
  const enum Align* end() const { return begin() + size(); }
  bool operator==(const alignList& o) const { return std::equal(begin(), end(), o.begin(), o.end()); }

 private:
  rareBox<std::vector<enum Align>> b_;
};

// What a block keeps once its inlines are asked for.
struct inlineCache {
  std::string text;  // the content text when it is not one run of the source
  std::vector<Inline> inl;
  std::vector<std::string> labels;
  bool operator==(const inlineCache&) const = default;
};

struct Block {
  enum Kind Kind = Root;
  bool Open = false;
  bool Ordered = false;
  char Marker = 0;
  bool Tight = false;
  enum Task Task = NoTask;
  bool Fenced = false;
  bool Header = false;
  int Parent = -1;
  int Next = 0;
  int Start = 0, End = 0;
  int Level = 0;
  int Number = 0;
  alignList Align;

  rareText info;
  blockState parse;
  uint32_t segA = 0, segB = 0, segMark = 0;
  int32_t textS = -1;
  uint32_t rev = 0;
  bool inlOK = false;
  bool healed = false;
  rareBox<inlineCache> cache;

  std::string_view Info() const;
  std::string_view Label() const;
  std::string_view Language() const;
  uint32_t Revision() const { return rev; }
  bool Healed() const { return healed; }
};

// The saved inlines of a block discarded by a re-parse.
struct oldInline {
  int at = 0;
  uint32_t rev = 0;
  std::string text;
  bool textOK = true;  // false once a label it used changed
  std::vector<seg> segs;
  std::vector<Inline> inl;
  std::vector<std::string> labels;
  bool healed = false;
};

class inlineParser;
class Document;

// Maps offsets of a block's content text back to the source.
struct sourceMap {
  const Document* d = nullptr;
  int block = 0;
  std::vector<int> marks;
  int source(int off) const;
};

// The indices of a block's children, in order.
class ChildRange {
 public:
  class iterator {
   public:
    iterator(const std::vector<Block>* b, int i, int end) : b_(b), i_(i), end_(end) {}
    int operator*() const { return i_; }
    iterator& operator++() {
      i_ = (*b_)[static_cast<size_t>(i_)].Next;
      if (i_ > end_) i_ = end_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return i_ != o.i_; }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const std::vector<Block>* b_;
    int i_, end_;
  };
  ChildRange(const std::vector<Block>* b, int first, int end) : b_(b), first_(first), end_(end) {}
  iterator begin() const { return {b_, first_, end_}; }
  iterator end() const { return {b_, end_, end_}; }

 private:
  const std::vector<Block>* b_;
  int first_, end_;
};

class Document {
 public:
  explicit Document(parser::Extensions ext = 0);
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  static Document New(parser::Extensions ext) { return Document(ext); }

  void Set(std::string_view src);
  void Append(std::string_view text);
  // Replaces bytes from..to of the source; a range outside the source stops the program.
  void Edit(int from, int to, std::string_view text);

  const std::string& Source() const { return src; }
  const std::string& String() const { return src; }
  int Len() const { return static_cast<int>(blocks.size()); }
  // i below Len(); a larger index stops the program.
  const struct Block& Block(int i) const;
  ChildRange Children(int i) const;
  std::pair<int, bool> Footnote(std::string_view label) const;
  parser::Extensions Extensions() const { return ext; }
  bool Streaming() const { return streaming; }
  void SetStreaming(bool on);

  // The inline nodes of block i (paragraphs, headings and table cells; none for the others).
  const std::vector<Inline>& Inlines(int i);
  std::string HTML();
  std::string Lines(int i) const;
  int LineCount(int i) const;
  std::pair<std::string, int> Line(int i, int k) const;

  // Used by the markdown view and the copier.
  std::pair<std::string_view, int> contentOf(int i);
  sourceMap sourceMapOf(int i);
  void parseTail();
  int displayCutAt() const { return cut; }
  int64_t workSteps() const { return steps; }

  // Parser internals, shared by the package's files.
  std::string src;
  parser::Extensions ext = 0;
  std::vector<struct Block> blocks;
  std::vector<seg> segs;
  std::map<std::string, linkRef> refs;
  std::vector<definition> defs;
  std::map<std::string, int> notes;
  int restart = 0, restartAt = 1;
  bool streaming = false;
  int tail = -1;
  int cut = 0;
  std::vector<oldInline> oldInl;
  int healedAt = -1;
  uint32_t revs = 0;
  std::unique_ptr<inlineParser> inp;
  int64_t steps = 0;

  using resyncTest = bool (*)(void* ctx, int lineStart);
  bool parse(int off, int end, resyncTest resync, void* ctx);
  void define(const std::string& key, linkRef ref);

 private:
  void reserve(std::string_view text);
  void appendBytes(std::string_view text);
  std::map<std::string, linkRef> truncate(int at, int off, bool save = true);
  void refsChanged(const std::map<std::string, linkRef>& removed, int at, int off);
  void dropHealed();
  int displayCut() const;
  bool parseShown(resyncTest resync, void* ctx);
  void edit(int from, int to, std::string_view text);
  void resetRoot();
};

// The lookup key of a link or footnote label.
std::string NormalizeLabel(std::string_view s);
// The text of the inline entries, nested ones included.
std::string PlainText(const std::vector<Inline>& in);
// An entity or numeric character reference at the start of text: its length (0 for none)
// and its decoded text.
std::pair<int, std::string> Entity(std::string_view text);

void escapeHTML(std::string& b, std::string_view s);
void escapeHref(std::string& b, std::string_view s);

}  // namespace vexa::ui::markdown::parser
