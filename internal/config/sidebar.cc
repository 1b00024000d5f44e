/*
 * Turns the sidebar part of a configuration into values ready for use: the two edges, the subagent
 * view, and the titles and commands of custom panes. The resolvers never report an error; unusable
 * subagent text is replaced by a fallback. CheckSubagentFields and CheckSubagentHide run the same
 * parsers and turn what those reject into messages, so resolving and checking agree on what is
 * valid.
 */
#include "internal/config/sidebar.h"

#include <algorithm>

#include "base/format.h"
#include "base/textutil.h"
#include "internal/config/values.h"

namespace kelvo::config {
namespace {

// Returns an owned copy, so the result may outlive the text behind the view.
std::string Trim(std::string_view s) { return std::string(base::text::TrimSpace(s)); }
std::string TrimLower(std::string_view s) { return base::text::ToLowerASCII(base::text::TrimSpace(s)); }

std::string joinNames() {
  std::string out;
  for (size_t i = 0; i < std::size(SubagentFieldNames); ++i) {
    out += (i ? ", " : "") + std::string(SubagentFieldNames[i]);
  }
  return out;
}

// Sets at most one flag and leaves f alone for an unknown word. These words must match
// SubagentFieldNames, which the error messages list as the valid fields.
bool setField(SubagentFields& f, std::string_view w) {
  if (w == "mark") f.Mark = true;
  else if (w == "name") f.Name = true;
  else if (w == "type") f.Type = true;
  else if (w == "time") f.Time = true;
  else if (w == "note") f.Note = true;
  else return false;
  return true;
}

}  // namespace

// The flat settings describe one primary edge. It goes left for "left", to neither side for
// "hidden", and right for any other position, including an empty one. The Left and Right tables
// are then laid over the result.
std::pair<SidebarEdgeResolved, SidebarEdgeResolved> ResolveSidebarEdges(const SidebarConfig& s) {
  SidebarEdgeResolved primary{s.Enabled.value_or(true), s.Width > 0 ? s.Width : 24,
                              s.Sections.empty() ? std::string(kDefaultSidebarSections) : s.Sections,
                              s.Custom};
  SidebarEdgeResolved left, right;
  if (s.Position == "left") {
    left = primary;
  } else if (s.Position != "hidden") {
    right = primary;
  }
  // Zero widths and empty sections count as unset: a right edge resolved to width 30 keeps it when
  // its table says 0.
  auto adjust = [](SidebarEdgeResolved& e, const std::optional<SidebarEdgeConfig>& t) {
    if (!t) return;
    if (t->Enabled) e.Enabled = *t->Enabled;
    if (t->Width > 0) e.Width = t->Width;
    if (t->Custom) e.Custom = *t->Custom;
    // An edge that did not receive the primary may still lack a width or sections, so its table is
    // completed with the defaults.
    if (e.Width <= 0) e.Width = 24;
    if (!t->Sections.empty()) e.Sections = t->Sections;
    if (e.Sections.empty()) e.Sections = std::string(kDefaultSidebarSections);
  };
  adjust(left, s.Left);
  adjust(right, s.Right);
  return {left, right};
}

// Blank text stands for the default list. Unknown words are collected in lower case without
// spoiling the known ones: "Mark, foo" sets Mark and puts "foo" in bad.
parsedSubagentFields ParseSubagentFields(std::string_view v) {
  std::string text = Trim(v).empty() ? std::string(kDefaultSubagentFields) : std::string(v);
  parsedSubagentFields out;
  bool any = false;
  for (auto piece : base::text::Split(text, ',')) {
    std::string w = TrimLower(piece);
    if (w.empty()) continue;
    if (setField(out.fields, w)) {
      any = true;
    } else {
      out.bad.push_back(w);
    }
  }
  if (!any) {
    out.none = true;
    // The recursion ends after one step only because the default list names a known field; keep
    // that true when changing it.
    out.fields = ParseSubagentFields(kDefaultSubagentFields).fields;
  }
  return out;
}

// Blank or "off" means finished entries stay, and "0" means they are hidden with no delay.
parsedSubagentHide ParseSubagentHide(std::string_view v) {
  std::string t = TrimLower(v);
  if (t.empty() || t == "off") return {};
  if (t == "0") return {base::Duration::zero(), true, true};
  auto d = base::ParseDuration(t);
  // A negative duration is refused just like text that does not parse.
  if (!d || *d < base::Duration::zero()) return {base::Duration::zero(), false, false};
  return {*d, true, true};
}

SidebarSubagentView ResolveSidebarSubagentView(const SidebarConfig& s, const SidebarEdgeConfig* edge) {
  std::string rows = s.SubagentRows, collapse = s.SubagentCollapse, fields = s.SubagentFields,
              hide = s.SubagentHideFinished;
  std::optional<int64_t> max;
  // In the flat settings 0 means unset. The edge value is an optional, so there an explicit 0 does
  // override: flat 5 with edge 0 resolves to 0.
  if (s.SubagentMaxRows != 0) max = s.SubagentMaxRows;
  if (edge != nullptr) {
    if (!edge->SubagentRows.empty()) rows = edge->SubagentRows;
    if (!edge->SubagentCollapse.empty()) collapse = edge->SubagentCollapse;
    if (!edge->SubagentFields.empty()) fields = edge->SubagentFields;
    if (!edge->SubagentHideFinished.empty()) hide = edge->SubagentHideFinished;
    if (edge->SubagentMaxRows) max = *edge->SubagentMaxRows;
  }
  SidebarSubagentView v;
  // Anything but "count" shows rows, so "tree" sets both flags and an unknown word gives plain
  // rows.
  v.Rows = rows != "count";
  v.Tree = rows == "tree";
  v.Collapse = std::find(std::begin(SidebarSubagentCollapseValues),
                         std::end(SidebarSubagentCollapseValues),
                         collapse) != std::end(SidebarSubagentCollapseValues)
                   ? collapse
                   : "off";
  v.Fields = ParseSubagentFields(fields).fields;
  // Limits the count to 0..16: 20 becomes 16 and -3 becomes 0.
  v.MaxRows = max ? std::clamp<int64_t>(*max, 0, 16) : 0;
  auto h = ParseSubagentHide(hide);
  // Text that does not parse leaves hiding off, and HideAfter is then zero.
  v.Hide = h.ok && h.hide;
  v.HideAfter = v.Hide ? h.after : base::Duration::zero();
  return v;
}

base::Status CheckSubagentFields(std::string_view v) {
  if (Trim(v).empty()) return base::Ok();
  auto p = ParseSubagentFields(v);
  // Tested before none, because "foo" alone sets both and the message should name the wrong word.
  // A lone "," has no bad word and reaches the second message.
  if (!p.bad.empty()) {
    std::string bad;
    for (size_t i = 0; i < p.bad.size(); ++i) bad += (i ? ", " : "") + p.bad[i];
    return base::Err(base::Errorf("unknown field %s; the fields are %s", bad, joinNames()));
  }
  if (p.none) return base::Err(base::Errorf("names no field; the fields are %s", joinNames()));
  return base::Ok();
}

base::Status CheckSubagentHide(std::string_view v) {
  if (ParseSubagentHide(v).ok) return base::Ok();
  return base::Err(base::Errorf("%q is not a duration such as 30s, or off", std::string(v)));
}

std::string ResolvedTitle(const SidebarCustomConfig& c) {
  std::string t = Trim(c.Title);
  return t.empty() ? "Custom" : t;
}
// A command made only of blanks counts as no command.
bool HasCommand(const SidebarCustomConfig& c) { return !Trim(c.Command).empty(); }
std::string ResolvedTitle(const SidebarPaneConfig& p) {
  std::string t = Trim(p.Title);
  return t.empty() ? "pane" : t;
}
// May be empty; unlike the title, the command has no fallback.
std::string CommandLine(const SidebarPaneConfig& p) { return Trim(p.Command); }

}  // namespace kelvo::config
