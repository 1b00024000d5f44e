// The scheme responder over a recording task, the disposition table and header names.

#include "vexa/internal/linux/schemes.h"

#include <fcntl.h>
#include <gio/gunixinputstream.h>

#include <gtest/gtest.h>

#include "vexa/internal/linux/webview.h"

namespace vexa::gtkb {
namespace {

// The log lives outside the task because the task's destruction is itself one of the recorded
// steps.
struct sent {
  std::vector<std::string> log;
};

class fakeTask : public schemeTask {
 public:
  explicit fakeTask(sent& s) : s_(s) {}
  // Shows when the responder lets go of the task: "released" should directly follow the finish or
  // failure.
  ~fakeTask() override { s_.log.push_back("released"); }
  void head(int status, const std::map<std::string, std::string>& fields) override {
    std::string t = "head " + std::to_string(status);
    for (const auto& [k, v] : fields) t += " " + k + "=" + v;
    s_.log.push_back(t);
  }
  void data(std::string_view b) override { s_.log.push_back("data " + std::string(b)); }
  void finish() override { s_.log.push_back("finish"); }
  void fail(const std::string& text, bool afterHead) override {
    // The prefix tells the two failures apart: "fail body " once a head has gone out, "fail "
    // before.
    s_.log.push_back(std::string(afterHead ? "fail body " : "fail ") + text);
  }

 private:
  sent& s_;
};

using steps = std::vector<std::string>;

TEST(SchemeResponder, AnswersAsTheTableSays) {
  using hdr = std::map<std::string, std::vector<std::string>>;
  // One case: the calls to make on a fresh responder and the exact log they should leave.
  struct tc {
    const char* name;
    std::function<void(schemeResponder&)> drive;
    steps want;
  };
  std::vector<tc> cases = {
      {"finish only is 200 without headers", [](schemeResponder& r) { r.Finish(); },
       {"head 200", "finish", "released"}},
      {"an empty write sends nothing",
       [](schemeResponder& r) { EXPECT_TRUE(r.Write("")); },
       {}},
      {"a write sends the default head first",
       [](schemeResponder& r) {
         EXPECT_TRUE(r.Write("ab"));
         EXPECT_TRUE(r.Write("c"));
         r.Finish();
       },
       {"head 200", "data ab", "data c", "finish", "released"}},
      {"the second head is ignored",
       [](schemeResponder& r) {
         r.Respond(404, {{"Content-Type", {"text/plain"}}});
         // This head differs from the first in status and fields, so a replacement or merge would
         // show in the log.
         r.Respond(200, {});
         r.Finish();
       },
       {"head 404 Content-Type=text/plain", "finish", "released"}},
      {"two values of one name leave as one field",
       [](schemeResponder& r) { r.Respond(200, hdr{{"X-Two", {"a", "b"}}}); },
       {"head 200 X-Two=a, b"}},
      {"a failure before the head fails the request",
       [](schemeResponder& r) {
         r.Fail(base::Error("broken"));
         // Finishing after a failure must add neither a default head nor a finish.
         r.Finish();
       },
       {"fail broken", "released"}},
      {"a failure after the head fails the body",
       [](schemeResponder& r) {
         EXPECT_TRUE(r.Write("x"));
         r.Fail(base::Error("broken"));
         // A write after the end still reports success; only the log shows that its bytes went
         // nowhere.
         EXPECT_TRUE(r.Write("y"));
       },
       {"head 200", "data x", "fail body broken", "released"}},
      {"nothing after finishing",
       [](schemeResponder& r) {
         r.Finish();
         EXPECT_TRUE(r.Write("late"));
         r.Fail(base::Error("late"));
         r.Respond(500, {});
       },
       {"head 200", "finish", "released"}},
  };
  for (const auto& c : cases) {
    // The log and the table are declared before the responder, so they outlive it; a task still
    // held at that point writes "released" from its destructor.
    sent s;
    schemeDispositions d;
    schemeResponder r(std::make_unique<fakeTask>(s), "vexa://app/x", d);
    c.drive(r);
    // Compared before the stop below, so cases left open have no "released" in their expected
    // steps.
    EXPECT_EQ(s.log, c.want) << c.name;
    // Taken before stopping, since stop also sets done. The context should be cancelled only for
    // an answer that was still open; a finished or failed one keeps its context untouched.
    bool open = !r.done();
    r.stop();
    EXPECT_EQ(r.context().stop_requested(), open) << c.name;
  }
}

TEST(SchemeResponder, StopSilencesAndCancels) {
  // Stopping must behave the same before and after the head; only the head already sent differs in
  // the log.
  for (bool headFirst : {false, true}) {
    sent s;
    schemeDispositions d;
    auto r = std::make_shared<schemeResponder>(std::make_unique<fakeTask>(s), "vexa://app/x", d);
    platform::SchemeRequest req;
    // The token is copied before the stop and shares state with its source, so the request sees
    // the cancellation through its own copy.
    req.Context = r->context();
    if (headFirst) r->Respond(200, {});
    r->stop();
    // From here each of the four calls must leave no trace in the log.
    r->Respond(200, {});
    EXPECT_TRUE(r->Write("x"));
    r->Finish();
    r->Fail(base::Error("late"));
    EXPECT_TRUE(req.Context.stop_requested());
    EXPECT_TRUE(r->stopped());
    steps want = headFirst ? steps{"head 200", "released"} : steps{"released"};
    EXPECT_EQ(s.log, want) << headFirst;
  }
}

TEST(SchemeResponder, GoneWindowGets503) {
  sent s;
  schemeDispositions d;
  auto r = std::make_shared<schemeResponder>(std::make_unique<fakeTask>(s), "vexa://app/x", d);
  // With no handler the request is not touched, so an empty one will do.
  dispatchScheme(nullptr, r, std::make_shared<platform::SchemeRequest>());
  EXPECT_EQ(s.log, (steps{"head 503", "finish", "released"}));
}

TEST(SchemeDispositions, RemembersAndStartsAgainAbove64) {
  schemeDispositions d;
  sent s;
  auto answer = [&](const std::string& url, std::optional<std::string> disp) {
    // Each answer uses a responder of its own that ends with the call, while the table stays. What
    // is remembered must therefore not depend on the responder that recorded it.
    schemeResponder r(std::make_unique<fakeTask>(s), url, d);
    std::map<std::string, std::vector<std::string>> h;
    // The lower-case name checks that the disposition is recognised whatever the spelling of the
    // header.
    if (disp) h["content-disposition"] = {*disp};
    r.Respond(200, h);
  };
  answer("vexa://app/file", "attachment; filename=a.txt");
  answer("vexa://app/page", std::nullopt);
  ASSERT_NE(d.find("vexa://app/file"), nullptr);
  EXPECT_EQ(*d.find("vexa://app/file"), "attachment; filename=a.txt");
  ASSERT_NE(d.find("vexa://app/page"), nullptr);
  // An address answered without a disposition gives an empty string, unlike one never answered,
  // which gives a null pointer.
  EXPECT_EQ(*d.find("vexa://app/page"), "");
  EXPECT_EQ(d.find("vexa://app/other"), nullptr);
  // Two entries plus 63 make 65. The last of these insertions finds 64 in the table, which is not
  // above the limit, so nothing is cleared.
  for (int i = 0; i < 63; i++) answer("vexa://app/" + std::to_string(i), std::nullopt);
  EXPECT_EQ(d.size(), 65u);
  // This answer finds 65 entries, clears them and adds its own, leaving one.
  answer("vexa://app/last", std::nullopt);
  EXPECT_EQ(d.size(), 1u);
  EXPECT_EQ(d.find("vexa://app/file"), nullptr);
  EXPECT_NE(d.find("vexa://app/last"), nullptr);
}

TEST(SchemeBodies, WholeOrFailed) {
  // Longer than three pieces of 65536 bytes (196608), so the body cannot fit in three reads. The
  // distinct first and last bytes make a lost or misplaced end visible.
  std::string big(200000, 'x');
  big[0] = 'a';
  big.back() = 'z';
  // The null destroy function leaves the bytes owned by the string, which must outlive the stream.
  GInputStream* in = g_memory_input_stream_new_from_data(big.data(), static_cast<gssize>(big.size()), nullptr);
  auto whole = readSchemeBody(in, kMaxSchemeBody);
  g_object_unref(in);
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, big);

