/*
 * Turns sequence diagram source into a flat list of statement records, moving one cursor forward
 * over a token list. Control runs from run(), which checks the header, through statement(), which
 * picks a reader by the current token and is called again until it returns false. Blocks become
 * start and end records in the same list, and the stack of open frames decides which dividers and
 * statements are accepted at each point. Titles and accessibility texts skip the list and go
 * straight to the database. The first token that does not fit throws, so a list is returned only
 * for a source read to its end.
 */
#include <string>
#include <vector>

#include "base/utf8.h"
#include "quilan/internal/diagrams/sequence/sequence.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::sequence {

namespace {

// Block kinds of the frames.
enum { kTop, kBox, kLoop, kRect, kOpt, kBreak, kAlt, kPar, kCritical };

// What an opening keyword needs to write its records and to be matched later by its dividers and
// its end.
struct BlockKind {
  int kind;
  const char* name;  // the records' prefix: name + "Start", name + "End"
  // Signal types of the start and end records. The gap in alt (12, 14), par (19, 21) and critical
  // (27, 29) is the code divider() writes: 13, 20 and 28.
  int start, end;
};

// The descriptors are static, so a Frame can keep a bare pointer to one. par_over shares kind and
// name with par and differs only in its start code, 32 against 19, so it also accepts "and"
// dividers and ends with 21. A token that opens no block gives null.
const BlockKind* blockOf(int tok) {
  static const BlockKind box{kBox, "box", 0, 0}, loop{kLoop, "loop", 10, 11}, rect{kRect, "rect", 22, 23},
      opt{kOpt, "opt", 15, 16}, brk{kBreak, "break", 30, 31}, alt{kAlt, "alt", 12, 14}, par{kPar, "par", 19, 21},
      parOver{kPar, "par", 32, 21}, critical{kCritical, "critical", 27, 29};
  switch (tok) {
    case T_box: return &box;
    case T_loop: return &loop;
    case T_rect: return &rect;
    case T_opt: return &opt;
    case T_break: return &brk;
    case T_alt: return &alt;
    case T_par: return &par;
    case T_par_over: return &parOver;
    case T_critical: return &critical;
    default: return nullptr;
  }
}

// The signal type of an arrow token, or -1 for any other token, which readMessage() turns into the
// error listing the arrows.
int signalOf(int tok) {
  switch (tok) {
    case T_SOLID_ARROW: return 0;
    case T_DOTTED_ARROW: return 1;
    case T_SOLID_CROSS: return 3;
    case T_DOTTED_CROSS: return 4;
    case T_SOLID_OPEN_ARROW: return 5;
    case T_DOTTED_OPEN_ARROW: return 6;
    case T_SOLID_POINT: return 24;
    case T_DOTTED_POINT: return 25;
    case T_BIDIRECTIONAL_SOLID_ARROW: return 33;
    case T_BIDIRECTIONAL_DOTTED_ARROW: return 34;
    default:
      // These four ranges count from the first token of a run of four, so they depend on the order
      // of the Tok enum. T_STICK_ARROW_TOP is third in its run and gives 41 + 2 = 43. The runs
      // cover 41-44, 51-54, 45-48 and 55-58 without overlap.
      if (tok >= T_SOLID_ARROW_TOP && tok <= T_STICK_ARROW_BOTTOM) return 41 + (tok - T_SOLID_ARROW_TOP);
      if (tok >= T_SOLID_ARROW_TOP_DOTTED && tok <= T_STICK_ARROW_BOTTOM_DOTTED)
        return 51 + (tok - T_SOLID_ARROW_TOP_DOTTED);
      if (tok >= T_SOLID_ARROW_TOP_REVERSE && tok <= T_STICK_ARROW_BOTTOM_REVERSE)
        return 45 + (tok - T_SOLID_ARROW_TOP_REVERSE);
      if (tok >= T_SOLID_ARROW_TOP_REVERSE_DOTTED && tok <= T_STICK_ARROW_BOTTOM_REVERSE_DOTTED)
        return 55 + (tok - T_SOLID_ARROW_TOP_REVERSE_DOTTED);
      return -1;
  }
}

constexpr std::string_view kArrows =
    "'SOLID_OPEN_ARROW', 'DOTTED_OPEN_ARROW', 'SOLID_ARROW', 'DOTTED_ARROW', 'SOLID_CROSS', 'DOTTED_CROSS', "
    "'SOLID_POINT', 'DOTTED_POINT'";

struct Frame {
  const BlockKind* block = nullptr;  // null at the top level
  // The heading as written after the keyword, kept until close() because the end record of a box
  // carries it.
  std::string text;
};

struct Parser {
  std::string_view src;
  SeqDb* db = nullptr;
  Tokens t;
  size_t i = 0;
  // Open blocks, innermost last. run() pushes an entry with a null block first, so back() is valid
  // throughout and a size of 1 means no block is open.
  std::vector<Frame> frames;
  std::vector<SeqStatement> out;

