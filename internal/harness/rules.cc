// Screen, title and notify rules: their gates with the compile-time limits, and the region
// names they read.

#include <unicode/uchar.h>

#include <algorithm>

#include "base/format.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/harness/manifest.h"
#include "internal/harness/text.h"

namespace kelvo::harness {
namespace {

// Shown in the error for an unknown region. The other spellings that normalizeScreenRegion takes,
// whole_recent and prompt_box_body, are not listed.
constexpr std::string_view kRegionList =
    "tail, bottom_non_empty_lines(N), prompt_box, above_prompt_box, "
    "last_non_empty_above_prompt_box or after_last_horizontal_rule";

// True for a gate with any condition at all, negative ones included. Gate::compile asks this of
// none_of groups.
bool hasCondition(const Gate& g) {
  return !g.All.empty() || !g.Any.empty() || !g.Not.empty() || !g.Regex.empty() ||
         !g.NotRegex.empty() || !g.AllOf.empty() || !g.AnyOf.empty() || !g.NoneOf.empty();
}

// Leaves out Not, NotRegex and NoneOf, since blank text can meet those. Gate::compile asks this of
// all_of and any_of groups, so each must name something that is there to be seen.
bool namesPresent(const Gate& g) {
  return !g.All.empty() || !g.Any.empty() || !g.Regex.empty() || !g.AllOf.empty() ||
         !g.AnyOf.empty();
}

template <size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Goes by character, not by byte, so blanks outside ASCII such as U+3000 are found too.
bool hasBlank(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    base::utf8::Decoded d = base::utf8::Decode(s.substr(i));
    if (u_isUWhiteSpace(static_cast<UChar32>(d.rune))) return true;
    i += d.size;
  }
  return false;
}

}  // namespace

std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c));
      ++i;
      continue;
    }
    base::utf8::Decoded d = base::utf8::Decode(s.substr(i));
    if (!d.valid) {
      out.push_back(s[i]);
    } else {
      // The mapping is one character to one, but the UTF-8 length can change: the Kelvin sign
      // U+212A takes three bytes and becomes a one-byte k. That is why the result is built by
      // appending.
      base::utf8::Append(out, char32_t(u_tolower(static_cast<UChar32>(d.rune))));
    }
    i += d.size;
  }
  return out;
}

std::string folded(std::string_view s) { return lower(base::text::TrimSpace(s)); }

// Entry i of the result belongs to pattern i, and the first bad pattern ends the work with an
// error. The length is checked before the regex compiler sees the pattern, without counting the
// prefix added below.
base::Result<std::vector<base::Regex>> compilePatterns(const std::vector<std::string>& patterns) {
  std::vector<base::Regex> out;
  for (size_t i = 0; i < patterns.size(); ++i) {
    const std::string& p = patterns[i];
    if (p.size() > kMaxPatternBytes) {
      return base::Err(base::Errorf("pattern %d is %d bytes, limit %d", int64_t(i), int64_t(p.size()),
                                    int64_t(kMaxPatternBytes)));
    }
    // In multi-line mode ^ and $ match at each line's ends, so a pattern can pin one line of a
    // region with many.
    auto re = base::Regex::Compile("(?m)" + p);
    if (!re) return base::Err(base::Errorf("pattern %q: %w", p, re.error()));
    out.push_back(std::move(*re));
  }
  return out;
}

