/*
 * Checks the download name helpers with tables, then drives a headless window's handler the way an
 * engine would and compares the answers before and after application handlers are set. Tests that
 * need a running app come in pairs: a DISABLED_ body, which GoogleTest skips by default, and a
 * plain test that passes the matching names to expectChild. The last tests cover PDF printing,
 * where the headless engine's error and unreadable input must come through unchanged.
 */
#include "vexa/pagehandlers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/printpdf.h"
#include "vexa/test_app_test.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

// Both slash styles, climbing paths and names with nothing left after cleaning are covered; each
// of the last five rows cleans to the bare root.
TEST(DownloadName, Cleaned) {
  const std::pair<const char*, const char*> rows[] = {
      {"..\\..\\..\\etc\\notes.txt", "notes.txt"},
      {"a/b/../c.pdf", "c.pdf"},
      {"report.pdf", "report.pdf"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"/", "download"},
      {"\\", "download"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(downloadName(in), want) << in;
}

TEST(UniquePath, FirstFreeName) {
  base::testutil::TempDir dir;
  const std::string d = dir.path() + "/";
  for (const char* f : {"report.pdf", "report (2).pdf", "archive.tar.gz", "notes", ".profile"}) {
    ASSERT_TRUE(base::WriteFile(d + f, "x"));
  }
  // The link's target doesn't exist, so a check that followed links would call link.txt free; the
  // expected "link (2).txt" shows that the link itself counts.
  ASSERT_EQ(::symlink("nowhere", (d + "link.txt").c_str()), 0);
  // Only the last dot splits off the extension, hence "archive.tar (2).gz". In ".profile" that dot
  // is the first character, so the number lands before the whole name.
  const std::pair<const char*, const char*> rows[] = {
      {"report.pdf", "report (3).pdf"}, {"archive.tar.gz", "archive.tar (2).gz"}, {"notes", "notes (2)"},
      {".profile", " (2).profile"},     {"free.txt", "free.txt"},                 {"link.txt", "link (2).txt"},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(uniquePath(d + in), d + want) << in;
}

TEST(VexaPageHandlersChild, DISABLED_Answers) {
  testing::runApp([](headless::Backend& hb) {
    base::testutil::TempDir dir;
    App().SetPath("downloads", dir.path() + "/Downloads");
    auto w = NewWindow({});
    // LastWindow changes with each new window, so the handler is taken right after NewWindow.
    auto& h = hb.LastWindow()->handler();

    // No handler: the engine's own authentication; an empty answer refuses the challenge.
    platform::AuthRequest req{"a.test", 443, "realm", "basic", false};
    EXPECT_TRUE(h.AuthRequested(req).Default);
    std::vector<std::string> asked;
    SetAuthHandler(w->Page(), [&](const AuthRequest& r) {
      asked.push_back(r.Host + " " + r.Realm);
      return AuthResponse{};
    });
    auto a = h.AuthRequested(req);
    // Default must be false even though both strings are empty: that is what separates a refusal
    // from having no handler.
    EXPECT_FALSE(a.Default);
    EXPECT_TRUE(a.Username.empty() && a.Password.empty());
    EXPECT_EQ(asked, std::vector<std::string>{"a.test realm"});

    // A bad certificate stands unless a handler accepts it.
    platform::CertificateError ce{"https://a.test:8443", "a.test", "unknown issuer", "DER"};
    EXPECT_FALSE(h.HandlesCertificateErrors());
    EXPECT_FALSE(h.CertificateError(ce));
    SetCertificateErrorHandler(w->Page(), [](const CertificateError& e) { return e.Host == "a.test"; });
    EXPECT_TRUE(h.HandlesCertificateErrors());
    EXPECT_TRUE(h.CertificateError(ce));
    // A null function is stored as an empty one, which counts as no handler, so the same
    // certificate fails again.
    SetCertificateErrorHandler(w->Page(), nullptr);
    EXPECT_FALSE(h.CertificateError(ce));

    // Permissions by origin, then the handler's word.
    EXPECT_FALSE(h.PermissionRequested({"camera"}, "https://www.example.com"));
    EXPECT_TRUE(h.PermissionRequested({"camera"}, "vexa://app"));
    std::vector<Permission> kinds;
    SetPermissionHandler(w->Page(), [&](const PermissionRequest& r) {
      kinds = r.Permissions;
      return r.Origin == "https://www.example.com";
    });
    EXPECT_TRUE(h.PermissionRequested({"camera", "microphone"}, "https://www.example.com"));
    EXPECT_EQ(kinds, (std::vector<Permission>{"camera", "microphone"}));
    // Once a handler is set its answer is final: the app's own origin, granted above by default,
    // is now refused.
    EXPECT_FALSE(h.PermissionRequested({"camera"}, "vexa://app"));

    // Downloads go to a free name in the folder, made when missing.
    const std::string folder = dir.path() + "/Downloads/";
    std::string p = h.DownloadStarted("https://a.test/r", "..\\r.pdf");
    EXPECT_EQ(p, folder + "r.pdf");
    // DownloadStarted only picks a path, so the test writes the file itself; without it the next
    // call would return "r.pdf" again.
    ASSERT_TRUE(base::WriteFile(p, "x"));
    EXPECT_EQ(h.DownloadStarted("https://a.test/r", "r.pdf"), folder + "r (2).pdf");
    std::vector<std::string> done;
    auto off = OnDownloadDone(w->Page(), [&](Download& d) { done.push_back(d.Path + (d.Err ? " failed" : "")); });
    h.DownloadFinished("https://a.test/r", folder + "r.pdf", std::nullopt);
    // The finish hook reports whatever it is given, so no matching DownloadStarted is needed for
    // "x".
    h.DownloadFinished("https://a.test/x", folder + "x", base::Error("cut"));
    EXPECT_EQ(done, (std::vector<std::string>{folder + "r.pdf", folder + "x failed"}));
    off();

    // A listener that clears the path refuses as surely as one that prevents the default.
    bool clear = true;
    // The flag is captured by reference, so one listener covers both ways to refuse.
    auto offWill = OnWillDownload(w->Page(), [&](DownloadEvent& e) {
      if (clear) {
        e.Path.clear();
      } else {
        e.PreventDefault();
      }
    });
    EXPECT_EQ(h.DownloadStarted("https://a.test/r", "r.pdf"), "");
    clear = false;
    EXPECT_EQ(h.DownloadStarted("https://a.test/r", "r.pdf"), "");
    offWill();
    w->Close();

    // An untrusted window refuses downloads until something listens to them.
    auto u = NewWindow({.Page = {.Untrusted = true}});
    auto& uh = hb.LastWindow()->handler();
    EXPECT_EQ(uh.DownloadStarted("https://a.test/r", "r.pdf"), "");
    // With no handler the window's own trust decides, so the origin that the first window granted
    // is refused here.
    EXPECT_FALSE(uh.PermissionRequested({"camera"}, "vexa://app"));
    // A listener that does nothing is enough, because only the number of listeners is checked.
    OnWillDownload(u->Page(), [](DownloadEvent&) {});
    // The folder override belongs to the app, so it holds for this window too. "r.pdf" is still on
    // disk and the refused downloads wrote nothing, so "r (2).pdf" is free.
    EXPECT_EQ(uh.DownloadStarted("https://a.test/r", "r.pdf"), folder + "r (2).pdf");
    u->Close();
  });
}
TEST(VexaPageHandlers, Answers) { testing::expectChild("VexaPageHandlers", "Answers"); }

TEST(VexaPrintPDFChild, DISABLED_BackendAnswer) {
  testing::runApp([](headless::Backend& hb) {
    auto w = NewWindow({});
    // The headless engine cannot print: its error comes back unchanged.
    auto r = PrintToPDF(w->Page(), {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), platform::ErrUnsupported().Message());
    const auto calls = hb.Log().Calls();
    // Exactly one logged call shows that the request reached the backend and wasn't retried after
    // the error.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.ends_with(" PrintToPDF"); }), 1);
    w->Close();
  });
}
TEST(VexaPrintPDF, BackendAnswer) { testing::expectChild("VexaPrintPDF", "BackendAnswer"); }

TEST(FixPrintedPDF, LeavesWhatItCannotRead) {
  // The second input has a PDF header and end marker but no objects between them, so a valid start
  // alone must not lead to a rewrite.
  for (const std::string& in : {std::string("not a pdf"), std::string("%PDF-1.4\n%%EOF\n")}) {
    EXPECT_EQ(fixPrintedPDF(in), in);
  }
}

}  // namespace
}  // namespace vexa
