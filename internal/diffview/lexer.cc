// Splits text into typed tokens with stacks of regular-expression states, and keeps a table of
// lexers to be found by name, file name, MIME type or content. A lexer's rules are compiled on
// first use, so a bad definition shows up as an error from tokenising. The main loop tries the
// rules of the top state at the current position, passes the matched groups to the rule's emitter
// and then applies its stack changes. An emitter may lex a group with another lexer, so tokenising
// recurses; a nesting counter in each thread bounds this and gives each level its own match state.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "internal/diffview/lexer.h"

#include <pcre2.h>

#include <algorithm>
#include <set>

#include "base/embed.h"
#include "base/regex.h"
#include "base/utf8.h"

namespace kelvo::diffview {
namespace {

// Per attempt of one rule at one position: bounded backtracking and recursion.
constexpr uint32_t kMatchLimit = 200000;
// The depth and heap limits bind the interpreting matcher; JIT-compiled code ignores them and is
// held by the match limit and its own stack.
constexpr uint32_t kDepthLimit = 2000;
// Counted in kibibytes, so 16384 is 16 MiB.
constexpr uint32_t kHeapLimitKiB = 16384;
// Lexing a group with a lexer nests; deeper than this is a runaway definition.
constexpr int kMaxNesting = 32;
// Deeper state stacks forget their oldest states above the first: definitions whose blocks
// push more than they pop keep highlighting, and only a pop back past this depth goes wrong.
constexpr size_t kMaxStack = 256;
// State changes without consuming text; more in a row than this is a definition that cycles.
constexpr int kMaxStalls = 64;

// Owns one compiled pattern. Rules with the same pattern in one lexer share it through a
// shared_ptr, and it is freed with the last of them.
struct Code {
  pcre2_code* code = nullptr;
  bool jit = false;
  ~Code() {
    if (code != nullptr) pcre2_code_free(code);
  }
};

// Rules are compiled anchored: a rule only ever matches at the current position, and so a
// failing rule costs its own work there, never a scan of the rest of the text.
base::Result<std::shared_ptr<Code>> compilePattern(std::string_view pattern, uint32_t options) {
  // UTF with MATCH_INVALID_UTF lets patterns work on characters yet accept text with broken bytes.
  // UCP makes \w, \d and \b follow Unicode, so "é" is a word character.
  int err = 0;
  PCRE2_SIZE off = 0;
  pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                options | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP, &err,
                                &off, nullptr);
  // PCRE2's own wording must stay in this message, because RegexLexer::compile() recognises one
  // kind of failure by searching for it.
  if (c == nullptr) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(err, buf, sizeof buf);
    return base::Err("lexer: pattern " + std::string(pattern) + " at " + std::to_string(off) + ": " +
                     reinterpret_cast<const char*>(buf));
  }
  auto code = std::make_shared<Code>();
  code->code = c;
  // A pattern that cannot be JIT-compiled is not an error: jit stays false and matching goes
  // through the interpreter.
  code->jit = pcre2_jit_compile(c, PCRE2_JIT_COMPLETE) == 0;
  return code;
}

// Match state of one tokenising level. Made once per thread and nesting level and then
// reused, so lexing a group with a lexer costs no allocations.
struct Matcher {
  pcre2_match_context* mctx = nullptr;
  pcre2_jit_stack* jstack = nullptr;
  // Holds the group offsets of the latest match, with room for `pairs` groups, the whole match
  // being group 0.
  pcre2_match_data* md = nullptr;
  uint32_t pairs = 0;
  // State indices, the current state last.
  std::vector<int> stack;
  Matcher() {
    mctx = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(mctx, kMatchLimit);
    pcre2_set_depth_limit(mctx, kDepthLimit);
    pcre2_set_heap_limit(mctx, kHeapLimitKiB);
    // Starts at 32 KiB and may grow to 1 MiB. If none can be made, JIT code falls back to its
    // default stack.
    jstack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (jstack != nullptr) pcre2_jit_stack_assign(mctx, nullptr, jstack);
  }
  ~Matcher() {
    if (md != nullptr) pcre2_match_data_free(md);
    if (jstack != nullptr) pcre2_jit_stack_free(jstack);
    pcre2_match_context_free(mctx);
  }
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;
  // Grows and never shrinks. The old offsets are lost, so it has to be called before matching and
  // not between a match and the reading of its groups.
  void reserve(uint32_t n) {
    if (n <= pairs) return;
    if (md != nullptr) pcre2_match_data_free(md);
    md = pcre2_match_data_create(n, nullptr);
    pairs = n;
  }
};

