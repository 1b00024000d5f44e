#pragma once

// A forgiving XML tokenizer for SVG files from anywhere. It resolves namespace prefixes (an
// undeclared prefix is reported as the namespace), leaves unknown and malformed entity
// references in the text as written, accepts unquoted and value-less attributes, and
// supplies the end tags of elements that a mismatched end tag leaves open, so that start and
// end tokens stay balanced. An XML declaration naming another encoding than UTF-8 hands the
// rest of the input to a charset hook.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"

namespace vexa::svg::xml {

struct Name {
  std::string space;  // resolved namespace, or the undeclared prefix; empty for none
  std::string local;
};

struct Attr {
  Name name;
  std::string value;
};

enum class Kind { Start, End, Text, Other, Eof };

struct Token {
  Kind kind = Kind::Eof;
  Name name;                // Start and End
  std::vector<Attr> attrs;  // Start; only the first nattrs entries are in use
  size_t nattrs = 0;
  std::string text;  // Text: character data or a CDATA section, entities decoded
};

// Gets the encoding label and the rest of the input; returns the rest as UTF-8.
using CharsetHook = std::function<base::Result<std::string>(std::string_view label, std::string_view rest)>;

class Tokenizer {
 public:
  Tokenizer(std::string_view data, CharsetHook charset);
  // The input may point into the tokenizer's own converted text.
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // The next token into t (its storage is reused). At the end of the input t.kind is Eof; an
  // end of input inside markup or with elements still open is an error.
  base::Status Next(Token& t);

 private:
  struct Scope {
    std::string qname;          // the element's name as written
    size_t bindings = 0;        // namespace bindings this element added
  };
  struct Binding {
    std::string prefix;  // empty for the default namespace
    std::string uri;
    size_t shadowed;  // the binding of the same prefix this one hides, or npos
  };

  base::Error syntax(std::string_view msg) const;
  bool more() const { return pos_ < in_.size(); }
  bool startsWith(std::string_view s) const { return in_.substr(pos_).starts_with(s); }
  base::Status text(Token& t);
  base::Status markup(Token& t);
  base::Status startTag(Token& t);
  base::Status endTag(Token& t);
  base::Status declaration(Token& t);
  base::Status instruction(Token& t);
  std::string_view readName();
  base::Status attrValue(std::string& out);
  // Appends raw text with line ends normalised and references decoded; attribute values
  // also turn tabs and line ends into spaces.
  base::Status decode(std::string_view raw, bool attr, std::string& out) const;
  base::Status checkChars(std::string_view raw) const;
  void resolve(std::string_view qname, bool isElement, Name& out) const;
  void closeInnermost(Token& t);
  void bind(std::string prefix, const std::string& uri);
  size_t lineAt(size_t pos) const;

  std::string_view in_;
  std::string converted_;  // the input after the charset hook, when it converted
  size_t pos_ = 0;
  size_t line_base_ = 0;  // lines before the converted part
  CharsetHook charset_;
  bool seen_decl_ = false;
  std::vector<Scope> open_;
  std::vector<Binding> bindings_;
  // The innermost binding of each prefix, so that a name is resolved in one look-up however
  // many prefixes a hostile file declares.
  std::unordered_map<std::string, size_t> innermost_;
  std::string pending_end_;  // an end tag still to be matched after supplied end tags
  bool pending_ = false;
  bool close_empty_ = false;  // a self-closing tag's end token is due
};

}  // namespace vexa::svg::xml
