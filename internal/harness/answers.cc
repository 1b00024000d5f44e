// Answers of prompt rules and the [resume] section.

#include <unicode/uchar.h>

#include <algorithm>

#include "base/format.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/harness/manifest.h"
#include "internal/harness/text.h"

namespace kelvo::harness {
namespace {

struct keyName {
  std::string_view name;
  std::string_view bytes;
};
// Matched against the folded name, so entries must be lower case. The arrows are the usual
// terminal escape sequences.
constexpr keyName kAnswerKeyNames[] = {
    {"enter", "\r"},         {"esc", "\x1b"},          {"escape", "\x1b"},
    {"tab", "\t"},           {"space", " "},           {"up", "\x1b[A"},
    {"down", "\x1b[B"},      {"right", "\x1b[C"},      {"left", "\x1b[D"},
    {"backspace", "\x7f"},
};

constexpr std::string_view kSessionID = "{session_id}";

// Reads a menu line such as "❯ 1. Yes" or "[2] No". The number lands in group 1 or group 2
// depending on the form, and the label in group 3. Blanks must follow the number, and none may
// come before the line's first mark or digit.
constinit base::LazyRegex kOptionLine(
    R"(^(?:[❯›>▶→*]\s*)?(?:([0-9]{1,2})[.)]|\[([0-9]{1,2})\])\s+(\S.*)$)");

// Letters, marks, numbers, punctuation and symbols pass. The plain space is a separator in
// Unicode, so it needs its own line.
bool printableRune(char32_t r) {
  if (r == U' ') return true;
  return (U_GET_GC_MASK(static_cast<UChar32>(r)) &
          (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK)) != 0;
}

// Cuts out each {session_id}, so the rest can be checked as literal text: "--resume={session_id}"
// leaves "--resume=".
std::string withoutSessionID(std::string_view token) {
  std::string out;
  size_t i = 0;
  while (true) {
    size_t at = token.find(kSessionID, i);
    out.append(token.substr(i, at == std::string_view::npos ? std::string_view::npos : at - i));
    if (at == std::string_view::npos) return out;
    i = at + kSessionID.size();
  }
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

const base::Regex& optionLine() { return kOptionLine.Get(); }

// A single printable character stands for itself and is tried before folding, so "Y" stays upper
// case. A blank has to be spelled "space", and the replacement character is refused because it
// usually marks text that was decoded badly.
std::optional<std::string> AnswerKeyBytes(std::string_view name) {
  base::utf8::Decoded d = base::utf8::Decode(name);
  if (!name.empty() && d.valid && d.size == name.size() && printableRune(d.rune) && d.rune != U' ' &&
      d.rune != base::utf8::kReplacement) {
    return std::string(name);
  }
  std::string n = folded(name);
  for (const keyName& k : kAnswerKeyNames) {
    if (k.name == n) return std::string(k.bytes);
  }
  return std::nullopt;
}

// Joins the bytes of the keys in order with nothing between them; one unknown name fails the whole
// answer.
base::Result<std::string> Answer::keyBytes() const {
  std::string out;
  for (const std::string& k : Keys) {
    auto b = AnswerKeyBytes(k);
    if (!b) {
      return base::Err(base::Errorf(
          "unknown key %q (enter, esc, tab, space, up, down, left, right, backspace, or one "
          "printable character)",
          k));
    }
    out += *b;
  }
  return out;
}

// Folds Option in place, so later matching sees the folded text. An answer may hold keys, an
// option or both.
base::Status Answer::check(std::string_view block) {
  Option = folded(Option);
  if (Keys.empty() && Option.empty()) return base::Err(base::Errorf("names neither keys nor an option"));
  if (!Option.empty() && block == "title") {
    return base::Err(base::Errorf("option: a title rule has no options on the screen to match"));
  }
  if (Keys.size() > kMaxAnswerKeys) {
    return base::Err(base::Errorf("%d keys, limit %d", int64_t(Keys.size()), int64_t(kMaxAnswerKeys)));
  }
  // Run for its error alone; the bytes are dropped.
  TRY(keyBytes());
  return {};
}

base::Status Answers::check(std::string_view block, std::string_view state) {
  // A rule without answers passes in any block and state, so the limits below bind just the rules
  // that set one.
  if (!Approve && !ApproveAlways && !Deny && Choose.empty() && !Text) return {};
  if (block == "notify") {
    return base::Err(base::Errorf(
        "answers: a notify rule reads a notification, which has nothing on the screen to answer"));
  }
  if (state != "needs_input") {
    return base::Err(base::Errorf(
        "answers: only a needs_input rule reads a prompt, and this rule says %s", state));
  }
  // Reports the first failing answer in this order, and the key becomes part of the message.
  for (auto [key, a] : {std::pair{"approve", &Approve}, std::pair{"approve_always", &ApproveAlways},
                        std::pair{"deny", &Deny}}) {
    if (!*a) continue;
    if (auto st = (*a)->check(block); !st) {
      return base::Err(base::Errorf("answers.%s: %w", key, st.error()));
    }
  }
  Choose = folded(Choose);
  if (!Choose.empty() && Choose != "digit") {
    return base::Err(base::Errorf("answers.choose %q (digit, or leave it out)", Choose));
  }
  if (Choose == "digit" && block == "title") {
    return base::Err(base::Errorf("answers.choose: a title rule has no options on the screen to choose from"));
  }
  return {};
}

bool resumeTokenByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '/' || c == ':' || c == '=' || c == '+' || c == '-';
}

bool safeResumeToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), resumeTokenByte);
}