// Checks and prepares this gate, then its groups one level deeper. The budget is passed by
// reference all the way down, so gates and predicates add up over everything compiled with it and
// not per gate.
base::Status Gate::compile(bool foldCase, int depth, gateBudget& budget) {
  if (depth > kMaxGateDepth) return base::Err(base::Errorf("gates nest deeper than %d", kMaxGateDepth));
  if (++budget.gates > kMaxGates) {
    return base::Err(base::Errorf("more than %d gates in one manifest", kMaxGates));
  }
  // Counts this gate's own entries only; nested groups add theirs when they are compiled.
  budget.predicates += int(All.size() + Any.size() + Not.size() + Regex.size() + NotRegex.size());
  if (budget.predicates > kMaxPredicates) {
    return base::Err(base::Errorf("more than %d predicates in one manifest", kMaxPredicates));
  }
  for (auto* list : {&All, &Any, &Not}) {
    for (const std::string& s : *list) {
      if (s.find('\0') != std::string::npos) {
        return base::Err(base::Errorf("substring %q holds a NUL, which kelvo never reads", s));
      }
    }
  }
  // Changes the lists in place. Patterns stay as written, because lower-casing would turn \S into
  // \s, which means the opposite.
  if (foldCase) {
    for (auto* list : {&All, &Any, &Not}) {
      for (std::string& s : *list) s = lower(s);
    }
  }
  regex = TRY(compilePatterns(Regex));
  notRegex = TRY(compilePatterns(NotRegex));
  bool nestedSubstrings = false;
  for (auto [name, groups] : {std::pair{"all_of", &AllOf}, std::pair{"any_of", &AnyOf},
                              std::pair{"none_of", &NoneOf}}) {
    for (size_t i = 0; i < groups->size(); ++i) {
      Gate& g = (*groups)[i];
      // A none_of group may consist of negative conditions alone, so it is held to the weaker
      // test.
      if (groups == &NoneOf) {
        if (!hasCondition(g)) return base::Err(base::Errorf("%s group %d is empty", name, int64_t(i)));
      } else if (!namesPresent(g)) {
        return base::Err(base::Errorf("%s group %d names nothing that must be present", name, int64_t(i)));
      }
      if (auto st = g.compile(foldCase, depth + 1, budget); !st) {
        // Each level puts its group in front, so a deep error reads as a path, such as "any_of
        // group 0: all_of group 2: ...".
        return base::Err(base::Errorf("%s group %d: %w", name, int64_t(i), st.error()));
      }
      nestedSubstrings = nestedSubstrings || g.substrings;
    }
  }
  // True when this gate or one below it has plain substrings; a tree made only of regexes leaves
  // it false. The groups must be compiled first, as their flags feed into it.
  substrings = nestedSubstrings || !All.empty() || !Any.empty() || !Not.empty();
  return {};
}

// True when the gate cannot hold without a group or itself asking for a regex. One all_of group
// with a regex is enough, since all of them must hold; any_of needs one in each group, since
// whichever holds must bring it. An any_of with one regex group and one substring group gives
// false.
bool Gate::provesShape() const {
  if (!Regex.empty()) return true;
  if (std::any_of(AllOf.begin(), AllOf.end(), [](const Gate& g) { return g.provesShape(); })) return true;
  // std::all_of is true for an empty list, so a gate without any_of groups has to be ruled out
  // first.
  return !AnyOf.empty() &&
         std::all_of(AnyOf.begin(), AnyOf.end(), [](const Gate& g) { return g.provesShape(); });
}

// Returns N for a plain decimal from 1 to kMaxScreenLines, else nullopt, which
// normalizeScreenRegion goes on to report as an unknown region.
std::optional<int64_t> parseBottomRegion(std::string_view name) {
  constexpr std::string_view kOpen = "bottom_non_empty_lines(";
  // The 2 stands for one character and the closing bracket, so empty brackets are refused here.
  if (!name.starts_with(kOpen) || !name.ends_with(")") || name.size() < kOpen.size() + 2) {
    return std::nullopt;
  }
  // For "bottom_non_empty_lines(12)" this takes 26 - 23 - 1 = 2 characters, "12".
  std::string_view inner = name.substr(kOpen.size(), name.size() - kOpen.size() - 1);
  if (inner.starts_with("0") || inner.starts_with("+")) return std::nullopt;
  int64_t n = 0;
  bool neg = inner.starts_with("-");
  std::string_view digits = neg ? inner.substr(1) : inner;
  // Eighteen digits stay below the int64_t maximum, so the sum in the loop cannot overflow.
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (neg) n = -n;
  // A minus sign is parsed above but ends here, since the result is below 1.
  if (n < 1 || n > kMaxScreenLines) return std::nullopt;
  return n;
}

// Returns one fixed spelling and the number of lines the region needs, 0 where it names none; ""
// stands for the tail. Other spellings are merged here so that later code can compare a single
// name. " Bottom_Non_Empty_Lines(5) " gives "bottom_non_empty_lines(5)" and 5.
base::Result<std::pair<std::string, int64_t>> normalizeScreenRegion(std::string_view name) {
  std::string n = folded(name);
  if (n.empty() || n == "tail" || n == "whole_recent") return std::pair<std::string, int64_t>{"", 0};
  if (n == "prompt_box" || n == "prompt_box_body") return std::pair<std::string, int64_t>{"prompt_box", 0};
  if (n == "above_prompt_box" || n == "last_non_empty_above_prompt_box" ||
      n == "after_last_horizontal_rule") {
    return std::pair<std::string, int64_t>{n, 0};
  }
  if (auto lines = parseBottomRegion(n)) {
    return std::pair<std::string, int64_t>{base::Sprintf("bottom_non_empty_lines(%d)", *lines), *lines};
  }
  if (n == "osc_title" || n == "osc_progress") {
    return base::Err(base::Errorf("region %q is read by a title rule, not a screen rule", n));
  }
  return base::Err(base::Errorf("unknown region %q (%s)", n, kRegionList));
}

