/*
 * Runs diagram sources through the parser into a SeqDb and checks the resulting actors, boxes,
 * messages, notes and links, or the error raised. Two helpers carry most tests: one expects
 * success and hands back the model, the other turns a failure into "code: message" text. The box
 * heading tests call the heading parser and the colour check directly, the latter also against a
 * data file of verdicts adjusted for newer colour syntax.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "quilan/internal/diagrams/sequence/sequence.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::sequence {
namespace {

// Reports a parse error as a test failure but still returns the model as far as it was built. The
// streamed operands are evaluated only when the expectation fails, so r.error() is not touched on
// success.
SeqDb parsed(std::string_view src, SeqDbOptions o = {}) {
  SeqDb db(o);
  auto r = types::Guard([&] { parseSequence(src, db); });
  EXPECT_TRUE(r) << src << ": " << r.error().Message();
  return db;
}

// An empty result means the source was accepted, so a comparison with an expected message also
// fails when no error is raised.
std::string semantic(std::string_view src) {
  SeqDb db;
  auto r = types::Guard([&] { parseSequence(src, db); });
  if (r) return "";
  return std::string(r.error().Code()) + ": " + r.error().Message();
}

TEST(SequenceModel, ParticipantsInOrder) {
  // The later "actor Bob" names an actor the message already added and brings no description, so
  // it changes nothing and the type stays "participant".
  SeqDb db = parsed("sequenceDiagram\nAlice->>Bob: hi\nactor Bob\n");
  EXPECT_EQ(db.Actors.keys, (std::vector<std::string>{"Alice", "Bob"}));
  EXPECT_EQ(db.Actors.Get("Bob")->Type, "participant");
  EXPECT_EQ(db.Actors.Get("Bob")->Description, "Bob");
  ASSERT_EQ(db.Messages.size(), 1u);
  EXPECT_EQ(db.Messages[0].ID, "0");
  EXPECT_EQ(db.Messages[0].Placement, -1);
  EXPECT_EQ(db.Messages[0].Type, 0);

  // An alias makes the second declaration replace Bob's record: the links set before are gone, yet
  // Bob keeps his place in the order.
  SeqDb re = parsed("sequenceDiagram\nAlice->>Bob: hi\nlinks Bob: {\"a\": \"/a\"}\nparticipant Bob as Robert\n");
  EXPECT_EQ(re.Actors.keys, (std::vector<std::string>{"Alice", "Bob"}));
  EXPECT_EQ(re.Actors.Get("Bob")->Description, "Robert");
  EXPECT_TRUE(re.Actors.Get("Bob")->Links.empty());
  EXPECT_EQ(re.Actors.Get("Alice")->NextActor, "Bob");
  EXPECT_EQ(db.Actors.Get("Bob")->PrevActor, "Alice");
}

TEST(SequenceModel, Boxes) {
  // A exists before the box opens. Naming it again inside sets its Box, but the early return skips
  // ActorKeys, which therefore lists only B.
  SeqDb db = parsed("sequenceDiagram\nparticipant A\nbox Aqua Team\nparticipant A\nparticipant B as Bee\nend\n");
  ASSERT_EQ(db.Boxes.size(), 1u);
  EXPECT_EQ(db.Actors.Get("A")->Box, db.Boxes[0]);
  EXPECT_EQ(db.Boxes[0]->ActorKeys, (std::vector<std::string>{"B"}));
  EXPECT_EQ(db.Boxes[0]->Name, "Team");
  EXPECT_EQ(db.Boxes[0]->Fill, "Aqua");
  EXPECT_EQ(semantic("sequenceDiagram\nbox One\nparticipant A\nend\nbox Two\nparticipant A\nend\n"),
            "semantic: A same participant should only be defined in one Box: A can't be in 'One' and in 'Two' at the "
            "same time.");
  // The heading "red" is used up as the colour, so the box has no name and the message shows
  // "undefined".
  EXPECT_EQ(semantic("sequenceDiagram\nbox red\nparticipant A\nend\nbox Two\nparticipant A\nend\n"),
            "semantic: A same participant should only be defined in one Box: A can't be in 'undefined' and in 'Two' "
            "at the same time.");
}

TEST(SequenceModel, ActivationsCreateDestroy) {
  SeqDb db = parsed("sequenceDiagram\nactivate X\nA->>+B: x\nB-->>-A: y\ndeactivate X\n");
  EXPECT_EQ(db.Actors.keys, (std::vector<std::string>{"A", "B"}));
  std::vector<int> types;
  for (const auto& m : db.Messages) types.push_back(m.Type);
  // "activate X" gives 17, "A->>+B" gives 0 and 17, "B-->>-A" gives 1 and 18, and "deactivate X"
  // gives 18. X is counted as active without ever becoming an actor.
  EXPECT_EQ(types, (std::vector<int>{17, 0, 17, 1, 18, 18}));
  EXPECT_EQ(semantic("sequenceDiagram\ndeactivate X\n"),
            "semantic: Trying to inactivate an inactive participant (X)");

  SeqDb created = parsed("sequenceDiagram\nA->>B: x\ncreate participant C\nA->>C: new\n");
  // One message precedes the declaration, so the creating message has index 1.
  EXPECT_EQ(created.CreatedActors.at("C"), 1);
  EXPECT_EQ(semantic("sequenceDiagram\ncreate participant C\nA->>B: x\n"),
            "semantic: The created participant C does not have an associated creating message after its "
            "declaration. Please check the sequence diagram.");
  EXPECT_EQ(semantic("sequenceDiagram\nA->>B: x\ncreate participant A\n"),
            "semantic: It is not possible to have actors with the same id, even if one is destroyed before the next "
            "is created. Use 'AS' aliases to simulate the behavior");

  // Here the destroyed actor is the sender, which satisfies the check as well as being the
  // receiver would.
  SeqDb destroyed = parsed("sequenceDiagram\nA->>B: x\ndestroy C\nC->>A: bye\n");
  EXPECT_EQ(destroyed.DestroyedActors.at("C"), 1);
  EXPECT_EQ(semantic("sequenceDiagram\ndestroy C\nA->>B: x\n"),
            "semantic: The destroyed participant C does not have an associated destroying message after its "
            "declaration. Please check the sequence diagram.");
}

TEST(SequenceModel, Metadata) {
  SeqDb db = parsed(
      "sequenceDiagram\nparticipant A@{ \"type\": \"database\", \"alias\": \"Store\" }\n"
      "participant B@{ \"type\": \"database\", \"alias\": \"Store\" } as Shop\nparticipant C@{ \"type\": 5 }\n");
  EXPECT_EQ(db.Actors.Get("A")->Type, "database");
  EXPECT_EQ(db.Actors.Get("A")->Description, "Store");
  EXPECT_EQ(db.Actors.Get("B")->Description, "Shop");
  EXPECT_EQ(db.Actors.Get("C")->Type, "5");
  // The line breaks inside the braces select the block form of YAML.
  SeqDb multi = parsed("sequenceDiagram\nparticipant A@{\ntype: queue\nalias: Q\n}\n");
  EXPECT_EQ(multi.Actors.Get("A")->Type, "queue");
  EXPECT_EQ(multi.Actors.Get("A")->Description, "Q");
  std::string bad = semantic("sequenceDiagram\nparticipant A@{ [ }\n");
  // Finding the text at position 0 tests for a prefix; the parser's own wording after it is left
  // open.
  EXPECT_EQ(bad.rfind("syntax: Config of participant \"A\" is not valid YAML. ", 0), 0u) << bad;
}

TEST(SequenceModel, LinksAndProperties) {
  SeqDb db = parsed(
      "sequenceDiagram\nparticipant A\nlink A: Dashboard @ /dash\nlink A: Dashboard@x\n"
      "links A: [\"/one\", \"/two\"]\nlinks A: 5\nlinks A: not json\n"
      "properties A: {\"k\": 1, \"k\": 2, \"big\": 1e400, \"class\": \"hot\"}\ndetails A: some text\n");
  const SeqActor* a = db.Actors.Get("A");
  auto text = [](const js::Value& v) { return js::String(v); };
  EXPECT_EQ(text(a->Links.at("Dashboard")), "/dash");
  // Without a blank before the "@", the label loses its last letter.
  EXPECT_EQ(text(a->Links.at("Dashboar")), "x");
  EXPECT_EQ(text(a->Links.at("0")), "/one");
  EXPECT_EQ(text(a->Links.at("1")), "/two");
  // The four are "Dashboard", "Dashboar", "0" and "1"; the number 5 and the text that is not JSON
  // add none.
  EXPECT_EQ(a->Links.size(), 4u);
  EXPECT_EQ(std::get<double>(a->Properties.at("k").v), 2);
  EXPECT_TRUE(std::isinf(std::get<double>(a->Properties.at("big").v)));
  EXPECT_EQ(a->Details, "some text");
  SeqDb chars = parsed("sequenceDiagram\nparticipant A\nlinks A: \"ab\"\nlink A: no at\n");
  EXPECT_EQ(text(chars.Actors.Get("A")->Links.at("1")), "b");
  // With no "@" at all, the label is the text less its last two characters, trimmed, and the
  // target is the full text.
  EXPECT_EQ(text(chars.Actors.Get("A")->Links.at("no")), "no at");
}

// A properties entry keeps its value and 64 levels below it; what lies deeper is null.
TEST(SequenceModel, DeepPropertiesStopSixtyFourLevelsDown) {
  std::string deep = "1";
  for (int i = 0; i < 200; i++) deep = "[" + deep + "]";
  SeqDb db = parsed("sequenceDiagram\nparticipant A\nproperties A: {\"v\": " + deep + "}\n");
  const js::Value* v = &db.Actors.Get("A")->Properties.at("v");
  int levels = 0;
  while (const auto* l = std::get_if<js::Value::List>(&v->v)) {
    ASSERT_EQ(l->size(), 1u);
    v = &l->front();
    levels++;
  }
  // The value of "v" is converted at depth 0, so lists at depths 0 to 64 survive, 65 in number,
  // and the element at depth 65 becomes null.
  EXPECT_EQ(levels, 65);
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(v->v));
}

TEST(SequenceModel, NotesAndNumbering) {
  SeqDb db = parsed("sequenceDiagram\nnote over A,B: t\nnote left of A: u\nautonumber 5 2\n");
  ASSERT_EQ(db.Notes.size(), 2u);
  EXPECT_EQ(db.Notes[0].Actor, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(db.Messages[0].From, "A");
  EXPECT_EQ(db.Messages[0].To, "B");
  EXPECT_EQ(db.Messages[0].Type, 2);
  // A note on one actor has that actor at both ends.
  EXPECT_EQ(db.Messages[1].To, "A");
  EXPECT_EQ(db.Messages[1].Placement, 0);
  ASSERT_TRUE(db.Messages[2].Numbering);
  EXPECT_EQ(db.Messages[2].Numbering->Start, 5);
  EXPECT_EQ(db.Messages[2].Numbering->Step, 2);
  EXPECT_TRUE(db.Messages[2].Numbering->Visible);
}

TEST(SequenceModel, Wrap) {
  SeqDb db = parsed("sequenceDiagram\nA->>B: :wrap: x\nA->>B: nowrap:y\nA->>B: Wrap: z\n", {std::nullopt, true});
  EXPECT_TRUE(db.Messages[0].Wrap);
  EXPECT_EQ(db.Messages[0].Message, "x");
  EXPECT_FALSE(db.Messages[1].Wrap);
  EXPECT_EQ(db.Messages[1].Message, "y");
  EXPECT_TRUE(db.Messages[2].Wrap);  // the sequence default
  EXPECT_EQ(db.Messages[2].Message, "Wrap: z");
  // With both options set, the first decides: false wins over true.
  SeqDb off = parsed("sequenceDiagram\nA->>B: z\n", {false, true});
  EXPECT_FALSE(off.Messages[0].Wrap);
  EXPECT_EQ(extractWrap("  :wrap: t "), (SeqText{"t", true}));
  EXPECT_EQ(extractWrap("nowrap:t"), (SeqText{"t", false}));
  EXPECT_EQ(extractWrap("Wrap:t"), (SeqText{"Wrap:t", std::nullopt}));
}

TEST(SequenceBoxHeading, ColourAndTitle) {
  // A heading splits into colour and title only when its start is a valid colour. Otherwise the
  // colour is "transparent" and the whole heading is the title, as with "rgb(33, 66%, 99) X",
  // which mixes numbers and a percentage in the comma form.
  struct Case {
    const char* heading;
    const char* color;
    std::optional<std::string> title;
    std::optional<bool> wrap;
  } cases[] = {
      {"Aqua Team", "Aqua", "Team", std::nullopt},
      {"Team", "transparent", "Team", std::nullopt},
      {"red", "red", std::nullopt, std::nullopt},
      {"", "transparent", std::nullopt, std::nullopt},
      {"rgb(33, 66, 99) Backend", "rgb(33, 66, 99)", "Backend", std::nullopt},
      {"rgb(33, 66%, 99) X", "transparent", "rgb(33, 66%, 99) X", std::nullopt},
      {"hsl(120deg 50% 50% / 0.5) X", "hsl(120deg 50% 50% / 0.5)", "X", std::nullopt},
      {"hsl(50% 50% 50%) X", "transparent", "hsl(50% 50% 50%) X", std::nullopt},
      {"rgba(1,2,3,none) X", "transparent", "rgba(1,2,3,none) X", std::nullopt},
      {"rgb(1 2 3 / none) X", "rgb(1 2 3 / none)", "X", std::nullopt},
      {"rgb (1,2,3) X", "transparent", "rgb (1,2,3) X", std::nullopt},
      {"rgb(1,2,3) (x)", "transparent", "rgb(1,2,3) (x)", std::nullopt},
      {"Aqua wrap:Team", "Aqua", "Team", true},
      {"wrap:Team", "transparent", "Team", true},
      {"a\rb", "transparent", std::nullopt, std::nullopt},
      {"red</style>", "red", "</style>", std::nullopt},
  };
  for (const auto& c : cases) {
    SeqBoxData d = ParseBoxData(c.heading);
    EXPECT_EQ(d.Color, c.color) << c.heading;
    EXPECT_EQ(d.Text, c.title) << c.heading;
    EXPECT_EQ(d.Wrap, c.wrap) << c.heading;
  }
  // The length is what differs: 4 + 120 + 6 = 130 characters are refused, while 4 + 110 + 6 = 120
  // are accepted below.
  std::string longColor = "rgb(" + std::string(120, ' ') + "1,2,3)";
  EXPECT_FALSE(isCssColor(longColor));
  EXPECT_TRUE(isCssColor("rgb(" + std::string(110, ' ') + "1,2,3)"));
}

// A space-form rgb() or hsl() of three valid parts that uses "none" or mixes numbers with
// percentages, the alpha aside.
bool spaceFormNewer(const std::string& c) {
  // Group 1 is the function name, groups 2 to 4 the parts and group 6 the alpha without its slash.
  // Only single blanks match, so comma forms return false at once. Being static, the pattern is
  // compiled once and not for each row.
  static const std::regex re(
      "^(rgba?|hsla?)\\(([-+.0-9a-z%]+) ([-+.0-9a-z%]+) ([-+.0-9a-z%]+)( / ([-+.0-9a-z%]+))?\\)$");
  std::smatch m;
  if (!std::regex_match(c, m, re)) return false;
  bool hsl = m[1].str().starts_with("hsl");
  static const std::regex number("^[-+]?(\\d+(\\.\\d+)?|\\.\\d+)(e[-+]?\\d+)?$");
  // Sorts a part into 'n' for none, 'p' for a percentage, 'd' for a number, 'a' for an angle and
  // 'x' for the rest.
  auto kind = [&](const std::string& t) {
    if (t == "none") return 'n';
    if (t.ends_with('%') && std::regex_match(t.substr(0, t.size() - 1), number)) return 'p';
    if (std::regex_match(t, number)) return 'd';
    if (t.ends_with("deg") || t.ends_with("turn")) return 'a';
    return 'x';
  };
  char k1 = kind(m[2]), k2 = kind(m[3]), k3 = kind(m[4]);
  // A group that took no part in the match reads as an empty string, which here means no alpha.
  std::string alpha = m[6];
  if (!alpha.empty() && kind(alpha) == 'x') return false;
  // The first part of hsl is a hue and may be an angle but not a percentage; for rgb it is the
  // other way round.
  bool ok1 = hsl ? (k1 == 'd' || k1 == 'n' || k1 == 'a') : (k1 == 'd' || k1 == 'p' || k1 == 'n');
  bool ok23 = (k2 == 'd' || k2 == 'p' || k2 == 'n') && (k3 == 'd' || k3 == 'p' || k3 == 'n');
  if (!ok1 || !ok23) return false;
  bool none = k1 == 'n' || k2 == 'n' || k3 == 'n' || alpha == "none";
  // "rgb(1 2% 3)" is mixed, and so is an hsl whose last two parts are not both percentages. A
  // plain "rgb(1 2 3)" is neither mixed nor "none" and keeps the verdict from the file.
  bool mixed = hsl ? !(k2 == 'p' && k3 == 'p') : !((k1 == 'd' && k2 == 'd' && k3 == 'd') || (k1 == 'p' && k2 == 'p' && k3 == 'p'));
  return none || mixed;
}

// Generated colour strings against css-tree's grammar of <color>; the rows where the test is
// meant to differ are listed apart.
TEST(SequenceBoxHeading, AgainstCssGrammar) {
  std::ifstream in(std::string(QUILAN_SEQUENCE_TESTDATA) + "/colors.txt");
  ASSERT_TRUE(in);
  std::string line;
  int rows = 0, modern = 0;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with "#" are not data. A row is a verdict, a tab and the
    // colour, and only "1" means valid.
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    bool valid = line.substr(0, tab) == "1";
    std::string color = line.substr(tab + 1);
    // css-tree reads the space form by the older grammar, without "none" and without mixing
    // numbers and percentages; the test takes the newer one.
    if (spaceFormNewer(color)) {
      // The override only ever turns a verdict to valid, never to invalid.
      modern++;
      valid = true;
    }
    EXPECT_EQ(isCssColor(color), valid) << color;
    rows++;
  }
  // These bounds keep the test from passing on an empty or badly cut file, and make sure more than
  // half the verdicts come from the file and not from the override.
  EXPECT_GT(rows, 100);
  EXPECT_GT(modern, 0);
  EXPECT_LT(modern, rows / 2);
  struct Divergence {
    const char* color;
    bool ours;
  } divergences[] = {
      {"Canvas", true},          // system colours
      {"ThreeDFace", true},      // deprecated system colours
      {"inherit", true},         // wide keywords
      {"#fff", false},           // hexadecimal colours never reach a heading
      {"rebeccapurple", true},
  };
  // These expectations are stated here and do not depend on the data file.
  for (const auto& d : divergences) EXPECT_EQ(isCssColor(d.color), d.ours) << d.color;
}

}  // namespace
}  // namespace quilan::diagrams::sequence