  int kind() const { return t.types[i]; }
  std::string_view text() const { return t.texts[i]; }
  // Stays on the last token instead of running past it, so kind() and text() remain in range at
  // the end of the source.
  void next() {
    if (i + 1 < t.types.size()) i++;
  }

  // Throws at the start of the current token, so callers must not step past the offending token
  // first. If that token is the lexer's T_FAIL, the expected list is dropped and a lexical error
  // is raised in place of the "Expecting ..., got ..." detail.
  [[noreturn]] void fail(std::string_view expected) const {
    size_t at = static_cast<size_t>(t.starts[i]);
    if (kind() == T_FAIL) throw types::OrvyException{types::SyntaxError("sequence", src, at, "", true)};
    std::string detail = "Expecting " + std::string(expected) + ", got '" + TOKEN_NAMES[kind()] + "'";
    throw types::OrvyException{types::SyntaxError("sequence", src, at, detail, false)};
  }
  // Consumes a token of the given type or fails. The returned view is a slice of the source, so it
  // stays usable after next().
  std::string_view expect(int typ) {
    if (kind() != typ) fail("'" + std::string(TOKEN_NAMES[typ]) + "'");
    std::string_view s = text();
    next();
    return s;
  }
  // The word link is a keyword and also a possible actor name, so both token types count as an id.
  bool isId() const { return kind() == T_ACTOR || kind() == T_link; }
  SeqStatement participant(std::string_view id) {
    SeqStatement s;
    s.Type = "addParticipant";
    s.Actor = std::string(id);
    return s;
  }
  // Reads a name and returns it as an addParticipant record. Messages, notes and menus push such a
  // record ahead of their own, so a name needs no earlier declaration to reach the list.
  SeqStatement actor() {
    if (!isId()) fail("'ACTOR'");
    SeqStatement s = participant(text());
    next();
    return s;
  }
  // Reads the text after a statement. The token still holds its leading colon, which substr(1)
  // drops after trimming, so ": hi" becomes " hi" before extractWrap(). The trimmed token must
  // have at least one character, as substr(1) throws on an empty view.
  SeqText text2() {
    std::string_view s = js::Trim(expect(T_TXT));
    return extractWrap(s.substr(1));
  }
  void endOfLine() { expect(T_NEWLINE); }

  // Reads a participant, actor or destroy line including its line feed. It returns the record
  // rather than pushing it, because the create branch of statement() still replaces the type.
  SeqStatement readDeclaration() {
    int kw = kind();
    next();
    if (kw == T_destroy) {
      SeqStatement s = actor();
      expect(T_NEWLINE);
      s.Type = "destroyParticipant";
      return s;
    }
    // Noted before actor() consumes the token: a config block is accepted after an ordinary name
    // but not after the word link used as a name.
    bool named = kind() == T_ACTOR;
    SeqStatement s = actor();
    if (kind() == T_CONFIG_START && named) {
      next();
      std::string_view c = expect(T_CONFIG_CONTENT);
      expect(T_CONFIG_END);
      s.Config = std::string(js::Trim(c));
    }
    s.Draw = kw == T_participant ? "participant" : "actor";
    if (kind() == T_AS) {
      next();
      std::string_view d = expect(T_restOfLine);
      expect(T_NEWLINE);
      s.Description = extractWrap(d);
    } else if (kind() == T_NEWLINE) {
      next();
    } else {
      fail("'AS', 'NEWLINE'");
    }
    return s;
  }

