/*
 * Checks the page document, the JSON view embedded in it and the service's refusal of foreign
 * calls. Most page tests build a document from the shared texts and a view, then cut the JSON or
 * the nonce out of the HTML as plain text; one also hands the document to an HTML5 parser in
 * Python to see which elements really result. That test needs /usr/bin/python3 with html5lib on
 * the machine. No window is opened: the icon test uses a stub session, and the service test runs
 * with no session at all.
 */
#include "vexa/plugins/updater/web.h"

#include <gtest/gtest.h>

#include <set>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "vexa/plugins/updater/internal/markdown/markdown.h"
#include "vexa/plugins/updater/updater.h"

namespace vexa::updater {
namespace {

using frontend::Button;
using frontend::View;

// Positional values: title, notes heading, checkbox label, language, right-to-left. Tests that
// need other texts change a copy.
const frontend::Texts texts{"Software Update", "Release Notes:", "Automatically download", "en", false};

View available() {
  View v;
  v.Prompt = 3;
  v.Title = "A new version of Nuvi is available!";
  v.Message = "Nuvi 2.0 is now available.";
  v.Checkbox = true;
  // The four flags after action and label are default, cancel, aside and disabled, so "skip" is
  // set aside, "later" is the cancel button and "install" the default.
  v.Buttons = {{"skip", "Skip This Version", false, false, true, false},
               {"later", "Remind Me Later", false, true, false, false},
               {"install", "Install Update", true, false, false, false}};
  return v;
}

// The view JSON the page embeds.
std::string embedded(const std::string& html) {
  // The markers are the script text around the "{{view}}" placeholder, so they must change
  // together with the template.
  const std::string open = "var first = [", close = "][0];";
  size_t a = html.find(open);
  if (a == std::string::npos) return "";
  a += open.size();
  // The first end marker after the start counts, so a view whose texts contain "][0];" would be
  // cut short.
  size_t b = html.find(close, a);
  return b == std::string::npos ? "" : html.substr(a, b - a);
}

// What a browser's parser makes of the page: the script elements with their nonces, the
// title and the policy.
std::string parsed(const std::string& html) {
  // The directory object must live until the interpreter has read the file, hence a local of the
  // whole function.
  base::testutil::TempDir dir;
  std::string file = dir.path() + "/page.html";
  EXPECT_TRUE(base::WriteFile(file, html));
  base::ProcessSpec spec;
  // Debian's interpreter, where python3-html5lib is installed.
  spec.argv = {"/usr/bin/python3", "-c", R"PY(
import sys, html5lib
doc = html5lib.parse(open(sys.argv[1], 'rb'), treebuilder='etree', namespaceHTMLElements=False)
scripts = doc.findall('.//script')
print(len(scripts))
for s in scripts: print('nonce=' + s.get('nonce', ''))
print('title=' + (doc.find('.//title').text or ''))
print('csp=' + doc.find('.//meta[@http-equiv]').get('content'))
print('notes=' + str(len(doc.findall('.//*[@id="notesText"]/*'))))
)PY", file};
  auto r = base::RunProcess(spec);
  // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a value.
  // After a failed run the caller's comparison fails too.
  EXPECT_TRUE(r && r->Success()) << (r ? r->stderr_data : r.error().Message());
  return r ? r->stdout_data : "";
}

// The whole string is compared, so the order of the BASE_JSON_FIELDS list counts as well as the
// names.
TEST(WebPage, PageViewKeysInOrderWithOmissions) {
  View v = available();
  v.Release = true;
  v.Detail = "d";
  v.Bar = true;
  v.Progress = 0.25;
  v.Checked = true;
  // The expected notes come from the same markdown::HTML call, so this pins where the notes go and
  // not how they are rendered.
  v.Notes = markdown::Parse("# New\n\n- one");
  EXPECT_EQ(base::json::Marshal(newPageView(v)).value(),
            R"({"prompt":3,"release":true,"title":"A new version of Nuvi is available!",)"
            R"("message":"Nuvi 2.0 is now available.","detail":"d","bar":true,"progress":0.25,"checkbox":true,)"
            R"("checked":true,"buttons":[{"action":"skip","label":"Skip This Version","aside":true},)"
            R"({"action":"later","label":"Remind Me Later","cancel":true},)"
            R"({"action":"install","label":"Install Update","default":true}],"notes":)" +
                base::json::Marshal(markdown::HTML(v.Notes)).value() + "}");
  // A progress of zero, empty texts and false flags are left out; the buttons always go.
  View bare;
  bare.Buttons = {{"ok", "OK", false, false, false, true}};
  // Prompt and title carry no omitempty and appear even as 0 and "".
  EXPECT_EQ(base::json::Marshal(newPageView(bare)).value(),
            R"({"prompt":0,"title":"","buttons":[{"action":"ok","label":"OK","disabled":true}]})");
  bare.Buttons.clear();
  // An empty button list must be written as [] and neither dropped nor null.
  EXPECT_EQ(base::json::Marshal(newPageView(bare)).value(), R"({"prompt":0,"title":"","buttons":[]})");
}

TEST(WebPage, PlaceholdersAreReplacedOnceOverEscapedTexts) {
  frontend::Texts t = texts;
  // Placeholder names inside the texts would be expanded if fill searched its own output; the
  // quotes and the tag check the escaping in the same string.
  t.Title = "{{nonce}} & 'x' \"y\" <b>";
  // An unescaped quote here would end the lang attribute early.
  t.Lang = "he\"";
  t.RTL = true;
  t.ReleaseNotes = "{{view}}";
  View v = available();
  v.Title = "{{nonce}}{{icon}}";
  std::string html = page(t, "data:image/png;base64,AAAA", v);
  EXPECT_NE(html.find("<title>{{nonce}} &amp; &#39;x&#39; &#34;y&#34; &lt;b&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find(R"(<html lang="he&#34;" dir="rtl">)"), std::string::npos);
  EXPECT_NE(html.find(R"(<div id="notesHeading">{{view}}</div>)"), std::string::npos);
  EXPECT_NE(html.find(R"(<img id="icon" src="data:image/png;base64,AAAA")"), std::string::npos);
  // Braces are not escaped in the JSON, so the view's title shows the same single pass as the
  // markup.
  EXPECT_NE(html.find(R"("title":"{{nonce}}{{icon}}")"), std::string::npos);
  EXPECT_NE(html.find("--bg: #ececec;"), std::string::npos);
  EXPECT_NE(html.find("--bg: #1e1e1e;"), std::string::npos);
  // Every placeholder of the template is one of the ten.
  std::string rest = html;
  for (std::string_view literal : {"{{nonce}}", "{{view}}", "{{icon}}"}) {
    // Removes the names the inputs planted themselves, so a "{{" found afterwards can only be a
    // template placeholder that page did not fill.
    for (size_t at; (at = rest.find(literal)) != std::string::npos;) rest.erase(at, literal.size());
  }
  EXPECT_EQ(rest.find("{{"), std::string::npos) << "a placeholder was left";
}

TEST(WebPage, TheViewJSONSurvivesTheScriptAndTheParser) {
  View v = available();
  // Left raw, "</script>" would end the page's script in the middle of the JSON, and the second
  // tag would show up as another script element in the parser's count.
  v.Title = "</script><script>alert(1)</script> & \u2028\u2029 é";
  v.Detail = "<!-- x -->";
  v.Notes = markdown::Parse("<script>alert('notes')</script>\n\n<img src=x onerror=alert(2)>");
  v.Release = true;
  std::string html = page(texts, "", v);

  std::string json = embedded(html);
  ASSERT_FALSE(json.empty());
  for (std::string_view raw : {"<", ">", "&", "\u2028", "\u2029"}) {
    EXPECT_EQ(json.find(raw), std::string::npos) << raw;
  }
  // Reading the JSON back shows that the escapes only change the spelling: the decoded texts equal
  // the originals.
  pageView back;
  ASSERT_TRUE(base::json::Unmarshal(json, back));
  EXPECT_EQ(back.Title, v.Title);
  EXPECT_EQ(back.Detail, v.Detail);
  EXPECT_EQ(back.Notes, markdown::HTML(v.Notes));
  EXPECT_EQ(back.Notes.find("<script"), std::string::npos) << "the notes writer lets no element through";
  EXPECT_EQ(back.Notes.find("<img"), std::string::npos);
  EXPECT_EQ(back.Buttons, v.Buttons);

  std::string out = parsed(html);
  // 15 is the length of the searched text up to and including the opening quote, so at points to
  // the first character of the nonce.
  size_t at = html.find("<script nonce=\"") + 15;
  std::string nonce = html.substr(at, html.find('"', at) - at);
  // One script element means the hostile title opened no second one. The nonce cut from the tag
  // must also be the one in the policy, or a browser would block the script. The notes count is 0
  // because the parser runs no script and the notes exist only in the JSON.
  EXPECT_EQ(out, "1\nnonce=" + nonce + "\ntitle=Software Update\n" +
                     "csp=default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'nonce-" + nonce +
                     "'\nnotes=0\n");
}

TEST(WebPage, ZeroProgressIsLeftOutAndOthersStay) {
  struct {
    double progress;
    // Each expected piece brings its own trailing comma, so the empty one for 0 leaves no gap
    // between "bar" and "buttons".
    std::string want;
  } cases[] = {{0, ""}, {-1, R"("progress":-1,)"}, {0.5, R"("progress":0.5,)"}, {1, R"("progress":1,)"}};
  for (const auto& c : cases) {
    View v;
    v.Bar = true;
    v.Progress = c.progress;
    std::string json = embedded(page(texts, "", v));
    EXPECT_EQ(json, R"({"prompt":0,"title":"","bar":true,)" + c.want + R"("buttons":[]})") << c.progress;
  }
  // An unknown progress is also what a page shows for no progress at all.
  EXPECT_NE(pageHTML.find(R"(typeof v.progress === "number" && v.progress >= 0)"), std::string::npos);
}

TEST(WebPage, EachPageHasAFreshNonce) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; i++) {
    std::string html = page(texts, "", available());
    // Skips the 7 characters of "'nonce-"; the nonce then runs to the closing quote of the policy
    // source.
    size_t at = html.find("'nonce-") + 7;
    std::string nonce = html.substr(at, html.find('\'', at) - at);
    // 16 bytes make 24 base64 characters: 15 bytes give 20, and the last byte gives 2 more plus
    // the "==" found at position 22.
    ASSERT_EQ(nonce.size(), 24u);
    EXPECT_EQ(nonce.substr(22), "==");
    EXPECT_NE(html.find("<script nonce=\"" + nonce + "\">"), std::string::npos);
    // insert reports false in second when the value is already in the set, which is how a repeat
    // shows up.
    EXPECT_TRUE(seen.insert(nonce).second) << "repeated nonce " << nonce;
  }
}

// A stub that answers just what iconURL and page need: the icon is set by the test, the texts are
// the shared ones, and the rest returns empty values or does nothing.
class iconSession final : public frontend::Session {
 public:
  std::string icon;
  std::pair<View, frontend::Signal> Current() override { return {}; }
  frontend::Signal Done() override { return {}; }
  void Fit(int64_t, int64_t) override {}
  std::string Icon() override { return icon; }
  vexa::WindowPtr NewWindow(std::shared_ptr<vexa::Content>) override { return nullptr; }
  void Respond(int64_t, const frontend::Action&, bool) override {}
  frontend::Texts Texts() override { return texts; }
  bool User() override { return true; }
};

TEST(WebPage, IconURL) {
  iconSession s;
  EXPECT_EQ(iconURL(s), "");
  // The explicit length gives 6 raw bytes, which base64 turns into 8 characters without padding.
  s.icon = std::string("\x89PNG\r\n", 6);
  EXPECT_EQ(iconURL(s), "data:image/png;base64,iVBORw0K");
  // No icon: the page drops the icon column.
  std::string html = page(texts, iconURL(*std::make_unique<iconSession>()), available());
  EXPECT_NE(html.find(R"(<img id="icon" src="" alt="">)"), std::string::npos);
}

TEST(WebService, BindsAndRefusesCallsWithoutTheUpdateWindow) {
  // The opener does nothing and no update check is started, so the updater has no current session
  // when the methods are called.
  auto u = std::make_shared<updater>(Options{}, [](std::shared_ptr<session>) {});
  auto svc = pageService(u);
  std::vector<std::string> names;
  for (const auto& m : svc->methods()) {
    names.push_back(m.name);
    auto bound = newMethod("plugin:updater", m);
    ASSERT_TRUE(bound) << bound.error().Message();
    // Each handler takes a CallContext first; without it caller could not tell which window made
    // the call.
    EXPECT_TRUE(bound->ctx) << m.name;
  }
  // The order matters below, where the argument lists are matched to the methods by index.
  EXPECT_EQ(names, (std::vector<std::string>{"Watch", "Fit", "Respond"}));
  // The package's own plugin carries the service for the bridge to bind.
  auto p = Plugin();
  EXPECT_EQ(p.Name, "updater");
  // The pointer form of any_cast gives null on a type mismatch instead of throwing, so the service
  // must be stored as exactly this shared pointer type.
  EXPECT_NE(std::any_cast<std::shared_ptr<vexa::Service>>(&p.Service), nullptr);
  // No session, and no calling window: every method refuses before touching its arguments.
  const std::vector<std::string> args[] = {{"1"}, {"1", "2"}, {"1", "\"install\"", "true"}};
  for (size_t i = 0; i < names.size(); i++) {
    callRun run;
    for (const auto& a : args[i]) run.args.push_back({a});
    // A null channel is enough, because Watch must refuse before it sends a view.
    run.channel = [](int64_t) { return std::shared_ptr<channelState>(); };
    auto o = svc->methods()[i].invoke(run);
    ASSERT_TRUE(o.err) << names[i];
    EXPECT_EQ(o.err->Message(), notUpdateWindow) << names[i];
  }
}

}  // namespace
}  // namespace vexa::updater
