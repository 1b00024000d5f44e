#pragma once

// The right side's records: the files panel's listings, rows and inline edit, a file shown in
// the viewer card, the edit targets that saving works on, and the unsaved-edits backup. Read
// and written on the UI thread only; listings, loads and saves run on tasks that hand their
// result back through update.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/json.h"
#include "internal/dravo/client/params.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/ui/editor/buffer.h"
#include "vexa/ui/editor/diffview.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/list.h"

namespace dravo::app {

class App;

// Past this many cached listings the cache starts again empty.
inline constexpr size_t filesCacheCap = 2000;
// Listings in flight at once, over all machines.
inline constexpr int filesAskCap = 4;
// Files over this are never read.
inline constexpr int64_t fileShowCap = 16777216;
// The binary test looks this far into a file.
inline constexpr size_t binaryProbe = 8000;
// Folders of this machine the open panel watches at once: the root, then open folders in the
// tree's order.
inline constexpr size_t filesWatchCap = 32;
// A folder whose contents keep changing is listed again at most this often.
inline constexpr std::chrono::seconds filesFollowGap{1};

// One fetched folder.
struct dirList {
  std::optional<std::vector<client::FSEntry>> entries;  // none before the first success
  int64_t total = 0;                                     // the folder's entries, when more than listed
  std::string err;
  bool busy = false;
  std::string stamp;
  int64_t gen = 0;
  base::MonoTime fetched{};
  // The folder changed on disk, or came back into view, since this listing was asked for.
  bool changed = false;
};

// The watch of one shown folder of this machine, whose changes mark the folder's listing.
struct folderWatch {
  std::stop_source stop;
  // The watch could not start or ended by itself (its folder went away); UI thread only.
  bool ended = false;
  base::MonoTime endedAt{};
};

// The inline create or rename in progress.
struct nameEdit {
  std::string op;  // "file", "folder" or "rename"
  std::string session;
  std::string pane;
  std::string host;
  std::string dir;
  std::string rel;
  std::string path;    // rename only
  std::string oldRel;  // rename only
  bool dirEnt = false;  // rename only
  std::string name;
  int frames = 0;
};

// One row of the files tree, rebuilt every frame: an entry, a folder's error row (err set) or
// the new-entry row of a create (edit set, no name).
struct fileItem {
  client::FSEntry ent;
  std::string path;
  std::string rel;
  std::string parent;
  std::string parentRel;
  int depth = 0;
  bool open = false;
  std::string err;
  std::string note;  // how much of a folder a cut listing shows
  bool edit = false;

  // A row of text only, no file: the folder's error or its note.
  bool textRow() const { return !err.empty() || !note.empty(); }
  bool newRow() const { return edit && ent.Name.empty(); }
};

// The identity of a tree row, so scrolling follows rows as they come and go.
struct treeKey {
  std::string path;
  bool dir = false;
  bool operator==(const treeKey&) const = default;
  auto operator<=>(const treeKey&) const = default;
};

struct fileView;

// The files panel's state.
struct filesState {
  std::map<std::string, std::shared_ptr<dirList>> dirs;  // by listing key
  std::map<std::string, bool> open;                      // folders shown open, by listing key
  std::map<std::string, std::shared_ptr<vexa::ui::ListState>> places;
  int64_t gen = 0;
  bool shown = false;
  bool showed = false;
  std::shared_ptr<nameEdit> edit;
  std::string cursor;  // full path of the keyboard's row; empty for none
  std::set<std::string> seen;  // listing keys the last built panel reached
  std::map<std::string, std::shared_ptr<folderWatch>> watches;  // by listing key, this machine's only
  // The watch of the local file the viewer card last showed, and that view.
  std::shared_ptr<folderWatch> shownWatch;
  std::weak_ptr<fileView> watched;
};

// Save tracking of one view: a write of its buffer is in flight.
struct edited {
  bool saving = false;
};

struct lookHolder;

// A file shown in the viewer card.
struct fileView {
  std::string pane;
  std::string path;
  std::string rel;
  std::shared_ptr<vexa::editor::State> st;
  std::string hash;
  edited edits;
  std::string err;
  bool gone = false;
  bool large = false;
  bool binary = false;
  bool utf16 = false;  // UTF-16 text, shown read-only
  bool busy = false;
  std::string stamp;
  base::MonoTime fetched{};  // zero: never, which forces a load
  // A local file the editor cannot show is previewed instead.
  std::shared_ptr<lookHolder> look;

  // The editor's buffer holds edits not written yet.
  bool modified() const;
};
using fileViewPtr = std::shared_ptr<fileView>;

// Closes the view's preview, if any, and lets the next showing open a fresh one.
void dropLook(fileView& fv);

// One editable buffer as saving sees it; the references point into its view.
struct editTarget {
  std::string kind;  // "files" or "changes"
  std::string name;
  std::string pane;
  std::string path;
  std::string* hash = nullptr;
  std::shared_ptr<vexa::editor::Buffer> buf;
  edited* edits = nullptr;
  std::function<void()> reload;
  // After a successful save, with the size of the text written.
  std::function<void(int64_t)> wrote;
  // Keeps the view the references point into alive while a save is in flight.
  std::shared_ptr<void> keep;

