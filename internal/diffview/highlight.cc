/*
 * Turns the lines of a source text into colour spans, measured in bytes from the start of each
 * line. Both entry points join the lines with line feeds, find a lexer, tokenise the joined text
 * from state "root" and cut the tokens back into lines. Lexers are found by file base name or
 * language name and remembered in process-wide tables shared between threads, so a known name
 * skips the registry. A text that is too big, has no lexer or fails to lex gives no result rather
 * than partial spans.
 */
#include "internal/diffview/highlight.h"

#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "internal/diffview/registry.h"

namespace kelvo::diffview {
namespace {

// A concurrent table from a name to a lexer, or to a no-lexer marker (null).
class Cache {
 public:
  // True with a null *out means the name is known to have no lexer; false means nothing is stored
  // for it.
  bool Get(std::string_view key, LexerPtr* out) const {
    std::shared_lock lock(mu_);
    auto it = m_.find(key);
    if (it == m_.end()) return false;
    *out = it->second;
    return true;
  }
  void Put(std::string key, LexerPtr l) {
    std::unique_lock lock(mu_);
    m_[std::move(key)] = std::move(l);
  }

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, LexerPtr, std::less<>> m_;
};

Cache& lexerCache() {
  static auto* c = new Cache();
  return *c;
}
Cache& langCache() {
  static auto* c = new Cache();
  return *c;
}
// Guards langMisses(), a plain set with no lock of its own.
std::mutex langMissMu;
std::set<std::string, std::less<>>& langMisses() {
  static auto* s = new std::set<std::string, std::less<>>();
  return *s;
}

std::optional<LineSpans> tokeniseWith(const std::function<LexerPtr(std::string_view)>& find,
                                      const std::vector<std::string>& lines) {
  if (lines.empty()) return std::nullopt;
  size_t total = 0;
  for (const auto& l : lines) {
    if (l.size() > maxHighlightLine) return std::nullopt;
    // The extra byte is the line feed added below, so 128 lines of 4095 bytes come to exactly
    // 524,288 and still pass.
    total += l.size() + 1;
  }
  if (total > maxHighlightBytes) return std::nullopt;
  std::string text;
  text.reserve(total);
  for (const auto& l : lines) {
    text += l;
    text += '\n';
  }
  try {
    LexerPtr lexer = find(text);
    if (!lexer) return std::nullopt;
    auto tokens = lexer->Tokenise(text, "root");
    if (!tokens) return std::nullopt;
    LineSpans out(lines.size());
    size_t line = 0;
    int off = 0;
    for (const Token& t : *tokens) {
      if (t.Type == TokenType::EOFType || line >= lines.size()) break;
      std::string_view v = t.Value;
      enum Class cls = classOf(t.Type);
      while (line < lines.size()) {
        size_t nl = v.find('\n');
        std::string_view piece = v.substr(0, nl);
        if (!piece.empty()) {
          int start = off;
          off += static_cast<int>(piece.size());
          // Plain text moves the offset but stores no span, so gaps between spans are plain.
          if (cls != Plain) {
            auto& spans = out[line];
            if (!spans.empty() && spans.back().Class == cls && spans.back().End == start) {
              spans.back().End = off;
            } else {
              spans.push_back(Span{start, off, cls});
            }
          }
        }
        if (nl == std::string_view::npos) break;
        ++line;
        off = 0;
        v.remove_prefix(nl + 1);
      }
    }
    // Offsets come from the token text, so tokens that do not add up to the input could run past a
    // line; such a line loses its spans.
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!out[i].empty() && out[i].back().End > static_cast<int>(lines[i].size())) out[i].clear();
    }
    return out;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace


// Types not listed fall to Plain. Constants count as Number, which is why Go's nil gets the colour
// of 42.
enum Class classOf(TokenType t) {
  using TT = TokenType;
  switch (t) {
    case TT::CommentPreproc: case TT::CommentPreprocFile: return Preproc;
    case TT::Comment: case TT::CommentHashbang: case TT::CommentMultiline: case TT::CommentSingle:
    case TT::CommentSpecial: return Comment;
    case TT::KeywordType: return Type;
    case TT::KeywordConstant: return Number;
    case TT::Keyword: case TT::KeywordDeclaration: case TT::KeywordNamespace: case TT::KeywordPseudo:
    case TT::KeywordReserved: return Keyword;
    case TT::NameFunction: case TT::NameFunctionMagic: return Func;
    case TT::NameBuiltin: case TT::NameBuiltinPseudo: return Builtin;
    case TT::NameClass: case TT::NameException: return Type;
    case TT::NameAttribute: case TT::NameProperty: return Attr;
    case TT::NameConstant: return Number;
    case TT::NameDecorator: return Preproc;
    case TT::NameTag: return Tag;
    case TT::LiteralString: case TT::LiteralStringAffix: case TT::LiteralStringAtom:
    case TT::LiteralStringBacktick: case TT::LiteralStringBoolean: case TT::LiteralStringChar:
    case TT::LiteralStringDelimiter: case TT::LiteralStringDoc: case TT::LiteralStringDouble:
    case TT::LiteralStringEscape: case TT::LiteralStringHeredoc: case TT::LiteralStringInterpol:
    case TT::LiteralStringName: case TT::LiteralStringOther: case TT::LiteralStringRegex:
    case TT::LiteralStringSingle: case TT::LiteralStringSymbol: return String;
    case TT::LiteralNumber: case TT::LiteralNumberBin: case TT::LiteralNumberFloat: case TT::LiteralNumberHex:
    case TT::LiteralNumberInteger: case TT::LiteralNumberIntegerLong: case TT::LiteralNumberOct:
    case TT::LiteralNumberByte: return Number;
    case TT::Literal: case TT::LiteralDate: return String;
    case TT::Operator: case TT::OperatorWord: case TT::OperatorReserved: return Operator;
    case TT::Punctuation: return Punct;
    case TT::GenericHeading: case TT::GenericSubheading: return Heading;
    default: return Plain;
  }
}

LexerPtr lexerFor(std::string_view path, std::string_view text) {
  size_t slash = path.rfind('/');
  std::string key(slash == std::string_view::npos ? path : path.substr(slash + 1));
  LexerPtr l;
  if (lexerCache().Get(key, &l)) return l;
  const Registry& reg = GetRegistry();
  l = reg.Match(key);
  bool hasExt = key.find('.') != std::string::npos;
  // A name with a dot is judged by the name alone; without one, the first line decides if it
  // starts with "#!".
  if (!l && !hasExt && text.starts_with("#!")) l = reg.Analyse(text.substr(0, text.find('\n')));
  if (l) {
    l = Coalesce(l);
    lexerCache().Put(key, l);
    return l;
  }
  // A miss for a name without a dot is not stored, because the next text under that name may start
  // with "#!".
  if (hasExt) lexerCache().Put(key, nullptr);
  return nullptr;
}

LexerPtr lexerForLang(std::string_view lang) {
  std::string key = lowerASCII(lang);
  LexerPtr l;
  if (langCache().Get(key, &l) && l) return l;
  {
    std::lock_guard lock(langMissMu);
    if (langMisses().contains(key)) return nullptr;
  }
  // No lock is held here, so two threads may both resolve a new name; the later Put wins.
  l = GetRegistry().Get(key);
  if (l) {
    l = Coalesce(l);
    langCache().Put(key, l);
    return l;
  }
  std::lock_guard lock(langMissMu);
  // A full set is emptied, not trimmed: the 65th name ends up as the sole entry.
  if (langMisses().size() >= langMissMax) langMisses().clear();
  langMisses().insert(key);
  return nullptr;
}

std::optional<LineSpans> Highlight(std::string_view path, const std::vector<std::string>& lines) {
  return tokeniseWith([&](std::string_view text) { return lexerFor(path, text); }, lines);
}

std::optional<LineSpans> HighlightLang(std::string_view lang, const std::vector<std::string>& lines) {
  // Refused before any lookup, so long names never take up room in the miss set.
  if (lang.empty() || lang.size() > 32) return std::nullopt;
  return tokeniseWith([&](std::string_view) { return lexerForLang(lang); }, lines);
}

}  // namespace kelvo::diffview
