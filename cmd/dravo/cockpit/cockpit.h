#pragma once

// The cockpit's record: every agent of the local daemon and what waits for the person,
// the rows of its list, the selection and the row actions' state. Read and written on the
// UI thread only; fetches run on tasks that hand their result back through update.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "cmd/dravo/cockpit/answer.h"
#include "cmd/dravo/cockpit/spawn.h"
#include "cmd/dravo/keys/keynames.h"
#include "cmd/dravo/look/looks.h"
#include "internal/dravo/client/client.h"
#include "vexa/ui/api.h"

namespace dravo::app {

// Bounds of the per-agent and per-item maps: past it they start again empty.
inline constexpr size_t ckMapCap = 4096;

// One thing the cockpit says needs the person: the agent (an index into its agents, -1 for
// none) and the attention item, when there is one.
struct ckNeed {
  int agent = -1;
  std::optional<client::AttentionItem> item;
  int tier = 0;     // 0 blocking, 1 mail, 2 any other item
  int64_t since = 0;  // ns since the epoch of the earliest known start; 0 unknown
};

enum ckRowKind : int { ckHeading = 0, ckAgentRow = 1, ckItemRow = 2, ckMoreRow = 3 };

// One row of the agent list. item indexes the cockpit's items (-1 for none): rows are
// rebuilt every frame, and an index survives a refresh between two frames safely.
struct ckRow {
  ckRowKind kind = ckHeading;
  int group = 0;
  int count = 0;
  int agent = -1;
  int item = -1;
  std::string key;
  bool folded = false;
};

// Where one agent's row is held.
struct ckPlaced {
  int shown = 0;
  int want = 0;
  base::MonoTime since{};
  std::string st;
  bool unread = false;
};

struct ckJump {
  std::string agent;
  std::string item;
};

struct ckUndo {
  client::Agent agent;
  std::string id;
  base::MonoTime until{};
};

struct ckThread;
struct ckBoard;
struct TaskRow;
struct ckItem;
struct ckReply;
struct ckTabs;
struct ckDiff;
struct ckFile;
struct ckCheckpoints;
struct ckLineSpan;
struct ckCompare;
struct ckCompareResult;
struct ckFanAttempt;
struct ckMail;
struct ckMsg;
namespace transcript {
struct Diff;
}

struct ckAnsweredItem {
  std::string agent;
  base::MonoTime at{};
};

struct cockpit {
  bool open = false;
  int view = 0;  // 0 agent list, 1 task board, 2 mail for the person
  std::unique_ptr<ckJump> jumpTo;
  std::string zoomed;  // session, NUL, pane of a pane going to an agent zoomed
  std::string advance;
  base::MonoTime advanceAt{};
  vexa::ui::Rect fleetRect;
  vexa::ui::Rect cardRect;
  std::vector<client::Agent> agents;
  std::map<std::string, std::string> letters;
  std::vector<client::AttentionItem> items;
  bool loaded = false;
  std::string err;
  bool fetching = false;
  bool again = false;
  std::vector<ckRow> rows;
  std::string sel;
  std::string selAgt;
  std::map<std::string, ckPlaced> placed;
  base::MonoTime agentsAt{};
  std::map<int, bool> folded;
  std::map<int, bool> opened;
  bool needsOnly = false;
  std::string tab;  // the selected agent's open tab
  bool manyHarness = false;
  bool stacked = false;
  bool stackFocus = false;
  bool narrow = false;
  float fleetW = 0;
  float focusW = 0;
  std::map<std::string, ckAnsweredItem> answered;
  std::map<std::string, bool> placedFree;
  base::MonoTime nothingAt{};
  bool nothingQuestion = false;
  bool nothingOff = false;
  std::string reason;
  std::string reasonFor;
  std::unique_ptr<ckUndo> undo;
  vexa::ui::Handle fleetFocus;
  std::string selectWhenSeen;
  std::string selectName;
  std::map<std::string, std::string> spawnTasks;
  // The "New agent" sheet while open, the one last closed without a start, the count of
  // openings, the agent last chosen and the fields' handles.
  std::unique_ptr<spawnSheet> spawn;
  std::unique_ptr<spawnSheet> spawnDraft;
  uint64_t spawnGen = 0;
  std::string spawnLast;
  spawnHandles spawnUI;
  bool newHover = false;

  // Answering (answer.h): the screen prompt read, the card on screen, a risky allow's first
  // click, the open question, the held edit under review and the bodies of edits shown.
  std::shared_ptr<ckPeek> peek;
  ckShown shown;
  std::optional<ckArmed> armed;
  std::optional<ckQuestion> question;
  bool confirmed = false;
  bool turningOn = false;  // "Turn on" reads or installs the integration: one run at a time
  bool focusView = false;  // the board or mail view takes the keyboard on its next frame
  std::string reasonShownFor;  // the item whose reason field was drawn last
  std::map<std::string, bool> wasHeld;
  std::shared_ptr<ckEdit> edit;
  ckCommand command;  // the command the card last showed
  vexa::ui::ScrollState editScroll;
  float editBoxW = 0;
  float cellW = 0;  // one cell of the code font at 12
  std::array<vexa::ui::Rect, 2> editLast{};
  std::map<std::string, kelvo::integration::EditBody> keptEdits;
  // The focus view: the tab picked last, per agent, and last frame's measures.
  std::string picked;
  std::map<std::string, std::string> chosen;
  bool cardShown = false;
  float tabMin = 120, tabH = 0, cardH = 0, gapH = 0;
  vexa::ui::Rect cardView;
  // The thread tab (thread/): cached transcripts by thread key, and the reply box.
  std::map<std::string, std::shared_ptr<ckThread>> threads;
  std::shared_ptr<ckReply> reply;
  // The task board (thread/board.h): made when first needed, kept for the life of the app.
  std::shared_ptr<ckBoard> board;
  // The changes and checkpoints tabs (thread/review.h), made on first use.
  std::shared_ptr<ckTabs> tabs;
  // The open fan-out comparison (thread/compare.h); none while none is open.
  std::shared_ptr<ckCompare> cmp;
  // The mail of the local sessions (thread/mail.h), made on first use.
  std::shared_ptr<ckMail> mail;

