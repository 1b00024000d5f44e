/*
 * Turns dialog options and key presses into plain values, so the decisions can be tested without a
 * display. chooserFilters builds its patterns through caselessPattern, startPlaceOf splits a
 * default path for a chooser, and planAlert makes the alertPlan that alertKey later reads for each
 * key. Nothing here keeps state between calls.
 */
#include "vexa/internal/linux/dialogrules.h"

#include <cctype>

#include "base/filepath.h"

namespace vexa::gtkb {

namespace {

constexpr unsigned kReturn = 0xff0d, kKeypadEnter = 0xff8d, kEscape = 0xff1b, kPeriod = '.';

bool inRange(int i, size_t n) { return i >= 0 && static_cast<size_t>(i) < n; }

}  // namespace

std::string caselessPattern(std::string_view ext) {
  if (ext.starts_with('.')) ext.remove_prefix(1);
  std::string p = "*.";
  for (char ch : ext) {
    // std::isalpha and its kin take unsigned char values; a negative plain char, as in UTF-8 text,
    // would be undefined behaviour.
    auto c = static_cast<unsigned char>(ch);
    if (std::isalpha(c)) {
      p += '[';
      p += static_cast<char>(std::tolower(c));
      p += static_cast<char>(std::toupper(c));
      p += ']';
    } else if (ch == '*' || ch == '?' || ch == '[' || ch == ']' || ch == '\\') {
      // Pattern characters in an extension stand for themselves.
      p += '[';
      p += ch;
      p += ']';
    } else {
      p += ch;
    }
  }
  return p;
}

std::vector<chooserFilter> chooserFilters(const std::vector<platform::FileFilter>& filters) {
  std::vector<chooserFilter> out;
  chooserFilter all;
  for (const auto& f : filters) {
    chooserFilter one;
    for (const auto& e : f.Extensions) {
      std::string_view x = e;
      if (x.starts_with('.')) x.remove_prefix(1);
      // The dot is gone by now, so ".*" counts as "*" too; returning here also drops the filters
      // already collected.
      if (x == "*") return {};
      if (x.empty()) continue;
      one.patterns.push_back(caselessPattern(x));
    }
    // An entry whose extensions are all empty or just "." is dropped, as it has nothing to match
    // by.
    if (one.patterns.empty()) continue;
    std::string shown;
    for (const auto& e : f.Extensions) shown += (shown.empty() ? "" : ", ") + std::string(e);
    one.name = f.Name.empty() ? shown : f.Name;
    all.patterns.insert(all.patterns.end(), one.patterns.begin(), one.patterns.end());
    all.name += (all.name.empty() ? "" : ", ") + one.name;
    out.push_back(std::move(one));
  }
  if (out.size() > 1) out.insert(out.begin(), std::move(all));
  return out;
}

// In "/home/a/out.txt" the last slash is at 7, which gives "/home/a" and "out.txt". A bare
// "out.txt" has no folder, and in "/out.txt" the slash itself is the folder.
startPlace startPlaceOf(const std::string& path, bool isFolder) {
  if (path.empty()) return {};
  if (isFolder) return {path, ""};
  std::string clean = base::filepath::Clean(path);
  size_t slash = clean.rfind('/');
  if (slash == std::string::npos) return {"", clean};
  return {slash == 0 ? "/" : clean.substr(0, slash), clean.substr(slash + 1)};
}

alertPlan planAlert(const platform::MessageBoxOptions& o) {
  alertPlan p;
  p.style = o.Type == "warning" ? alertStyle::warning : o.Type == "error" ? alertStyle::error : alertStyle::info;
  p.message = o.Message.empty() ? o.Title : o.Message;
  p.detail = o.Detail;
  p.buttons = o.Buttons;
  // Sized to the buttons first, so ids out of range are dropped: with two buttons, DestructiveIDs
  // {0, 5} gives {true, false}.
  p.destructive.assign(o.Buttons.size(), false);
  for (int i : o.DestructiveIDs) {
    if (inRange(i, o.Buttons.size())) p.destructive[static_cast<size_t>(i)] = true;
  }
  if (inRange(o.DefaultID, o.Buttons.size())) p.defaultIndex = o.DefaultID;
  if (inRange(o.CancelID, o.Buttons.size())) p.cancelIndex = o.CancelID;
  p.checkbox = !o.CheckboxLabel.empty();
  return p;
}

alertKeyAction alertKey(unsigned keyval, platform::Modifiers mods, bool composing, const alertPlan& p) {
  if (composing) return alertKeyAction::pass;
  bool cancel = p.cancelIndex >= 0;
  if (keyval == kEscape) {
    // Option-Escape and the like press nothing, and neither does Escape without a cancel
    // button: the toolkit's own Escape would close the dialog.
    if (mods == 0 && cancel) return alertKeyAction::pressCancel;
    return alertKeyAction::swallow;
  }
  // Shift is masked out, so Command-period matches with or without it; a further modifier such as
  // Option makes the comparison fail, and the key passes.
  if (keyval == kPeriod && (mods & ~platform::kModShift) == platform::kModSuper) {
    return cancel ? alertKeyAction::pressCancel : alertKeyAction::pass;
  }
  if (keyval == kReturn || keyval == kKeypadEnter) {
    // The focused button is not the default one: Return presses the default or nothing.
    return p.defaultIndex >= 0 ? alertKeyAction::pressDefault : alertKeyAction::swallow;
  }
  return alertKeyAction::pass;
}

}  // namespace vexa::gtkb
