#pragma once

// The one error of the diagram library, with its location in the source: line, column in
// UTF-16 units and a caret snippet. Lexers and parsers raise it as an exception deep inside a
// parse; the exception never leaves the library: Guard turns it into a base::Result where a
// kind's Parse or Render is entered.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "quilan/internal/lazyre/lazyre.h"

namespace quilan::types {

using OrvyErrorCode = std::string;  // "syntax", "semantic" or "limit"

struct ErrorInfo {
  std::string Type;
  std::string MermaidType;
  int Line = 0;
  int Column = 0;
  std::string Snippet;
};

class OrvyError : public base::ErrorDetail {
 public:
  std::string Message_;
  OrvyErrorCode Code_;
  std::string Type;
  std::string MermaidType;
  int Line = 0;    // 1-based, 0 without a location
  int Column = 0;  // 1-based in UTF-16 units, 0 without a location
  std::string Snippet;

  std::string Message() const override { return Message_; }
  std::string_view Code() const override { return Code_; }
};

// Carries an OrvyError while it unwinds a parse or render.
struct OrvyException {
  OrvyError Error;
};

OrvyError NewOrvyError(std::string message, OrvyErrorCode code, const ErrorInfo& info);
[[noreturn]] void Throw(std::string message, OrvyErrorCode code, const ErrorInfo& info);
// A located syntax error (returned, not raised).
OrvyError SyntaxError(std::string_view kind, std::string_view source, size_t offset, std::string_view detail,
                      bool lexical);

// Runs fn, which may raise an OrvyError, and returns its value or the error as a base::Error
// whose detail is the OrvyError (found again with As<OrvyError>()).
template <class F>
auto Guard(F&& fn) -> base::Result<decltype(fn())> {
  try {
    if constexpr (std::is_void_v<decltype(fn())>) {
      fn();
      return {};
    } else {
      return fn();
    }
  } catch (const OrvyException& e) {
    return base::Err(base::Error::Make<OrvyError>(e.Error));
  }
}

struct Location {
  int Line = 0;
  int Column = 0;
  std::string Snippet;
};

Location Locate(std::string_view source, size_t offset);

// Text from a source made safe to print on a terminal: control characters (C0, DEL and C1)
// and invalid bytes written as escapes ("\x1b", "\u0085"), everything else as is.
std::string Printable(std::string_view text);

// One replacement a preprocessing step made, in the coordinates of the text it read.
struct Edit {
  size_t From = 0;
  size_t To = 0;
  size_t Length = 0;  // bytes written in its place
  std::string Out;    // what was written, or empty when only the length is known
};

// Maps an offset into a preprocessed text back to the text the user wrote.
class Origin {
 public:
  virtual ~Origin() = default;
  virtual std::pair<std::string_view, size_t> Find(size_t offset) const = 0;
};

// Registers text's origin while the handle lives. Entries are keyed by the buffer's address,
// which a later buffer may reuse, so the handle must not outlive the text.
class OriginRegistration {
 public:
  OriginRegistration(std::string_view text, std::shared_ptr<const Origin> origin);
  ~OriginRegistration();
  OriginRegistration(const OriginRegistration&) = delete;
  OriginRegistration& operator=(const OriginRegistration&) = delete;

 private:
  const char* data_;
  size_t n_;
};

// The written text and offset for a (possibly preprocessed) text and offset.
std::pair<std::string_view, size_t> Written(std::string_view text, size_t offset);
// One edit per match of re (which must not match empty), each replaced by length bytes.
std::vector<Edit> Replacements(std::string_view text, const lazyre::Regexp& re, size_t length);
size_t InputOffset(const std::vector<std::vector<Edit>>& steps, size_t offset);
size_t stepInput(const std::vector<Edit>& edits, size_t offset);
int64_t utf16Len(std::string_view text);

}  // namespace quilan::types
