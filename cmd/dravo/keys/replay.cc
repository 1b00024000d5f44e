// Landing kept keys at a pane, the cockpit's agent list or its reply box, in typed order,
// with the leader keys still working inside the replay.

#include <algorithm>
#include <array>
#include <utility>

#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/keys/keynames.h"
#include "cmd/dravo/keys/owner.h"
#include "cmd/dravo/panes/terms.h"

namespace dravo::app {

namespace ui = vexa::ui;

namespace {

struct fixedBytes {
  std::string_view name;
  std::string_view bytes;
};
constexpr std::array<fixedBytes, 11> paneBytes = {{
    {"up", "\x1b[A"},
    {"down", "\x1b[B"},
    {"right", "\x1b[C"},
    {"left", "\x1b[D"},
    {"home", "\x1b[H"},
    {"end", "\x1b[F"},
    {"esc", "\x1b"},
    {"tab", "\t"},
    {"enter", "\r"},
    {"delete", "\x1b[3~"},
    {"backspace", "\x7f"},
}};

}  // namespace

void dropLastChar(std::string& s) {
  if (s.empty()) return;
  s.resize(s.size() - std::max<size_t>(1, base::utf8::DecodeLast(s).size));
}

std::optional<std::string> switchKeyBytes(ui::Modifiers mods, ui::Key key) {
  std::optional<std::string> name = keyString(mods, key);
  if (!name) return std::nullopt;
  for (const auto& f : paneBytes) {
    if (f.name == *name) return std::string(f.bytes);
  }
  return keyBytes(*name);
}

void App::putBack(std::vector<heldKey> keys, bool front) {
  if (keys.empty()) return;
  std::lock_guard lock(ko.mu);
  ko.queue.insert(front ? ko.queue.begin() : ko.queue.end(), std::make_move_iterator(keys.begin()),
                  std::make_move_iterator(keys.end()));
}

std::vector<heldKey> App::takeLanding(base::MonoTime before) {
  const base::MonoTime now = clock().Now();
  std::vector<heldKey> keys, gone;
  {
    std::lock_guard lock(ko.mu);
    size_t n = 0;
    for (; n < ko.queue.size(); ++n) {
      const heldKey& k = ko.queue[n];
      if (before != base::MonoTime{} && k.at >= before) break;
      if (k.slot && now - k.at < slotWait) break;
    }
    keys.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      // A slot whose bytes never came types nothing; if they come later they reach the pane
      // as they are.
      if (ko.queue[i].slot) gone.push_back(std::move(ko.queue[i]));
      else keys.push_back(std::move(ko.queue[i]));
    }
    ko.queue.erase(ko.queue.begin(), ko.queue.begin() + static_cast<std::ptrdiff_t>(n));
  }
  for (const heldKey& k : gone) audit("drop", "slot", k.pane);
  return keys;
}

void App::replayKeys(const struct keyTarget& t) {
  // A slot still waiting for its bytes keeps its place: the keys after it land once it is
  // filled or its wait is over.
  std::vector<heldKey> keys = takeLanding();
  bool rest = false;
  {
    std::lock_guard lock(ko.mu);
    rest = !ko.queue.empty();
  }
  if (!t.sheet.empty() && keys.empty()) return;
  if (!rest) ko.reply = false;
  std::string note = std::to_string(keys.size());
  if (t.reply) note += " " + replyAgent();
  audit("land", t.String(), note);
  if (!t.sheet.empty()) replaySheet(t.sheet, std::move(keys));
  else if (t.reply) replayReply(std::move(keys));
  else if (t.list) replayList(std::move(keys));
  else replayPane(t.pane, std::move(keys));
}