// Held by pointer so that a Matcher stays where it is when a deeper level makes the vector grow;
// the outer level is still using its reference then.
thread_local std::vector<std::unique_ptr<Matcher>> tl_matchers;

Matcher& matcherAt(int level) {
  auto l = static_cast<size_t>(level);
  while (tl_matchers.size() <= l) tl_matchers.push_back(std::make_unique<Matcher>());
  return *tl_matchers[l];
}

// How many lexers are running inside others on this thread. It is 0 for an outermost call and
// doubles as the index into tl_matchers.
thread_local int tl_nesting = 0;

}  // namespace

// Stack changes of a rule, in order: a state index is pushed, or one of these.
constexpr int kPopOp = -1;
// Means the state the rule was found in, even if earlier changes of the same rule have already
// popped it.
constexpr int kPushCurrent = -2;

// A null emit drops the matched text without a token. The ops run from first to last after the
// emitter.
struct CompiledRule {
  std::shared_ptr<Code> code;
  EmitterPtr emit;
  std::vector<int> ops;
};

struct CompiledState {
  std::vector<CompiledRule> rules;
};

// Bytes outside A to Z are left alone, so UTF-8 sequences come through intact.
std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Alternation takes the first branch that fits, so longer words go first: with "in" ahead of
// "int", an empty suffix would let "in" win on "int". The result has one capturing group around
// the words, which counts when ByGroups numbers the groups of a larger pattern.
std::string Words(std::string_view prefix, std::string_view suffix, std::vector<std::string> words) {
  std::stable_sort(words.begin(), words.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out(prefix);
  out += "(";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += "|";
    out += base::QuoteMeta(words[i]);
  }
  out += ")";
  out += suffix;
  return out;
}

// --- Emitters ------------------------------------------------------------------------------

namespace {

// Turns the whole match into one token. An empty match adds none, so a rule can change state
// without leaving an empty token.
class TokenEmitter final : public Emitter {
 public:
  explicit TokenEmitter(TokenType t) : t_(t) {}
  base::Status Emit(const std::vector<std::string_view>& g, const RegexLexer&, Tokens& out) const override {
    if (!g[0].empty()) out.push_back(Token{t_, std::string(g[0])});
    return base::Ok();
  }

 private:
  TokenType t_;
};

// Gives capture group i + 1 to emitter i, which sees that group as its whole match. A null emitter
// or an empty group is skipped. Text matched outside the groups gets no token, so a pattern's
// groups must cover its whole match for the tokens to add up to the input.
class ByGroupsEmitter final : public Emitter {
 public:
  explicit ByGroupsEmitter(std::vector<EmitterPtr> e) : e_(std::move(e)) {}
  base::Status Emit(const std::vector<std::string_view>& g, const RegexLexer& self, Tokens& out) const override {
    for (size_t i = 0; i < e_.size() && i + 1 < g.size(); ++i) {
      if (!e_[i] || g[i + 1].empty()) continue;
      TRY(e_[i]->Emit({g[i + 1]}, self, out));
    }
    return base::Ok();
  }

