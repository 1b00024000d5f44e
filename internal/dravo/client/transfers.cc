#include "internal/dravo/client/transfers.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/base64.h"
#include "base/timer.h"
#include "base/utf8.h"
#include "internal/dravo/client/client.h"

namespace dravo::client {

namespace {

struct transferReply {
  base::json::Value Transfer;
};
BASE_JSON_FIELDS(transferReply, (Transfer, "transfer"))

struct transferList {
  std::vector<TransferRow> Transfers;
};
BASE_JSON_FIELDS(transferList, (Transfers, "transfers"))

// The one-slot queue between the event reader and the caller of fn.
struct watchState {
  std::mutex mu;
  std::condition_variable cv;
  bool pending = false;
  bool ended = false;
  bool gapOver = false;

  void request() {
    {
      std::lock_guard lock(mu);
      pending = true;
    }
    cv.notify_all();
  }
  void end() {
    {
      std::lock_guard lock(mu);
      ended = true;
    }
    cv.notify_all();
  }
  void closeGap() {
    {
      std::lock_guard lock(mu);
      gapOver = true;
    }
    cv.notify_all();
  }
};

constexpr auto kCallGap = std::chrono::milliseconds(250);

}  // namespace

// An end as the verb takes it: a path that is not UTF-8 comes exactly in Base64 under
// "path_data" too, so the daemon copies that very file and not one whose name looks the same.
base::Result<base::json::Value> endValue(const Endpoint& e) {
  base::json::Value v = TRY(base::json::ToValue(e));
  if (!base::utf8::Valid(e.Path)) v.Set("path_data", base::base64::Encode(e.Path));
  return v;
}

base::Result<TransferRow> StartTransfer(Client& c, const Endpoint& src, const Endpoint& dst) {
  base::json::Value s = TRY(endValue(src));
  base::json::Value d = TRY(endValue(dst));
  base::json::Raw raw =
      TRY(c.verb("transfer-start",
                 base::json::Object{{"src", s}, {"dst", d}, {"conflict", "keep-both"}}));
  transferReply r;
  // A row is a record; anything else reads as an empty one.
  if (!base::json::Unmarshal(raw.text, r) || !r.Transfer.IsObject()) {
    return TransferRow(base::json::Object{});
  }
  return r.Transfer;
}

base::Result<std::vector<TransferRow>> Transfers(Client& c) {
  base::json::Raw raw = TRY(c.verb("transfer-list", base::json::Object{}));
  transferList r;
  TRY(base::json::Unmarshal(raw.text, r));
  return std::move(r.Transfers);
}

base::Status CancelTransfer(Client& c, std::string_view id) {
  TRY(c.verb("transfer-cancel", base::json::Object{{"id", std::string(id)}}));
  return base::Ok();
}

base::Status ClearTransfers(Client& c) {
  TRY(c.verb("transfer-clear", base::json::Object{}));
  return base::Ok();
}

void WatchTransfers(Client& c, std::function<void()> fn) {
  std::thread([self = c.shared_from_this(), fn = std::move(fn)]() mutable {
    std::shared_ptr<const DoneQueue> done = self->Done();
    // The gap's timer comes from the client's scheduler, which tests drive.
    base::Scheduler* sched = self->state().scheduler;
    auto dialled = self->dialHost();
    // The watch holds only the client's end signal, so it never keeps a client alive.
    self.reset();
    if (!dialled) return;
    std::shared_ptr<VerbClient> vc(std::move(*dialled));
    auto st = std::make_shared<watchState>();

    // Ended before the connection closes: once the far side sees it closed, no call comes.
    std::thread([done, vc, st] {
      done->Wait();
      st->end();
      (void)vc->Close();
    }).detach();

    auto sub = vc->Call("subscribe", subscribeParams{{"transfer", "transfer-progress"}});
    if (!sub) {
      (void)vc->Close();
      return;
    }

    std::thread([st, sched, fn = std::move(fn)] {
      std::unique_lock lock(st->mu);
      while (true) {
        st->cv.wait(lock, [&] { return st->pending || st->ended; });
        if (st->ended) return;
        st->pending = false;
        st->gapOver = false;
        lock.unlock();
        if (fn) fn();
        // Scheduled without the lock, which the timer's callback takes; it holds the state
        // weakly, so one that fires after the end finds nothing.
        std::weak_ptr<watchState> weak = st;
        base::Timer gap = sched->After(kCallGap, [weak] {
          if (auto s = weak.lock()) s->closeGap();
        });
        lock.lock();
        st->cv.wait(lock, [&] { return st->gapOver || st->ended; });
        if (st->ended) {
          gap.Stop();
          return;
        }
      }
    }).detach();

    while (vc->ReadEventLine()) st->request();
    (void)vc->Close();
  }).detach();
}

}  // namespace dravo::client
