#pragma once

// A scripted local daemon for the cockpit: it answers the presence handshake with a nonce,
// lists the agents and attention items the test sets, answers other verbs with an empty
// result or the error the test names, and logs every request. "list-agents" (and the verbs
// the test names) can be held so that a fetch stays in flight.

#include <condition_variable>
#include <functional>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/testing/quietdaemon_test.h"

namespace dravo::app::testing {

struct agentDaemon {
  using json = nlohmann::json;

  agentDaemon()
      : d(std::make_unique<kelvo::session::testing::FakeDaemon>(
            rt.dir() + "/kelvo.sock", [this](kelvo::session::testing::FakePeer& p, int) { serve(p); })) {}
  ~agentDaemon() {
    {
      std::lock_guard lock(mu);
      stopping = true;
      held = false;
    }
    cv.notify_all();
    d.reset();
  }

  void serve(kelvo::session::testing::FakePeer& p) {
    p.AcceptHello();
    while (true) {
      json req = p.ReadRequest(100);
      if (req.is_null()) {
        std::lock_guard lock(mu);
        if (stopping || p.WaitClosed(0)) return;
        continue;
      }
      const std::string verb = req.value("verb", "");
      const json params = req.contains("params") ? req["params"] : json::object();
      std::unique_lock lock(mu);
      log.push_back({verb, params});
      cv.notify_all();
      if (verb == "attach-presence") {
        lock.unlock();
        p.Reply(req["id"], json{{"human_nonce", nonce}});
        continue;
      }
      if ((verb == "list-agents" && holdsList) || holdVerbs.contains(verb)) {
        cv.wait(lock, [&] { return !held || stopping; });
      }
      if (auto f = fails.find(verb); f != fails.end()) {
        const std::string code = f->second;
        lock.unlock();
        p.ReplyError(req["id"], code, verb + " failed");
        continue;
      }
      if (auto r = refuse.find(verb); r != refuse.end() && params.contains(r->second)) {
        const std::string param = r->second;
        lock.unlock();
        p.ReplyError(req["id"], "invalid_params", verb + " takes no " + param, json{{"param", param}});
        continue;
      }
      if (answer) {
        json got = answer(verb, params);
        if (got.is_object() && got.contains("$error")) {
          const std::string code = got["$error"];
          lock.unlock();
          p.ReplyError(req["id"], code, verb + " failed");
          continue;
        }
        if (!got.is_null()) {
          lock.unlock();
          p.Reply(req["id"], got);
          continue;
        }
      }
      json result = json::object();
      if (verb == "list-agents") result = json{{"agents", agents}};
      else if (verb == "list-attention") result = json{{"items", items}};
      else if (auto q = turns.find(verb); q != turns.end() && !q->second.empty()) {
        result = q->second.front();
        q->second.pop_front();
      } else if (auto r = replies.find(verb); r != replies.end()) result = r->second;
      lock.unlock();
      p.Reply(req["id"], result);
    }
  }

  // The client, dialled as the local daemon.
  std::shared_ptr<dravo::client::Client> client() {
    auto c = dravo::client::Connect(true);
    EXPECT_TRUE(c) << c.error().Message();
    return c ? *c : nullptr;
  }
  // How many requests of that verb came.
  int count(const std::string& verb) {
    std::lock_guard lock(mu);
    int n = 0;
    for (const auto& [v, _] : log) n += v == verb ? 1 : 0;
    return n;
  }
  // The parameters of the requests of that verb, in order.
  std::vector<json> sent(const std::string& verb) {
    std::lock_guard lock(mu);
    std::vector<json> out;
    for (const auto& [v, p] : log) {
      if (v == verb) out.push_back(p);
    }
    return out;
  }
  void hold(bool on) {
    {
      std::lock_guard lock(mu);
      held = on;
    }
    cv.notify_all();
  }
  // The agents and attention items listed.
  void set(json a, json i) {
    std::lock_guard lock(mu);
    agents = std::move(a);
    items = std::move(i);
  }
  void setItems(json i) {
    std::lock_guard lock(mu);
    items = std::move(i);
  }

  // Everything below is read by the serving thread: the test changes it through these, under
  // the lock, never by hand.

  // The verb fails with that error code; an empty code lets it through again.
  void failVerb(const std::string& verb, const std::string& code) {
    std::lock_guard lock(mu);
    if (code.empty()) fails.erase(verb);
    else fails[verb] = code;
  }
  // No verb fails.
  void failNone() {
    std::lock_guard lock(mu);
    fails.clear();
  }
  // The result the verb is answered with.
  void replyVerb(const std::string& verb, json result) {
    std::lock_guard lock(mu);
    replies[verb] = std::move(result);
  }
  // Results the verb is answered with in turn, before its reply.
  void replyInTurn(const std::string& verb, std::deque<json> results) {
    std::lock_guard lock(mu);
    turns[verb] = std::move(results);
  }
  // The verb is held like "list-agents" while held.
  void holdVerb(const std::string& verb) {
    std::lock_guard lock(mu);
    holdVerbs.insert(verb);
  }
  // Whether "list-agents" is held while held.
  void holdList(bool on) {
    std::lock_guard lock(mu);
    holdsList = on;
  }
  // The verb answers "invalid_params" when its request has that parameter.
  void refuseParam(const std::string& verb, const std::string& param) {
    std::lock_guard lock(mu);
    refuse[verb] = param;
  }
  // Answers a request by its verb and parameters when it gives a value; {"$error": code}
  // fails it. It runs on the serving thread, under the lock: what it reads of the test's
  // must outlive the daemon or be a copy.
  void answerWith(std::function<json(const std::string& verb, const json& params)> fn) {
    std::lock_guard lock(mu);
    answer = std::move(fn);
  }

  // Sent as the presence handshake's nonce; never changed.
  const std::string nonce = "n0nce-for-tests";

 private:
  runtimeDir rt;
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  bool held = false;
  json agents = json::array();
  json items = json::array();
  std::map<std::string, std::string> fails;  // verb to error code
  std::map<std::string, json> replies;       // verb to result
  std::map<std::string, std::deque<json>> turns;  // verb to results given in turn, before replies
  std::set<std::string> holdVerbs;  // verbs held like "list-agents" while held
  bool holdsList = true;            // whether "list-agents" is held while held
  std::map<std::string, std::string> refuse;  // verb to a parameter it refuses
  std::function<json(const std::string& verb, const json& params)> answer;
  std::vector<std::pair<std::string, json>> log;
  std::unique_ptr<kelvo::session::testing::FakeDaemon> d;
};

}  // namespace dravo::app::testing