 private:
  std::vector<EmitterPtr> e_;
};

// Raises the counter before f runs, because tokeniseInto picks its Matcher by it; at the old value
// the inner lexer would overwrite the outer one's stack and offsets. Nested levels 1 to 32 are
// allowed, and the next one is an error.
base::Status nested(const std::function<base::Status()>& f) {
  if (tl_nesting >= kMaxNesting) return base::Err("lexer: lexers nest too deeply");
  ++tl_nesting;
  base::Status st = f();
  --tl_nesting;
  return st;
}

// Appends the tokens of an inner text without an end marker, so the outer result keeps a single
// one. A RegexLexer writes straight into out and skips the line feed that its Tokenise may add.
// Other lexers go through Tokenise and have their end marker removed.
base::Status appendTokens(const Lexer& lexer, std::string_view text, std::string_view state, Tokens& out) {
  if (const auto* rl = dynamic_cast<const RegexLexer*>(&lexer)) {
    return nested([&] { return rl->tokeniseInto(text, state, out); });
  }
  return nested([&]() -> base::Status {
    Tokens t = TRY(lexer.Tokenise(text, state));
    for (auto& tok : t) {
      if (tok.Type != TokenType::EOFType) out.push_back(std::move(tok));
    }
    return base::Ok();
  });
}

// Lexes the match again with the same lexer from state_, on a fresh stack. The outer stack is
// untouched.
class UsingSelfEmitter final : public Emitter {
 public:
  explicit UsingSelfEmitter(std::string state) : state_(std::move(state)) {}
  base::Status Emit(const std::vector<std::string_view>& g, const RegexLexer& self, Tokens& out) const override {
    return appendTokens(self, g[0], state_, out);
  }

 private:
  std::string state_;
};

// Looks the name up in the registry each time it runs, so lexers that refer to each other can be
// registered in either order. An unknown name fails the whole tokenising.
class UsingEmitter final : public Emitter {
 public:
  explicit UsingEmitter(std::string name) : name_(std::move(name)) {}
  base::Status Emit(const std::vector<std::string_view>& g, const RegexLexer& self, Tokens& out) const override {
    const Registry* r = self.registry();
    LexerPtr l = r ? r->Get(name_) : nullptr;
    if (!l) return base::Err("lexer: no lexer " + name_);
    return appendTokens(*l, g[0], "root", out);
  }

 private:
  std::string name_;
};

// Holds its lexer directly and so needs no registry for finding it.
class UsingLexerEmitter final : public Emitter {
 public:
  explicit UsingLexerEmitter(LexerPtr l) : l_(std::move(l)) {}
  base::Status Emit(const std::vector<std::string_view>& g, const RegexLexer&, Tokens& out) const override {
    return appendTokens(*l_, g[0], "root", out);
  }

 private:
  LexerPtr l_;
};

// One group names the language and another holds the code, as in a fenced block. Both numbers
// count from 1: with lang_ 2 and code_ 4, the text of group 2 picks the lexer for group 4. If no
// lexer has that name, the code group goes to its own emitter instead of failing. The code group
// needs a place in e_, even a null one, because groups past the end of e_ are not visited.
class UsingByGroupEmitter final : public Emitter {
 public:
  UsingByGroupEmitter(int lang, int code, std::vector<EmitterPtr> e)
      : lang_(lang), code_(code), e_(std::move(e)) {}
  base::Status Emit(const std::vector<std::string_view>& g, const RegexLexer& self, Tokens& out) const override {
    LexerPtr l;
    if (static_cast<size_t>(lang_) < g.size() && self.registry() != nullptr) {
      l = self.registry()->Get(g[static_cast<size_t>(lang_)]);
    }
    for (size_t i = 0; i < e_.size() && i + 1 < g.size(); ++i) {
      if (g[i + 1].empty()) continue;
      if (static_cast<int>(i + 1) == code_ && l) {
        TRY(appendTokens(*l, g[i + 1], "root", out));
      } else if (e_[i]) {
        TRY(e_[i]->Emit({g[i + 1]}, self, out));
      }
    }
    return base::Ok();
  }

 private:
  int lang_;
  int code_;
  std::vector<EmitterPtr> e_;
};

}  // namespace

