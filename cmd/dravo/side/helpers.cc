// The right side's plain helpers: keys, git stamps, folder tests, typed names, renamed paths,
// the text a buffer writes, a buffer's minimal replace and the changes tree.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/textutil.h"
#include "cmd/dravo/side/side.h"

namespace dravo::app {

// Gathers the right side's work on plain values: building keys, testing and rewriting paths,
// replacing a buffer's text and laying out changed files as rows. The functions keep no state
// between calls. For the changes list, fileTree builds and folds the tree, then treeItems flattens
// its open part into rows that point back into it, so the tree must outlive them. Keys join their
// parts with a NUL byte, so that "ab" with "c" and "a" with "bc" stay different.
std::string dirKey(std::string_view machine, std::string_view dir) {
  std::string k(machine);
  k.push_back('\0');
  k.append(dir);
  return k;
}

std::string unsavedKey(std::string_view kind, std::string_view host, std::string_view path) {
  std::string k(kind);
  k.push_back('\0');
  k.append(host);
  k.push_back('\0');
  k.append(path);
  return k;
}

// Two states with equal stamps may still differ in Ahead, Behind or State, which are not part of
// it; no git state gives an empty stamp.
std::string gitStamp(const std::optional<proto::GitInfo>& g) {
  if (!g) return {};
  return g->Root + g->Head + g->Branch + std::to_string(g->Files) + " " + std::to_string(g->Added) + " " +
         std::to_string(g->Removed);
}

// Trailing separators come off first, so "/" becomes empty and still holds "/a". The character
// after the root must be a separator: "/a/b" holds "/a/b/c" but not "/a/bc".
bool withinDir(std::string_view dir, std::string_view root) {
  while (!root.empty() && (root.back() == '/' || root.back() == '\\')) root.remove_suffix(1);
  if (dir == root) return true;
  if (!dir.starts_with(root) || dir.size() <= root.size()) return false;
  const char sep = dir[root.size()];
  return sep == '/' || sep == '\\';
}

// A pane without git state borrows that of the first pane whose repository root holds its
// directory, the process directory being preferred. The result is a copy; the session is left as
// it was.
proto::Pane withGit(const proto::Session& s, const proto::Pane& p) {
  if (p.Git) return p;
  const std::string dir = p.ProcessDir.empty() ? p.Dir : p.ProcessDir;
  if (dir.empty()) return p;
  for (const auto& o : s.Panes) {
    // An empty Root is skipped because withinDir would take it to hold every path that starts with
    // a separator.
    if (o.Git && !o.Git->Root.empty() && withinDir(dir, o.Git->Root)) {
      proto::Pane c = p;
      c.Git = o.Git;
      return c;
    }
  }
  return p;
}

// Empty pieces vanish, so "/a//b/" gives "a" and "b". A name of separators alone, a "." or ".."
// part, or a rename with more than one part gives nullopt.
std::optional<std::vector<std::string>> nameParts(std::string_view name, bool rename) {
  std::vector<std::string> parts;
  std::string cur;
  for (char ch : name) {
    if (ch == '/' || ch == '\\') {
      if (!cur.empty()) parts.push_back(std::move(cur));
      // A moved-from string has no guaranteed content, so it is cleared before the next part.
      cur.clear();
      continue;
    }
    cur.push_back(ch);
  }
  if (!cur.empty()) parts.push_back(std::move(cur));
  if (parts.empty() || (rename && parts.size() > 1)) return std::nullopt;
  for (const auto& p : parts) {
    if (p == "." || p == "..") return std::nullopt;
  }
  return parts;
}

// Moving "/a/b" to "/c" turns "/a/b/x" into "/c/x"; "/a/bc" is unaffected and gives nullopt.
std::optional<std::string> movedPath(std::string_view path, std::string_view from, std::string_view to) {
  if (path == from) return std::string(to);
  if (path.size() > from.size() && path.starts_with(from) && (path[from.size()] == '/' || path[from.size()] == '\\')) {
    return std::string(to) + std::string(path.substr(from.size()));
  }
  return std::nullopt;
}

std::string pathBase(std::string_view p) {
  const size_t i = p.find_last_of("/\\");
  return std::string(i == std::string_view::npos ? p : p.substr(i + 1));
}

std::string bufferText(const vexa::editor::Buffer& b) {
  std::string out;
  out.reserve(static_cast<size_t>(b.Len()));
  b.WriteTo([&](std::string_view s) -> base::Result<int64_t> {
    out.append(s);
    return static_cast<int64_t>(s.size());
  });
  return out;
}

namespace {

bool continuation(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

}  // namespace

// Changes only the span that differs, after turning CRLF into LF; a lone CR stays. For "abcd" to
// "abXd", pre is 2 and suf is 1, so bytes 2 to 3 become "X". Equal texts make no edit at all.
void replaceText(vexa::editor::Buffer& b, std::string_view text) {
  std::string want;
  want.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    want.push_back(text[i]);
  }
  const std::string old = b.String();
  if (old == want) return;
  // Offsets count bytes, so a boundary inside a UTF-8 character is moved back: "é" and "è" share
  // their first byte, and the edit must still replace the whole character.
  size_t pre = 0;
  while (pre < old.size() && pre < want.size() && old[pre] == want[pre]) ++pre;
  while (pre > 0 && pre < old.size() && continuation(old[pre])) --pre;
  size_t suf = 0;
  // Stopping at pre keeps the suffix from overlapping the prefix: for "aa" to "aaa", pre is 2 and
  // suf stays 0, which inserts one "a".
  while (suf < old.size() - pre && suf < want.size() - pre &&
         old[old.size() - 1 - suf] == want[want.size() - 1 - suf]) {
    ++suf;
  }
  while (suf > 0 && continuation(old[old.size() - suf])) --suf;
  b.Edit(
      {{static_cast<int64_t>(pre), static_cast<int64_t>(old.size() - suf), want.substr(pre, want.size() - pre - suf)}});
}

std::vector<treeNodePtr> fileTree(const std::vector<proto::GitFile>& files) {
  treeNode top;
  // These pointers don't own their nodes. The kids lists do, through shared pointers, so a node
  // stays put when a list grows.
  std::map<std::string, treeNode*> folders;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i].Path;
    treeNode* in = &top;
    size_t at = 0;
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', at)) {
      const std::string prefix = path.substr(0, slash);
      auto& f = folders[prefix];
      if (f == nullptr) {
        auto n = std::make_shared<treeNode>();
        n->name = path.substr(at, slash - at);
        n->path = prefix;
        f = n.get();
        in->kids.push_back(std::move(n));
      }
      in = f;
      at = slash + 1;
    }
    auto n = std::make_shared<treeNode>();
    n->name = path.substr(at);
    n->path = path;
    // An index into files, so the tree is meaningful only beside that same list; fold tells
    // folders by a negative value.
    n->file = static_cast<int>(i);
    in->kids.push_back(std::move(n));
  }
  // Joins a folder with its only child while that child is a folder too: "a/b/c.txt" alone gives
  // the folder "a/b" holding "c.txt".
  std::function<void(treeNode&)> fold = [&](treeNode& n) {
    for (auto& k : n.kids) {
      while (k->file < 0 && k->kids.size() == 1 && k->kids.front()->file < 0) {
        // This copy of the pointer keeps inner alive when the assignment to k->kids drops the list
        // that held it.
        treeNodePtr inner = k->kids.front();
        k->name += "/" + inner->name;
        k->path = inner->path;
        k->kids = inner->kids;
      }
      fold(*k);
    }
  };
  fold(top);
  return top.kids;
}