  // Pushes a record that needs no more than a type, a signal type and an actor.
  void record(std::string type, int signal, std::string actor = {}) {
    SeqStatement s;
    s.Type = std::move(type);
    s.SignalType = signal;
    s.Actor = std::move(actor);
    out.push_back(std::move(s));
  }

  // Reads the rest of a message, starting just after the sender's name. The records go out as
  // sender, receiver, message, then the activation or connection records that follow from its
  // marks.
  void readMessage(SeqStatement sender) {
    bool leading = false;
    if (kind() == T_PARENS) {
      leading = true;
      next();
    }
    int signal = signalOf(kind());
    if (signal < 0) fail(kArrows);
    next();
    int mark = kind();
    bool trailing = false, plus = false, minus = false;
    if (mark == T_PARENS) {
      trailing = true;
      // After leading parentheses a plus or minus is not consumed, so "A()->>+B: x" fails in
      // actor() with "Expecting 'ACTOR', got '+'".
      next();
    } else if (!leading && (mark == T_PLUS || mark == T_MINUS)) {
      plus = mark == T_PLUS;
      minus = mark == T_MINUS;
      next();
    }
    SeqStatement receiver = actor();
    SeqText msg = text2();
    SeqStatement m;
    m.Type = "addMessage";
    m.From = sender.Actor;
    m.To = receiver.Actor;
    m.SignalType = signal;
    m.Msg = std::move(msg);
    // Copies for the follow-up records, since sender, receiver and m have been moved away by the
    // time those are written.
    std::string from = sender.Actor, to = receiver.Actor;
    out.push_back(std::move(sender));
    out.push_back(std::move(receiver));
    if (leading) {
      m.Activate = trailing;
      // 59 marks parentheses at the receiver, 60 at the sender and 61 at both. "A()->>()B"
      // therefore gives a message with 61, then a 59 record for B and a 60 record for A.
      m.CentralConnection = trailing ? 61 : 60;
      out.push_back(std::move(m));
      if (trailing) record("centralConnection", 59, to);
      record("centralConnectionReverse", 60, from);
    } else if (plus) {
      m.Activate = true;
      out.push_back(std::move(m));
      record("activeStart", 17, to);
    } else if (minus) {
      out.push_back(std::move(m));
      // A minus ends the activation of the sender, while a plus starts one for the receiver.
      record("activeEnd", 18, from);
    } else if (trailing) {
      m.Activate = true;
      m.CentralConnection = 59;
      out.push_back(std::move(m));
      record("centralConnection", 59, to);
    } else {
      out.push_back(std::move(m));
    }
  }

  void note() {
    next();
    int placement = kind();
    if (placement != T_over && placement != T_left_of && placement != T_right_of)
      fail("'over', 'left_of', 'right_of'");
    next();
    SeqStatement first = actor();
    SeqStatement n;
    n.Type = "addNote";
    if (placement == T_over) {
      // A note over one actor names it twice, so "over A" gives the pair A, A and readers of
      // ActorPair find two entries in either case.
      std::string a = first.Actor, b = a;
      out.push_back(std::move(first));
      if (kind() == T_COMMA) {
        next();
        SeqStatement second = actor();
        b = second.Actor;
        out.push_back(std::move(second));
      }
      n.Placement = 2;
      n.ActorPair = {a, b};
    } else {
      // Placement codes are 0 for left of, 1 for right of and 2 for over. A comma is not taken
      // here, so a second name after left of or right of fails in text2().
      n.Placement = placement == T_left_of ? 0 : 1;
      n.Actor = first.Actor;
      out.push_back(std::move(first));
    }
    n.Text = text2();
    out.push_back(std::move(n));
    endOfLine();
  }

  // Without numbers, index and step stay 0. "autonumber 10" gives 10 with step 1, "autonumber 5 2"
  // gives 5 with step 2, and a third number fails the line feed check.
  void autonumber() {
    next();
    SeqStatement s;
    s.Type = "sequenceIndex";
    s.SignalType = 26;
    s.SequenceVisible = true;
    if (kind() == T_NUM) {
      s.SequenceIndex = js::Number(text());
      next();
      if (kind() == T_NUM) {
        s.SequenceIndexStep = js::Number(text());
        next();
      } else {
        s.SequenceIndexStep = 1;
      }
    } else if (kind() == T_off) {
      s.SequenceVisible = false;
      next();
    }
    if (kind() != T_NEWLINE) fail("'NEWLINE', 'NUM', 'off'");
    next();
    out.push_back(std::move(s));
  }

