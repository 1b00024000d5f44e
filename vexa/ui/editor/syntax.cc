/*
 * Keeps a buffer's colouring in step with its text while tokenizing as few lines as it can.
 * Buffer::highlighter makes the highlighter on demand and replays the buffer's logged edits into
 * it. Edit tokenizes nothing: it patches the state list and moves three marks, which Highlight
 * reads when it scans on from the frontier. Tokens then colours a single line from its stored
 * start state.
 */
#include "vexa/ui/editor/syntax.h"

#include <algorithm>

#include "base/clock.h"
#include "vexa/ui/editor/languages.h"

namespace vexa::editor {

// The highlighter keeps t as a plain pointer, so the tokenizer must outlive it.
std::shared_ptr<Highlighter> NewTokenHighlighter(const Tokenizer* t, const Snapshot& text) {
  return std::make_shared<tokenHighlighter>(t, text);
}

std::shared_ptr<Highlighter> newHighlighter(const Language* l, const Snapshot& text,
                                            std::function<void()> invalidate) {
  // A language's own factory wins over its tokenizer, and only the factory receives the wake-up.
  if (l->Highlighter) return l->Highlighter(text, std::move(invalidate));
  return NewTokenHighlighter(l->Tokenizer, text);
}

void tokenHighlighter::Edit(const Snapshot& old, const Snapshot& next,
                            const std::vector<Change>& changes) {
  text = next;
  for (const Change& c : changes) {
    int64_t a = old.LineOf(c.OldStart), b = old.LineOf(c.OldEnd);
    int64_t s = next.LineOf(c.NewStart), e = next.LineOf(c.NewEnd);
    int64_t removed = b - a, added = e - s, from = s + 1;
    auto len = static_cast<int64_t>(states.size());
    if (len > from) {
      int64_t to = std::min(len, s + removed + 1);
      states.erase(states.begin() + from, states.begin() + std::max(from, to));
      // The zeros are placeholders. Raising dirty to at least e below stops the scan from taking
      // one for a matching state.
      states.insert(states.begin() + from, static_cast<size_t>(added), 0);
    }
    frontier = std::min(frontier, from);
    if (b < confirmed) {
      confirmed += added - removed;
    } else {
      confirmed = std::min(confirmed, from);
    }
    if (b < dirty) dirty += added - removed;
    dirty = std::max(dirty, e);
  }
}

bool tokenHighlighter::Highlight(int64_t last, base::Duration budget) {
  const rope::Text& rt = text.Text();
  int64_t n = rt.LineCount();
  if (static_cast<int64_t>(states.size()) > n) states.resize(static_cast<size_t>(n));
  last = std::min(last, n - 1);
  if (states.empty()) states.push_back(0);
  frontier = std::max<int64_t>(1, std::min<int64_t>(frontier, static_cast<int64_t>(states.size())));
  confirmed = std::min<int64_t>(confirmed, static_cast<int64_t>(states.size()));
  base::MonoTime start = base::SystemClock().Now();
  int64_t count = 0;
  bool out = true;
  while (last >= frontier) {
    bool byBudget = false;
    rt.EachLine(frontier - 1, last, [&](int64_t i, int64_t, std::string_view line) {
      ++count;
      // The clock is read before every 64th line is tokenized, so short lines still advance by 63
      // even on a zero budget.
      if (count % 64 == 0 && base::SystemClock().Now() - start > budget) {
        byBudget = true;
        return false;
      }
      scratch.clear();
      uint64_t end = t->Tokenize(line, states[static_cast<size_t>(i)], scratch);
      auto next = static_cast<size_t>(i + 1);
      if (next < states.size()) {
        // The new end state equals the stored one and no edited line lies ahead, so the stored
        // states up to confirmed still hold and the scan can jump there.
        if (end == states[next] && dirty < i + 1 && i + 2 < confirmed) {
          frontier = confirmed;
          return false;
        }
        states[next] = end;
      } else {
        states.push_back(end);
      }
      // Scanning line i settles the start of line i + 1, which makes i + 2 known starts.
      frontier = i + 2;
      // One hostile line can take long on its own: test the budget after each such line.
      if (line.size() > maxTokenize && base::SystemClock().Now() - start > budget) {
        byBudget = true;
        return false;
      }
      return true;
    });
    if (byBudget) {
      out = false;
      break;
    }
  }
  confirmed = frontier;
  if (dirty < frontier) dirty = -1;
  return out;
}

bool tokenHighlighter::Tokens(int64_t i, std::string_view line, editor::Tokens& dst) {
  uint64_t state = 0;
  bool ok = false;
  // A line with no stored state is coloured from 0; one past the frontier uses its old state. Both
  // report false.
  if (i >= 0 && i < static_cast<int64_t>(states.size())) {
    state = states[static_cast<size_t>(i)];
    ok = i < frontier;
  }
  if (line.size() > maxTokenize) return ok;
  t->Tokenize(line, state, dst);
  return ok;
}

std::shared_ptr<Highlighter> Buffer::highlighter() {
  std::shared_ptr<syntaxState> st;
  {
    std::lock_guard l(mu_);
    if (!language_ || (!language_->Tokenizer && !language_->Highlighter)) return nullptr;
    if (!syntax_ || syntax_->lang != language_) {
      syntax_ = std::make_shared<syntaxState>();
      syntax_->lang = language_;
      syntax_->text = editor::Snapshot(text_, version_, crlf_);
    }
    st = syntax_;
  }
  // A factory-made highlighter may outlive the buffer; its wake-up then does nothing.
  auto wake = [w = weak_from_this()] {
    if (auto b = w.lock()) b->invalidate();
  };
  // The factory runs after mu_ is released; it may call the wake-up at once, which enters the
  // buffer.
  if (!st->h) st->h = newHighlighter(st->lang, st->text, wake);
  Since since = entriesSince(st->text.Version());
  // The log no longer reaches back to the highlighter's text, so start again from the current one.
  if (!since.ok) {
    st->text = this->Snapshot();
    st->h = newHighlighter(st->lang, st->text, wake);
    return st->h;
  }
  bool crlf;
  {
    std::lock_guard l(mu_);
    crlf = crlf_;
  }
  std::vector<Change> changes;
  // Each entry's offsets refer to the text just before it, so st->text must advance one entry at a
  // time.
  for (const logEntry& e : since.entries) {
    changes.clear();
    for (const change& c : e.changes) changes.push_back(c.pub());
    editor::Snapshot next(e.text, e.version, crlf);
    st->h->Edit(st->text, next, changes);
    st->text = next;
  }
  return st->h;
}

}  // namespace vexa::editor
