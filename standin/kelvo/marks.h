#pragma once

// What a pane printed, as plain lines, with the commands its shell marked with OSC 133
// (A prompt, B input, C output, D;status end). Kept with limits, for "capture-pane".

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace standin::kelvo {

class CommandMarks {
 public:
  // At most this many lines, commands and characters per line are kept.
  static constexpr size_t kLines = 20000, kCommands = 1000, kWidth = 4096;

  void Append(std::string_view bytes);
  void Clear();
  // {"content", "command_marks", "commands": [{"cmdline", "exit_code", "finished", "lines"}]}
  // for at most the newest commands and lines. Content starts at the first command's prompt
  // line, so that the commands' line counts add up from its start.
  nlohmann::json Capture(size_t commands, size_t lines) const;

 private:
  struct command {
    uint64_t start = 0;  // the prompt's line
    std::string cmdline;
    std::optional<int> exit;
    bool finished = false;
    bool input = false;  // B was seen
    uint64_t inLine = 0;
    size_t inCol = 0;
  };
  enum class st { ground, esc, escInter, csi, osc, oscEsc, str, strEsc };

  uint64_t lineNo() const { return first_ + lines_.size() - 1; }
  std::u32string& cur() { return lines_.back(); }
  void put(char32_t r);
  // As put for each character of printable ASCII text.
  void putText(std::string_view ascii);
  void newLine();
  void csi(char final);
  void osc();
  std::string textFrom(uint64_t line, size_t col) const;

  std::deque<std::u32string> lines_{std::u32string()};  // the last one is being written
  uint64_t first_ = 0;                                  // the number of lines_[0]
  size_t col_ = 0;
  std::deque<command> cmds_;
  bool marked_ = false;
  bool alt_ = false;  // the alternate screen shows; its text is no line of the history
  st state_ = st::ground;
  std::string seq_;  // the parameters of a CSI or the text of an OSC being read
  // A UTF-8 sequence being read: the code point so far and the bytes still to come.
  char32_t rune_ = 0;
  int more_ = 0;
};

}  // namespace standin::kelvo
