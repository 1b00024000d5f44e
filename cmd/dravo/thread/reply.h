#pragma once

// The reply box under an agent's thread: one draft per agent, the send-as mode, the prompts
// the daemon holds queued, and the box drawn last, which the key replay writes into.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cmd/dravo/cockpit/spawn.h"
#include "internal/dravo/client/client.h"
#include "vexa/ui/api.h"

namespace dravo::app {

// One prompt the daemon holds queued for an agent.
struct ckQueued {
  std::string ID;
  std::string Window;
  std::string Text;  // a preview
  std::string By;
  std::string State;  // "delivering", "stalled", anything else waiting
};
BASE_JSON_FIELDS(ckQueued, (ID, "id"), (Window, "window"), (Text, "preview"), (By, "by"), (State, "state"))

struct ckReply {
  std::map<std::string, std::shared_ptr<ckDraft>> drafts;
  vexa::ui::Handle box;
  std::map<std::string, std::vector<ckQueued>> queued;
  std::map<std::string, bool> asked;
  bool focusNext = false;
  client::Agent boxAgent;
  std::shared_ptr<ckDraft> boxDraft;
  bool boxMail = false;
  bool toEnd = false;
  std::map<std::string, bool> asMail;
  std::map<std::string, std::string> texts;
  int64_t shownPass = -10;  // the key owner's pass when the box was drawn last
  // Queue lists asked for and applied per agent: a reply older than the last applied one
  // is dropped.
  std::map<std::string, uint64_t> queuedAsked, queuedApplied;
};

// Bounds of a draft's images.
inline constexpr size_t ckMaxImages = 8;
inline constexpr size_t ckMaxImageBytes = 8u << 20;

// A send takes the draft's text and images along, leaving the box empty for the next reply.
void sendOff(ckDraft& d);
// The send ended: done forgets what it took; a failure puts it back in front of what was
// typed meanwhile, images past ckMaxImages left out (false then).
void sendDone(ckDraft& d);
bool sendFailed(ckDraft& d);

// A byte count as text: "512 B", "3 KB", "1.5 MB".
std::string humanSize(int64_t n);
// An accelerator as the box shows it: "CmdOrCtrl+Enter" as "⌘↵" on macOS, "Super+Enter" on
// Linux.
std::string keyName(std::string_view keys);
// The text of a failed send, and the explanation line of a queue row.
std::string ckQueueError(const base::Error& err, const std::string& name);
std::string ckQueuedWhy(const std::string& state);
// The "parts" of a queued prompt: the text when there is one, then every image in Base64.
base::json::Array ckPromptParts(const std::string& text, const std::vector<ckImage>& images);

}  // namespace dravo::app