  // Shared by links, link, properties and details, which differ only in the record type the caller
  // passes.
  void menu(const char* type) {
    next();
    SeqStatement who = actor();
    SeqText body = text2();
    SeqStatement s;
    s.Type = type;
    s.Actor = who.Actor;
    s.Text = std::move(body);
    out.push_back(std::move(who));
    out.push_back(std::move(s));
    endOfLine();
  }

  // Writes the start record and pushes the frame. The caller must have checked the token, as the
  // result of blockOf() is used without a null test.
  void open() {
    const BlockKind* b = blockOf(kind());
    next();
    // An owned copy, because it moves into the frame once the start record has been built from it.
    std::string rest(expect(T_restOfLine));
    SeqStatement s;
    s.Type = std::string(b->name) + "Start";
    s.SignalType = b->start;
    if (b->kind == kBox) {
      s.BoxData = ParseBoxData(rest);
    } else {
      s.BlockText = extractWrap(rest);
    }
    out.push_back(std::move(s));
    frames.push_back({b, std::move(rest)});
  }

  // Writes a divider into the innermost block and pushes no frame, so any number of them leaves
  // the depth unchanged. The block must be of the matching kind: "and" directly inside a loop
  // fails, even if a par lies further out.
  void divider(int tok) {
    int want = tok == T_else ? kAlt : tok == T_and ? kPar : kCritical;
    const Frame& f = frames.back();
    if (!f.block || f.block->kind != want) fail("'end'");
    next();
    std::string_view rest = expect(T_restOfLine);
    SeqStatement s;
    s.Type = tok == T_else ? "else" : tok == T_and ? "and" : "option";
    s.SignalType = tok == T_else ? 13 : tok == T_and ? 20 : 28;
    s.BlockText = extractWrap(rest);
    out.push_back(std::move(s));
  }

  // Writes the end record of the innermost block. Callers ensure that the frame has a block, since
  // the bottom frame must stay and its block is null.
  void close() {
    next();
    Frame f = std::move(frames.back());
    frames.pop_back();
    SeqStatement s;
    s.Type = std::string(f.block->name) + "End";
    s.SignalType = f.block->end;
    if (f.block->kind == kBox) s.BoxText = f.text;
    out.push_back(std::move(s));
  }

  // A box takes declarations, blank lines and its end. Messages, nested blocks and T_INVALID
  // tokens fail here, although statement() skips T_INVALID elsewhere.
  void boxStatement() {
    switch (kind()) {
      case T_participant:
      case T_participant_actor:
      case T_destroy:
        out.push_back(readDeclaration());
        return;
      case T_NEWLINE:
        next();
        return;
      case T_end:
        close();
        return;
      default:
        fail("'end', 'NEWLINE', 'participant', 'participant_actor', 'destroy'");
    }
  }

  // Cuts "title" (5 bytes) or "title:" (6 bytes) off the token, then one separator, decoded as
  // UTF-8 because it may take several bytes. Further spaces are kept: "title  Padded" gives "
  // Padded".
  std::string_view titleText(std::string_view tok, bool legacy) {
    std::string_view rest = tok.substr(legacy ? 6 : 5);
    return rest.substr(base::utf8::Decode(rest).size);  // the one separator character
  }

