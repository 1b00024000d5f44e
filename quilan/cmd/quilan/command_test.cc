/*
 * Tests the command at two levels. CommandTest calls Run in process, with a one-entry table
 * holding a small fake kind and a reader fed from a string, so exact messages and statuses can be
 * compared without the real parsers. CommandBinaryTest starts the built program named by
 * QUILAN_BIN, feeds it through standard input or a file, and checks status, both output streams
 * and the SVG of the real kinds. Each child process gets a deadline of 60 seconds, and temporary
 * directories hold the files.
 */
#include "quilan/cmd/quilan/command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <regex>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"
#include "quilan/internal/svg/svgtest.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/types/errors.h"

namespace quilan::cmd {
namespace {

// What the fake kind's Parse hands to its Render inside a std::any; both must name this exact type
// or the cast throws.
struct Model {
  std::optional<std::string> title;
  std::string source;
};

// A kind of the tests' own under the name "pie": it draws its title, and raises a located
// error at a line "bad".
types::Diagram testKind() {
  types::Diagram d;
  d.Type = "pie";
  d.Math = false;
  d.Parse = [](std::string_view src, const types::ConfigMap&, const std::optional<std::string>& title, int,
               const types::ParseLimits&) -> std::any {
    // The pattern includes the newline, so a "bad" on the first line is not an error. Adding 1 to
    // the offset skips that newline and places the error on the b, which is column 1 of its line.
    if (size_t at = src.find("\nbad"); at != std::string_view::npos) {
      throw types::OrvyException{types::SyntaxError("pie", src, at + 1, "Expecting 'NUMBER', got 'bad'", false)};
    }
    return Model{title, std::string(src)};
  };
  d.Render = [](const std::any& model, const types::ConfigMap& config, const types::RenderOptions& o) {
    const auto& m = std::any_cast<const Model&>(model);
    // The theme is passed on beside the title and comes out in the desc element, which lets a test
    // see that front matter config reached Render.
    std::string theme = config.contains("theme") ? js::String(config.at("theme")) : "";
    types::Rendered r;
    r.Width = 100;
    r.Height = 40;
    r.SVG = svg::SvgDocument("pie", 100, 40, 16, o, {m.title.value_or(""), theme},
                             {"<text>" + svg::Esc(m.source) + "</text>"});
    return r;
  };
  return d;
}

// The table stores the address of kind, so kind is declared first: it is built before the table
// and destroyed after it.
struct CommandTest : ::testing::Test {
  types::Diagram kind = testKind();
  engine::Table table{{"pie", &kind}};
  base::testutil::TempDir dir{"quilan-cmd"};