void App::replayPane(const std::string& pane, std::vector<heldKey> keys) {
  // Keys kept while copy mode opened on the pane are its keys; once a key leaves it, the rest
  // are the terminal's again.
  if (cm && cm->pane == pane) {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!cm) {
        keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i));
        replayPane(pane, std::move(keys));
        return;
      }
      const heldKey& k = keys[i];
      ui::InputEvent ev;
      ev.Kind = k.text.empty() ? ui::InputKeyDown : ui::InputText;
      ev.Mods = k.mods;
      ev.Key = k.key;
      ev.Text = k.text;
      overlayKeys(ev, [this](const std::string& name) {
        if (cm) copyKey(name);
      });
    }
    return;
  }
  std::shared_ptr<vexa::terminal::Terminal> term = termFor(pane);
  std::shared_ptr<gated> gate;
  if (auto it = terms.find(pane); it != terms.end()) gate = it->second->gate;
  auto send = [&](const std::string& b) {
    if (term && gate) gate->sendPast(*term, b);
    else if (term) term->Send(b);
    else if (pane.empty()) audit("drop", b, "no pane");
    else if (!storeEarly(pane, b)) audit("drop", b, "no terminal");
  };
  std::string run;
  auto flush = [&] {
    if (!run.empty()) send(run);
    run.clear();
  };
  for (size_t i = 0; i < keys.size(); ++i) {
    const heldKey& k = keys[i];
    const int before = ko.acting;
    const bool took = !k.text.empty() ? takeTyped(k.text) : keyDown(pane, k.mods, k.key);
    if (took) {
      flush();
      // The action moves the keyboard: the rest lands after it, wherever focus is then.
      if (ko.acting > before && i + 1 < keys.size()) {
        putBack(std::vector<heldKey>(std::make_move_iterator(keys.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                                     std::make_move_iterator(keys.end())),
                true);
        return;
      }
      continue;
    }
    if (!k.text.empty()) {
      run += k.text;
    } else if (auto b = switchKeyBytes(k.mods, k.key)) {
      run += *b;
    } else {
      audit("drop", keyString(k.mods, k.key).value_or("?"), "no bytes");
    }
  }
  flush();
}

void App::replayList(std::vector<heldKey> keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const heldKey& k = keys[i];
    // The list's chords take their keys before typing, as they do live.
    if (k.key != vexa::ui::KeyUnknown && chordKey(k.mods, k.key)) continue;
    if (!k.text.empty()) {
      if (ckProse(k.text)) {
        // The rest follows the text into the reply.
        putBack(std::vector<heldKey>(std::make_move_iterator(keys.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                                     std::make_move_iterator(keys.end())),
                false);
        return;
      }
      audit("drop", k.text, "list");
      continue;
    }
    if (!listKey(k.mods, k.key) && !chordKey(k.mods, k.key)) {
      audit("drop", keyString(k.mods, k.key).value_or("?"), "list");
    }
  }
}

void App::replayReply(std::vector<heldKey> keys) {
  std::string* draft = replyText();
  if (draft == nullptr) return;
  for (const heldKey& k : keys) {
    if (!k.text.empty()) {
      draft->append(k.text);
    } else if (k.key == ui::KeyBackspace && k.mods == 0) {
      dropLastChar(*draft);
    } else if (k.key == ui::KeyEnter && k.mods == ui::ModShift) {
      draft->append("\n");
    } else {
      std::string text = *draft;
      auto [handled, changed] = replyKey(k.mods, k.key, text);
      if (!handled) audit("drop", keyString(k.mods, k.key).value_or("?"), "reply");
      // The reply box's own keys may have closed the draft.
      else if (changed && (draft = replyText()) != nullptr) *draft = std::move(text);
      if (draft == nullptr) return;
    }
  }
  if (!keys.empty()) replyToEnd();
}

void App::replyEarly() {
  std::vector<heldKey> keys = takeLanding();
  if (keys.empty()) return;
  audit("early", "reply", std::to_string(keys.size()));
  replayReply(std::move(keys));
}

void App::landBeforeSheet() {
  if (ko.sheetAt == base::MonoTime{}) return;
  std::vector<heldKey> keys = takeLanding(ko.sheetAt);
  if (keys.empty()) return;
  const struct keyTarget t = paneTarget();
  audit("land", t.String(), std::to_string(keys.size()) + " before the sheet");
  replayPane(t.pane, std::move(keys));
}

}  // namespace dravo::app
