/*
 * Finds the built-in risk rules that a call matches. For a Bash call, SplitCommands scans the line
 * once, gathering characters into words and words into commands, and RiskNames then tries each
 * applicable rule on those commands. The scan's state lives in locals that two closures, endWord
 * and endCommand, flush and reset.
 */
#include "standin/kelvo/riskcheck.h"

#include <algorithm>
#include <cctype>

namespace standin::kelvo {

namespace risk = ::kelvo::risk;

std::vector<risk::command> SplitCommands(const std::string& line) {
  std::vector<risk::command> out;
  risk::command cur;
  std::string word;
  bool inWord = false, redirect = false, piped = false;
  std::vector<std::string> prevArgv;
  // inWord is separate from word so that '' still counts as an argument. Only a leading sudo
  // becomes the flag: "sudo rm x" gives argv {rm, x}.
  auto endWord = [&] {
    if (!inWord) return;
    if (redirect) cur.writes.push_back(word);
    else if (cur.argv.empty() && word == "sudo") cur.sudo = true;
    else cur.argv.push_back(word);
    word.clear();
    inWord = redirect = false;
  };
  // prevArgv is used before it is replaced: in "a | b", b gets {a} as its source. Blank commands,
  // as after a final ";", are not stored.
  auto endCommand = [&](bool pipeNext) {
    endWord();
    if (!cur.argv.empty() || !cur.writes.empty()) {
      if (piped) {
        cur.inPipe = true;
        cur.pipedFrom.push_back(prevArgv);
      }
      prevArgv = cur.argv;
      out.push_back(std::move(cur));
    }
    cur = risk::command{};
    piped = pipeNext;
  };
  for (size_t i = 0; i < line.size(); i++) {
    const char ch = line[i];
    if (ch == '\'' || ch == '"') {
      // Quoted text joins its neighbours: a'b c'd is the one word "ab cd". An unclosed quote takes
      // the rest of the line.
      const size_t end = line.find(ch, i + 1);
      word += line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      inWord = true;
      if (end == std::string::npos) break;
      i = end;
    } else if (std::isspace(static_cast<unsigned char>(ch))) {
      endWord();
    } else if (ch == '>') {
      // The next word is where the output goes.
      endWord();
      if (i + 1 < line.size() && line[i + 1] == '>') i++;
      redirect = true;
    } else if (ch == '|' || ch == ';' || ch == '&') {
      // "||" is no pipe, and a doubled sign is skipped as one separator.
      const bool pipe = ch == '|' && !(i + 1 < line.size() && line[i + 1] == '|');
      if (i + 1 < line.size() && (line[i + 1] == ch)) i++;
      endCommand(pipe);
    } else {
      word += ch;
      inWord = true;
    }
  }
  // The last command has no separator to end it.
  endCommand(false);
  for (risk::command& c : out) {
    c.raw = line;
  }
  return out;
}

std::vector<std::string> RiskNames(const std::string& tool, const std::string& text, const std::string& cwd,
                                   const std::string& home) {
  risk::Call call;
  call.Tool = tool;
  call.Text = text;
  call.RunDir = cwd;
  call.Home = home;
  std::vector<std::string> names;
  const bool shell = tool == "Bash";
  const std::vector<risk::command> cmds = shell ? SplitCommands(text) : std::vector<risk::command>{};
  for (const risk::Rule& r : risk::Builtin()) {
    // An empty Tools list means the rule applies to every tool.
    if (!r.Tools.empty() && std::find(r.Tools.begin(), r.Tools.end(), tool) == r.Tools.end()) continue;
    // Without a worktree root every write would count as outside it.
    if (r.path && call.Root.empty()) continue;
    bool hit = false;
    if (shell && r.command) {
      for (const risk::command& c : cmds) hit = hit || r.command(c, call);
    } else if (!shell && r.path && !text.empty() && !call.Root.empty()) {
      hit = r.path(text, call);
    }
    if (hit) names.push_back(r.Name);
  }
  return names;
}

}  // namespace standin::kelvo
