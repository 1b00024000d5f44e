/*
 * Checks the parser by comparing its records, shortened to strings, and its error messages with
 * exact expectations. brief() and records() serve the tests of accepted input, and failure()
 * serves those of rejected input. Fields that the short form leaves out are read from the records
 * or the database directly. Both helpers run the parser inside types::Guard, which hands them a
 * thrown diagram error as a value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quilan/internal/diagrams/sequence/sequence.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::sequence {
namespace {

// One record in short: its type, then the fields it sets.
std::string brief(const SeqStatement& s) {
  // Fields at their defaults are mostly left out, which keeps the expected strings short. Wrap
  // marks and the signal types of records without a sender do not show at all.
  std::string out = s.Type;
  if (!s.Actor.empty()) out += " " + s.Actor;
  // Reads both entries once the pair is not empty, relying on the parser to fill two even for a
  // single actor.
  if (!s.ActorPair.empty()) out += " " + s.ActorPair[0] + "," + s.ActorPair[1];
  if (!s.From.empty()) out += " " + s.From + ">" + s.To + " #" + std::to_string(s.SignalType);
  if (!s.Draw.empty()) out += " draw=" + s.Draw;
  if (s.Description) out += " as=" + s.Description->Text;
  if (s.Config) out += " config=" + *s.Config;
  if (s.Activate) out += " activate";
  if (s.CentralConnection) out += " cc=" + std::to_string(s.CentralConnection);
  if (s.Msg) out += " msg=" + s.Msg->Text;
  if (s.Text) out += " text=" + s.Text->Text;
  // An empty heading prints like a missing one, so "loopEnd" and a loop without text carry no
  // brackets.
  if (s.BlockText && !s.BlockText->Text.empty()) out += " [" + s.BlockText->Text + "]";
  // Chosen by type and not by value, because placement 0 means left of and is also the default.
  if (s.Type == "addNote") out += " at=" + std::to_string(s.Placement);
  if (s.Type == "sequenceIndex")
    out += " " + js::Num(s.SequenceIndex) + "/" + js::Num(s.SequenceIndexStep) + (s.SequenceVisible ? "" : " off");
  return out;
}

// Returns the short records of a source that should parse. An error marks the test as failed and
// gives the records collected so far, which is none if the parser threw. EXPECT is used because
// ASSERT cannot appear in a function that returns a value.
std::vector<std::string> records(std::string_view src) {
  SeqDb db;
  std::vector<std::string> out;
  auto r = types::Guard([&] {
    for (const auto& s : readSequence(src, db)) out.push_back(brief(s));
  });
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // success.
  EXPECT_TRUE(r) << src << ": " << r.error().Message();
  return out;
}

using V = std::vector<std::string>;

// The last line of the error's message (the detail), its code, and whether it was raised.
struct Failure {
  std::string message, code;
  int line = 0;
};
// Runs the full parseSequence() and returns nothing if the source is accepted, so callers assert
// that a value is present before reading it.
std::optional<Failure> failure(std::string_view src) {
  SeqDb db;
  auto r = types::Guard([&] { parseSequence(src, db); });
  if (r) return std::nullopt;
  const auto* e = r.error().As<types::OrvyError>();
  EXPECT_TRUE(e);
  // EXPECT_TRUE does not stop the function, so the null pointer must be caught before the fields
  // are read.
  if (!e) return Failure{};
  return Failure{e->Message_, e->Code_, e->Line};
}

// Without a line feed rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
std::string lastLine(const std::string& s) { return s.substr(s.rfind('\n') + 1); }

// Each source breaks one rule, and its detail names both the tokens listed by the failing reader
// and the token found. The lists are fixed strings in the parser, so rewording one there means
// changing it here.
TEST(SequenceParser, Errors) {
  struct Case {
    const char* src;
    const char* detail;
  } cases[] = {
      {"", "Expecting 'SD', got '$end'"},
      {"sequenceDiagram\nloop x\nA->>B: x\n", "Expecting 'end', got '$end'"},
      {"sequenceDiagram\ncreate note\n", "Expecting 'participant', 'participant_actor', 'destroy', got 'note'"},
      {"sequenceDiagram\nelse x\n", "Expecting 'end', got 'else'"},
      {"sequenceDiagram\nloop x\nand y\nend\n", "Expecting 'end', got 'and'"},
      {"sequenceDiagram\nend\n", "Expecting 'NEWLINE', 'EOF', got 'end'"},
      {"sequenceDiagram\nautonumber 1 2 3\n", "Expecting 'NEWLINE', 'NUM', 'off', got 'NUM'"},
      {"sequenceDiagram\nnote over : x\n", "Expecting 'ACTOR', got 'TXT'"},
      {"sequenceDiagram\nactivate A as B\n", "Expecting 'NEWLINE', got 'AS'"},
      {"sequenceDiagram\nactivate A: x\n", "Expecting 'ACTOR', got 'INVALID'"},
      {"sequenceDiagram\n:x\n", "Expecting 'NEWLINE', 'ACTOR', 'participant', 'note', 'end', got 'TXT'"},
      {"sequenceDiagram\nnote A: x\n", "Expecting 'over', 'left_of', 'right_of', got 'ACTOR'"},
      {"sequenceDiagram\n+\n", "Expecting 'NEWLINE', 'ACTOR', 'participant', 'note', 'end', got '+'"},
      {"sequenceDiagram\nbox\nA->>B: x\nend\n",
       "Expecting 'end', 'NEWLINE', 'participant', 'participant_actor', 'destroy', got 'ACTOR'"},
      {"sequenceDiagram\nbox\n>\nend\n",
       "Expecting 'end', 'NEWLINE', 'participant', 'participant_actor', 'destroy', got 'INVALID'"},
      {"sequenceDiagram\nbox\nloop x\nend\nend\n",
       "Expecting 'end', 'NEWLINE', 'participant', 'participant_actor', 'destroy', got 'loop'"},
      {"sequenceDiagram\nA B\n",
       "Expecting 'SOLID_OPEN_ARROW', 'DOTTED_OPEN_ARROW', 'SOLID_ARROW', 'DOTTED_ARROW', 'SOLID_CROSS', "
       "'DOTTED_CROSS', 'SOLID_POINT', 'DOTTED_POINT', got 'NEWLINE'"},
      {"sequenceDiagram\nparticipant A@{ x: 1 } y\n", "Expecting 'AS', 'NEWLINE', got 'ACTOR'"},
      {"sequenceDiagram\nA->>B\n", "Expecting 'TXT', got 'NEWLINE'"},
      {"sequenceDiagram\nparticipant A@{}\n", "Expecting 'CONFIG_CONTENT', got 'CONFIG_END'"},
      {"sequenceDiagram\nparticipant A@{ x", "Expecting 'CONFIG_END', got '$end'"},
      {"sequenceDiagram\nA()->>+B: x\n", "Expecting 'ACTOR', got '+'"},
  };
  // Only the last line is compared, as the lines above it quote the source and its position.
  for (const auto& c : cases) {
    auto f = failure(c.src);
    ASSERT_TRUE(f) << c.src;
    EXPECT_EQ(lastLine(f->message), c.detail) << c.src;
    EXPECT_EQ(f->code, "syntax") << c.src;
  }
  // The lexer's failure token gives the lexical error at the line feed.
  auto lex = failure("sequenceDiagram\nparticipant\n");
  // Stops the test here if nothing was raised, as the next line reads through the optional.
  ASSERT_TRUE(lex);
  // Compared in full, since a lexical error has no "Expecting" detail. The caret follows 11
  // dashes, the length of "participant", and so points at the line feed.
  EXPECT_EQ(lex->message, "Lexical error on line 2. Unrecognized text.\nparticipant\n-----------^");
  auto inBox = failure("sequenceDiagram\nbox\nactivate\nend\n");
  ASSERT_TRUE(inBox);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(inBox->message.rfind("Parse error on line 3:", 0), 0u) << inBox->message;
}

// Stray characters leave no record, both at the top level and inside a loop. The Errors test
// covers the box, where the same ">" is refused.
TEST(SequenceParser, InvalidLinesPassedOver) {
  EXPECT_EQ(records("sequenceDiagram\n>\n)\nloop x\n>\nend\n"), (V{"loopStart [x]", "loopEnd"}));
}

TEST(SequenceParser, Declarations) {
  // Declaring A twice gives two records, as the parser does not merge names.
  EXPECT_EQ(records("sequenceDiagram\nparticipant A\nparticipant A as Alice\nactor B\n"),
            (V{"addParticipant A draw=participant", "addParticipant A draw=participant as=Alice",
               "addParticipant B draw=actor"}));
  // The config text loses its braces and outer spaces. X has no draw entry because the destroy
  // path returns before Draw is set.
  EXPECT_EQ(records("sequenceDiagram\nparticipant A@{ \"type\": \"queue\" } as Q\ncreate destroy X\n"),
            (V{"addParticipant A draw=participant as=Q config=\"type\": \"queue\"", "createParticipant X"}));
  EXPECT_EQ(records("sequenceDiagram\ndestroy A\n"), (V{"destroyParticipant A"}));
}

TEST(SequenceParser, Messages) {
  // The plus activates the receiver Bob and the minus ends the activation of the sender, again
  // Bob. Participants are repeated for each message.
  EXPECT_EQ(records("sequenceDiagram\nAlice->>+Bob: hi\nBob-->>-Alice: ok\n"),
            (V{"addParticipant Alice", "addParticipant Bob", "addMessage Alice>Bob #0 activate msg=hi",
               "activeStart Bob", "addParticipant Bob", "addParticipant Alice", "addMessage Bob>Alice #1 msg=ok",
               "activeEnd Bob"}));
  // Parentheses on both sides, at the sender and at the receiver give 61, 60 and 59, each followed
  // by the matching connection records.
  EXPECT_EQ(records("sequenceDiagram\nA()->>()B: x\nA()-xB: y\nA-)()B: z\n"),
            (V{"addParticipant A", "addParticipant B", "addMessage A>B #0 activate cc=61 msg=x", "centralConnection B",
               "centralConnectionReverse A", "addParticipant A", "addParticipant B", "addMessage A>B #3 cc=60 msg=y",
               "centralConnectionReverse A", "addParticipant A", "addParticipant B",
               "addMessage A>B #24 activate cc=59 msg=z", "centralConnection B"}));
  // An arrow after the word link makes it an actor name. The wrap mark is taken out of the message
  // text.
  EXPECT_EQ(records("sequenceDiagram\nlink->>B: :wrap: t\n"),
            (V{"addParticipant link", "addParticipant B", "addMessage link>B #0 msg=t"}));
}

TEST(SequenceParser, Blocks) {
  // Two dividers split one alt into three branches, with a single start and a single end record.
  EXPECT_EQ(records("sequenceDiagram\nalt x\nA->>B: 1\nelse y\nA->>B: 2\nelse z\nA->>B: 3\nend\n"),
            (V{"altStart [x]", "addParticipant A", "addParticipant B", "addMessage A>B #0 msg=1", "else [y]",
               "addParticipant A", "addParticipant B", "addMessage A>B #0 msg=2", "else [z]", "addParticipant A",
               "addParticipant B", "addMessage A>B #0 msg=3", "altEnd"}));
  // boxStart prints bare because its heading goes into BoxData, which brief() does not show.
  EXPECT_EQ(records("sequenceDiagram\nloop l\nbox Aqua Team\nparticipant A\nend\nend\n"),
            (V{"loopStart [l]", "boxStart", "addParticipant A draw=participant", "boxEnd", "loopEnd"}));
  // par_over writes the same record names as par and accepts the same divider.
  EXPECT_EQ(records("sequenceDiagram\npar_over p\nand q\nend\ncritical c\noption o\nend\nrect red\nend\n"),
            (V{"parStart [p]", "and [q]", "parEnd", "criticalStart [c]", "option [o]", "criticalEnd",
               "rectStart [red]", "rectEnd"}));
  // Reads the records themselves, as the start code that sets par_over apart is missing from the
  // short form. The list is parStart, parEnd, boxStart, boxEnd, so the box is at 2 and 3. The
  // start holds the colour split off, while the end keeps the whole heading.
  SeqDb db;
  auto list = readSequence("sequenceDiagram\npar_over p\nend\nbox Aqua Team\nend\n", db);
  EXPECT_EQ(list[0].SignalType, 32);
  ASSERT_TRUE(list[2].BoxData);
  EXPECT_EQ(list[2].BoxData->Color, "Aqua");
  EXPECT_EQ(list[3].BoxText, "Aqua Team");
}

// Thousands of dividers stay flat, and blocks nest as deep as the source goes: the open blocks
// are a list, not a recursion.
TEST(SequenceParser, Depth) {
  std::string many = "sequenceDiagram\nalt a\n";
  for (int i = 0; i < 20000; i++) many += "else e\n";
  many += "end\n";
  // One start, 20000 dividers and one end.
  EXPECT_EQ(records(many).size(), 20002u);
  constexpr int deepest = 20000;
  std::string deep = "sequenceDiagram\n";
  for (int i = 0; i < deepest; i++) deep += "loop x\n";
  deep += "A->>B: hi\n";
  for (int i = 0; i < deepest; i++) deep += "end\n";
  // A start and an end for each of the 20000 loops, plus two participants and the message.
  EXPECT_EQ(records(deep).size(), 2u * deepest + 3);
  // The same depth without any end must fail as an ordinary syntax error at the end of the source.
  std::string open = "sequenceDiagram\n";
  for (int i = 0; i < deepest; i++) open += "loop x\n";
  auto f = failure(open);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->code, "syntax") << "an unclosed block, not a limit";
}

TEST(SequenceParser, Autonumber) {
  // A bare autonumber keeps 0/0 and is visible. A start without a step gets step 1, and off
  // differs from the bare form only in visibility.
  EXPECT_EQ(records("sequenceDiagram\nautonumber\nautonumber 10\nautonumber 5 2\nautonumber off\n"),
            (V{"sequenceIndex 0/0", "sequenceIndex 10/1", "sequenceIndex 5/2", "sequenceIndex 0/0 off"}));
}

TEST(SequenceParser, Notes) {
  // Each note follows the records of its actors. The over form fills the pair, twice with A when
  // one name is given, and the side forms fill the single actor.
  EXPECT_EQ(records("sequenceDiagram\nnote over A: t\nnote over A,B: u\nnote left of A: v\nnote right of B: w\n"),
            (V{"addParticipant A", "addNote A,A text=t at=2", "addParticipant A", "addParticipant B",
               "addNote A,B text=u at=2", "addParticipant A", "addNote A text=v at=0", "addParticipant B",
               "addNote B text=w at=1"}));
}

TEST(SequenceParser, TitlesAndAccessibility) {
  SeqDb db;
  // The title loses only one separator, so its second space and the trailing one remain. The
  // accessibility title is trimmed at its ends but keeps the double space inside, and the
  // description also loses the indent of its inner line.
  parseSequence("sequenceDiagram\ntitle  Padded \naccTitle: The  title\naccDescr {\n  one\n    two\n}\n", db);
  EXPECT_EQ(db.Title, " Padded ");
  EXPECT_EQ(db.AccTitle, "The  title");
  EXPECT_EQ(db.AccDescr, "one\ntwo");
  // The form with a colon has its own token, and the colon must not end up in the title.
  SeqDb legacy;
  parseSequence("sequenceDiagram\ntitle: Old\n", legacy);
  EXPECT_EQ(legacy.Title, "Old");
}

}  // namespace
}  // namespace quilan::diagrams::sequence