std::vector<treeItem> treeItems(const std::vector<treeNodePtr>& nodes,
                                const std::function<bool(const std::string&)>& closed) {
  std::vector<treeItem> out;
  std::function<void(const std::vector<treeNodePtr>&, int)> walk = [&](const std::vector<treeNodePtr>& ns, int depth) {
    for (const auto& n : ns) {
      // A folded folder is looked up by its innermost path, "a/b" in the case above, not "a".
      const bool open = n->file < 0 && !closed(n->path);
      out.push_back(treeItem{n.get(), depth, open});
      if (open) walk(n->kids, depth + 1);
    }
  };
  walk(nodes, 0);
  return out;
}

bool looksBinary(std::string_view b) {
  return b.substr(0, std::min(b.size(), binaryProbe)).find('\0') != std::string_view::npos;
}

int moveCursor(const std::vector<fileItem>& rows, int i, int d) {
  const int n = static_cast<int>(rows.size());
  if (n == 0) return -1;
  // Returning here also keeps the loop below from standing still on a step of 0.
  if (d == 0) return i;
  // Text and edit rows are passed over; with no row left that way, the cursor stays.
  for (int k = i >= 0 ? i + d : (d > 0 ? 0 : n - 1); k >= 0 && k < n; k += d) {
    const fileItem& r = rows[static_cast<size_t>(k)];
    if (!r.textRow() && !r.edit) return k;
  }
  // An index outside the rows becomes -1, so a stale cursor is not handed back.
  return i >= 0 && i < n ? i : -1;
}

bool fileView::modified() const { return st && st->Buffer && st->Buffer->Modified(); }

}  // namespace dravo::app