EmitterPtr TokenOf(TokenType t) { return std::make_shared<TokenEmitter>(t); }
EmitterPtr ByGroups(std::vector<EmitterPtr> groups) { return std::make_shared<ByGroupsEmitter>(std::move(groups)); }
EmitterPtr UsingSelf(std::string state) { return std::make_shared<UsingSelfEmitter>(std::move(state)); }
EmitterPtr Using(std::string lexer) { return std::make_shared<UsingEmitter>(std::move(lexer)); }
EmitterPtr UsingLexer(LexerPtr lexer) { return std::make_shared<UsingLexerEmitter>(std::move(lexer)); }
EmitterPtr UsingByGroup(int langGroup, int codeGroup, std::vector<EmitterPtr> groups) {
  return std::make_shared<UsingByGroupEmitter>(langGroup, codeGroup, std::move(groups));
}

// --- RegexLexer ----------------------------------------------------------------------------

RegexLexer::RegexLexer(Config config, RulesFn rules, AnalyseFn analyse)
    : config_(std::move(config)), rules_fn_(std::move(rules)), analyse_(std::move(analyse)) {}

RegexLexer::~RegexLexer() = default;

// Runs once per lexer, however many threads arrive together; the others wait. The outcome is kept,
// so a definition that failed gives the same error on each later call.
base::Status RegexLexer::compile() const {
  std::call_once(compiled_once_, [this] {
    // The rule pointers collected below point into this local map, so none of them may be kept
    // after the lambda ends.
    auto rules = rules_fn_();
    if (!rules) {
      compile_error_ = rules.error();
      return;
    }
    uint32_t opts = 0;
    // On unless the definition opts out: ^ and $ then match at every line and not just at the ends
    // of the text.
    if (!config_.NotMultiline) opts |= PCRE2_MULTILINE;
    if (config_.DotAll) opts |= PCRE2_DOTALL;
    if (config_.CaseInsensitive) opts |= PCRE2_CASELESS;
    std::map<std::string, std::shared_ptr<Code>> cache;
    std::map<std::string, std::vector<const Rule*>, std::less<>> flat;

    // Includes are spliced in; a state that includes itself (directly or not) is an error.
    std::function<base::Status(const std::string&, std::vector<const Rule*>&, std::set<std::string>&)> expand =
        [&](const std::string& name, std::vector<const Rule*>& out, std::set<std::string>& seen) -> base::Status {
      auto it = rules->find(name);
      if (it == rules->end()) return base::Err("lexer " + config_.Name + ": no state " + name);
      if (!seen.insert(name).second) return base::Err("lexer " + config_.Name + ": state " + name + " includes itself");
      for (const Rule& r : it->second) {
        if (!r.Include.empty()) {
          TRY(expand(r.Include, out, seen));
        } else {
          out.push_back(&r);
        }
      }
      // `seen` holds just the names on the current include path. Taking the name off again lets
      // two included states both include a third one.
      seen.erase(name);
      return base::Ok();
    };
    // Pushed state names of each rule, resolved to indices once every state exists.
    std::vector<std::pair<CompiledRule*, std::vector<std::string>>> pending;
    auto build = [&](const std::string& name, const std::vector<const Rule*>& list) -> base::Status {
      auto st = std::make_unique<CompiledState>();
      st->rules.reserve(list.size());
      for (const Rule* r : list) {
        CompiledRule cr;
        auto c = cache.find(r->Pattern);
        if (c == cache.end()) {
          // Without start optimisation: its search for a required later character would scan
          // ahead through the text on every failing attempt.
          auto code = compilePattern(r->Pattern, opts | PCRE2_ANCHORED | PCRE2_NO_START_OPTIMIZE);
          // Definitions written for engines with variable-length look-behind lose only
          // those rules; the rest of the lexer still works.
          if (!code && code.error().Message().find("lookbehind assertion is not fixed length") != std::string::npos) {
            // The rule is skipped before it reaches either st->rules or pending, which keeps the
            // two in step for the pairing below.
            continue;
          }
          if (!code) return base::Err(code.error());
          uint32_t groups = 0;
          pcre2_pattern_info((*code)->code, PCRE2_INFO_CAPTURECOUNT, &groups);
          // One more than the groups in the pattern, since the whole match takes a pair too: three
          // groups need four pairs. The largest count in the lexer sizes the Matcher for all its
          // rules.
          max_groups_ = std::max<size_t>(max_groups_, groups + 1);
          c = cache.emplace(r->Pattern, *code).first;
        }
        cr.code = c->second;
        cr.emit = r->Emit;
        // Pops come first, then the pushes, then the combined state: Pop 2 with Push "x" becomes
        // "#pop", "#pop", "x".
        std::vector<std::string> names(static_cast<size_t>(std::max(r->Pop, 0)), "#pop");
        names.insert(names.end(), r->Push.begin(), r->Push.end());
        if (!r->Combined.empty()) {
          // Must be put together exactly as in run() below, or the push will not find its state.
          // Combining "a" and "b" gives "__combined:a:b".
          std::string cname = "__combined";
          for (const auto& s : r->Combined) cname += ":" + s;
          names.push_back(std::move(cname));
        }
        st->rules.push_back(std::move(cr));
        // The rule's address is not settled while the vector is still being filled, so a null
        // holds its place for now.
        pending.emplace_back(nullptr, std::move(names));
      }
      for (size_t i = 0; i < st->rules.size(); ++i) {
        // This state's rules are the last entries of pending: with 10 entries and 3 rules they are
        // entries 7, 8 and 9. The addresses stay valid later because states_ owns each state by
        // pointer.
        pending[pending.size() - st->rules.size() + i].first = &st->rules[i];
      }
      state_index_[name] = static_cast<int>(states_.size());
      states_.push_back(std::move(st));
      return base::Ok();
    };
    auto run = [&]() -> base::Status {
      std::vector<std::pair<std::string, std::vector<const Rule*>>> all;
      // Rules that combine the same states in the same order share one built state. Another order
      // is another state, since earlier rules win.
      std::set<std::vector<std::string>> combos;
      for (const auto& [name, _] : *rules) {
        std::vector<const Rule*> list;
        std::set<std::string> seen;
        TRY(expand(name, list, seen));
        for (const Rule* r : list) {
          if (!r->Combined.empty()) combos.insert(r->Combined);
        }
        all.emplace_back(name, std::move(list));
      }
      for (const auto& combo : combos) {
        std::vector<const Rule*> list;
        std::string cname = "__combined";
        for (const auto& s : combo) {
          // A fresh set for each part, as the check for self-inclusion covers one include path and
          // not the whole combination.
          std::set<std::string> seen;
          TRY(expand(s, list, seen));
          cname += ":" + s;
        }
        all.emplace_back(cname, std::move(list));
      }
      for (const auto& [name, list] : all) TRY(build(name, list));
      for (auto& [rule, names] : pending) {
        for (const auto& p : names) {
          if (p == "#pop") {
            rule->ops.push_back(kPopOp);
          } else if (p.empty()) {
            // An empty name is how a push without a state arrives here.
            rule->ops.push_back(kPushCurrent);
          } else if (auto it = state_index_.find(p); it != state_index_.end()) {
            rule->ops.push_back(it->second);
          } else {
            return base::Err("lexer " + config_.Name + ": push of unknown state " + p);
          }
        }
      }
      return base::Ok();
    };
    auto st = run();
    if (!st) {
      compile_error_ = st.error();
      // Drops the half-built tables; what remains is the stored error, which the check after
      // call_once returns.
      states_.clear();
      state_index_.clear();
    }
  });
  if (compile_error_) return base::Err(*compile_error_);
  return base::Ok();
}