  // False at the end of the source.
  bool statement() {
    // Tested before the switch so that the narrower rules of a box replace the general ones.
    if (frames.back().block && frames.back().block->kind == kBox) {
      if (kind() == T_END) fail("'end', 'NEWLINE', 'participant', 'participant_actor', 'destroy'");
      boxStatement();
      return true;
    }
    int k = kind();
    switch (k) {
      case T_END:
        if (frames.size() > 1) fail("'end'");
        return false;
      case T_NEWLINE:
      case T_INVALID:
        next();
        return true;
      case T_participant:
      case T_participant_actor:
      case T_destroy:
        out.push_back(readDeclaration());
        return true;
      case T_create: {
        next();
        if (kind() != T_participant && kind() != T_participant_actor && kind() != T_destroy)
          fail("'participant', 'participant_actor', 'destroy'");
        SeqStatement s = readDeclaration();
        // Overrides whatever type the declaration set, so "create destroy X" yields
        // createParticipant.
        s.Type = "createParticipant";
        out.push_back(std::move(s));
        return true;
      }
      case T_box:
      case T_loop:
      case T_rect:
      case T_opt:
      case T_alt:
      case T_par:
      case T_par_over:
      case T_critical:
      case T_break:
        open();
        return true;
      case T_else:
      case T_and:
      case T_option:
        divider(k);
        return true;
      case T_end:
        // With no block open there is nothing to close, and close() would pop the bottom frame.
        if (frames.size() == 1) fail("'NEWLINE', 'EOF'");
        close();
        return true;
      case T_autonumber:
        autonumber();
        return true;
      case T_activate:
      case T_deactivate: {
        // Unlike a message or note, this adds no addParticipant record for the name.
        next();
        if (!isId()) fail("'ACTOR'");
        std::string id(text());
        next();
        if (kind() != T_NEWLINE) fail("'NEWLINE'");
        next();
        record(k == T_activate ? "activeStart" : "activeEnd", k == T_activate ? 17 : 18, id);
        return true;
      }
      case T_title:
      case T_legacy_title:
        // Written to db at once, so the title is set even if a later line raises an error. The
        // line feed is left for the next call to skip.
        db->SetDiagramTitle(titleText(text(), k == T_legacy_title));
        next();
        return true;
      case T_acc_title:
        next();
        if (kind() != T_acc_title_value) fail("'acc_title_value'");
        db->SetAccTitle(js::Trim(text()));
        next();
        return true;
      case T_acc_descr:
        next();
        if (kind() != T_acc_descr_value) fail("'acc_descr_value'");
        db->SetAccDescription(js::Trim(text()));
        next();
        return true;
      case T_acc_descr_multiline_value:
        db->SetAccDescription(js::Trim(text()));
        next();
        return true;
      case T_note:
        note();
        return true;
      case T_links:
        menu("addLinks");
        return true;
      case T_properties:
        menu("addProperties");
        return true;
      case T_details:
        menu("addDetails");
        return true;
      case T_link:
        // One token of lookahead tells the two uses apart: "link A: ..." is a menu entry, while in
        // "link->>B: hi" the word is the sender. The end tokens added by run() keep i + 1 in
        // range.
        if (t.types[i + 1] == T_ACTOR || t.types[i + 1] == T_link) {
          menu("addALink");
          return true;
        }
        [[fallthrough]];
      case T_ACTOR: {
        SeqStatement sender = participant(text());
        next();
        readMessage(std::move(sender));
        if (kind() != T_NEWLINE) fail("'NEWLINE'");
        next();
        return true;
      }
      default:
        fail("'NEWLINE', 'ACTOR', 'participant', 'note', 'end'");
    }
  }

  std::vector<SeqStatement> run() {
    t = tokenize(src);
    // The padding gives the parser an end token to stop on and keeps the lookahead in statement()
    // within the vectors. Its offset is the source length, so errors at the end point there.
    for (int k = 0; k < 4; k++) {
      t.types.push_back(T_END);
      t.texts.push_back({});
      t.starts.push_back(static_cast<int64_t>(src.size()));
    }
    // About one record per two tokens: one reallocation at most on long sources.
    out.reserve(t.types.size() / 2 + 8);
    while (kind() == T_NEWLINE) next();
    // Only line feeds may come before the header. An empty source fails here with "Expecting 'SD',
    // got '$end'".
    if (kind() != T_SD) fail("'SD'");
    next();
    frames.push_back({});
    while (statement()) {
    }
    // out is a member, so without the move the whole list would be copied.
    return std::move(out);
  }
};

}  // namespace

// The records own their strings, so they stay valid after the source and the parser are gone.
std::vector<SeqStatement> readSequence(std::string_view src, SeqDb& db) {
  Parser p;
  p.src = src;
  p.db = &db;
  return p.run();
}

// The whole source is read before Apply() runs, so a syntax error leaves no statement record
// applied.
void parseSequence(std::string_view src, SeqDb& db) { db.Apply(readSequence(src, db)); }

}  // namespace quilan::diagrams::sequence