  // What needs the person, most urgent first, and the agents found in it.
  std::vector<ckNeed> needs() const;
  std::set<int> needAgents() const;
  // When a held row's hold counts from.
  base::MonoTime moveSince(const ckPlaced& p, int want, base::MonoTime now) const;
  const client::AttentionItem* itemOf(const ckRow& r) const;
  const client::Agent* agentOf(const ckRow& r) const;
};

// The agent's session and window: the key of cached transcripts and of agents by item.
std::string threadKey(std::string_view session, std::string_view window);
// A held approval: an approval or plan the daemon holds for an answer from here.
bool heldApproval(const client::AttentionItem& it);

// Status word of an agent with its optional item, and whether it is unread.
std::pair<std::string, bool> ckStatus(const client::AttentionItem* it, const client::Agent& ag);
// The group an agent wants.
int ckShownGroup(const client::AttentionItem* it, base::WallTime now, const client::Agent& ag);
// How long the agent has been in its state.
std::string ckSilentFor(base::WallTime now, const client::Agent& ag);
// A short duration: "1h 5m", "3m 2s", "9s".
std::string workedFor(int64_t ms);

// The second line of an agent row: its verb and the rest.
std::pair<std::string, std::string> ckLine2(const client::AttentionItem* it, const client::Agent& ag,
                                            base::WallTime now);
// The tool and target an approval summary names.
bool ckAsk(std::string_view summary, std::string& tool, std::string& target);
bool ckToolName(std::string_view word);
std::string ckShortTarget(const std::string& tool, const std::string& target, const std::string& folder);

// Fan-out attempts: the letter of each session of a group with more than one, and their order.
std::map<std::string, std::string> ckFanLetters(const std::vector<client::Agent>& agents);
int ckFanOrder(std::string_view a, std::string_view b);
// The name a row shows for an agent, with the attempt letters of its fan-out.
std::string ckAgentName(const client::Agent& ag, const std::map<std::string, std::string>& letters);

// The title of a group, 0 to 5.
std::string ckGroupTitle(int group);
// Local time of day of an instant (ms since the epoch) as "HH:MM"; empty for 0.
std::string clock(int64_t ms);

// --- Keys -------------------------------------------------------------------------------------

// The keys that type prose, in the order they are tried.
const std::array<vexa::ui::Key, 48>& proseKeys();
// What a typing key types; empty for a key that types nothing.
std::string keyRune(vexa::ui::Key k, bool shift);

struct chord {
  int id = 0;
  vexa::ui::Modifiers mods = 0;
  vexa::ui::Key key = vexa::ui::KeyUnknown;
  bool list = false;
};
const std::vector<chord>& ckChords();
std::string chordName(int id);
std::string chordWords(int id);

// The list's own keys, and whether a chord runs from the list (plain Enter is the list's).
const std::vector<keyChord>& listKeys();
bool listChord(const chord& ch);

struct ckKey {
  vexa::ui::Key key = vexa::ui::KeyUnknown;
  bool shift = false;
};
// The typing key pressed on the element, and the text it types.
std::optional<ckKey> takeProse(const vexa::ui::Element& el);
std::optional<std::string> typedText(const vexa::ui::Element& el);
// A list movement key: (d, to).
std::optional<std::pair<int, int>> listMove(const vexa::ui::Element& el);
// Whether the chord's key reached the element in this pass.
bool chordHit(const vexa::ui::Element& el, int id);

// --- The card ---------------------------------------------------------------------------------

// The card's layout at a centre width.
struct ckLayout {
  bool stacked = false;  // list and focus view share one column
  bool narrow = false;   // compact header, no count chips, no agent count
  float fleetW = 0;
  bool side = false;  // the side panel shows
};
ckLayout ckLayoutFor(float cw);
// The ground of code in the cockpit.
vexa::ui::Color ckCodeBg(const palette& pal);
// The fade over the bottom of a code box whose rows go on below it.
void ckCodeFade(vexa::ui::Context& c, const palette& pal, std::string_view key);
// The labelled new-agent button; whether it was clicked.
bool newAgentButton(vexa::ui::Context& c, const palette& pal, const std::string& tip);
const vexa::ui::SVG& harnessIcon(std::string_view harness);
void attemptChip(vexa::ui::Context& c, const palette& pal, const std::string& letter);

// What a hint costs on the hint line, and the line's room: a hint is drawn while the room
// lasts, and the first that does not fit ends the line.
float hintCost(vexa::ui::Context& c, std::string_view key, std::string_view what);
struct hintBudget {
  explicit hintBudget(float room);
  bool take(float cost);
  float room;
};

}  // namespace dravo::app
