#pragma once

// What answering an agent keeps in the cockpit: the screen prompt read, the card on
// screen, a risky allow waiting for its second click, the open confirmation question and
// the held edit under review.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/editreview/editreview.h"
#include "internal/integration/editbody.h"
#include "vexa/ui/api.h"
#include "vexa/ui/engine.h"

namespace dravo::app {

// The prompt read on a pane's screen; replaced whole, filled on the UI thread.
struct ckPeek {
  std::string window;
  std::string promptID;
  std::vector<std::string> lines;
  std::vector<std::string> actions;
  std::vector<std::string> risk;
  bool loading = false;
  base::WallTime at{};
};

// The card on screen and when its key first showed.
struct ckShown {
  std::string key;
  base::MonoTime since{};
};

// A risky allow waiting for its second click.
struct ckArmed {
  std::string decision;
  std::string item;
  base::MonoTime at{};
};

// The open confirmation question: what = 0 allow once, 1 allow always, 2 reject.
struct ckQuestion {
  int what = 0;
  std::string row;
  std::string item;
  std::string ask;  // one NUL where the target goes
  std::string target;
  bool mono = false;
  std::string word;
  std::string decision;
};

// The held edit under review.
struct ckEdit {
  std::string requestID;
  std::string sha;
  bool loading = false;
  std::shared_ptr<const kelvo::integration::EditBody> body;
  std::string err;
  std::vector<editreview::Line> lines;
  std::unique_ptr<editreview::Review> review;
};

// The command an approval card shows, as rows of the card's width in cells: kept while the
// card and its width stand, since wrapping a long command costs its length. Rows are byte
// ranges of text; cont marks a row that goes on the line before it (a wrap, not a break).
struct ckCommandRow {
  uint32_t start = 0, size = 0;
  bool cont = false;
};
struct ckCommand {
  std::string key;
  int cells = 0;
  std::string text;
  std::vector<ckCommandRow> rows;
  bool whole = false;  // the person opened the whole of it
  vexa::ui::ScrollState scroll;
};
// The rows a card shows of a command; a longer one is cut there and opens whole on request.
inline constexpr size_t ckCommandShown = 6;
// The command's rows at w cells: each line break starts a row, and a line wider than w goes
// on in rows of w cells, every byte kept.
std::vector<ckCommandRow> ckCommandRows(std::string_view text, int w);

// What the edit box shows in one frame.
struct CkEditView {
  bool Loading = false;
  std::string Err;
  std::vector<editreview::Line> Lines;
  std::string SHA;
  bool Complete = false;
  int Left = 0;
};

// The peek-prompt reply.
struct ckPeekReply {
  std::string promptID;
  std::vector<std::string> lines;
  std::vector<std::string> actions;
  std::vector<std::string> risk;
};
// Reads the reply; actions are texts or objects with an "action" text, others skipped.
std::optional<ckPeekReply> ckReadPeek(std::string_view json);

// A held call: an approval or plan the daemon holds for an answer from here.
bool ckHeld(const client::AttentionItem& it);
// An approval, plan or question of this machine.
bool ckAnswerable(const client::AttentionItem& it);
bool ckIsEdit(const client::AttentionItem& it);
bool ckEditTool(std::string_view tool);
// The card's key: every field that changes what the card asks.
std::string ckShownKey(const client::AttentionItem& it);
// Session, window and summary: the same prompt across the end of its hold.
std::string ckPromptKey(const client::AttentionItem& it);
// The decision's words on buttons and toasts.
std::string ckDecisionWords(std::string_view d);
// Reject first, then the allows, then reject with a reason.
std::vector<std::string> ckButtonOrder(std::vector<std::string> ds);
// Every scope entry is for this session only.
bool ckSessionScope(const std::vector<std::string>& scope);
// The shortened command a question names: 23 characters, "…", the last 24 past 48.
std::string ckShortCommand(std::string_view s);
// Toast of a sent answer: (answered, text).
std::pair<bool, std::string> ckAnswerOutcome(std::string_view verb, std::string_view name, std::string_view decision,
                                             const base::Result<base::json::Raw>& reply);
std::string ckAnswerError(const base::Error& err);
// The file-edit title line: title, folder and size.
struct ckEditTitleParts {
  std::string title, folder, size;
};
ckEditTitleParts ckEditTitleOf(const kelvo::integration::EditBody* body, std::string tool, std::string path,
                               std::string cwd);

// Text an agent supplied hides characters that draw as nothing or reorder the line.
bool ckHidesText(std::string_view s);

// The focus view's tabs in order, their titles, and the words for where a state comes from.
const std::array<std::string_view, 4>& ckTabOrder();
std::string ckTabTitle(std::string_view tab);
std::string ckSource(std::string_view source);
bool ckSourceShown(std::string_view source);
// The focus view's side inset: its content is at most 760 wide and centred.
float ckFocusInset(float focusW, bool stacked);

}  // namespace dravo::app