  in = g_memory_input_stream_new_from_data(big.data(), static_cast<gssize>(big.size()), nullptr);
  // The limit is half the body's size, so the outcome must be an error and not the first 100000
  // bytes.
  auto over = readSchemeBody(in, 100000);
  g_object_unref(in);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), "vexa: the request body is larger than 100000 bytes");

  // A read that fails fails the body; nothing arrives cut.
  int fd = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  in = g_unix_input_stream_new(fd, TRUE);
  // A directory can be opened for reading, but read on it fails, which gives a real read error
  // without a fake stream. The stream was told to close the descriptor, so releasing it is enough.
  auto failed = readSchemeBody(in, kMaxSchemeBody);
  g_object_unref(in);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Message().starts_with("vexa: reading the request body: ")) << failed.error().Message();
}

TEST(SchemeHeaders, CanonicalNames) {
  EXPECT_EQ(canonicalHeader("content-type"), "Content-Type");
  EXPECT_EQ(canonicalHeader("X-CUSTOM-header"), "X-Custom-Header");
  EXPECT_EQ(canonicalHeader("accept"), "Accept");
  // The second dash follows a dash and is itself one, so the letter after it is still raised.
  EXPECT_EQ(canonicalHeader("a--b"), "A--B");
  EXPECT_EQ(canonicalHeader(""), "");
}

}  // namespace
}  // namespace vexa::gtkb