// Appends the tokens of text to out, without an end marker. At each position the rules of the top
// state are tried in order and the first that matches and makes progress wins. On an error, out
// may already hold tokens from before the failure, so the caller has to discard it.
base::Status RegexLexer::tokeniseInto(std::string_view text, std::string_view state, Tokens& out) const {
  TRY(compile());
  auto found = state_index_.find(state);
  if (found == state_index_.end()) return base::Err("lexer " + config_.Name + ": no state " + std::string(state));
  const int start = found->second;
  Matcher& m = matcherAt(tl_nesting);
  m.reserve(static_cast<uint32_t>(max_groups_));
  // The stack of this level lives in its matcher; a nested level uses its own.
  std::vector<int>& stack = m.stack;
  // Also clears what an earlier run on this level left behind.
  stack.assign(1, start);
  auto push = [&](int s) {
    // Removes the entry just above the first one, so the start state stays at the bottom, where
    // the line feed rule and the last pop need it.
    if (stack.size() >= kMaxStack) stack.erase(stack.begin() + 1);
    stack.push_back(s);
  };
  std::vector<std::string_view> groups;
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  size_t pos = 0;
  int stalls = 0;
  while (pos < text.size()) {
    const int cur = stack.back();
    const CompiledState& cs = *states_[static_cast<size_t>(cur)];
    bool matched = false;
    // After 65 steps in a row without consuming text, the rules are skipped once and one character
    // is taken as an Error token, which breaks the cycle.
    bool forced = stalls > kMaxStalls;
    if (!forced) {
      for (const CompiledRule& r : cs.rules) {
        int rc = r.code->jit ? pcre2_jit_match(r.code->code, subject, text.size(), pos, 0, m.md, m.mctx)
                             : pcre2_match(r.code->code, subject, text.size(), pos, PCRE2_NO_UTF_CHECK,
                                           m.md, m.mctx);
        if (rc == PCRE2_ERROR_NOMATCH) continue;
        // Reaching a limit lands here too. It fails the whole tokenising, because going on with
        // the next rule would turn a runaway pattern into wrong tokens.
        if (rc < 0) {
          PCRE2_UCHAR buf[128];
          pcre2_get_error_message(rc, buf, sizeof buf);
          return base::Err("lexer " + config_.Name + ": " + reinterpret_cast<const char*>(buf));
        }
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(m.md);
        uint32_t n = pcre2_get_ovector_count(m.md);
        // n is the capacity of the match data, not the number of groups in this pattern. The
        // surplus entries stay empty, and emitters skip empty groups.
        groups.assign(n, std::string_view());
        // rc is one more than the highest group that took part, so pairs from there on carry
        // nothing for this match.
        for (uint32_t g = 0; g < n && g < static_cast<uint32_t>(rc); ++g) {
          if (ov[2 * g] == PCRE2_UNSET) continue;
          groups[g] = text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
        }
        size_t end = ov[1];
        size_t before = stack.size();
        if (r.emit) TRY(r.emit->Emit(groups, *this, out));
        for (int op : r.ops) {
          if (op == kPopOp) {
            // The first state stays: popping it would leave nothing to lex the rest with.
            if (stack.size() > 1) stack.pop_back();
          } else {
            push(op == kPushCurrent ? cur : op);
          }
        }
        // An empty match that leaves the stack as it was would match here again for ever, so the
        // next rule gets its turn instead.
        if (end == pos && stack.size() == before && stack.back() == cur) continue;  // no progress
        // An empty match that did change the stack is accepted but counted; consuming any text
        // sets the count back to 0.
        stalls = end == pos ? stalls + 1 : 0;
        pos = end;
        matched = true;
        break;
      }
      if (matched) continue;
    }
    stalls = 0;
    // A line feed nothing matches ends whatever construct was open: lexing goes on from the
    // first state, which gets to try the line feed itself.
    if (!forced && text[pos] == '\n' && cur != start) {
      // Done only away from the start state. In the start state itself nothing would change, so an
      // unmatched line feed becomes an Error token below.
      stack.assign(1, start);
      continue;
    }
    // Takes one decoded character, so that an Error token does not cut a UTF-8 sequence in two.
    // The loop relies on d.size being at least 1.
    auto d = base::utf8::Decode(text.substr(pos));
    out.push_back(Token{TokenType::Error, std::string(text.substr(pos, d.size))});
    pos += d.size;
  }
  return base::Ok();
}