// The default, osc_title, becomes "", so only osc_progress keeps its name.
base::Result<std::string> normalizeTitleRegion(std::string_view name) {
  std::string n = folded(name);
  if (n.empty() || n == "osc_title") return std::string();
  if (n == "osc_progress") return n;
  return base::Err(base::Errorf("region %q: a title rule reads osc_title or osc_progress", n));
}

// Checks one rule and normalises its fields in place, stopping at the first error, so a refused
// rule can be left half normalised. The block, "screen", "title" or "notify", decides which
// regions are allowed. State must match one of the given states exactly; unlike kind and show it
// is not folded.
base::Status ScreenRule::check(std::string_view block, std::span<const std::string_view> states,
                               bool foldCase, int64_t lines, gateBudget& budget) {
  if (std::find(states.begin(), states.end(), State) == states.end()) {
    return base::Err(base::Errorf("unknown state %q", State));
  }
  TRY(Gate.compile(foldCase, 0, budget));
  Kind = folded(Kind);
  if (!Kind.empty() && !contains(promptKinds, Kind)) {
    return base::Err(base::Errorf("unknown kind %q (approval or question)", Kind));
  }
  TRY(Answers.check(block, State));
  Show = folded(Show);
  if (!Show.empty()) {
    if (Show != "dialog") return base::Err(base::Errorf("unknown show %q (%s)", Show, "dialog"));
    if (block != "screen" || State != "needs_input") {
      return base::Err(base::Errorf("show: only a needs_input screen rule shows a prompt"));
    }
  }
  // Has to stand before the next block, which is skipped when tool_field and what_fields are both
  // empty and would let hint_fields through unchecked.
  if (!HintFields.empty() && base::text::TrimSpace(ToolField).empty()) {
    return base::Err(base::Errorf("hint_fields needs tool_field"));
  }
  if (!ToolField.empty() || !WhatFields.empty()) {
    if (Show != "dialog") {
      return base::Err(base::Errorf("tool_field and what_fields need show = %q", "dialog"));
    }
    if (WhatFields.size() > kMaxFieldLabels) {
      return base::Err(base::Errorf("what_fields: %d labels, limit %d", int64_t(WhatFields.size()),
                                    int64_t(kMaxFieldLabels)));
    }
    if (WhatFields.size() + HintFields.size() > kMaxFieldLabels) {
      return base::Err(base::Errorf("what_fields and hint_fields: %d labels, limit %d",
                                    int64_t(WhatFields.size() + HintFields.size()),
                                    int64_t(kMaxFieldLabels)));
    }
    auto label = [](std::string& l) -> base::Status {
      std::string n = folded(l);
      if (n.empty() || hasBlank(n)) {
        return base::Err(base::Errorf("tool_field and what_fields: %q is not one word", l));
      }
      l = std::move(n);
      return {};
    };
    // An empty tool_field fails here, so what_fields cannot stand without one either.
    TRY(label(ToolField));
    for (std::string& l : WhatFields) TRY(label(l));
    for (std::string& l : HintFields) TRY(label(l));
  }
  if (block == "title") {
    Region = TRY(normalizeTitleRegion(Region));
    return {};
  }
  if (block == "notify") {
    if (!base::text::TrimSpace(Region).empty()) {
      return base::Err(base::Errorf(
          "region %q: a notify rule reads the notification and takes no region", Region));
    }
    return {};
  }
  auto [region, need] = TRY(normalizeScreenRegion(Region));
  // A bottom_non_empty_lines(12) rule in a manifest that reads 8 lines is refused. Regions with no
  // count need 0 and pass.
  if (need > lines) {
    return base::Err(base::Errorf(
        "region %s reads past the %d lines the manifest reads; raise [screen] lines", region, lines));
  }
  Region = region;
  // Comes after Region has its fixed spelling, so prompt_box_body passes as prompt_box.
  if (State == "idle" && Region != "prompt_box" && !Gate.provesShape()) {
    return base::Err(base::Errorf(
        "an idle rule must read region = %q or carry a regex that pins the input box", "prompt_box"));
  }
  return {};
}

}  // namespace kelvo::harness
