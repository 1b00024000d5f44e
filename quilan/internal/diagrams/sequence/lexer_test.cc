/*
 * Pins what the sequence tokenizer yields for short sources, for its search helper and for one
 * very long line. The table test runs each source through a helper that walks the parallel arrays
 * of types and texts and flattens them into one string, so a row shows kinds, texts and order
 * together. The long-input test reads the arrays directly instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "quilan/internal/diagrams/sequence/sequence.h"

namespace quilan::diagrams::sequence {
namespace {

// The tokens as "NAME" or "NAME=text", joined by blanks; the failure token reads "FAIL".
std::string lexed(std::string_view src) {
  Tokens t = tokenize(src);
  std::string out;
  for (size_t i = 0; i < t.types.size(); i++) {
    if (!out.empty()) out += ' ';
    // The failure token is singled out before the lookup, so T_FAIL never serves as an index into
    // TOKEN_NAMES.
    out += t.types[i] == T_FAIL ? "FAIL" : TOKEN_NAMES[t.types[i]];
    // A token without text prints its bare name, as the closing NEWLINE and $end do. Texts go in
    // unescaped: a CONFIG_CONTENT that ends in a blank is followed by two blanks, its own and the
    // separator.
    if (!t.texts[i].empty()) out += "=" + std::string(t.texts[i]);
  }
  return out;
}

TEST(SequenceLexer, Tokens) {
  struct Case {
    const char* src;
    const char* want;
  } cases[] = {
      {"sequenceDiagram\n", "SD=sequenceDiagram NEWLINE=\n NEWLINE $end"},
      {"  \nA", "ACTOR=A NEWLINE $end"},
      {"SEQUENCEDIAGRAM\nParticipant A\n", "SD=SEQUENCEDIAGRAM NEWLINE=\n participant=Participant ACTOR=A NEWLINE=\n NEWLINE $end"},
      {"endless\nend2\nend\n", "ACTOR=endless NEWLINE=\n ACTOR=end2 NEWLINE=\n end=end NEWLINE=\n NEWLINE $end"},
      {"autonumber 10 5", "autonumber=autonumber NUM=10 ACTOR=5 NEWLINE $end"},
      {"1.5 \n", "NUM=1.5 NEWLINE $end"},
      {"1.555 \n", "ACTOR=1.555 NEWLINE=\n NEWLINE $end"},
      {"participant Alice as Al\n", "participant=participant ACTOR=Alice AS=as restOfLine=Al NEWLINE=\n NEWLINE $end"},
      {"participant A@{ type: database } as B\n",
       "participant=participant ACTOR=A CONFIG_START=@{ CONFIG_CONTENT= type: database  CONFIG_END=} AS=as "
       "restOfLine=B NEWLINE=\n NEWLINE $end"},
      {"participant A # x: y\n", "participant=participant ACTOR=A NEWLINE=\n NEWLINE $end"},
      {"participant A # x\n", "participant=participant ACTOR=A # x NEWLINE=\n NEWLINE $end"},
      {"participant\n", "participant=participant FAIL"},
      {"participant A\n@{", "participant=participant ACTOR=A FAIL"},
      {"Alice-)Bob: hi", "ACTOR=Alice SOLID_POINT=-) ACTOR=Bob TXT=: hi NEWLINE $end"},
      {"A->>B: issue #5; more\n", "ACTOR=A SOLID_ARROW=->> ACTOR=B TXT=: issue  NEWLINE=\n NEWLINE $end"},
      {"title My chart\n", "title=title My chart NEWLINE=\n NEWLINE $end"},
      {"title\n", "NEWLINE=\n NEWLINE $end"},
      {"title:x\n", "ACTOR=title TXT=:x NEWLINE=\n NEWLINE $end"},
      {"title: Legacy\n", "legacy_title=title: Legacy NEWLINE=\n NEWLINE $end"},
      {"accDescr {\nsome", "acc_descr_multiline_value=some acc_descr_multiline_value $end"},
      {"accTitle: The title\n", "acc_title=accTitle:  acc_title_value=The title NEWLINE=\n NEWLINE $end"},
      {"links Alice: {}\n", "links=links ACTOR=Alice TXT=: {} NEWLINE=\n NEWLINE $end"},
      {"links: x\n", "ACTOR=links TXT=: x NEWLINE=\n NEWLINE $end"},
      {"Web-Server->>A/B(x): t\n",
       "ACTOR=Web-Server SOLID_ARROW=->> ACTOR=A/B(x) TXT=: t NEWLINE=\n NEWLINE $end"},
      {"A--)B: t\n", "ACTOR=A DOTTED_POINT=--) ACTOR=B TXT=: t NEWLINE=\n NEWLINE $end"},
      {"A<<-->>B: t\n", "ACTOR=A BIDIRECTIONAL_DOTTED_ARROW=<<-->> ACTOR=B TXT=: t NEWLINE=\n NEWLINE $end"},
      {"A//--B: t\n", "ACTOR=A STICK_ARROW_TOP_REVERSE_DOTTED=//-- ACTOR=B TXT=: t NEWLINE=\n NEWLINE $end"},
      {"A()->>+B: t\n", "ACTOR=A ()=() SOLID_ARROW=->> +=+ ACTOR=B TXT=: t NEWLINE=\n NEWLINE $end"},
      {"loop Every day # c\nend\n", "loop=loop restOfLine=Every day  NEWLINE=\n end=end NEWLINE=\n NEWLINE $end"},
      {"note left of A: x\n", "note=note left_of=left of ACTOR=A TXT=: x NEWLINE=\n NEWLINE $end"},
      {")\n", "INVALID=) NEWLINE=\n NEWLINE $end"},
      {"A; B->>C: x", "ACTOR=A NEWLINE=; ACTOR=B SOLID_ARROW=->> ACTOR=C TXT=: x NEWLINE $end"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the source is
  // printed to tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(lexed(c.src), c.want) << c.src;
}

TEST(SequenceLexer, IndexFrom) {
  // Results count from the start of the text, not from the given position: searching from 2 finds
  // the second brace at 3. A negative start acts as 0, and a start past the end, 5 in a text of 4,
  // finds nothing.
  EXPECT_EQ(indexFrom("a}b}", "}", 0), 1);
  EXPECT_EQ(indexFrom("a}b}", "}", 2), 3);
  EXPECT_EQ(indexFrom("a}b}", "}", -5), 1);
  EXPECT_EQ(indexFrom("a}b}", "}", 5), -1);
  EXPECT_EQ(indexFrom("ab", "}", 0), -1);
}

// Long inputs take one pass: a megabyte line and many lines stay linear.
TEST(SequenceLexer, LongInput) {
  std::string big = "sequenceDiagram\nA->>B: " + std::string(1 << 20, 'x') + "\n";
  Tokens t = tokenize(big);
  // The nine are SD, NEWLINE, ACTOR, SOLID_ARROW, ACTOR, TXT, NEWLINE, the empty NEWLINE and $end.
  // ASSERT stops here on a mismatch because the next line indexes the array.
  ASSERT_EQ(t.types.size(), 9u);
  // Index 5 is the TXT token, whose text holds the colon and the blank besides the 1,048,576
  // letters.
  EXPECT_EQ(t.texts[5].size(), (1u << 20) + 2);
}

}  // namespace
}  // namespace quilan::diagrams::sequence