base::Result<Tokens> RegexLexer::Tokenise(std::string_view text, std::string_view state) const {
  Tokens out;
  // Backs `text` when a line feed is added, so it has to live until tokeniseInto returns. The
  // tokens then hold one byte more than the input.
  std::string owned;
  if (config_.EnsureNL && !text.ends_with('\n')) {
    owned = std::string(text) + "\n";
    text = owned;
  }
  TRY(tokeniseInto(text, state, out));
  out.push_back(Token{TokenType::EOFType, ""});
  return out;
}

// Tells how likely the text is to be in this language, from 0 up to 1. A function given to the
// constructor takes precedence over the configured patterns and its score is passed on uncapped.
double RegexLexer::AnalyseText(std::string_view text) const {
  if (analyse_) return analyse_(text);
  if (config_.Analyse.empty()) return 0;
  std::call_once(analysers_once_, [this] {
    for (const auto& a : config_.Analyse) {
      // Compiled without PCRE2_ANCHORED, unlike the rules, so a pattern may match anywhere in the
      // text. One that does not compile is left out and adds no score.
      auto code = compilePattern(a.pattern, PCRE2_MULTILINE);
      if (code) analysers_.emplace_back(std::static_pointer_cast<void>(*code), a.score);
    }
  });
  if (config_.AnalyseFirstLine) text = text.substr(0, text.find('\n'));
  Matcher m;
  // One pair is enough, since just the fact of a match counts. PCRE2 returns 0 when there are more
  // groups than pairs, hence the test for rc >= 0.
  m.reserve(1);
  double score = 0;
  for (const auto& [ptr, s] : analysers_) {
    const Code* c = static_cast<const Code*>(ptr.get());
    int rc = pcre2_match(c->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                         PCRE2_NO_UTF_CHECK, m.md, m.mctx);
    if (rc >= 0) score += s;
  }
  // Scores add up, so 0.6 and 0.7 would give 1.3 and are cut to 1.
  return std::min(score, 1.0);
}

