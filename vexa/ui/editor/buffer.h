#pragma once

// The text that code editors and diff views show and edit: a persistent rope with a version
// that grows by one per change step, a bounded log of recent steps that views, highlighters
// and diffs replay to catch up, the text as last saved, and undo and redo of transactions.
// Line ends are always "\n" inside; each line is written back with the end it was read with,
// and a new line with the end most lines of the file have.
// Every method locks the buffer; snapshots are immutable and readable on any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/duration.h"
#include "base/error.h"
#include "vexa/internal/rope/text.h"
#include "vexa/ui/api.h"

namespace vexa::editor {

struct Language;
class Highlighter;
struct syntaxState;

inline constexpr size_t logMax = 256;
inline constexpr size_t logKeep = 128;
inline constexpr size_t undoMax = 10000;
inline constexpr base::Duration groupTimeout = std::chrono::milliseconds(300);

struct Pos {
  int64_t Line = 0;
  int64_t Col = 0;
  bool Less(Pos q) const { return Line < q.Line || (Line == q.Line && Col < q.Col); }
  bool operator==(const Pos&) const = default;
};

// Offsets into the text before the whole batch.
struct Edit {
  int64_t Start = 0;
  int64_t End = 0;
  std::string Text;
};

// What a highlighter is told about one changed range.
struct Change {
  int64_t OldStart = 0, OldEnd = 0, NewStart = 0, NewEnd = 0;
  bool operator==(const Change&) const = default;
};

// One changed range of one step, with the lines of its ends in the old and the new text.
struct change {
  int64_t oldStart = 0, oldEnd = 0, newStart = 0, newEnd = 0;
  int64_t oldLine = 0, oldEndLine = 0, newLine = 0, newEndLine = 0;
  bool operator==(const change&) const = default;
  Change pub() const { return {oldStart, oldEnd, newStart, newEnd}; }
  change inverse() const {
    return {newStart, newEnd, oldStart, oldEnd, newLine, newEndLine, oldLine, oldEndLine};
  }
};

struct logEntry {
  uint64_t version = 0;
  rope::Text text;
  std::vector<change> changes;
};

enum editKind : uint8_t { editOther = 0, editTyping = 1, editDeleting = 2, editCompose = 3 };
enum bias : uint8_t { biasLeft = 0, biasRight = 1 };

// Selections stored for the owner of a transaction; the buffer never looks inside.
using opaqueSel = std::shared_ptr<const void>;

struct transaction {
  rope::Text before, after;
  std::vector<std::vector<change>> changes;
  std::vector<rope::Text> texts;
  const void* owner = nullptr;
  opaqueSel selBefore, selAfter;
  editKind kind = editOther;
};

using Writer = rope::Writer;
using WriteResult = std::pair<int64_t, std::optional<base::Error>>;

// The line ends of a text read or saved whose lines do not all end alike: that text, and its
// lines (ascending) that end the other way than the buffer's ending says.
struct lineEnds {
  rope::Text text;
  std::vector<int64_t> odd;
};
using lineEndsRef = std::shared_ptr<const lineEnds>;

class Snapshot {
 public:
  Snapshot() = default;
  Snapshot(rope::Text t, uint64_t version, bool crlf, lineEndsRef ends = nullptr)
      : t_(std::move(t)), version_(version), crlf_(crlf), ends_(std::move(ends)) {}

  const rope::Text& Text() const { return t_; }
  uint64_t Version() const { return version_; }
  bool CRLF() const { return crlf_; }
  int64_t Len() const { return t_.Len(); }
  int64_t LineCount() const { return t_.LineCount(); }
  std::string String() const { return t_.String(); }
  std::string Line(int64_t i) const;
  int64_t LineStart(int64_t i) const { return t_.LineStart(i); }
  int64_t LineEnd(int64_t i) const { return t_.LineEnd(i); }
  int64_t LineOf(int64_t off) const { return t_.LineOf(off); }
  editor::Pos Pos(int64_t off) const;
  int64_t Offset(editor::Pos p) const;
  std::string Slice(int64_t a, int64_t b) const { return t_.Slice(a, b); }
  void Chunks(int64_t a, int64_t b, const std::function<bool(std::string_view)>& fn) const {
    t_.Chunks(a, b, fn);
  }
  WriteResult WriteTo(const Writer& w) const;

 private:
  rope::Text t_;
  uint64_t version_ = 0;
  bool crlf_ = false;
  lineEndsRef ends_;
};

class Buffer : public std::enable_shared_from_this<Buffer> {
 public:
  // Undo grouping reads the clock's monotonic time, so a jumping wall clock cannot merge or
  // split steps. The clock must outlive the buffer.
  explicit Buffer(std::string_view text, const base::Clock& clock = base::SystemClock());
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Reading.
  editor::Snapshot Snapshot() const;
  std::string String() const;
  WriteResult WriteTo(const Writer& w) const;
  int64_t Len() const;
  int64_t LineCount() const;
  std::string Line(int64_t i) const;
  std::string Slice(int64_t a, int64_t b) const;
  editor::Pos Pos(int64_t off) const;
  int64_t Offset(editor::Pos p) const;
  uint64_t Version() const;
  // The end most lines of the text read have, which new lines take.
  std::string_view LineEnding() const;
  // Every line is written with this end from now on.
  void SetLineEnding(std::string_view ending);

