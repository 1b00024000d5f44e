/*
 * Turns the tokens of a tape script into commands in one forward pass, then splits delayed
 * commands into timed steps. Parse walks the lines and hands each to parseCommand, which picks a
 * method by the type of the line's first token. Those methods share cur_tok_ and errors_, and on
 * success or failure they leave cur_tok_ on the newline or end of text, which Parse relies on to
 * go on with the next line. ParseFile joins this pass with expandDelays, so in its result a delay
 * remains only as the length of a Sleep or Wait.
 */
#include "internal/tape/parser.h"

#include <utility>

#include "base/format.h"
#include "base/utf8.h"

namespace kelvo::tape {
namespace {

using base::Sprintf;

// A delayed key command becomes one step per repetition; past this many a short line would
// grow into millions of commands.
constexpr int64_t kMaxDelayedRepeat = 10000;

// End of text counts as a line end, so a last line without a newline parses like the others.
bool atLineEnd(const Token& t) { return t.Type == TokNewline || t.Type == TokEOF; }

// Named keys have token types of their own and are matched by type, which keeps command words out:
// Ctrl+Up passes and Ctrl+Type does not.
bool acceptsAsKey(const Token& t) {
  static constexpr std::string_view kKeys[] = {"Up",   "Down",   "Left",      "Right",
                                               "Home", "End",    "Enter",     "Space",
                                               "Tab",  "Escape", "Backspace", "Delete"};
  if (t.Type == TokIdentifier || t.Type == TokNumber) return true;
  for (std::string_view k : kKeys) {
    if (t.Type == k) return true;
  }
  // Text that starts with a digit without being a plain number is a key too, as 2x is in Alt 2x.
  return !t.Literal.empty() && t.Literal[0] >= '0' && t.Literal[0] <= '9';
}

// Quoting keeps arguments with spaces apart: the two arguments a b and c give ["a b" "c"], where
// the plain form gives [a b c].
std::string argList(const std::vector<std::string>& args, bool quoted) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ' ';
    out += quoted ? base::Quote(args[i]) : args[i];
  }
  return out + "]";
}

}  // namespace

std::string Command::Where() const {
  std::string at = Sprintf("line %d, column %d", Line, Column);
  return File.empty() ? at : File + " " + at;
}

std::string Command::String() const {
  if (Type == "Type") return "Type " + argList(Args, true);
  if (Type == "KeyCombo") {
    std::string out;
    for (size_t i = 0; i < Args.size(); ++i) {
      if (i > 0) out += ' ';
      out += Args[i];
    }
    return out;
  }
  return Type + " " + argList(Args, false);
}

Parser::Parser(Lexer l) : lexer_(std::move(l)) {
  // The first call fills only peek_tok_; the second moves that token into cur_tok_, so parsing
  // starts on a real token.
  nextToken();
  nextToken();
}

void Parser::nextToken() {
  cur_tok_ = std::move(peek_tok_);
  peek_tok_ = lexer_.NextToken();
}

// Takes the position from cur_tok_, so callers must report before they advance or skip.
void Parser::addError(std::string_view msg) {
  errors_.push_back(Sprintf("line %d, column %d: %s", cur_tok_.Line, cur_tok_.Column, msg));
}

// Stops on the newline without consuming it; Parse does that.
void Parser::skipToNextLine() {
  while (!atLineEnd(cur_tok_)) nextToken();
}

// Checks that nothing follows a finished command. One extra token drops the whole command: Type
// "a" b is reported at b and yields nothing.
bool Parser::endOfLine(std::string_view type) {
  if (atLineEnd(cur_tok_)) return true;
  addError(Sprintf("unexpected %q after %s", cur_tok_.Literal, type));
  skipToNextLine();
  return false;
}

// Must run while cur_tok_ is still the first word of the command, since that is the position kept.
void Parser::startCommand(Command& cmd, std::string_view type) {
  cmd.Type = std::string(type);
  cmd.Line = cur_tok_.Line;
  cmd.Column = cur_tok_.Column;
}

