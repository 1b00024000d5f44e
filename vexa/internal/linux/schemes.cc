/*
 * Carries a handler's answer to the engine through a task, keeping the order head, data, end.
 * Whichever of finishing, failing or stopping comes first releases the task, and later calls fall
 * through. Sending a head also records the address's disposition in a table shared between
 * responders.
 */
#include "vexa/internal/linux/schemes.h"

#include <cctype>

namespace vexa::gtkb {

std::string canonicalHeader(std::string_view name) {
  std::string out(name);
  bool up = true;
  for (char& c : out) {
    // toupper and tolower are undefined for negative values, which a plain char can hold.
    auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(up ? std::toupper(u) : std::tolower(u));
    up = c == '-';
  }
  return out;
}

void schemeDispositions::answered(const std::string& url, const std::string& disposition) {
  // The size is tested before the insertion, so the table can reach 65 entries; the next answer
  // then clears it, even for an address already known.
  if (byURL_.size() > 64) byURL_.clear();
  byURL_[url] = disposition;
}

const std::string* schemeDispositions::find(const std::string& url) const {
  auto it = byURL_.find(url);
  return it != byURL_.end() ? &it->second : nullptr;
}

schemeResponder::schemeResponder(std::unique_ptr<schemeTask> task, std::string url, schemeDispositions& dispositions)
    : task_(std::move(task)), url_(std::move(url)), dispositions_(dispositions) {}

void schemeResponder::Respond(int status, const std::map<std::string, std::vector<std::string>>& header) {
  if (stopped_ || done_ || responded_) return;
  responded_ = true;
  std::string disposition;
  std::map<std::string, std::string> fields;
  for (const auto& [name, values] : header) {
    std::string joined;
    for (const auto& v : values) {
      if (!joined.empty()) joined += ", ";
      joined += v;
    }
    // The canonical form serves only this comparison; the field goes out with the handler's
    // spelling.
    if (canonicalHeader(name) == "Content-Disposition") disposition = joined;
    fields[name] = std::move(joined);
  }
  // Recorded even when empty, so a new answer without a disposition replaces an older one.
  dispositions_.answered(url_, disposition);
  task_->head(status, fields);
}

base::Status schemeResponder::Write(std::string_view bytes) {
  if (stopped_ || done_ || bytes.empty()) return base::Ok();
  // Going through Respond also records an empty disposition for the address.
  if (!responded_) Respond(200, {});
  task_->data(bytes);
  return base::Ok();
}

void schemeResponder::Finish() {
  if (stopped_ || done_) return;
  if (!responded_) Respond(200, {});
  task_->finish();
  end();
}

void schemeResponder::Fail(const base::Error& err) {
  if (stopped_ || done_) return;
  task_->fail(err.Message(), responded_);
  end();
}

void schemeResponder::stop() {
  // A finished answer is not taken back.
  if (stopped_ || done_) return;
  stopped_ = true;
  // Stop callbacks run inside this call. The flag is already set, so anything they send through
  // the responder is ignored.
  cancel_.request_stop();
  end();
}

void schemeResponder::end() {
  if (done_) return;
  done_ = true;
  task_.reset();
}

void dispatchScheme(platform::WindowHandler* h, const std::shared_ptr<schemeResponder>& r,
                    std::shared_ptr<platform::SchemeRequest> req, std::shared_ptr<platform::SchemeResponder> answer) {
  if (h == nullptr) {
    r->Respond(503, {});
    r->Finish();
    return;
  }
  // The context and responder must be in place before the handler receives the request.
  req->Context = r->context();
  req->Responder = answer ? std::move(answer) : r;
  h->SchemeRequest(std::move(req));
}

}  // namespace vexa::gtkb
