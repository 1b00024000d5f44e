#pragma once

// Dialog rules without the toolkit: file filters as caseless name patterns, where a chooser
// starts, how a message box is laid out, the keys of a message box (Return for the default
// button, Escape and Command-period for the cancel one), and the answer that reaches the
// caller exactly once, also when the dialog is ended by a quit.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

// A chooser filter: the name shown and the patterns of the names it lets through.
struct chooserFilter {
  std::string name;
  std::vector<std::string> patterns;
  bool operator==(const chooserFilter&) const = default;
};

// "*.[pP][nN][gG]" for "png" or ".png": extensions match in any case, as on macOS.
std::string caselessPattern(std::string_view extension);

// No filter when no extension is given or any is "*". Otherwise one filter per given filter,
// after a first one that holds all their patterns when there are several, so that the
// chooser starts out allowing exactly the listed types.
std::vector<chooserFilter> chooserFilters(const std::vector<platform::FileFilter>& filters);

// Where a chooser opens: an existing folder as it is, any other path as its folder and its
// last element as the name.
struct startPlace {
  std::string folder, name;
  bool operator==(const startPlace&) const = default;
};
startPlace startPlaceOf(const std::string& defaultPath, bool isFolder);

// Message types of the toolkit's message dialog.
enum class alertStyle { info, warning, error };

struct alertPlan {
  alertStyle style = alertStyle::info;
  std::string message, detail;
  std::vector<std::string> buttons;
  std::vector<bool> destructive;  // per button
  int defaultIndex = -1;          // -1: Return presses nothing
  int cancelIndex = -1;           // -1: Escape presses nothing
  bool checkbox = false;
};
// The message is the title when the message is empty.
alertPlan planAlert(const platform::MessageBoxOptions& o);

enum class alertKeyAction { pass, pressDefault, pressCancel, swallow };
// What a key press does in a message box. While an input method composes, every key is its.
alertKeyAction alertKey(unsigned keyval, platform::Modifiers mods, bool composing, const alertPlan& p);

// The response of a message box that a quit ended.
inline constexpr int kAbortedResponse = -2001;

// A completion that runs exactly once: with the answer, or, when the dialog goes away
// without one (a quit ends it, the backend shuts down), with the fallback.
template <class... A>
class exactlyOnce {
 public:
  exactlyOnce(std::function<void(A...)> fn, A... fallback)
      : fn_(std::move(fn)), fallback_(std::move(fallback)...) {}
  exactlyOnce(const exactlyOnce&) = delete;
  exactlyOnce& operator=(const exactlyOnce&) = delete;
  ~exactlyOnce() { abandon(); }

  void operator()(A... args) {
    auto fn = std::move(fn_);
    fn_ = nullptr;
    done_ = true;
    if (fn) fn(std::move(args)...);
  }
  void abandon() {
    if (!done_) std::apply([this](auto&&... a) { (*this)(std::move(a)...); }, std::move(fallback_));
  }
  bool done() const { return done_; }

 private:
  std::function<void(A...)> fn_;
  std::tuple<A...> fallback_;
  bool done_ = false;
};

}  // namespace vexa::gtkb
