// What travels to a page: the outgoing queue (one evaluation per main-loop turn, events held
// until the document is ready), the page context, script evaluation and page capture.

#include "base/format.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {
// Events held for a document that is not ready yet; the oldest go first.
constexpr size_t kMaxHeldEvents = 1024;
}  // namespace

void Window::enqueue(pageMessage msg, bool event) {
  if (content_) return;
  bool post = false;
  {
    std::lock_guard lock(outMu_);
    if (!event || domReady_) {
      outbox_.push_back(std::move(msg));
      post = !flushing_;
      flushing_ = true;
    } else {
      if (held_.size() >= kMaxHeldEvents) held_.pop_front();
      held_.push_back(std::move(msg));
    }
  }
  if (post) {
    std::weak_ptr<Window> weak = weak_from_this();
    postMain([weak] {
      if (auto w = weak.lock()) w->flush();
    });
  }
}

void Window::flush() {
  std::vector<pageMessage> msgs;
  {
    std::lock_guard lock(outMu_);
    msgs.swap(outbox_);
    flushing_ = false;
  }
  if (!native_ || msgs.empty()) return;
  static constexpr std::string_view head = "__vexa.receive([", tail = "])";
  size_t n = 64;
  for (const auto& m : msgs) n += m.len() + 1;
  std::string script;
  script.reserve(n);
  script += head;
  for (size_t i = 0; i < msgs.size(); i++) {
    if (i) script += ',';
    script += msgs[i].head;
    script += msgs[i].value;
    script += msgs[i].tail;
  }
  script += tail;
  native_->Eval(script, nullptr);
}

void Window::domReadyNow() {
  {
    std::lock_guard lock(outMu_);
    domReady_ = true;
    for (auto& m : held_) outbox_.push_back(std::move(m));
    held_.clear();
  }
  if (hiddenTitleBar_ && pageHooks().sendTitleBar) pageHooks().sendTitleBar(*this);
  if (pageHooks().sendLocale) pageHooks().sendLocale(*this);
  flush();
  onDOMReady.fire();
  readyToShow();
}

void Window::resetPage() {
  auto ctx = std::make_shared<pageContext>();
  ctx->caller = hostWindow();
  ctx->page = pg_.get();
  PageContextPtr old;
  {
    std::lock_guard lock(mu_);
    old = std::exchange(pageCtx_, ctx);
  }
  if (old) old->stop.request_stop();
}

PageContextPtr Window::pageContextNow() {
  std::lock_guard lock(mu_);
  return pageCtx_;
}

base::Result<std::string> Window::eval(std::stop_token ctx, const std::string& code) {
  if (content_) return base::Err(errNoPage());
  using answer = base::Result<std::string>;
  // Room for the answer and a cancellation; the first one counts.
  auto slot = std::make_shared<resultSlot<answer>>();
  std::stop_callback onStop(ctx, [slot] { deliver(slot, answer(base::Err(errCanceled()))); });
  bool asked = false;
  run([&](platform::Window& n) {
    asked = true;
    n.Eval(code, [slot](platform::EvalResult r) {
      if (r.Err) {
        deliver(slot, answer(base::Err(*r.Err)));
      } else if (r.Threw) {
        deliver(slot, answer(base::Err(base::Error::Make<EvalError>(r.Message))));
      } else if (base::json::Value v; !r.JSON.empty() && !base::json::Unmarshal(r.JSON, v)) {
        auto why = base::json::Unmarshal(r.JSON, v);
        deliver(slot, answer(base::Err(base::Errorf("vexa: unexpected eval result %q: %w", r.JSON, why.error()))));
      } else {
        deliver(slot, answer(std::move(r.JSON)));
      }
    });
  });
  if (!asked) {
    if (ctx.stop_requested()) return base::Err(errCanceled());
    return base::Err(errDestroyed());
  }
  return await(slot);
}

base::Result<std::optional<base::json::Value>> Page::EvalContext(std::stop_token ctx, const std::string& code) {
  auto raw = w->eval(ctx, code);
  if (!raw) return base::Err(raw.error());
  if (raw->empty()) return std::optional<base::json::Value>{};
  base::json::Value v;
  auto st = base::json::Unmarshal(*raw, v);
  if (!st) return base::Err(st.error());
  return std::optional<base::json::Value>(std::move(v));
}

base::Result<std::optional<base::json::Value>> Page::Eval(const std::string& code) {
  return EvalContext(std::stop_token{}, code);
}

base::Result<std::string> Window::CapturePage() {
  if (content_) return captureContent(*this);
  using answer = base::Result<std::string>;
  auto slot = std::make_shared<resultSlot<answer>>();
  bool asked = false;
  run([&](platform::Window& n) {
    asked = true;
    n.CapturePage([slot](std::string png, std::optional<base::Error> err) {
      deliver(slot, err ? answer(base::Err(*err)) : answer(std::move(png)));
    });
  });
  if (!asked) return base::Err(errDestroyed());
  return await(slot);
}

}  // namespace vexa
