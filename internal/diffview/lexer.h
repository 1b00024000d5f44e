#pragma once

// A general regular-expression lexer engine: lexers are states of rules (pattern, emitter,
// state change), defined in XML or in code, kept in a registry that finds them by name, file
// name or content. Patterns run on PCRE2 with match and depth limits, so hostile text costs
// bounded work per rule and a runaway pattern fails the tokenising instead of hanging.

#include <atomic>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/diffview/token.h"

namespace kelvo::diffview {

class Lexer;
class Registry;
using LexerPtr = std::shared_ptr<const Lexer>;

struct Analyser {
  std::string pattern;
  double score = 0;
};

struct Config {
  std::string Name;
  std::vector<std::string> Aliases;
  std::vector<std::string> Filenames;
  std::vector<std::string> MimeTypes;
  bool CaseInsensitive = false;
  bool DotAll = false;
  bool EnsureNL = false;
  bool NotMultiline = false;
  int Priority = 0;
  // Content analysis: each matching pattern adds its score (at most 1 in all); with
  // AnalyseFirstLine only the first line is examined.
  std::vector<Analyser> Analyse;
  bool AnalyseFirstLine = false;
};

class Lexer {
 public:
  virtual ~Lexer() = default;
  virtual const Config& config() const = 0;
  // Tokens of text from the named state, closed by an EOFType token.
  virtual base::Result<Tokens> Tokenise(std::string_view text, std::string_view state = "root") const = 0;
  // How likely text is in this language, 0 to 1.
  virtual double AnalyseText(std::string_view) const { return 0; }
  // Tells the lexer (and any it wraps) which registry its `Using` emitters search.
  virtual void bindRegistry(const Registry*) const {}
};

// --- Rules -------------------------------------------------------------------------------

class RegexLexer;

// Turns one match (group 0 is the whole match) into tokens.
class Emitter {
 public:
  virtual ~Emitter() = default;
  virtual base::Status Emit(const std::vector<std::string_view>& groups, const RegexLexer& self,
                            Tokens& out) const = 0;
};
using EmitterPtr = std::shared_ptr<const Emitter>;

// The whole match as one token.
EmitterPtr TokenOf(TokenType t);
// One emitter per capture group; a null emitter emits nothing for its group.
EmitterPtr ByGroups(std::vector<EmitterPtr> groups);
// Lexes the text with this lexer from a named state.
EmitterPtr UsingSelf(std::string state);
// Lexes the text with the lexer of this name in the owning registry.
EmitterPtr Using(std::string lexer);
// Lexes the text with the given lexer.
EmitterPtr UsingLexer(LexerPtr lexer);
// Lexes group codeGroup with the registry's lexer named by group langGroup (falling back to
// the emitter of codeGroup); the other groups use their own emitters.
EmitterPtr UsingByGroup(int langGroup, int codeGroup, std::vector<EmitterPtr> groups);

// A rule's state change: Pop states come off first, then each Push entry in order: a state
// name is pushed, "#pop" pops one, and "" pushes the state the rule matched in.
struct Rule {
  std::string Pattern;
  EmitterPtr Emit;
  std::vector<std::string> Push;
  int Pop = 0;
  std::vector<std::string> Combined;  // push a state made of these states' rules
  std::string Include;                // the rule stands for the named state's rules
};
using Rules = std::map<std::string, std::vector<Rule>, std::less<>>;

// The alternation "(w1|w2|...)" + suffix, words escaped and longer ones first.
std::string Words(std::string_view prefix, std::string_view suffix, std::vector<std::string> words);

struct CompiledState;

class RegexLexer final : public Lexer, public std::enable_shared_from_this<RegexLexer> {
 public:
  using RulesFn = std::function<base::Result<Rules>()>;
  using AnalyseFn = std::function<double(std::string_view)>;

  RegexLexer(Config config, RulesFn rules, AnalyseFn analyse = nullptr);
  ~RegexLexer() override;

  const Config& config() const override { return config_; }
  void SetConfig(Config c) { config_ = std::move(c); }
  base::Result<Tokens> Tokenise(std::string_view text, std::string_view state = "root") const override;
  double AnalyseText(std::string_view text) const override;

  void bindRegistry(const Registry* r) const override { registry_ = r; }
  const Registry* registry() const { return registry_; }

  // Tokenises without the end token, appending to out.
  base::Status tokeniseInto(std::string_view text, std::string_view state, Tokens& out) const;

 private:
  base::Status compile() const;

  Config config_;
  RulesFn rules_fn_;
  AnalyseFn analyse_;
  mutable std::atomic<const Registry*> registry_{nullptr};
  mutable std::once_flag compiled_once_;
  mutable std::optional<base::Error> compile_error_;
  // States by index; rules refer to the states they push by index.
  mutable std::vector<std::unique_ptr<CompiledState>> states_;
  mutable std::map<std::string, int, std::less<>> state_index_;
  mutable std::vector<std::pair<std::shared_ptr<void>, double>> analysers_;
  mutable std::once_flag analysers_once_;
  mutable size_t max_groups_ = 1;
};

// Merges adjacent tokens of the same type.
LexerPtr Coalesce(LexerPtr inner);
// Renames token types of another lexer.
LexerPtr TypeRemap(LexerPtr inner, std::map<TokenType, TokenType> mapping);
// The tokens of a, then those of b, with a single end token.
Tokens Concat(Tokens a, Tokens b);

class Registry {
 public:
  void Register(LexerPtr lexer);
  // By name, then alias, each as given and lower-cased; then as a file extension or a file
  // name, higher priority first.
  LexerPtr Get(std::string_view name) const;
  // Against the lexers' file-name patterns, on the path's last element.
  LexerPtr Match(std::string_view filename) const;
  // The first lexer that lists this media type.
  LexerPtr MatchMimeType(std::string_view mime) const;
  // The lexer whose analyser scores the text highest, above 0; the first registered wins.
  LexerPtr Analyse(std::string_view text) const;
  const std::vector<LexerPtr>& Lexers() const { return lexers_; }

 private:
  std::vector<LexerPtr> lexers_;
  std::map<std::string, LexerPtr, std::less<>> by_name_;
  std::map<std::string, LexerPtr, std::less<>> by_alias_;
};

std::string lowerASCII(std::string_view s);

}  // namespace kelvo::diffview