  bool modified() const { return buf && buf->Modified(); }
};

// The backup's records, as "unsaved.json" holds them. A path that is not UTF-8 is kept
// exactly in its data member too (base::json::KeepExact), and so is a shown path (rel).
struct viewBackup {
  std::string kind;
  std::string pane;
  std::string path;
  std::string rel;
  base::json::Bytes pathData;
  base::json::Bytes relData;
};
BASE_JSON_FIELDS(viewBackup, (kind, "kind"), (pane, "pane", omitempty), (path, "path", omitempty),
                 (rel, "rel", omitempty), (pathData, "pathData", omitempty), (relData, "relData", omitempty))

// A text that is not UTF-8 is kept exactly in data too (base::json::PutText).
struct unsavedText {
  std::string kind;
  std::string host;
  std::string pane;
  std::string path;
  std::string hash;
  std::string text;
  base::json::Bytes data;
  base::json::Bytes pathData;
};
BASE_JSON_FIELDS(unsavedText, (kind, "kind"), (host, "host", omitempty), (pane, "pane", omitempty),
                 (path, "path"), (hash, "hash"), (text, "text"), (data, "data", omitempty),
                 (pathData, "pathData", omitempty))

struct viewerBackup {
  std::map<std::string, viewBackup> views;
  std::vector<unsavedText> unsaved;
};
BASE_JSON_FIELDS(viewerBackup, (views, "views", omitempty), (unsaved, "unsaved", omitempty))

// What a backup that could not be read as a whole still gave back.
struct backupSalvage {
  std::vector<std::string> files;  // the files whose unsaved texts were taken from it
  bool cut = false;                // one of them ends where the file breaks off
};
// Reads a backup; none when missing. A file that does not read as a whole is kept aside
// (base::StoredFile) and what it still holds comes back (salvageBackup); when that holds
// unsaved texts, salvaged says which. readBackup(path) reads the same way, untold.
std::optional<viewerBackup> readBackup(const std::string& path, std::optional<backupSalvage>* salvaged,
                                       bool* mayWrite = nullptr);
// The whole views and texts of a backup that does not read as a whole, and the text the file
// breaks off in, as far as it goes.
viewerBackup salvageBackup(std::string_view data, backupSalvage& s);

// The backup's state for the app's lifetime.
struct backupState {
  std::map<std::string, unsavedText> unsaved;  // read at start, not taken back yet
  std::optional<backupSalvage> salvaged;       // the file read at start was damaged, not said yet
  std::string sig;
  std::string written;
  base::MonoTime changed{};
  // What this copy read or last wrote, by key and by session id, with the stamp of each: a
  // write drops only these, never what another copy of the app keeps there.
  std::map<std::string, std::string> mine, myViews;
  std::map<std::string, std::string> nextMine, nextViews;  // of the write under way
  std::string failed;  // why the last write failed; empty once one works
};

// One changed file shown in the changes viewer: its two versions once loaded.
struct sideFile {
  std::string pane;  // whose repository; picks the machine
  std::string base;  // the scope's base when the file was first listed
  std::string root;  // the repository root of the last list naming the file
  proto::GitFile file;  // the list entry last asked for
  std::string key;   // scope key, "|", path
  std::string hash;  // of the working file when its versions were read, or as last written
  std::shared_ptr<vexa::editor::DiffState> diff;
  bool patch = false;  // the diff was built from a patch: read-only
  edited edits;
  std::string err;
  bool binary = false;
  bool large = false;
  std::string subproject;  // a submodule's move, shown in place of a diff
  bool busy = false;
  bool writing = false;  // a hunk's write-back is in flight
  std::string stamp;     // the scope's stamp at the last load