// --- Wrappers --------------------------------------------------------------------------------

namespace {

// Joins neighbouring tokens of one type: Text "a" and Text "b" become Text "ab". The end marker is
// never joined. Everything but Tokenise passes through to the inner lexer.
class CoalesceLexer final : public Lexer {
 public:
  explicit CoalesceLexer(LexerPtr inner) : inner_(std::move(inner)) {}
  const Config& config() const override { return inner_->config(); }
  double AnalyseText(std::string_view t) const override { return inner_->AnalyseText(t); }
  void bindRegistry(const Registry* r) const override { inner_->bindRegistry(r); }
  base::Result<Tokens> Tokenise(std::string_view text, std::string_view state) const override {
    Tokens in = TRY(inner_->Tokenise(text, state));
    Tokens out;
    out.reserve(in.size());
    for (auto& t : in) {
      if (!out.empty() && out.back().Type == t.Type && t.Type != TokenType::EOFType) {
        out.back().Value += t.Value;
      } else {
        out.push_back(std::move(t));
      }
    }
    return out;
  }

 private:
  LexerPtr inner_;
};

// Replaces token types and leaves values and order alone. Each token is looked up once, so with A
// to B and B to C in the map, an A becomes B and not C.
class RemapLexer final : public Lexer {
 public:
  RemapLexer(LexerPtr inner, std::map<TokenType, TokenType> m) : inner_(std::move(inner)), m_(std::move(m)) {}
  const Config& config() const override { return inner_->config(); }
  double AnalyseText(std::string_view t) const override { return inner_->AnalyseText(t); }
  void bindRegistry(const Registry* r) const override { inner_->bindRegistry(r); }
  base::Result<Tokens> Tokenise(std::string_view text, std::string_view state) const override {
    Tokens t = TRY(inner_->Tokenise(text, state));
    for (auto& tok : t) {
      if (auto it = m_.find(tok.Type); it != m_.end()) tok.Type = it->second;
    }
    return t;
  }

