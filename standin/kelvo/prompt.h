#pragma once

// The prompt an agent shows on its pane's screen: the screen's lines through the terminal
// emulator, the numbered options on them, and which of the harness manifest's answers each
// option is, with the keys that press it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin::kelvo {

// The lines the screen shows after replaying the output, trailing blanks cut.
std::vector<std::string> ScreenLines(std::string_view output, uint16_t cols, uint16_t rows);

struct PromptAnswer {
  std::string action;  // "approve", "approve_always", "deny"
  std::string keys;    // the bytes that press it
};

struct ScreenPrompt {
  std::string id;  // changes with the prompt's text
  std::vector<std::string> lines;
  std::vector<PromptAnswer> answers;
  std::vector<std::string> risk;
};

// The prompt at the bottom of the screen for a harness; no answers when none is there.
ScreenPrompt ReadPrompt(const std::vector<std::string>& screen, const std::string& harness, const std::string& cwd,
                        const std::string& home);

}  // namespace standin::kelvo