  // The new side holds edits not written yet.
  bool modified() const { return diff && !patch && diff->New && diff->New->Modified(); }
};

// One node of the changes tree: a folder (file -1) or a changed file (its index in the list).
// Chains of single folders are folded into one node named with slashes.
struct treeNode {
  std::string name;
  std::string path;
  int file = -1;
  std::vector<std::shared_ptr<treeNode>> kids;
};
using treeNodePtr = std::shared_ptr<treeNode>;

// One shown row of the changes tree.
struct treeItem {
  const treeNode* node = nullptr;
  int depth = 0;
  bool open = false;
};

// One row of the changes viewer: a file's header, or its diff below it.
struct changeRow {
  int file = 0;  // index in the list
  bool diff = false;
};

// The changes panel's state, one for the window.
struct changesState {
  std::string base;  // "turn", "head" or "branch"
  std::string scope;
  std::string stamp;
  bool busy = false;
  base::MonoTime since{};
  base::MonoTime fetched{};
  std::shared_ptr<proto::GitChanges> res;
  std::string err;
  std::map<std::string, std::shared_ptr<proto::GitChanges>> lists;
  std::string shown;
  base::MonoTime switched{};
  std::map<std::string, std::shared_ptr<sideFile>> files;  // by file key
  std::map<std::string, bool> collapsed;                   // by file key: the person's fold choice
  std::string focus;  // file key of the diff that last had the keyboard
  std::map<std::string, std::shared_ptr<vexa::ui::ListState>> places;  // the viewer's, by scope
  std::string reveal;  // a path the viewer scrolls to once
  // The changes tree: built once per list, closed folders by scope "|" folder path.
  std::vector<treeNodePtr> tree;
  std::shared_ptr<proto::GitChanges> treeOf;
  std::map<std::string, bool> treeClosed;
  std::map<std::string, std::shared_ptr<vexa::ui::ListState>> treePlaces;
  std::string picked;   // the file last clicked in the tree
  std::string current;  // the file at the top of the viewer when last seen
};

// The change list of the shown session for this frame.
struct changesFrame {
  std::string title, detail;
  std::vector<std::string> bases, labels, tips;
  std::optional<proto::Pane> pane;
  std::string scope;
  std::string stamp;
  std::shared_ptr<proto::GitChanges> list;
  bool held = false;
  // Set by the viewer when it is built: its rows, each file's header row, its list.
  std::vector<changeRow> rows;
  std::vector<int> heads;
  std::shared_ptr<vexa::ui::ListState> ls;
};

// The changes viewer holds at most this many loaded diffs of a list: past it, a diff coming
// into view takes the place of the one farthest from view. Side files of other lists go once
// there are this many more than the list has files, but for those with unsaved edits.
inline constexpr size_t sideFilesCap = 400;
// Files with more changed lines than this start collapsed.
inline constexpr int64_t foldLines = 600;
// "git.file" requests in flight at once.
inline constexpr int diffAskCap = 4;

// Past this many cached scopes the cache starts again empty.
inline constexpr size_t changesCacheCap = 12;

// --- Plain helpers ---------------------------------------------------------------------------

// The key of a listing: the machine's name, NUL, the folder's full path.
std::string dirKey(std::string_view machine, std::string_view dir);
// The key of a backed-up text: kind, NUL, host, NUL, path.
std::string unsavedKey(std::string_view kind, std::string_view host, std::string_view path);
// The pane's git information in one comparable text; empty without any.
std::string gitStamp(const std::optional<proto::GitInfo>& g);
// Whether dir is root or lies under it, with a slash or a backslash as separator.
bool withinDir(std::string_view dir, std::string_view root);
// The pane, or a copy borrowing the git information of the session pane whose repository
// holds its folder.
proto::Pane withGit(const proto::Session& s, const proto::Pane& p);
// A typed name's parts: split at slashes and backslashes, empty parts dropped. Refused (none)
// when there are no parts, a part is "." or "..", or a rename names more than one part.
std::optional<std::vector<std::string>> nameParts(std::string_view name, bool rename);
// path moved by a rename of from to to: from itself, or anything under it.
std::optional<std::string> movedPath(std::string_view path, std::string_view from, std::string_view to);
// The part of a path after its last slash or backslash.
std::string pathBase(std::string_view p);
// Replaces a buffer's text by one edit of the middle that changed, on character boundaries,
// so undo and cursors outside it survive. CR LF in text counts as LF.
void replaceText(vexa::editor::Buffer& b, std::string_view text);
// The changes tree of a list's files, and its rows with folders closed as closed says.
std::vector<treeNodePtr> fileTree(const std::vector<proto::GitFile>& files);
std::vector<treeItem> treeItems(const std::vector<treeNodePtr>& nodes,
                                const std::function<bool(const std::string&)>& closed);
// The buffer's text as it is written to a file, in its own line endings.
std::string bufferText(const vexa::editor::Buffer& b);
// Says in the main window that a paste into an editor's find or replace field was cut.
std::function<void(vexa::editor::FindField)> findPasteTeller(App& a);
// Whether bytes hold a NUL within the binary probe.
bool looksBinary(std::string_view b);

// The next selectable row from cursor index i, d = +1 or -1; -1 when there is no row.
int moveCursor(const std::vector<fileItem>& rows, int i, int d);
// How much of a folder a cut listing shows: "5,000 of 100,000 shown".
std::string filesCutNote(int64_t shown, int64_t total);

// The git texts: the branch (or the head's first 7 characters), the word of an operation in
// progress, the one-line summary, the short form, and the git state standing for a session.
std::string branchName(const proto::GitInfo& g);
std::string gitStateWord(std::string_view state);
std::string gitSummaryOf(const proto::GitInfo& g);
std::string gitShortOf(const proto::GitInfo& g);
std::optional<proto::GitInfo> sessionGitOf(const proto::Session& s);

// Where "unsaved.json" lives.
std::string backupPath();
// Writes the backup, or removes it when there is nothing to keep. Private: 0600 in a 0700
// folder, through a temporary file and a rename.
base::Status writeBackup(const std::string& path, const viewerBackup& b);
// Reads a backup leniently; none when missing or malformed.
std::optional<viewerBackup> readBackup(const std::string& path);

}  // namespace dravo::app