std::vector<Command> Parser::Parse() {
  std::vector<Command> out;
  while (cur_tok_.Type != TokEOF) {
    if (cur_tok_.Type == TokNewline) {
      nextToken();
      continue;
    }
    Command cmd;
    if (parseCommand(cmd)) {
      out.push_back(std::move(cmd));
    } else {
      // A failed line has left cur_tok_ on its newline, so this step loses no token of the next
      // line.
      nextToken();
    }
  }
  return out;
}

bool Parser::parseCommand(Command& cmd) {
  while (cur_tok_.Type == TokNewline) nextToken();
  if (cur_tok_.Type == TokEOF) return false;
  if (cur_tok_.Type.IsModifier()) return parseKeyComboCommand(cmd);
  // The token type decides here, not the spelling. A name matched only by commandForToken, such as
  // ty_pe, goes to parseGenericCommand, which is why that method has rules for Type as well.
  if (cur_tok_.Type == "Type") return parseTypeCommand(cmd);
  if (cur_tok_.Type == "Sleep") return parsePauseCommand(cmd, "Sleep");
  if (cur_tok_.Type == "Wait") return parsePauseCommand(cmd, "Wait");
  if (cur_tok_.Type == "WaitUntilRegex") return parseWaitUntilRegexCommand(cmd);
  auto type = commandForToken(cur_tok_);
  if (!type) {
    addError(Sprintf("unknown command %q. For a keybinding action, write Action and its name",
                     cur_tok_.Literal));
    skipToNextLine();
    return false;
  }
  return parseGenericCommand(cmd, *type);
}

bool Parser::parseDelay(Command& cmd) {
  nextToken();  // the "@"
  if (cur_tok_.Type == TokDuration) {
    auto d = parseDurationText(cur_tok_.Literal);
    // Zero is refused because expandDelays reads a Delay of 0 as no delay at all.
    if (d && d->count() > 0) {
      cmd.Delay = *d;
      nextToken();
      return true;
    }
    addError(Sprintf("invalid duration: %s", cur_tok_.Literal));
  } else {
    addError("expected a duration after @, as in Type@50ms");
  }
  skipToNextLine();
  return false;
}

bool Parser::parseTypeCommand(Command& cmd) {
  startCommand(cmd, "Type");
  nextToken();
  // A failing parseDelay has already reported the error and skipped the line.
  if (cur_tok_.Type == TokAt && !parseDelay(cmd)) return false;
  if (cur_tok_.Type != TokString) {
    addError(Sprintf("Type command expects a string, got %v", cur_tok_.Type));
    skipToNextLine();
    return false;
  }
  cmd.Args = {cur_tok_.Literal};
  cmd.Raw = Sprintf("Type %q", cur_tok_.Literal);
  nextToken();
  return endOfLine("Type");
}

// The length goes to Delay while Args and Raw keep the script's spelling, so Wait 1.5s holds
// 1500ms and the text 1.5s.
bool Parser::parsePauseCommand(Command& cmd, std::string_view type) {
  startCommand(cmd, type);
  nextToken();
  if (cur_tok_.Type != TokDuration) {
    addError(Sprintf("%s command expects a duration, got %v", type, cur_tok_.Type));
    skipToNextLine();
    return false;
  }
  if (auto d = parseDurationText(cur_tok_.Literal)) {
    cmd.Delay = *d;
  } else {
    // Reported, and the pause is kept without a length.
    addError(Sprintf("invalid duration: %s", cur_tok_.Literal));
    cmd.Delay = base::Duration(0);
  }
  cmd.Args = {cur_tok_.Literal};
  cmd.Raw = Sprintf("%s %s", type, cur_tok_.Literal);
  nextToken();
  return endOfLine(type);
}

bool Parser::parseWaitUntilRegexCommand(Command& cmd) {
  startCommand(cmd, "WaitUntilRegex");
  nextToken();
  if (cur_tok_.Type != TokString) {
    addError("WaitUntilRegex expects a regex pattern string");
    skipToNextLine();
    return false;
  }
  cmd.Args = {cur_tok_.Literal};
  nextToken();
  if (cur_tok_.Type == TokNumber) {
    cmd.Args.push_back(cur_tok_.Literal);
    cmd.Raw = Sprintf("WaitUntilRegex %q %s", cmd.Args[0], cmd.Args[1]);
    nextToken();
  } else {
    cmd.Raw = Sprintf("WaitUntilRegex %q", cmd.Args[0]);
  }
  return endOfLine("WaitUntilRegex");
}