  // Installs a reader that keeps the contract of Io::ReadStdin: input longer than the limit is an
  // error, not cut short. Arguments go to Run without a program name, as main passes them.
  int run(std::vector<std::string> args, Io& io, std::string stdinText = "") {
    io.ReadStdin = [stdinText](size_t limit) -> base::Result<std::string> {
      if (stdinText.size() > limit) return base::Err("standard input is larger than " + std::to_string(limit) + " bytes");
      return stdinText;
    };
    return cmd::Run(args, table, io);
  }
  // Writes text under the test's directory and returns the full path. Reusing a name gives the
  // same path, which the loop in Errors relies on for its file F.
  std::string file(const std::string& name, const std::string& text) {
    std::string p = (dir / name).string();
    EXPECT_TRUE(base::WriteFile(p, text));
    return p;
  }
};

TEST_F(CommandTest, FileToSvg) {
  // The ampersand in the title and the quotes in the body must both come out escaped, and the
  // theme shows that the config block was read.
  std::string in = file("d.txt", "---\ntitle: Sales & costs\nconfig:\n  theme: dark\n---\npie\n  \"a\": 1\n");
  std::string out = (dir / "d.svg").string();
  Io io;
  ASSERT_EQ(run({"-o", out, in}, io), 0) << io.Err;
  EXPECT_EQ(io.Out, "");
  EXPECT_EQ(io.Err, "");
  auto svg = base::ReadFile(out);
  ASSERT_TRUE(svg);
  EXPECT_NE(svg->find("<title id=\"orvy-title\">Sales &amp; costs</title><desc id=\"orvy-desc\">dark</desc>"),
            std::string::npos)
      << *svg;
  EXPECT_NE(svg->find("<text>pie\n  &quot;a&quot;: 1\n</text>"), std::string::npos) << *svg;
  EXPECT_EQ(svgtest::XmlProblems(*svg), "");

  // Standard input to standard output; a second run replaces the file.
  Io io2;
  // No arguments at all means standard input to standard output.
  ASSERT_EQ(run({}, io2, "pie\n"), 0) << io2.Err;
  EXPECT_EQ(io2.Out.rfind("<svg ", 0), 0u);
  EXPECT_EQ(io2.Out.back(), '\n');
  Io io3;
  // "-" as FILE also selects standard input. The output already exists from the first run, so this
  // checks replacement, and its bytes must equal what the same source gave on standard output.
  ASSERT_EQ(run({"-o", out, "-"}, io3, "pie\n"), 0) << io3.Err;
  EXPECT_EQ(*base::ReadFile(out), io2.Out);
}

TEST_F(CommandTest, Errors) {
  struct Case {
    std::string source;
    std::string err;
  } cases[] = {
      {"---\na: [1\n---\npie\n",
       "quilan: F:2:1: Front matter is not valid YAML: YAML: unexpected end of the stream within a flow "
       "collection\na: [1\n^\n"},
      {"%% c\npie\n\"a\": 1\nbad\n", "quilan: F:4:1: Parse error on line 4:\nbad\n^\nExpecting 'NUMBER', got 'bad'\n"},
      {"flowchart LR\n", "quilan: F:1:1: No diagram type is called \"flowchart\".\nflowchart LR\n^\n"},
      {"\n\n  journey\n", "quilan: F:3:3: No diagram type is called \"journey\".\n  journey\n--^\n"},
      // A source that would retitle and clear the terminal shows its control bytes escaped.
      {"pie\n\"a\": 1\nbad\x1b]0;title\x07\x1b[2J\n",
       "quilan: F:3:1: Parse error on line 3:\nbad\\x1b]0;title\\x07\\x1b[2J\n^\nExpecting 'NUMBER', got 'bad'\n"},
      {"\x1b[2Jgraph\x01\n", "quilan: F:1:1: No diagram found: the source names no diagram type.\n\\x1b[2Jgraph\\x01\n^\n"},
  };
  for (const auto& c : cases) {
    std::string in = file("F", c.source);
    std::string expected = c.err;
    // Replaces one character, the F of the first "F:", with the real path and keeps the colon, so
    // the expected text need not know the temporary directory.
    expected.replace(expected.find("F:"), 1, in);
    Io io;
    EXPECT_EQ(run({in}, io), 1) << c.source;
    EXPECT_EQ(io.Err, expected) << c.source;
    EXPECT_EQ(io.Out, "");
  }
  Io io;
  // One byte over the limit, 1048577 spaces, is the smallest input that must be refused.
  EXPECT_EQ(run({}, io, std::string(engine::kDefaultLimit + 1, ' ')), 1);
  EXPECT_EQ(io.Err, "quilan: standard input is larger than 1048576 bytes\n");
  Io big;
  // The "pie" line adds four bytes to a full limit of spaces, so the file holds 1048580 bytes and
  // the file reader must refuse it as the standard input reader does.
  std::string large = file("big", "pie\n" + std::string(engine::kDefaultLimit, ' '));
  EXPECT_EQ(run({large}, big), 1);
  EXPECT_NE(big.Err.find("is larger than 1048576 bytes"), std::string::npos) << big.Err;
}

TEST_F(CommandTest, FilesAndUsage) {
  Io device;
  // The device opens and reads as empty, so without the check on the file type this would end as a
  // missing diagram error instead.
  EXPECT_EQ(run({"/dev/null"}, device), 1);
  EXPECT_EQ(device.Err, "quilan: /dev/null is not a regular file\n");
  Io folder;
  // Just the path is looked for here, which leaves the wording of the message free.
  EXPECT_EQ(run({dir.path()}, folder), 1);
  EXPECT_NE(folder.Err.find(dir.path()), std::string::npos) << folder.Err;
  Io missing;
  EXPECT_EQ(run({(dir / "none").string()}, missing), 1);
  EXPECT_EQ(missing.Err.rfind("quilan: ", 0), 0u);

  std::string in = file("same.txt", "pie\n");
  Io same;
  // Both names are the same string, so Run refuses before it reads or writes; the file's text is
  // compared afterwards to show that it survived.
  EXPECT_EQ(run({"-o", in, in}, same), 1);
  EXPECT_NE(same.Err.find("the output would replace the input"), std::string::npos);
  EXPECT_EQ(*base::ReadFile(in), "pie\n");

  // An -o without its value, an unknown option and a second FILE. Parsing fails before a file is
  // opened, so "a" and "b" need not exist, and the status is 2 rather than 1.
  for (std::vector<std::string> args : {std::vector<std::string>{"-o"}, {"-x"}, {"a", "b"}}) {
    Io io;
    EXPECT_EQ(run(args, io), 2);
    EXPECT_NE(io.Err.find("usage: quilan [-o OUT] [FILE]"), std::string::npos);
  }
}

// The built command locates a parse error below a directive, with status 1.
TEST(CommandBinaryTest, ParseErrorBelowADirective) {
  base::ProcessSpec spec;
  spec.argv = {QUILAN_BIN};
  spec.stdin_data = "%%{init: {\"theme\": \"dark\"}}%%\nflowchart TD\n  A -->\n";
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_EQ(run->stdout_data, "");
  EXPECT_EQ(run->stderr_data,
            "quilan: <stdin>:3:8: Parse error on line 3:\n  A -->\n-------^\nExpecting 'NODE_STRING', got 'EOF'\n");
}

// Errors reach the user's terminal: a source holding terminal controls and binary garbage
// prints none of them.
TEST(CommandBinaryTest, ErrorsPrintNoControlBytes) {
  // The third source holds a zero byte, at which a plain C string would end. Its length is
  // therefore given: 16 bytes for the first line, 4 up to the dash, 6 raw bytes and 9 for the rest
  // make 35.
  const std::string sources[] = {
      "flowchart TD\n  A --> \x1b]0;title\x07\x1b[2J\n  -->\n",
      "pie\n\x1b]0;title\x07\x1b[2J: x\n",
      std::string("sequenceDiagram\n  A-\x01\x02\x7f\xff\x00\x9b>> B: hi\n", 35),
      "\x1b]0;title\x07\x1b[2J\n",
  };
  for (const std::string& src : sources) {
    base::ProcessSpec spec;
    spec.argv = {QUILAN_BIN};
    spec.stdin_data = src;
    spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto run = base::RunProcess(spec);
    ASSERT_TRUE(run) << run.error().Message();
    EXPECT_EQ(run->exit_code, 1) << src;
    // An escape must be present, which shows that the bytes were reported in visible form and not
    // just dropped.
    EXPECT_NE(run->stderr_data.find("\\x"), std::string::npos) << run->stderr_data;
    for (char c : run->stderr_data) {
      // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
      // 0x20; the cast lets UTF-8 text through. The newline is the one byte below 0x20 that is
      // allowed.
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << int(c) << " in " << run->stderr_data;
    }
  }
}

// A gantt chart through the built command: scheduled against the wall clock in the local zone,
// a well-formed document on stdout.
TEST(CommandBinaryTest, GanttChart) {
  base::ProcessSpec spec;
  spec.argv = {QUILAN_BIN};
  // 2024-01-01 is a Monday, so the five days of task One fill that week and task Two meets the
  // excluded weekend. That gives the chart something to mark with the orvy-excluded class.
  spec.stdin_data =
      "gantt\n  title Plan\n  dateFormat YYYY-MM-DD\n  excludes weekends\n  section A\n"
      "  One :a1, 2024-01-01, 5d\n  Two :after a1, 3d\n  Three :a3, after a1, until a1\n";
  // A fixed zone keeps the result from depending on the zone of the machine that runs the test.
  spec.env_add = {"TZ=America/New_York"};
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->exit_code, 0) << run->stderr_data;
  EXPECT_EQ(svgtest::XmlProblems(run->stdout_data), "");
  EXPECT_NE(run->stdout_data.find("aria-roledescription=\"gantt\""), std::string::npos);
  EXPECT_NE(run->stdout_data.find("orvy-excluded"), std::string::npos);
}

// The built command draws an ER diagram from a file into an SVG file.
TEST(CommandBinaryTest, ErDiagramToFile) {
  base::testutil::TempDir dir{"quilan-er"};
  std::string in = (dir / "shop.txt").string(), out = (dir / "shop.svg").string();
  ASSERT_TRUE(base::WriteFile(in, "erDiagram\nCUSTOMER ||--o{ ORDER : places\nORDER {\n  int id PK\n}\n"));
  base::ProcessSpec spec;
  // The option follows FILE here; Run accepts the two in either order.
  spec.argv = {QUILAN_BIN, in, "-o", out};
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->exit_code, 0) << run->stderr_data;
  auto svg = base::ReadFile(out);
  ASSERT_TRUE(svg) << svg.error().Message();
  EXPECT_EQ(svgtest::XmlProblems(*svg), "");
  EXPECT_NE(svg->find("orvy-er"), std::string::npos);
}

