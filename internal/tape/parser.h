#pragma once

// The parser of tape scripts: tokens to commands, one per line, with every error recorded
// as "line %d, column %d: %s" and the bad line skipped. Delays written after "@" are
// expanded into single steps with pauses, so a player only sees plain commands.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/tape/commands.h"
#include "internal/tape/lexer.h"
#include "internal/tape/token.h"

namespace kelvo::tape {

class Parser {
 public:
  // A parser that has already read two tokens.
  explicit Parser(Lexer lexer);

  // The valid commands, in the order of their lines.
  std::vector<Command> Parse();
  const std::vector<std::string>& Errors() const { return errors_; }

 private:
  void nextToken();
  void addError(std::string_view msg);
  void skipToNextLine();
  bool endOfLine(std::string_view type);
  bool parseDelay(Command& cmd);
  bool parseCommand(Command& cmd);
  bool parseTypeCommand(Command& cmd);
  bool parsePauseCommand(Command& cmd, std::string_view type);
  bool parseWaitUntilRegexCommand(Command& cmd);
  bool parseKeyComboCommand(Command& cmd);
  bool parseGenericCommand(Command& cmd, const CommandType& type);
  void startCommand(Command& cmd, std::string_view type);

  Lexer lexer_;
  Token cur_tok_;
  Token peek_tok_;
  std::vector<std::string> errors_;
};

inline Parser NewParser(Lexer lexer) { return Parser(std::move(lexer)); }

struct ParseResult {
  std::vector<Command> Commands;
  std::vector<std::string> Errors;
};

// Parses a whole text and expands its delays.
ParseResult ParseFile(std::string_view content);

// Every command with an "@" delay replaced by its single steps with pauses between them.
std::vector<Command> expandDelays(const std::vector<Command>& cmds);

// The first argument as a whole number when it is above 0, else 1.
int64_t repeatCount(const Command& cmd);

// The modifiers and key of a combination text such as "ctrl+shift+a".
struct KeyCombo {
  bool Ctrl = false;
  bool Alt = false;
  bool Shift = false;
  std::string Key;
};

base::Result<KeyCombo> ParseKeyCombo(std::string_view combo);

}  // namespace kelvo::tape