// Gathers modifiers and one key into a single argument, joined by + whether the script wrote a
// plus or a space: Ctrl Shift+F5 becomes Ctrl+Shift+F5. Spelling and case are kept.
bool Parser::parseKeyComboCommand(Command& cmd) {
  startCommand(cmd, "KeyCombo");
  std::string combo;
  while (cur_tok_.Type.IsModifier()) {
    combo += cur_tok_.Literal;
    combo += '+';
    nextToken();
    if (cur_tok_.Type == TokPlus) nextToken();
  }
  if (!acceptsAsKey(cur_tok_)) {
    addError(Sprintf("expected key after modifier, got %v", cur_tok_.Type));
    skipToNextLine();
    return false;
  }
  combo += cur_tok_.Literal;
  nextToken();
  cmd.Args = {combo};
  cmd.Raw = combo;
  return endOfLine("KeyCombo");
}

bool Parser::parseGenericCommand(Command& cmd, const CommandType& type) {
  startCommand(cmd, type);
  // Copied now because nextToken overwrites cur_tok_. Raw starts with this text, while Type holds
  // the command it was matched to.
  const std::string word = cur_tok_.Literal;
  nextToken();
  bool delayed = false;
  if (cur_tok_.Type == TokAt) {
    if (!parseDelay(cmd)) return false;
    delayed = true;
  }

  // Runs parallel to cmd.Args: argToks[i] is the token that began argument i. Pieces joined by +
  // add no entry, so both lists stay the same length, which the quoting and the error positions
  // below depend on.
  std::vector<Token> argToks;
  while (!atLineEnd(cur_tok_)) {
    if (cur_tok_.Type == TokIllegal) {
      addError(Sprintf("unexpected character %q", cur_tok_.Literal));
      skipToNextLine();
      return false;
    }
    // With no argument before it, a + falls through and becomes an argument itself: Press + a
    // gives + and a.
    if (cur_tok_.Type == TokPlus && !cmd.Args.empty()) {
      // "a + b" is the one argument a+b.
      cmd.Args.back() += '+';
      nextToken();
      if (!atLineEnd(cur_tok_)) {
        cmd.Args.back() += cur_tok_.Literal;
        nextToken();
      }
      continue;
    }
    cmd.Args.push_back(cur_tok_.Literal);
    argToks.push_back(cur_tok_);
    nextToken();
  }

  cmd.Raw = word;
  for (size_t i = 0; i < cmd.Args.size(); ++i) {
    cmd.Raw += ' ';
    cmd.Raw += argToks[i].Type == TokString ? base::Quote(cmd.Args[i]) : cmd.Args[i];
  }

  // By now cur_tok_ is at the end of the line, so addError would point there. The position comes
  // from the argument's own token instead, and an index outside the list, such as -1, means the
  // command word.
  auto recordAt = [&](int index, std::string_view msg) {
    int line = cmd.Line, column = cmd.Column;
    if (index >= 0 && static_cast<size_t>(index) < argToks.size()) {
      line = argToks[static_cast<size_t>(index)].Line;
      column = argToks[static_cast<size_t>(index)].Column;
    }
    errors_.push_back(Sprintf("line %d, column %d: %s", line, column, msg));
  };

  if (auto failed = checkArgs(cmd)) {
    recordAt(failed->index, failed->err.Message());
    return false;
  }
  if (delayed) {
    if (type != "Type" && !hasKeyRepeatRule(type)) {
      recordAt(-1, Sprintf("%s does not take an @ delay. It works on Type and on the key "
                           "commands, such as Down@100ms 3",
                           type));
      return false;
    }
    // A lone argument of Type is text to split into characters, not a count, so the repeat limit
    // does not apply to it.
    const bool perCharacter = type == "Type" && cmd.Args.size() == 1;
    // Args[0] can be used in the message because repeatCount gives 1 for an empty list, which
    // never exceeds the limit.
    if (!perCharacter && repeatCount(cmd) > kMaxDelayedRepeat) {
      recordAt(0, Sprintf("%s with an @ delay repeats at most %d times, and %q is more", type,
                          kMaxDelayedRepeat, cmd.Args[0]));
      return false;
    }
  }
  return true;
}

