// The scrollback browser: the commands a pane's shell marked, captured by the daemon's
// "capture-pane", listed newest first beside the selected one's output, with a filter,
// copying and typing a command again.

#include "cmd/dravo/tools/scrollback.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/panes/terms.h"
#include "cmd/dravo/tools/copymode.h"
#include "pkg/fuzzy/fuzzy.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/widgets.h"
#include "vexa/window.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// Captures a pane's marked commands and lets the user browse them. openScrollback resets the
// shared sbr state and asks the daemon for a capture; parseCapture cuts the reply into commands,
// newest first. scrollbackKey changes the selection, scroll position and filter, and
// scrollbackView draws them in a dialog whose key box feeds scrollbackKey. The selection counts
// positions in the filtered list, so it has to go through shown() to reach a command. Each way of
// closing the dialog must also hand the keyboard back with focusTerminal.
struct captured {
  std::string cmdline;
  // Empty when the daemon knows no exit code; parseCapture turns that into -1.
  std::optional<int64_t> exit_code;
  bool finished = false;
  // How many lines of content belong to this command, the prompt line included: a prompt with two
  // lines of output counts 3.
  int64_t lines = 0;
};
BASE_JSON_FIELDS(captured, (cmdline, "cmdline"), (exit_code, "exit_code"), (finished, "finished"),
                 (lines, "lines"))

struct captureReply {
  std::string content;
  // False when the shell marks no commands; the content cannot be divided then and parseCapture
  // returns nothing.
  bool command_marks = false;
  std::vector<captured> commands;
};
BASE_JSON_FIELDS(captureReply, (content, "content"), (command_marks, "command_marks"), (commands, "commands"))

// What the capture asks for.
constexpr int64_t captureCommands = 200, captureLines = 20000;
// The output lines shown at once, and how far J and K scroll.
constexpr size_t outputRows = 40;
constexpr int scrollStep = 3;

}  // namespace

