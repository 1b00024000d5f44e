#pragma once

// Requests to the framework's custom URL schemes, without the engine: header names in their
// canonical form, the table of the dispositions answered per address, and the responder, a
// machine over a task that does the engine's side (send the head, the body, the end, or a
// failure). Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/window.h"

namespace vexa::gtkb {

// The first letter and every letter after "-" upper case, the others lower case.
std::string canonicalHeader(std::string_view name);

// A request body larger than this fails the request.
inline constexpr size_t kMaxSchemeBody = size_t{64} << 20;
// Bodies are read in pieces of this size.
inline constexpr size_t kSchemeRead = 65536;

// The Content-Disposition each answered address had (empty when none); the table starts
// again from empty when an answer finds more than 64 entries in it.
class schemeDispositions {
 public:
  void answered(const std::string& url, const std::string& disposition);
  // The value answered for the address, or none when it was not answered here.
  const std::string* find(const std::string& url) const;
  size_t size() const { return byURL_.size(); }

 private:
  std::map<std::string, std::string> byURL_;
};

// The engine's side of one request.
class schemeTask {
 public:
  virtual ~schemeTask() = default;
  // The head: the status and each name's values joined by ", ".
  virtual void head(int status, const std::map<std::string, std::string>& fields) = 0;
  virtual void data(std::string_view bytes) = 0;
  virtual void finish() = 0;
  // Before the head the request fails; after it, the body does.
  virtual void fail(const std::string& text, bool afterHead) = 0;
};

// The framework's responder of one request. Once stopped (the engine gave up, the view
// closed or navigated) or done (finished or failed) every call is ignored; a second head is
// ignored too.
class schemeResponder : public platform::SchemeResponder {
 public:
  schemeResponder(std::unique_ptr<schemeTask> task, std::string url, schemeDispositions& dispositions);

  void Respond(int status, const std::map<std::string, std::vector<std::string>>& header) override;
  base::Status Write(std::string_view bytes) override;
  void Finish() override;
  void Fail(const base::Error& err) override;

  // The engine no longer wants the answer: the request's context is cancelled (nothing
  // once the answer is done).
  void stop();
  std::stop_token context() const { return cancel_.get_token(); }
  bool stopped() const { return stopped_; }
  bool responded() const { return responded_; }
  bool done() const { return done_; }
  const std::string& url() const { return url_; }
  // The order in which requests began, for telling those of an older page.
  uint64_t serial = 0;

 private:
  void end();

  std::unique_ptr<schemeTask> task_;
  std::string url_;
  schemeDispositions& dispositions_;
  std::stop_source cancel_;
  bool stopped_ = false, responded_ = false, done_ = false;
};

// Hands the request to the window's handler with its context and a responder (answer, else
// r itself); without a window (gone or closed) the answer is 503 with an empty body.
void dispatchScheme(platform::WindowHandler* h, const std::shared_ptr<schemeResponder>& r,
                    std::shared_ptr<platform::SchemeRequest> req,
                    std::shared_ptr<platform::SchemeResponder> answer = nullptr);

}  // namespace vexa::gtkb
