// What travels to a page: the outgoing queue (one evaluation per main-loop turn, events held
// until the document is ready), the page context, script evaluation and page capture.

#include "base/format.h"
#include "base/json.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {
// Events held for a document that is not ready yet; the oldest go first.
constexpr size_t kMaxHeldEvents = 1024;
constexpr auto kFlushSoonWait = std::chrono::microseconds(60);
}  // namespace

void Window::enqueue(pageMessage msg, bool event) {
  if (content_) return;
  bool post = false;
  {
    std::lock_guard lock(outMu_);
    if (!event || domReady_) {
      outbox_.push_back(std::move(msg));
      if (awaiting_) {
        arrived_.store(true, std::memory_order_release);
      } else {
        post = !flushing_;
        flushing_ = true;
      }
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
  static constexpr std::string_view head = "__vexa.receive(", tail = ")";
  size_t n = 64;
  bool replies = true;
  for (const auto& m : msgs) {
    n += m.len() + 1;
    replies = replies && m.head.starts_with(kReplyHead);
  }
  std::string script;
  script.reserve(n);
  script += head;
  script += '[';
  for (size_t i = 0; i < msgs.size(); i++) {
    if (i) script += ',';
    script += msgs[i].head;
    script += msgs[i].value;
    script += msgs[i].tail;
  }
  script += ']';
  // Replies alone go back as data on the page's open message when the engine has one: no
  // script to compile, and no answer to it travels back.
  if (replies && native_->AnswerPage(std::string(std::string_view(script).substr(head.size())))) return;
  script += tail;
  native_->Eval(script, nullptr);
}

void Window::flushSoon() {
  {
    std::lock_guard lock(outMu_);
    awaiting_ = true;
    arrived_.store(!outbox_.empty(), std::memory_order_relaxed);
  }
  // A quick method's reply is back in tens of microseconds; waking the loop for it and
  // turning it again costs about as much.
  auto until = std::chrono::steady_clock::now() + kFlushSoonWait;
  while (!arrived_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) spinPause();
  bool any;
  {
    std::lock_guard lock(outMu_);
    awaiting_ = false;
    any = !outbox_.empty();
  }
  if (any) flush();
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
    // The channels of the old page end with its context.
    channels_.clear();
    closedEarly_.clear();
  }
  if (old) old->stop.request_stop();
}

PageContextPtr Window::pageContextNow() {
  std::lock_guard lock(mu_);
  return pageCtx_;
}

namespace {
// The code as an expression, and, when that is a syntax error, as the body of a function.
constexpr std::string_view kExpressionHead = "try{return JSON.stringify({ok:true,v:await(\n";
constexpr std::string_view kExpressionTail =
    "\n)})}catch(e){return JSON.stringify({ok:false,e:String(e&&e.message||e)})}";
constexpr std::string_view kStatementHead = "try{return JSON.stringify({ok:true,v:await(async()=>{\n";
constexpr std::string_view kStatementTail =
    "\n})()})}catch(e){return JSON.stringify({ok:false,e:String(e&&e.message||e)})}";

std::string trimmedCode(std::string_view code) {
  while (!code.empty() && std::string_view(" \t\r\n;").find(code.back()) != std::string_view::npos) code.remove_suffix(1);
  return std::string(code);
}

// The page's answer text: the raw JSON of the value (empty for none), or the script's error.
base::Result<std::string> evalAnswer(const std::string& text) {
  base::json::Value v;
  auto st = base::json::Unmarshal(text, v);
  const base::json::Value* ok = st ? v.Find("ok") : nullptr;
  if (!st || ok == nullptr || !ok->IsBool()) {
    auto why = st ? base::Status(base::Err("no ok member")) : st;
    return base::Err(base::Errorf("vexa: unexpected eval result %q: %w", text, why.error()));
  }
  if (!ok->bool_value()) {
    const auto* e = v.Find("e");
    return base::Err(base::Error::Make<EvalError>(e != nullptr && e->IsString() ? e->string_value() : ""));
  }
  const auto* value = v.Find("v");
  if (value == nullptr) return std::string();
  return base::json::Marshal(*value);
}
}  // namespace

base::Result<std::string> Window::eval(std::stop_token ctx, const std::string& code) {
  if (content_) return base::Err(errNoPage());
  using answer = base::Result<std::string>;
  // Room for the answer and a cancellation; the first one counts.
  auto slot = std::make_shared<resultSlot<answer>>();
  std::stop_callback onStop(ctx, [slot] { deliver(slot, answer(base::Err(errCanceled()))); });
  bool asked = false;
  std::weak_ptr<Window> weak = weak_from_this();
  run([&](platform::Window& n) {
    asked = true;
    std::string expr = std::string(kExpressionHead) + trimmedCode(code) + std::string(kExpressionTail);
    n.CallAsyncFunction(expr, [slot, weak, code](std::string text, std::optional<base::Error> err) {
      if (!err) {
        deliver(slot, answer(std::move(text)));
        return;
      }
      std::string why = err->Message();
      if (why.size() <= 10 || !why.starts_with("SyntaxError")) {
        deliver(slot, answer(base::Err(*err)));
        return;
      }
      // Not an expression: run it as statements, on the main thread.
      bool posted = postMain([slot, weak, code] {
        auto w = weak.lock();
        if (!w || !w->native_) {
          deliver(slot, answer(base::Err(errDestroyed())));
          return;
        }
        std::string body = std::string(kStatementHead) + code + std::string(kStatementTail);
        w->native_->CallAsyncFunction(body, [slot](std::string text, std::optional<base::Error> err) {
          deliver(slot, err ? answer(base::Err(*err)) : answer(std::move(text)));
        });
      });
      if (!posted) deliver(slot, answer(base::Err(errDestroyed())));
    });
  });
  if (!asked) {
    if (ctx.stop_requested()) return base::Err(errCanceled());
    return base::Err(errDestroyed());
  }
  auto got = await(slot);
  if (!got) return got;
  return evalAnswer(*got);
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