// The built command draws the team's class fixture into a file that xmllint accepts and
// rsvg-convert draws; a bad source gives the located parse error; relations stop at 20,000.
TEST(CommandBinaryTest, ClassDiagramToFile) {
  base::testutil::TempDir dir{"quilan-class"};
  std::string out = (dir / "zoo.svg").string();
  base::ProcessSpec spec;
  // The fixture's path is a macro that the build has to define, like QUILAN_BIN.
  spec.argv = {QUILAN_BIN, QUILAN_CLASS_FIXTURE, "-o", out};
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->exit_code, 0) << run->stderr_data;
  auto svg = base::ReadFile(out);
  ASSERT_TRUE(svg) << svg.error().Message();
  EXPECT_EQ(svgtest::XmlProblems(*svg), "");
  EXPECT_NE(svg->find("aria-roledescription=\"class\""), std::string::npos);
  // The SVG is drawn from a copy with its variables resolved; the file itself keeps them. A width
  // above 100 rules out an empty or collapsed picture.
  auto pic = svgtest::Render(svgtest::ResolveVars(*svg));
  ASSERT_TRUE(pic) << pic.error().Message();
  EXPECT_GT(pic->w, 100);

  base::ProcessSpec bad;
  bad.argv = {QUILAN_BIN};
  // The class body is never closed. "class A {" has nine characters, so the error is at 2:10, just
  // past the brace, with nine dashes before the caret.
  bad.stdin_data = "classDiagram\nclass A {\n";
  bad.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto failed = base::RunProcess(bad);
  ASSERT_TRUE(failed) << failed.error().Message();
  EXPECT_EQ(failed->exit_code, 1);
  EXPECT_EQ(failed->stderr_data,
            "quilan: <stdin>:2:10: Parse error on line 2:\nclass A {\n---------^\nExpecting 'STRUCT_STOP', 'MEMBER', got "
            "'EOF_IN_STRUCT'\n");

  std::string many = "classDiagram\n";
  // The loop includes 20000, so it writes 20001 relations, one more than Run allows. They all join
  // the same two classes: repeated relations count separately.
  for (int i = 0; i <= 20000; i++) many += "A --> B\n";
  base::ProcessSpec limit;
  limit.argv = {QUILAN_BIN};
  limit.stdin_data = many;
  limit.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto refused = base::RunProcess(limit);
  ASSERT_TRUE(refused) << refused.error().Message();
  EXPECT_EQ(refused->exit_code, 1);
  EXPECT_NE(refused->stderr_data.find("Edge limit exceeded. The limit is 20000."), std::string::npos)
      << refused->stderr_data;
}