 private:
  LexerPtr inner_;
  std::map<TokenType, TokenType> m_;
};

}  // namespace

LexerPtr Coalesce(LexerPtr inner) { return std::make_shared<CoalesceLexer>(std::move(inner)); }
LexerPtr TypeRemap(LexerPtr inner, std::map<TokenType, TokenType> mapping) {
  return std::make_shared<RemapLexer>(std::move(inner), std::move(mapping));
}

// Joins two token lists as if one lexer had made them: the end marker of a goes, and one is added
// if the result would lack it. Without the first step a reader that stops at the end marker would
// miss all of b.
Tokens Concat(Tokens a, Tokens b) {
  if (!a.empty() && a.back().Type == TokenType::EOFType) a.pop_back();
  for (auto& t : b) a.push_back(std::move(t));
  if (a.empty() || a.back().Type != TokenType::EOFType) a.push_back(Token{TokenType::EOFType, ""});
  return a;
}

// --- Registry --------------------------------------------------------------------------------

void Registry::Register(LexerPtr lexer) {
  lexer->bindRegistry(this);
  const Config& c = lexer->config();
  // A lexer registered later under the same name takes over the lookup by name, while both stay in
  // lexers_.
  by_name_[c.Name] = lexer;
  by_name_[lowerASCII(c.Name)] = lexer;
  for (const auto& a : c.Aliases) {
    by_alias_[a] = lexer;
    by_alias_[lowerASCII(a)] = lexer;
  }
  // Moved last, since the calls above still need it. The order of lexers_ settles ties in the
  // searches below.
  lexers_.push_back(std::move(lexer));
}

// Tries the name as written, then in lower case, names before aliases each time. After that it is
// treated as a file name.
LexerPtr Registry::Get(std::string_view name) const {
  if (auto it = by_name_.find(name); it != by_name_.end()) return it->second;
  if (auto it = by_alias_.find(name); it != by_alias_.end()) return it->second;
  std::string lower = lowerASCII(name);
  if (auto it = by_name_.find(lower); it != by_name_.end()) return it->second;
  if (auto it = by_alias_.find(lower); it != by_alias_.end()) return it->second;
  std::vector<LexerPtr> candidates;
  // Lets a bare extension work as a name: "rs" is tried as "filename.rs", which a "*.rs" pattern
  // matches.
  if (auto l = Match("filename." + std::string(name))) candidates.push_back(l);
  if (auto l = Match(name)) candidates.push_back(l);
  if (candidates.empty()) return nullptr;
  // The stable sort keeps the extension guess ahead of the whole-name match when priorities are
  // equal.
  std::stable_sort(candidates.begin(), candidates.end(), [](const LexerPtr& a, const LexerPtr& b) {
    return a->config().Priority > b->config().Priority;
  });
  return candidates[0];
}

LexerPtr Registry::Match(std::string_view filename) const {
  size_t slash = filename.rfind('/');
  std::string_view base = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  LexerPtr best;
  for (const auto& l : lexers_) {
    for (const auto& pat : l->config().Filenames) {
      if (base::embed::Match(pat, base)) {
        // Strictly greater, so among equal priorities the lexer registered first wins.
        if (!best || l->config().Priority > best->config().Priority) best = l;
        break;
      }
    }
  }
  return best;
}

LexerPtr Registry::MatchMimeType(std::string_view mime) const {
  for (const auto& l : lexers_) {
    for (const auto& m : l->config().MimeTypes) {
      if (m == mime) return l;
    }
  }
  return nullptr;
}

// Starting at 0 with a strict comparison means a lexer that scores 0 is never chosen, and text no
// lexer recognises gives null. Ties go to the one registered first.
LexerPtr Registry::Analyse(std::string_view text) const {
  LexerPtr best;
  double score = 0;
  for (const auto& l : lexers_) {
    double s = l->AnalyseText(text);
    if (s > score) {
      score = s;
      best = l;
    }
  }
  return best;
}

}  // namespace kelvo::diffview
