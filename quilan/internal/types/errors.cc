/*
 * Builds the library's errors and turns a byte offset into a line, a column and a caret snippet.
 * SyntaxError gets its position from Locate, which asks Written for the text the user typed: a
 * registered buffer is looked up by address and length in one mutex-guarded map, and its origin
 * does the mapping. Replacements, stepInput and InputOffset do the arithmetic for going back
 * through preprocessing edits.
 */
#include "quilan/internal/types/errors.h"

#include <map>
#include <mutex>

#include "base/utf8.h"
#include "quilan/internal/js/number.h"

namespace quilan::types {

namespace {

using OriginKey = std::pair<const char*, size_t>;

struct Origins {
  std::mutex mu;
  std::map<OriginKey, std::shared_ptr<const Origin>> byText;
};

Origins& origins() {
  // Never deleted, so a registration destroyed during program exit still finds the mutex and the
  // map alive.
  static auto* o = new Origins;
  return *o;
}

}  // namespace

OrvyError NewOrvyError(std::string message, OrvyErrorCode code, const ErrorInfo& info) {
  OrvyError e;
  e.Message_ = std::move(message);
  e.Code_ = code.empty() ? "syntax" : std::move(code);
  e.Type = info.Type;
  e.MermaidType = info.MermaidType;
  e.Line = info.Line;
  e.Column = info.Column;
  e.Snippet = info.Snippet;
  return e;
}

void Throw(std::string message, OrvyErrorCode code, const ErrorInfo& info) {
  throw OrvyException{NewOrvyError(std::move(message), std::move(code), info)};
}

OrvyError SyntaxError(std::string_view kind, std::string_view source, size_t offset, std::string_view detail,
                      bool lexical) {
  Location loc = Locate(source, offset);
  std::string n = js::Int(loc.Line);
  std::string msg = lexical ? "Lexical error on line " + n + ". Unrecognized text.\n" + loc.Snippet
                            : "Parse error on line " + n + ":\n" + loc.Snippet + "\n" + std::string(detail);
  ErrorInfo info{std::string(kind), "", loc.Line, loc.Column, loc.Snippet};
  return NewOrvyError(std::move(msg), "syntax", info);
}

int64_t utf16Len(std::string_view text) { return js::Len(text); }

OriginRegistration::OriginRegistration(std::string_view text, std::shared_ptr<const Origin> origin)
    : data_(text.data()), n_(text.size()) {
  Origins& o = origins();
  std::lock_guard lock(o.mu);
  // Registering the same address and length twice replaces the origin, and the first handle
  // destroyed removes the entry for both.
  o.byText[{data_, n_}] = std::move(origin);
}

OriginRegistration::~OriginRegistration() {
  Origins& o = origins();
  std::lock_guard lock(o.mu);
  o.byText.erase({data_, n_});
}

std::pair<std::string_view, size_t> Written(std::string_view text, size_t offset) {
  std::shared_ptr<const Origin> origin;
  {
    Origins& o = origins();
    std::lock_guard lock(o.mu);
    // Copying the shared pointer keeps the origin alive after the lock is released, so Find runs
    // unlocked and could itself call Written without a deadlock.
    if (auto it = o.byText.find({text.data(), text.size()}); it != o.byText.end()) origin = it->second;
  }
  if (!origin) return {text, offset};
  return origin->Find(offset);
}

std::string Printable(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c >= 0x20 && c < 0x7f) || c == '\t') {
      out += char(c);
      i++;
      continue;
    }
    base::utf8::Decoded d = base::utf8::Decode(text.substr(i));
    // Of the valid bytes below 0x80, the C0 controls except tab, and DEL, get here. Newline is
    // among them, so a multi-line text comes out as one line.
    if (!d.valid || c < 0x80) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else if (d.rune < 0xA0) {
      out += "\\u00";
      out += hex[d.rune >> 4];
      out += hex[d.rune & 15];
    } else {
      out.append(text.substr(i, d.size));
    }
    i += d.size;
  }
  return out;
}

Location Locate(std::string_view source, size_t offset) {
  size_t trimmed = js::TrimEnd(source).size();
  std::pair<std::string_view, size_t> w;
  if (trimmed > 0 && offset >= trimmed) {
    size_t last = trimmed - base::utf8::DecodeLast(source.substr(0, trimmed)).size;
    w = Written(source, last);
    size_t step = w.second < w.first.size() ? base::utf8::Decode(w.first.substr(w.second)).size : 1;
    w.second += step;
  } else {
    w = Written(source, offset);
  }
  std::string_view text = w.first;
  size_t off = std::min(w.second, text.size());
  int line = 1;
  size_t start = 0;
  for (size_t i = 0; i < off; ++i) {
    if (text[i] == '\n') {
      ++line;
      start = i + 1;
    }
  }
  size_t end = text.find('\n', off);
  if (end == std::string_view::npos) end = text.size();
  int64_t count = utf16Len(text.substr(start, off - start));
  Location loc;
  loc.Line = line;
  loc.Column = static_cast<int>(count) + 1;
  // The line reaches a terminal: its control characters are shown, not obeyed, and the caret
  // stands under the shown text. A tab stays a tab, in the caret line too, so that the caret
  // keeps its place wherever the tabs stop.
  std::string caret;
  for (char32_t r : base::utf8::ToRunes(Printable(text.substr(start, off - start)))) {
    if (r == '\t') {
      caret += '\t';
    } else {
      // Two dashes above U+FFFF match the two UTF-16 units that Column counts for such a rune.
      caret.append(r > 0xFFFF ? 2 : 1, '-');
    }
  }
  loc.Snippet = Printable(text.substr(start, end - start)) + "\n" + caret + "^";
  return loc;
}

std::vector<Edit> Replacements(std::string_view text, const lazyre::Regexp& re, size_t length) {
  std::vector<Edit> out;
  for (const auto& m : re.Re().FindAll(text)) out.push_back(Edit{m.begin, m.end, length, ""});
  return out;
}

size_t stepInput(const std::vector<Edit>& edits, size_t offset) {
  // shift = bytes of input minus bytes of output over the edits passed so far
  int64_t shift = 0;
  auto off = static_cast<int64_t>(offset);
  for (const Edit& e : edits) {
    // Where the replacement begins in the output; this needs edits in ascending order without
    // overlap. For one edit from 2 to 6 with Length 1, offset 2 gives 2, while offset 5 lies past
    // it: shift becomes 3 and the result is 8.
    int64_t from = static_cast<int64_t>(e.From) - shift;
    if (off < from) return static_cast<size_t>(off + shift);
    if (off < from + static_cast<int64_t>(e.Length)) {
      auto k = static_cast<size_t>(off - from);
      if (!e.Out.empty()) k = static_cast<size_t>(utf16Len(std::string_view(e.Out).substr(0, std::min(k, e.Out.size()))));
      size_t span = e.To - e.From;
      // The clamp keeps an offset inside a long replacement on the last replaced byte; a pure
      // insertion maps to its insertion point.
      return e.From + std::min(k, span == 0 ? 0 : span - 1);
    }
    shift += static_cast<int64_t>(e.To - e.From) - static_cast<int64_t>(e.Length);
  }
  return static_cast<size_t>(off + shift);
}

size_t InputOffset(const std::vector<std::vector<Edit>>& steps, size_t offset) {
  // Each step's edits use the coordinates of the text that step read, so the last step has to be
  // undone first.
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) offset = stepInput(*it, offset);
  return offset;
}

}  // namespace quilan::types
