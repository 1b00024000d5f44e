#pragma once

// A text document that any thread may read and edit, and that a text field can be bound to
// instead of a string. The text lives in a persistent rope with a version number behind a
// read-write lock; a snapshot is one immutable state of it (rope and version) that needs no
// lock to read. Offsets count code points unless a name says bytes or UTF-16 units (the
// units of the platform's input methods); out-of-range offsets are clamped.

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "vexa/internal/platform/types.h"
#include "vexa/internal/rope/rope.h"

namespace vexa::ui {

class TextSnapshot {
 public:
  TextSnapshot() = default;
  TextSnapshot(rope::NodeRef root, uint64_t version) : root_(std::move(root)), version_(version) {}
  // The text of a string, at version 0.
  static TextSnapshot Of(std::string_view s);

  int64_t Len() const { return root_ ? root_->sum().Runes : 0; }
  int64_t ByteLen() const { return root_ ? root_->sum().Bytes : 0; }
  int64_t UTF16Len() const { return root_ ? root_->sum().Units : 0; }
  // Line feeds + 1.
  int64_t LineCount() const { return (root_ ? root_->sum().Lines : 0) + 1; }
  uint64_t Version() const { return version_; }
  std::string String() const;
  std::string Slice(int64_t start, int64_t end) const;
  int64_t UTF16Offset(int64_t index) const;
  // An offset inside a surrogate pair rounds down to the character's start.
  int64_t RuneOffset(int64_t units) const;
  // The text of a UTF-16 range (always valid UTF-8) and the range it really covers.
  std::pair<std::string, platform::TextRange> TextForRange(platform::TextRange r) const;
  std::pair<int64_t, std::optional<base::Error>> WriteTo(const rope::Writer& w) const;
  // A line's code-point range without its line feed; the line is clamped to the text's.
  std::pair<int64_t, int64_t> LineRange(int64_t line) const;
  std::string Line(int64_t line) const;
  // The line holding a code-point offset: the line feeds before it.
  int64_t LineAt(int64_t index) const;

  const rope::NodeRef& root() const { return root_; }
  // The byte offset of a code-point offset.
  int64_t byteOf(int64_t index) const { return rope::ByteOfRune(root_, index); }

 private:
  rope::NodeRef root_;
  uint64_t version_ = 0;
};

class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  TextSnapshot Snapshot() const;
  int64_t Len() const { return Snapshot().Len(); }
  int64_t ByteLen() const { return Snapshot().ByteLen(); }
  int64_t UTF16Len() const { return Snapshot().UTF16Len(); }
  int64_t LineCount() const { return Snapshot().LineCount(); }
  uint64_t Version() const { return Snapshot().Version(); }
  std::string String() const { return Snapshot().String(); }
  std::string Slice(int64_t start, int64_t end) const { return Snapshot().Slice(start, end); }
  int64_t UTF16Offset(int64_t index) const { return Snapshot().UTF16Offset(index); }
  int64_t RuneOffset(int64_t units) const { return Snapshot().RuneOffset(units); }
  std::pair<std::string, platform::TextRange> TextForRange(platform::TextRange r) const {
    return Snapshot().TextForRange(r);
  }
  std::pair<int64_t, std::optional<base::Error>> WriteTo(const rope::Writer& w) const {
    return Snapshot().WriteTo(w);
  }

  void Set(std::string_view s);
  // The snapshot's text becomes current again, at a new version.
  void Restore(const TextSnapshot& s);
  void Replace(int64_t start, int64_t end, std::string_view s);
  // Replaces a UTF-16 range; answers the UTF-16 range really replaced.
  platform::TextRange ReplaceUTF16(platform::TextRange r, std::string_view s);

  // Publishes root only when the document still holds before's very rope at before's version;
  // answers the current state and whether it was published.
  std::pair<TextSnapshot, bool> compareRestore(const TextSnapshot& before, rope::NodeRef root);

 private:
  mutable std::shared_mutex mu_;
  rope::NodeRef root_;
  uint64_t version_ = 0;
};

}  // namespace vexa::ui