// The built command draws the team's state diagram fixtures (nested composites, regions, forks,
// joins, choices, notes, styles, links) into files: well-formed, one group per data-id, and
// rendered by rsvg-convert once the theme variables are resolved.
TEST(CommandBinaryTest, StateDiagramToFile) {
  // Declared outside the loop because machine.svg is read again after it; the directory must live
  // until then.
  base::testutil::TempDir dir{"quilan-state"};
  for (const char* name : {"machine", "sideways"}) {
    std::string in = std::string(QUILAN_STATE_TESTDATA) + "/" + name + ".txt";
    std::string out = (dir / (std::string(name) + ".svg")).string();
    base::ProcessSpec spec;
    spec.argv = {QUILAN_BIN, in, "-o", out};
    spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto run = base::RunProcess(spec);
    ASSERT_TRUE(run) << run.error().Message();
    EXPECT_EQ(run->exit_code, 0) << run->stderr_data;
    auto svg = base::ReadFile(out);
    ASSERT_TRUE(svg) << svg.error().Message();
    EXPECT_EQ(svgtest::XmlProblems(*svg), "") << name;
    EXPECT_NE(svg->find("aria-roledescription=\"state\""), std::string::npos);
    EXPECT_NE(svg->find("orvy-state-composite"), std::string::npos);
    std::map<std::string, int> ids;
    // The character after the class name must be a space or a quote, so longer names such as
    // orvy-edge-labels do not match. Excluding ">" keeps the search for data-id inside the same
    // tag.
    std::regex group("<g class=\"orvy-(node|note|cluster|edge)[ \"][^>]*data-id=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg->begin(), svg->end(), group); it != std::sregex_iterator(); ++it)
      ids[(*it)[2]]++;
    // Without this lower bound, a pattern that matched nothing would leave the map empty and the
    // loop below would pass without checking anything.
    EXPECT_GT(ids.size(), 20u) << name;
    for (const auto& [id, n] : ids) EXPECT_EQ(n, 1) << name << " " << id;
    base::ProcessSpec png;
    // Runs rsvg-convert as a program of its own, so it has to be installed where the tests run.
    // The SVG goes in on standard input and the PNG comes back on standard output.
    png.argv = {"rsvg-convert", "-f", "png"};
    png.stdin_data = svgtest::ResolveVars(*svg);
    png.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto drawn = base::RunProcess(png);
    ASSERT_TRUE(drawn) << drawn.error().Message();
    EXPECT_TRUE(drawn->Success()) << drawn->stderr_data;
    // These are the first four bytes of the PNG signature, enough to tell an image from a message
    // or an empty result.
    EXPECT_TRUE(drawn->stdout_data.starts_with("\x89PNG"));
  }
  // The front matter's title is drawn above the machine.
  auto machine = base::ReadFile((dir / "machine.svg").string());
  ASSERT_TRUE(machine);
  EXPECT_NE(machine->find("Order machine"), std::string::npos);
}

// The command caps the transitions of one diagram.
TEST(CommandBinaryTest, EdgeLimit) {
  std::string src = "stateDiagram-v2\n";
  for (int i = 0; i <= 20000; i++) src += "A --> B\n";
  base::ProcessSpec spec;
  spec.argv = {QUILAN_BIN};
  spec.stdin_data = src;
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_NE(run->stderr_data.find("<stdin>:20002:3: Edge limit exceeded. The limit is 20000."), std::string::npos)
      << run->stderr_data;
}

// A flowchart from a file through the built command: a well-formed SVG file that rsvg-convert
// draws once the theme variables are resolved.
TEST(CommandBinaryTest, FlowchartToFile) {
  base::testutil::TempDir dir{"quilan-flow"};
  std::string in = (dir / "flow.txt").string(), out = (dir / "flow.svg").string();
  // One source covers several shapes, a labelled edge, a subgraph with its own direction, a style
  // statement and a front matter title.
  ASSERT_TRUE(base::WriteFile(in,
                              "---\ntitle: Flow\n---\nflowchart LR\n  A[Start] --> B{Ok?}\n  B -->|yes| C([Done])\n"
                              "  subgraph S [Group]\n    direction TB\n    C --> D[(Store)]\n  end\n"
                              "  style A fill:#f9f\n"));
  base::ProcessSpec spec;
  spec.argv = {QUILAN_BIN, in, "-o", out};
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->exit_code, 0) << run->stderr_data;
  auto svg = base::ReadFile(out);
  ASSERT_TRUE(svg) << svg.error().Message();
  EXPECT_EQ(svgtest::XmlProblems(*svg), "");
  EXPECT_NE(svg->find("aria-roledescription=\"flowchart\""), std::string::npos);
  EXPECT_NE(svg->find(">Flow</tspan>"), std::string::npos);
  // The order matters: the pattern accepts no parentheses inside color-mix(), so a var() left in
  // its arguments would stop the match. Variables are therefore resolved first, and each mix then
  // becomes a flat grey.
  std::string flat = std::regex_replace(svgtest::ResolveVars(*svg), std::regex("color-mix\\([^()]*\\)"), "#eee");
  // Handles the w, hw and tw variables, with or without the leading underscore, that are still in
  // the text after ResolveVars.
  flat = std::regex_replace(flat, std::regex("var\\(--_?(w|hw|tw)\\)"), "bold");
  auto pic = svgtest::Render(flat);
  ASSERT_TRUE(pic.has_value()) << pic.error().Message();
  EXPECT_GT(pic->w, 100);
}

// The command caps the edges a source may ask for.
TEST(CommandBinaryTest, FlowchartEdgeLimit) {
  std::string src = "flowchart TD\n";
  // Builds "a0 & a1 & ..." with 150 names, and the same for b. One arrow between the groups asks
  // for 150 times 150, or 22500 edges, so a single short statement passes the limit of 20000.
  for (int i = 0; i < 150; i++) src += (i ? " & a" : "a") + std::to_string(i);
  src += " --> ";
  for (int i = 0; i < 150; i++) src += (i ? " & b" : "b") + std::to_string(i);
  src += "\n";
  base::ProcessSpec spec;
  spec.argv = {QUILAN_BIN};
  spec.stdin_data = src;
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->exit_code, 1);
  EXPECT_NE(run->stderr_data.find("Edge limit exceeded. The limit is 20000."), std::string::npos) << run->stderr_data;
}

}  // namespace
}  // namespace quilan::cmd