// Falls back to 1 for a missing, zero, negative, fractional or overflowing count, so callers can
// rely on at least one repetition.
int64_t repeatCount(const Command& cmd) {
  if (cmd.Args.empty()) return 1;
  auto n = parseWholeNumber(cmd.Args[0]);
  return n && *n > 0 ? *n : 1;
}

// Puts n - 1 pauses between n steps: Down@100ms 3 becomes Down, Sleep, Down, Sleep, Down. Steps
// are copies of the command, so they keep its Raw text and position.
std::vector<Command> expandDelays(const std::vector<Command>& cmds) {
  std::vector<Command> out;
  out.reserve(cmds.size());
  for (const Command& cmd : cmds) {
    // For Sleep and Wait, Delay is the pause itself and not a gap between steps, so they pass
    // through unchanged.
    if (cmd.Delay.count() == 0 || cmd.Type == "Sleep" || cmd.Type == "Wait") {
      out.push_back(cmd);
      continue;
    }
    std::vector<Command> steps;
    Command step = cmd;
    step.Delay = base::Duration(0);
    if (cmd.Type == "Type" && cmd.Args.size() == 1) {
      std::string_view text = cmd.Args[0];
      while (!text.empty()) {
        // Goes by code point, so a character of several bytes stays one step. Removing d.size
        // bytes, not the length of the encoded text, matters when a bad byte is replaced by a
        // longer character.
        auto d = base::utf8::Decode(text);
        step.Args = {base::utf8::Encode(d.rune)};
        steps.push_back(step);
        text.remove_prefix(d.size);
      }
    } else {
      // Each step is one press, so the count must go; three copies of Down 3 would ask for nine.
      step.Args.clear();
      // This function can be called without the parser, so the limit is applied here again.
      int64_t n = std::min(repeatCount(cmd), kMaxDelayedRepeat);
      for (int64_t i = 0; i < n; ++i) steps.push_back(step);
    }
    const std::string pause = base::FormatDuration(cmd.Delay);
    for (size_t i = 0; i < steps.size(); ++i) {
      if (i > 0) {
        Command sleep;
        sleep.Type = "Sleep";
        sleep.Args = {pause};
        sleep.Delay = cmd.Delay;
        sleep.Line = cmd.Line;
        sleep.Column = cmd.Column;
        sleep.File = cmd.File;
        sleep.Raw = "Sleep " + pause;
        out.push_back(std::move(sleep));
      }
      out.push_back(std::move(steps[i]));
    }
  }
  return out;
}

ParseResult ParseFile(std::string_view content) {
  Parser p{Lexer(content)};
  // Parse has to run before Errors is read, since it fills that list.
  std::vector<Command> cmds = p.Parse();
  return ParseResult{expandDelays(cmds), p.Errors()};
}

// Takes the last piece between plus signs as the key, unchecked and in its own case, and the
// pieces before it as modifiers in any case. Empty pieces are dropped, so ++ctrl++a means ctrl and
// a.
base::Result<KeyCombo> ParseKeyCombo(std::string_view combo) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // After the last piece start becomes size + 1, which ends the loop.
  while (start <= combo.size()) {
    size_t plus = combo.find('+', start);
    if (plus == std::string_view::npos) plus = combo.size();
    if (plus > start) parts.push_back(combo.substr(start, plus - start));
    start = plus + 1;
  }
  if (parts.empty()) return base::Err(base::Errorf("empty key combo"));
  KeyCombo kc;
  kc.Key = std::string(parts.back());
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string_view m = parts[i];
    if (equalFold(m, "ctrl")) {
      kc.Ctrl = true;
    } else if (equalFold(m, "alt") || equalFold(m, "opt")) {
      kc.Alt = true;
    } else if (equalFold(m, "shift")) {
      kc.Shift = true;
    } else {
      return base::Err(base::Errorf("unknown modifier: %s", m));
    }
  }
  return kc;
}

}  // namespace kelvo::tape