// Checks one kept flag and adds it to seen, which the caller shares between both lists, so a name
// in keep_flags and again in keep_options counts as a duplicate.
base::Status Resume::checkKeepName(std::string_view name, std::set<std::string>& seen) const {
  // The equals sign is a legal token byte, so it has to be refused separately; a name holding one
  // could not be told from name=value.
  if (name.size() < 2 || !name.starts_with("-") || name == "--" ||
      name.find('=') != std::string_view::npos || !safeResumeToken(name)) {
    return base::Err(base::Errorf(
        "kept flag %q: a flag is - or -- and then letters, digits and _ . / : + -", name));
  }
  if (seen.contains(std::string(name))) return base::Err(base::Errorf("kept flag %q is listed twice", name));
  for (const std::string& t : Argv) {
    // Compares up to the equals sign, so "--resume={session_id}" in Argv blocks keeping
    // "--resume". Without the sign, find gives npos and the whole token is compared.
    if (std::string_view(t).substr(0, t.find('=')) == name) {
      return base::Err(base::Errorf("kept flag %q is the resume command's own flag", name));
    }
  }
  seen.insert(std::string(name));
  return {};
}

base::Status Resume::normalize() {
  Source = std::string(base::text::TrimSpace(Source));
  // An empty argv turns resuming off, and the remaining fields are then left unchecked.
  if (Argv.empty()) return {};
  if (Argv.size() > kMaxResumeTokens) {
    return base::Err(base::Errorf("argv has %d tokens, limit %d", int64_t(Argv.size()),
                                  int64_t(kMaxResumeTokens)));
  }
  if (Argv[0].find(kSessionID) != std::string::npos) {
    return base::Err(base::Errorf("argv[0] is the program and cannot hold {session_id}"));
  }
  bool named = false;
  for (size_t i = 0; i < Argv.size(); ++i) {
    const std::string& t = Argv[i];
    std::string rest = withoutSessionID(t);
    // A token that is nothing but the placeholder leaves an empty rest and is fine. A token that
    // was empty from the start is not, so the two cases are told apart here.
    bool onlyID = !t.empty() && rest.empty();
    if (!onlyID && !safeResumeToken(rest)) {
      return base::Err(base::Errorf(
          "argv token %d %q: a token may hold only letters, digits, _ . / : = + - and %s, so "
          "every shell reads it unquoted",
          int64_t(i), t, kSessionID));
    }
    // A shorter rest means at least one placeholder was removed.
    named = named || rest.size() != t.size();
  }
  if (!named) return base::Err(base::Errorf("argv does not hold {session_id}, so it would not name the conversation"));
  KeepSource = std::string(base::text::TrimSpace(KeepSource));
  if (KeepFlags.size() + KeepOptions.size() > kMaxKeptFlags) {
    return base::Err(base::Errorf("keep_flags and keep_options name %d flags, limit %d",
                                  int64_t(KeepFlags.size() + KeepOptions.size()), int64_t(kMaxKeptFlags)));
  }
  // Filled by both loops below and then used to look up the bare names in KeepRisky, so the order
  // of the three loops matters.
  std::set<std::string> seen;
  for (const std::string& n : KeepFlags) TRY(checkKeepName(n, seen));
  for (const std::string& n : KeepOptions) TRY(checkKeepName(n, seen));
  for (const std::string& entry : KeepRisky) {
    // An entry is either a bare flag or name=value. Kept names hold no equals sign, so the first
    // one splits "-s=danger-full-access" into -s and its value, while the value may hold more of
    // them.
    size_t eq = entry.find('=');
    if (eq != std::string::npos) {
      std::string_view name = std::string_view(entry).substr(0, eq);
      std::string_view value = std::string_view(entry).substr(eq + 1);
      // A value makes sense just for a flag that takes one, hence KeepOptions and not seen. A
      // leading dash is refused because it would look like another flag.
      if (!contains(KeepOptions, name) || value.empty() || value.size() > kMaxRiskyValueBytes ||
          value.starts_with("-") || !safeResumeToken(value)) {
        return base::Err(base::Errorf(
            "keep_risky %q: %s is not in keep_options, or the value is not one plain token", entry, name));
      }
    } else if (!seen.contains(entry)) {
      return base::Err(base::Errorf("keep_risky %q is not in keep_flags or keep_options", entry));
    }
  }
  return {};
}

}  // namespace kelvo::harness
