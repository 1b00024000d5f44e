/*
 * Brings HTML from different writers into one form, so that it can be compared as strings, and
 * gets reference output from an outside program. The normaliser first cuts its input into tags and
 * text, then writes the pieces back, looking at each text's neighbours to decide which blanks
 * matter. The runner passes its text on standard input and reports trouble through a message.
 */
#pragma once

// Helpers of the parser's tests: the HTML normalisation of CommonMark's test runner
// (whitespace around block tags and inside text collapsed, tag names lower-cased, "/>" and
// quote escapes written one way), and cmark-gfm as a reference program.

#include <string>
#include <string_view>
#include <vector>

#include "base/process.h"

namespace vexa::ui::markdown::parser::testing {

inline std::string NormalizeHTML(std::string_view in) {
  // Blanks next to these tags do not show on the page and are dropped; beside any other tag one
  // blank is kept.
  static const char* blockTags[] = {"article", "header", "aside", "hgroup", "blockquote", "hr", "iframe", "body",
                                    "li", "map", "button", "object", "canvas", "ol", "caption", "output",
                                    "col", "p", "colgroup", "pre", "dd", "progress", "div", "section", "dl",
                                    "table", "td", "dt", "tbody", "embed", "textarea", "fieldset", "tfoot",
                                    "figcaption", "th", "figure", "thead", "footer", "tr", "form", "ul", "h1",
                                    "h2", "h3", "h4", "h5", "h6", "video", "script", "style"};
  // text is what gets written out; name only drives the checks for block tags and pre.
  struct token {
    bool tag;
    std::string text;
    std::string name;  // lower-cased tag name without '/'
  };
  std::vector<token> toks;
  size_t i = 0;
  while (i < in.size()) {
    if (in[i] == '<') {
      size_t e;
      // A comment is taken whole, since it may hold '>' itself. Its name stays empty, so it never
      // counts as a block tag.
      if (in.substr(i, 4) == "<!--") {
        e = in.find("-->", i + 4);
        e = e == std::string_view::npos ? in.size() : e + 3;
      } else {
        e = in.find('>', i);
        // A tag that is never closed takes the rest of the input, so the loop still ends.
        e = e == std::string_view::npos ? in.size() : e + 1;
      }
      std::string t(in.substr(i, e - i));
      std::string name;
      size_t k = 1;
      if (k < t.size() && t[k] == '/') ++k;
      while (k < t.size() && (std::isalnum(static_cast<unsigned char>(t[k])) != 0)) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(t[k])));
        ++k;
      }
      // The form with a blank is tried first; otherwise that blank would be left behind before the
      // bracket.
      if (t.ends_with(" />")) t = t.substr(0, t.size() - 3) + ">";
      if (t.ends_with("/>")) t = t.substr(0, t.size() - 2) + ">";
      toks.push_back({true, t, name});
      i = e;
    } else {
      size_t e = in.find('<', i);
      if (e == std::string_view::npos) e = in.size();
      toks.push_back({false, std::string(in.substr(i, e - i)), ""});
      i = e;
    }
  }
  auto isBlock = [&](const token& t) {
    if (!t.tag) return false;
    for (const char* b : blockTags) {
      if (t.name == b) return true;
    }
    return false;
  };
  auto unquote = [](std::string s) {
    for (auto [from, to] : {std::pair<std::string_view, std::string_view>{"&quot;", "\""}, {"&#x27;", "'"}, {"&#39;", "'"}}) {
      // The search goes on after the replacement, so text just put in is not examined again.
      for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    }
    return s;
  };
  std::string out;
  int pre = 0;
  for (size_t k = 0; k < toks.size(); ++k) {
    const token& t = toks[k];
    if (t.tag) {
      // Counts open pre elements, as blanks inside them are content. The second character tells a
      // closing tag from an opening one.
      if (t.name == "pre") pre += t.text[1] == '/' ? -1 : 1;
      out += unquote(t.text);
      continue;
    }
    std::string s = unquote(t.text);
    // Zero or less, so a stray closing tag does not stop later text from being collapsed.
    if (pre <= 0) {
      std::string c;
      // A run of blanks is only noted here and written as one blank when the next character comes,
      // or after the loop if the text ends with it.
      bool sp = false;
      for (char ch : s) {
        if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
          sp = true;
          continue;
        }
        if (sp) c += ' ';
        sp = false;
        c += ch;
      }
      if (sp) c += ' ';
      // The start and end of the input act like block tags. Between two p tags " a  b " becomes "a
      // b"; before an em tag the last blank would stay.
      bool before = k == 0 || isBlock(toks[k - 1]);
      bool after = k + 1 == toks.size() || isBlock(toks[k + 1]);
      if (before && c.starts_with(" ")) c.erase(0, 1);
      if (after && c.ends_with(" ")) c.pop_back();
      s = c;
    }
    out += s;
  }
  return out;
}

// cmark-gfm's HTML for the text with the extensions named ("table", "strikethrough", ...);
// empty when the program is missing (why says so).
inline std::string CmarkGFM(const std::string& text, const std::vector<std::string>& exts, std::string* why) {
  auto prog = base::LookPath("cmark-gfm");
  if (!prog) {
    *why = "cmark-gfm is not installed (./dev setup installs it)";
    return "";
  }
  base::ProcessSpec spec;
  // This option makes the program pass raw HTML through instead of leaving it out.
  spec.argv = {*prog, "--unsafe"};
  for (const auto& e : exts) {
    // Footnotes are switched on by an option of their own; the other names go in as extensions,
    // one "-e" for each.
    if (e == "footnotes") {
      spec.argv.push_back("--footnotes");
    } else {
      spec.argv.push_back("-e");
      spec.argv.push_back(e);
    }
  }
  spec.stdin_data = text;
  auto r = base::RunProcess(spec);
  if (!r || !r->Success()) {
    *why = "cmark-gfm failed";
    return "";
  }
  return r->stdout_data;
}

}  // namespace vexa::ui::markdown::parser::testing