std::vector<scrollCommand> parseCapture(std::string_view reply) {
  captureReply r;
  if (!base::json::Unmarshal(reply, r) || !r.command_marks || r.commands.empty()) return {};
  std::string_view content = r.content;
  // Without this, the final newline would add an empty line after the last one.
  if (content.ends_with('\n')) content.remove_suffix(1);
  std::vector<std::string_view> lines;
  for (size_t at = 0;;) {
    const size_t nl = content.find('\n', at);
    lines.push_back(content.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  std::vector<scrollCommand> out;
  size_t at = 0;
  for (const captured& c : r.commands) {
    // A negative count is taken as none, before the cast could make it huge.
    const size_t n = c.lines > 0 ? static_cast<size_t>(c.lines) : 0;
    const size_t end = std::min(lines.size(), at + std::min(n, lines.size()));
    scrollCommand sc;
    sc.cmdline = c.cmdline;
    sc.exit = c.exit_code ? static_cast<int>(*c.exit_code) : -1;
    sc.finished = c.finished;
    // Line at holds the prompt and the command, so the output starts one further; with a count of
    // 0 or 1 there is none.
    for (size_t i = at + 1; i < end; ++i) sc.output.emplace_back(lines[i]);
    // A prompt at which nothing was run is left out, but its lines are still stepped over below,
    // or the next command would start too early.
    if (!sc.cmdline.empty() || sc.finished) out.push_back(std::move(sc));
    at = std::max(at, end);
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Keeps the order of cmds: the fuzzy score decides only whether a command matches, not where it
// stands. An empty query matches them all.
std::vector<int> scrollBrowser::shown() const {
  std::vector<int> out;
  for (size_t i = 0; i < cmds.size(); ++i) {
    int score = 0;
    if (query.empty() || kelvo::fuzzy::Score(query, cmds[i].cmdline, &score)) out.push_back(static_cast<int>(i));
  }
  return out;
}

// The pointer goes into cmds, so it holds only until cmds is replaced or changed.
const scrollCommand* scrollBrowser::selected() const {
  const std::vector<int> list = shown();
  if (sel < 0 || static_cast<size_t>(sel) >= list.size()) return nullptr;
  return &cmds[static_cast<size_t>(list[static_cast<size_t>(sel)])];
}

// Opens the browser at once in its loading state and fills it when the capture arrives. Without a
// selected session it does nothing.
void App::openScrollback() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  const std::string pane = focusOf(*s);
  // A fresh state, so that no filter, selection or commands of an earlier opening remain.
  sbr = scrollBrowser{};
  sbr.open = true;
  sbr.pane = pane;
  sbr.loading = true;
  base::json::Object args;
  args["window"] = base::json::Value(pane);
  args["commands"] = base::json::Value(captureCommands);
  args["lines"] = base::json::Value(captureLines);
  verbOn(s->ID, "capture-pane", std::move(args), [this, pane](base::Result<base::json::Raw> got) {
    // The browser may have been opened on another pane since; that pane's list must not be filled
    // from this reply.
    if (sbr.pane != pane) return;
    sbr.loading = false;
    if (got) sbr.cmds = parseCapture(got->text);
    // A failed call leaves cmds empty as well, so it ends in the same message as a shell without
    // marks.
    if (sbr.cmds.empty()) sbr.message = loc::ScrollbackNoMarks();
  });
}

// Handles one key by its name. While the filter prompt is on it takes every key, so letters such
// as j and q are text there and not commands.
void App::scrollbackKey(const std::string& k) {
  scrollBrowser& b = sbr;
  // Cleared before the key acts, so a message lasts until the next key and a copy can set a new
  // one.
  b.message.clear();
  if (b.filter) {
    if (k == "esc") {
      b.filter = false;
      b.query.clear();
    } else if (k == "enter") {
      b.filter = false;
    } else if (k == "space") {
      b.query += ' ';
    } else if (k == "backspace") {
      if (!b.query.empty()) {
        // Removed by code point: cutting one byte could leave half of a character in the query.
        std::u32string r = base::utf8::ToRunes(b.query);
        r.pop_back();
        b.query = base::utf8::FromRunes(r);
      }
    } else if (base::utf8::RuneCount(k) == 1) {
      // Only names of a single character are text; longer ones, such as "up" or "ctrl+d", are
      // dropped here.
      b.query += k;
    }
    // The list may have changed under the selection, so it starts again from the newest match,
    // even after enter or esc.
    b.sel = 0;
    b.skip = 0;
    return;
  }
  const std::vector<int> list = b.shown();
  // An empty list gives 0, not -1, so moving keeps sel at 0 and selected() returns null.
  const int last = std::max(0, static_cast<int>(list.size()) - 1);
  const scrollCommand* cur = b.selected();
  auto copy = [&](const std::string& text) {
    // The message counts characters, not bytes, and includes the line breaks: "a\nb" counts 3.
    copyText = text;
    b.message = loc::ScrollbackCopied(std::to_string(base::utf8::RuneCount(text)));
  };
  if (k == "k" || k == "up") {
    b.sel = std::max(0, b.sel - 1);
    b.skip = 0;
  } else if (k == "j" || k == "down") {
    b.sel = std::min(last, b.sel + 1);
    b.skip = 0;
  } else if (k == "g" || k == "home") {
    b.sel = 0;
    b.skip = 0;
  } else if (k == "G" || k == "end") {
    b.sel = last;
    b.skip = 0;
  } else if (k == "J" || k == "ctrl+d" || k == "ctrl+e") {
    if (cur != nullptr) {
      // Stops with the last output line at the top: 100 lines allow a skip of at most 99. Without
      // output the limit is 0.
      b.skip = std::min(std::max(0, static_cast<int>(cur->output.size()) - 1), b.skip + scrollStep);
    }
  } else if (k == "K" || k == "ctrl+u" || k == "ctrl+y") {
    b.skip = std::max(0, b.skip - scrollStep);
  } else if (k == "y") {
    if (cur != nullptr) copy(base::text::Join(cur->output, "\n"));
  } else if (k == "c") {
    if (cur != nullptr && !cur->cmdline.empty()) copy(cur->cmdline);
  } else if (k == "/") {
    b.filter = true;
    b.query.clear();
  } else if (k == "enter") {
    // Nothing to type, so the browser stays open.
    if (cur == nullptr || cur->cmdline.empty()) return;
    // Pasted without a newline, so the command waits at the prompt for the user to run it.
    if (auto t = termFor(b.pane)) t->Paste(cur->cmdline);
    b.open = false;
    // Cleared for the same reason as when q closes the browser, below.
    ko.has = {};
    focusTerminal();
  } else if (k == "q" || k == "esc") {
    // The hold starts now: the next frame drops the browser's key element, and a key typed
    // between that frame and a deferred hold would find no element to take it. What the key
    // owner saw at the last frame may predate the browser taking the keyboard: the pane does
    // not have it, so the hold must not land at once.
    b.open = false;
    ko.has = {};
    focusTerminal();
  }
}

void App::scrollbackView(ui::Context& c, const palette& pal) {
  if (!sbr.open) return;
  scrollBrowser& b = sbr;
  const float W = c.Size().first;
  // Leaves 16 on each side in a narrow window: 700 gives 668, while 1000 gives the full 820.
  const float width = W > 0 ? std::min(820.0f, W - 32) : 820.0f;
  const std::string family = termFont().Family;
  const std::vector<int> list = b.shown();
  // The list can be shorter than at the last frame, so the selection is pulled back onto its last
  // entry before anything uses it.
  b.sel = std::min(b.sel, std::max(0, static_cast<int>(list.size()) - 1));
  // Covers loading, no commands and a filter without matches; all three get the low dialog with
  // one line of text.
  const bool empty = b.loading || list.empty();

  c.Key("scrollback");
  ui::DialogBase(c, &b.open, [&](ui::Element backdrop, ui::Element panel) {
    dialogMotion(backdrop, panel, pal.overlay);
    backdrop.Column().Justify(ui::Start).Padding(64, 0, 0, 0);
    panel.Column()
        .Width(width)
        .Height(empty ? 120 : 560)
        .Padding(14)
        .Gap(8)
        .Radius(18)
        .Background(pal.popover)
        .Label(loc::ScrollbackTitle());
    floating(panel, pal);
    panel.Children([&] {
      c.Key("keys");
      // A box without size that takes the keyboard for the whole dialog; it is the one place where
      // typed keys reach scrollbackKey.
      ui::Box(c)
          .Size(0, 0)
          .Focusable()
          .AutoFocus()
          .FocusRing(false)
          .TextCaret(ui::Rect{})
          .HandleInput([this](const ui::InputEvent& ev) {
            // Closed but still focused until the terminal takes the keyboard: keys typed
            // meanwhile go to the key owner, which lands them in the pane.
            if (!sbr.open) return keepInput(ev);
            if (overlayKeys(ev, [this](const std::string& k) { scrollbackKey(k); })) {
              if (win) win->Invalidate();
            }
            // Keys that mean nothing to the browser are reported as handled too, so they go no
            // further while it is open.
            return ev.Kind == ui::InputKeyDown || ev.Kind == ui::InputText;
          });

      ui::Row(c).Gap(8).AlignItems(ui::Center).Shrink(0).Children([&] {
        ui::Text(c, loc::ScrollbackTitle()).FontSize(15).FontWeight(650).TextColor(pal.text);
        ui::Text(c, std::to_string(list.size())).FontSize(12.5f).TextColor(pal.textFaint);
        if (b.filter || !b.query.empty()) {
          ui::Text(c, "/" + b.query).Font(family).FontSize(12.5f).TextColor(pal.text);
        }
        ui::Spacer(c);
        // With an empty list the message is shown in the body instead.
        if (!b.message.empty() && !list.empty()) {
          ui::Text(c, b.message).FontSize(12).TextColor(pal.textMuted).SingleLine().Ellipsis("…").Shrink(1).MinWidth(0);
        }
      });

      if (empty) {
        const std::string text =
            b.loading ? loc::PaneAttaching() : (!b.message.empty() ? b.message : loc::PaletteNoMatches());
        ui::Text(c, text).FontSize(13).TextColor(pal.textMuted).LineHeight(1.4f);
      } else {
        const auto& [light, dark] = hostColors().at("green");
        const ui::Color green = pal.dark ? dark : light;
        ui::Row(c).Grow(1).MinHeight(0).Gap(12).AlignItems(ui::Stretch).Children([&] {
          c.Key("cmds");
          ui::Scroll(c).Width(0.38f * width).Shrink(0).TrackScroll(&b.listRefs).Children([&] {
            for (size_t pos = 0; pos < list.size(); ++pos) {
              const int i = list[pos];
              const scrollCommand& cmd = b.cmds[static_cast<size_t>(i)];
              // Keyed by the index in cmds, not the row's position, so a row stays the same
              // element when the filter moves it.
              c.Key(i);
              ui::Element row = ui::ButtonBase(c)
                                    .Row()
                                    .Height(28)
                                    .Shrink(0)
                                    .Padding(0, 8)
                                    .Gap(8)
                                    .AlignItems(ui::Center)
                                    .Radius(6);
              // The selection is a position in the filtered list, hence pos and not i.
              if (static_cast<int>(pos) == b.sel) {
                row.Background(pal.accent.Alpha(0.15f));
                row.ScrollIntoView();
              }
              if (row.Clicked()) {
                b.sel = static_cast<int>(pos);
                b.skip = 0;
              }
              row.Children([&] {
                std::string mark = "✓";
                ui::Color col = green;
                // An unfinished command comes first, whatever its exit. A finished one shows its
                // code only above 0, so the check mark stands for 0 and also for the -1 of an
                // unreported code.
                if (!cmd.finished) {
                  mark = "…";
                  col = pal.textFaint;
                } else if (cmd.exit > 0) {
                  mark = std::to_string(cmd.exit);
                  col = pal.danger;
                }
                ui::Text(c, mark).Width(22).FontSize(11.5f).TextColor(col).SingleLine().Shrink(0);
                ui::Text(c, cmd.cmdline)
                    .Font(family)
                    .FontSize(12.5f)
                    .TextColor(pal.text)
                    .SingleLine()
                    .Ellipsis("…")
                    .Shrink(1)
                    .MinWidth(0);
              });
            }
          });
          c.Key("out");
          ui::Column(c).Grow(1).MinWidth(0).Clip().Padding(8).Radius(8).Background(pal.card).Children([&] {
            const scrollCommand* cur = b.selected();
            if (cur == nullptr) return;
            // A skip beyond the output starts from the top again. Skip 10 of 100 lines shows
            // indexes 10 to 49.
            const size_t from = static_cast<size_t>(b.skip) < cur->output.size() ? static_cast<size_t>(b.skip) : 0;
            const size_t to = std::min(cur->output.size(), from + outputRows);
            for (size_t i = from; i < to; ++i) {
              c.Key(static_cast<int64_t>(i));
              // The added space keeps the text of an empty output line from being an empty string.
              ui::Text(c, cur->output[i] + " ").Font(family).FontSize(12).TextColor(pal.text).NoWrap().Shrink(0);
            }
          });
        });
      }
      ui::Text(c, loc::ScrollbackFooter()).FontSize(11.5f).TextColor(pal.textFaint).Shrink(0);
    });
  });
  // The dialog can close itself through b.open, for example on Escape, without scrollbackKey
  // seeing it. The early return above means this runs only in the frame where it closed.
  if (!b.open) focusTerminal();
}

}  // namespace dravo::app