  const editor::Language* Language() const;
  void SetLanguage(const editor::Language* l);
  bool Modified() const;
  void MarkSaved();
  // MarkSaved where the text is known to be file, the bytes just read or written, with its
  // own line ends: a file whose ends changed outside is written back with its new ones.
  void MarkSavedAs(std::string_view file);
  bool CanUndo() const;
  bool CanRedo() const;

  // Changing.
  void Reset(std::string_view text);
  void Set(std::string_view text);
  void Edit(const std::vector<editor::Edit>& edits);
  // All edits made while fn runs form one undo step.
  void Transact(const std::function<void()>& fn);
  bool Undo();
  bool Redo();

  // Change log queries.
  struct Since {
    std::vector<logEntry> entries;
    uint64_t version = 0;
    bool ok = false;
  };
  Since entriesSince(uint64_t since) const;
  struct ChangesSince {
    std::vector<std::vector<change>> lists;
    std::vector<rope::Text> texts;  // the text after each list
    uint64_t version = 0;
    rope::Text text;
    bool ok = false;
  };
  ChangesSince changesSince(uint64_t since) const;
  // As changesSince, with the current text read under the same lock.
  ChangesSince changesTo(uint64_t since) const;

  // The lock that the editor holds around the internal operations below.
  std::mutex& mutex() const { return mu_; }
  std::vector<change> edit(const std::vector<editor::Edit>& edits, editKind kind, const void* owner,
                           opaqueSel selBefore);
  std::pair<const transaction*, bool> undoStep();
  std::pair<const transaction*, bool> redoStep();
  Since entriesSinceLocked(uint64_t since) const;
  // Ends the current undo group: the next edit starts a new step.
  void endGroup();
  void setSelectionsAfter(const void* owner, opaqueSel sel);

  // Windows that show the buffer; at most eight, the oldest dropped first.
  void watch(const ui::Services& s);
  // Asks every watching window for a frame; safe from any thread.
  void invalidate() const;
  size_t watchers() const;

  // The highlighter of the current language, brought up to date with the log (syntax.cc).
  std::shared_ptr<Highlighter> highlighter();

 private:
  void appendLog(std::vector<change> changes);
  void emptyLocked();
  void markSavedLocked();

  mutable std::mutex mu_;
  rope::Text text_;
  uint64_t version_ = 0;
  std::vector<logEntry> log_;
  const editor::Language* language_ = nullptr;
  rope::Text saved_;
  std::vector<transaction> undo_;
  std::vector<transaction> redo_;
  int open_ = 0;
  bool openTx_ = false;  // the last element of undo_ is the open transaction
  // Monotonic: a wall clock set back would join steps made minutes apart.
  std::optional<base::MonoTime> lastEdit_;
  bool crlf_ = false;
  lineEndsRef ends_;  // none when every line of the saved text ends as crlf_ says
  std::shared_ptr<syntaxState> syntax_;
  // The last answer of Modified for two different ropes of one length: comparing them costs
  // the whole text, and the answer is asked for every frame.
  struct modifiedAnswer {
    rope::Text text, saved;
    bool modified = false;
  };
  mutable modifiedAnswer lastModified_;
  std::vector<ui::Services> wake_;
  const base::Clock& clock_;
};

std::shared_ptr<Buffer> NewBuffer(std::string_view text, const base::Clock& clock = base::SystemClock());

// The text with every CR LF turned into LF.
std::string lf(std::string_view s);
// The end most lines of s have (CR LF or LF; a tie goes to the first line's), and the lines
// that end the other way. Each line is written back with its own end, so a save changes no
// line the person did not touch: one stray CR LF would otherwise turn every line of the file.
struct endings {
  bool crlf = false;
  std::vector<int64_t> odd;
};
endings endingsOf(std::string_view s);
// The lines of t that end the other way: those whose line feed comes from one of e's odd
// lines, found by aligning t with e's text.
std::vector<int64_t> oddLines(const lineEnds& e, const rope::Text& t);
// Writes t with crlf's line end, and the other one after each line in odd (ascending).
WriteResult writeText(const rope::Text& t, bool crlf, const Writer& w, const std::vector<int64_t>& odd = {});
// Changes that turn old into new, whole lines each, from a line diff (when the log cannot
// bridge the two).
std::vector<change> changesBetween(const rope::Text& oldText, const rope::Text& newText);
// An offset carried through one step's changes (ascending by oldStart).
int64_t mapOffset(int64_t off, const std::vector<change>& changes, bias b);
Pos posOf(const rope::Text& t, int64_t off);
int64_t offsetOf(const rope::Text& t, Pos p);

}  // namespace vexa::editor
