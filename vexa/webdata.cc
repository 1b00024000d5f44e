#include "vexa/webdata.h"

#include "base/format.h"
#include "vexa/backend.h"
#include "vexa/mainloop.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {
constexpr std::string_view kSessionMagic = "vexa-session";
constexpr char kSessionVersion = 1;

bool validRulesID(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_';
    if (!ok) return false;
  }
  return true;
}
}  // namespace

nativeResult nativeCall(std::function<void(std::function<void(nativeResult)>)> start) {
  auto slot = std::make_shared<resultSlot<nativeResult>>();
  bool posted = postMain([slot, start = std::move(start)] {
    auto id = nativeCalls().start([slot](nativeResult r) { deliver(slot, std::move(r)); });
    if (!id) return;  // closed: already answered
    int64_t n = *id;
    start([n](nativeResult r) {
      if (auto done = nativeCalls().take(n)) done(std::move(r));
    });
  });
  if (!posted) return nativeResult::failed(errLoopStopped());
  return await(slot);
}

void setContentRules(Window& w, const std::vector<ContentRules>& rules) {
  std::vector<std::shared_ptr<void>> lists;
  for (const auto& r : rules) {
    if (r.Compiled) lists.push_back(r.Compiled);
  }
  w.page([&](platform::Window& n) { n.SetContentRules(lists); });
}

base::Result<ContentRules> CompileContentRules(const std::string& id, const std::string& rules) {
  requireInitialized("CompileContentRules");
  if (!validRulesID(id)) return base::Err(base::Errorf("vexa: content rules: invalid id %q", id));
  std::string identifier = platform::ContentRulesIdentifier(id, rules);
  auto r = nativeCall([&id, &rules, identifier](std::function<void(nativeResult)> done) {
    // The first compilation switches rule lists on for good, whether it succeeds or not.
    if (!pageHooks().applyContentRules) pageHooks().applyContentRules = setContentRules;
    platform::EnableContentRules();
    backend().App().CompileContentRules(id, identifier, rules,
                                        [done](std::shared_ptr<void> list, std::optional<base::Error> err) {
                                          if (!err && !list) err = base::Errorf("the engine made no list");
                                          nativeResult r;
                                          r.list = std::move(list);
                                          r.err = std::move(err);
                                          done(std::move(r));
                                        });
  });
  if (r.err) return base::Err(base::Errorf("vexa: content rules %s: %w", id, *r.err));
  return ContentRules{id, r.list};
}

std::string encodeSessionState(const savedSession& s) {
  std::string out;
  out.reserve(kSessionMagic.size() + 3 + s.system.size() + s.address.size() + s.native.size());
  out += kSessionMagic;
  out += kSessionVersion;
  out += s.system;
  out += '\0';
  out += s.address;
  out += '\0';
  out += s.native;
  return out;
}

std::optional<savedSession> decodeSessionState(std::string_view b) {
  if (b.size() < kSessionMagic.size() + 1 || !b.starts_with(kSessionMagic) || b[kSessionMagic.size()] != kSessionVersion) {
    return std::nullopt;
  }
  std::string_view rest = b.substr(kSessionMagic.size() + 1);
  size_t a = rest.find('\0');
  if (a == std::string_view::npos) return std::nullopt;
  size_t c = rest.find('\0', a + 1);
  if (c == std::string_view::npos) return std::nullopt;
  return savedSession{std::string(rest.substr(0, a)), std::string(rest.substr(a + 1, c - a - 1)),
                      std::string(rest.substr(c + 1))};
}

base::Status loadPage(Window& w, const std::string& state, const std::string& url) {
  std::string target = url;
  if (auto s = decodeSessionState(state)) {
    bool restored = false;
    if (s->system == backend().Name() && !s->native.empty()) {
      restored = w.pageGet<bool>([&](platform::Window& n) { return n.RestoreSessionState(s->native); });
    }
    if (restored) return base::Ok();
    if (!s->address.empty()) target = s->address;
  }
  if (target.empty()) return base::Ok();
  return w.pg_->LoadURL(target);
}

void Page::SetContentRules(const std::vector<vexa::ContentRules>& rules) {
  w->page([&](platform::Window&) {
    if (pageHooks().applyContentRules) pageHooks().applyContentRules(*w, rules);
  });
}

base::Result<std::string> Page::SessionState() {
  if (w->content_) return base::Err(errNoPage());
  return onMainValue<base::Result<std::string>>([&]() -> base::Result<std::string> {
    if (!w->native_) return base::Err(errDestroyed());
    savedSession s{backend().Name(), w->native_->URL(), w->native_->SessionState().value_or("")};
    return encodeSessionState(s);
  });
}

}  // namespace vexa
