/*
 * Declares the data that passes from one stage of the sequence kind to the next. tokenize() cuts
 * the source into Tokens, readSequence() turns these into SeqStatement records, and SeqDb::Apply()
 * takes the records into the model. Drawing receives that model as const. Token texts point into
 * the source, which must outlive them, while statements and the model own their strings.
 */
#pragma once

// The sequence diagram kind: a hand-written lexer, a parser into statement records, the model
// those records build, and the drawing with its width fitting.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quilan/internal/js/number.h"
#include "quilan/internal/types/types.h"

namespace quilan::diagrams::sequence {

// Token types, in the order of TOKEN_NAMES.
enum Tok : int {
  // The runs of four from T_SOLID_ARROW_TOP on must stay together and in this order, because the
  // parser computes signal types from the distance to the first of each run. T_COUNT stays last,
  // as it gives the size of TOKEN_NAMES.
  T_END, T_FAIL, T_INVALID, T_NEWLINE, T_SD, T_create, T_box, T_restOfLine, T_end, T_autonumber, T_NUM,
  T_off, T_activate, T_deactivate, T_title, T_legacy_title, T_acc_title, T_acc_title_value, T_acc_descr,
  T_acc_descr_value, T_acc_descr_multiline_value, T_loop, T_rect, T_opt, T_alt, T_par, T_par_over,
  T_critical, T_break, T_option, T_and, T_else, T_participant, T_AS, T_participant_actor, T_destroy, T_note,
  T_over, T_links, T_link, T_properties, T_details, T_COMMA, T_left_of, T_right_of, T_PLUS, T_MINUS,
  T_PARENS, T_ACTOR, T_CONFIG_START, T_CONFIG_CONTENT, T_CONFIG_END, T_TXT, T_SOLID_OPEN_ARROW,
  T_DOTTED_OPEN_ARROW, T_SOLID_ARROW, T_BIDIRECTIONAL_SOLID_ARROW, T_DOTTED_ARROW,
  T_BIDIRECTIONAL_DOTTED_ARROW, T_SOLID_CROSS, T_DOTTED_CROSS, T_SOLID_POINT, T_DOTTED_POINT,
  T_SOLID_ARROW_TOP, T_SOLID_ARROW_BOTTOM, T_STICK_ARROW_TOP, T_STICK_ARROW_BOTTOM, T_SOLID_ARROW_TOP_DOTTED,
  T_SOLID_ARROW_BOTTOM_DOTTED, T_STICK_ARROW_TOP_DOTTED, T_STICK_ARROW_BOTTOM_DOTTED, T_SOLID_ARROW_TOP_REVERSE,
  T_SOLID_ARROW_BOTTOM_REVERSE, T_STICK_ARROW_TOP_REVERSE, T_STICK_ARROW_BOTTOM_REVERSE,
  T_SOLID_ARROW_TOP_REVERSE_DOTTED, T_SOLID_ARROW_BOTTOM_REVERSE_DOTTED, T_STICK_ARROW_TOP_REVERSE_DOTTED,
  T_STICK_ARROW_BOTTOM_REVERSE_DOTTED, T_COUNT
};

// Indexed by token type. The parser puts these names into its error messages, where T_END reads
// "$end".
extern const char* const TOKEN_NAMES[T_COUNT];

// Three parallel lists: one index describes one token in all of them, so anything that adds a
// token must extend all three, as the parser does with its end tokens.
struct Tokens {
  std::vector<int> types;
  std::vector<std::string_view> texts;  // slices of the source
  // Offsets into the source, used to place syntax errors.
  std::vector<int64_t> starts;
};

Tokens tokenize(std::string_view src);
int64_t indexFrom(std::string_view s, std::string_view sub, int64_t from);

// A text with its optional wrap mark ("wrap:" true, "nowrap:" false).
struct SeqText {
  std::string Text;
  std::optional<bool> Wrap;
  bool operator==(const SeqText&) const = default;
};
// Separates the mark from the text. A message written as ": :wrap: t" reaches this without its
// first colon and yields the text "t".
SeqText extractWrap(std::string_view raw);

struct SeqBoxData {
  std::optional<std::string> Text;
  std::string Color = "transparent";
  std::optional<bool> Wrap;
};
// Splits a box heading into colour and text. "Aqua Team" gives the colour "Aqua".
SeqBoxData ParseBoxData(std::string_view heading);
bool isCssColor(std::string_view color);

// One flat record for every kind of statement. Type says which fields count, and the rest keep
// their defaults, so a default value alone does not show that a field was given.
struct SeqStatement {
  std::string Type;
  std::string Actor;
  // Set for notes placed over actors and then holds two names, the same one twice for a single
  // actor. Notes to a side use Actor.
  std::vector<std::string> ActorPair;
  std::string Draw;
  std::optional<SeqText> Description;
  std::optional<std::string> Config;
  // The numeric code of the arrow, block edge, divider or activation. It stays 0 for records
  // without a code, and 0 is also the code of the solid arrow.
  int SignalType = 0;
  std::string From, To;
  std::optional<SeqText> Msg;
  bool Activate = false;
  // 0 for none, 59 for the receiver's end, 60 for the sender's and 61 for both.
  int CentralConnection = 0;
  // 0 is left of, 1 right of and 2 over, so it has meaning only in an addNote record.
  int Placement = 0;
  std::optional<SeqText> Text;
  std::optional<SeqBoxData> BoxData;
  // The unsplit heading, set on the end record of a box, while BoxData is set on its start record.
  std::string BoxText;
  std::optional<SeqText> BlockText;  // the loop, opt, alt, par, critical, option, break or rect text
  // Both stay 0 for an autonumber line without numbers. A start given alone gets step 1.
  double SequenceIndex = 0, SequenceIndexStep = 0;
  bool SequenceVisible = false;
};

struct SeqBox {
  std::optional<std::string> Name;
  bool Wrap = false;
  std::string Fill = "transparent";
  std::vector<std::string> ActorKeys;
};

struct SeqActor {
  // Shared, because SeqDb also holds boxes in its list and as the current one.
  std::shared_ptr<SeqBox> Box;
  std::string Name, Description;
  bool Wrap = false;
  std::string PrevActor, NextActor;
  // The transparent comparison allows lookup by string_view without building a string.
  std::map<std::string, js::Value, std::less<>> Links, Properties;
  std::string Details;
  std::string Type;
};

// Actors by id next to a separate list of ids, since an unordered_map has no order of its own to
// rely on.
class actorMap {
 public:
  const SeqActor* Get(std::string_view id) const;
  SeqActor* Get(std::string_view id);
  void Set(const std::string& id, SeqActor actor);
  size_t Len() const { return keys.size(); }
  // Len() counts this list and not the map, so the two must hold the same ids.
  std::vector<std::string> keys;

 private:
  std::unordered_map<std::string, SeqActor> m;
};

struct SeqNumbering {
  double Start = 0, Step = 0;
  bool Visible = false;
};

struct SeqMessage {
  std::string ID;
  std::optional<std::string> From, To;
  std::string Message;
  std::optional<SeqNumbering> Numbering;
  bool Wrap = false;
  int Type = 0;
  bool Activate = false;
  // Starts at -1 because 0, 1 and 2 are the parser's note placements.
  int Placement = -1;
  int CentralConnection = 0;
};

struct SeqNote {
  std::vector<std::string> Actor;
  int Placement = 0;
  std::string Message;
  bool Wrap = false;
};

struct SeqDbOptions {
  // Unset differs from false here: a set value wins over SequenceWrap, and an unset one defers to
  // it.
  std::optional<bool> Wrap;
  bool SequenceWrap = false;
};

class SeqDb {
 public:
  explicit SeqDb(SeqDbOptions options = {}) : wrapEnabled(options.Wrap), sequenceWrap(options.SequenceWrap) {}

  actorMap Actors;
  std::map<std::string, int, std::less<>> CreatedActors, DestroyedActors;
  std::vector<std::shared_ptr<SeqBox>> Boxes;
  std::vector<SeqMessage> Messages;
  std::vector<SeqNote> Notes;
  std::string Title, AccTitle, AccDescr;

  void Apply(const std::vector<SeqStatement>& statements);
  void SetAccTitle(std::string_view t);
  void SetAccDescription(std::string_view t);
  // Stores the text as given, so spaces the parser leaves around a title are kept.
  void SetDiagramTitle(std::string_view t) { Title = t; }
  // With Wrap false and SequenceWrap true the result is false, as the explicit choice comes first.
  bool autoWrap() const { return wrapEnabled ? *wrapEnabled : sequenceWrap; }

 private:
  void applyOne(const SeqStatement& s);
  void addActor(const std::string& id, const std::string& name, std::optional<SeqText> description,
                const std::optional<std::string>& typ, const std::optional<std::string>& metadata);
  void addSignal(const std::optional<std::string>& from, const std::optional<std::string>& to,
                 const std::optional<SeqText>& message, int typ, bool activate, int central);
  void addNote(const std::vector<std::string>& actors, int placement, const SeqText& message);
  void addBox(const SeqBoxData& data);
  void addEntries(const std::string& id, const SeqText& text, bool properties);
  void addALink(const std::string& id, const SeqText& text);

  std::string prevActor;
  std::shared_ptr<SeqBox> currentBox;
  std::string lastCreated, lastDestroyed;
  std::optional<bool> wrapEnabled;
  bool sequenceWrap = false;
  std::unordered_map<std::string, int> active;
};

// The statement records of a source, in order, flattened; sets the title and accessibility
// texts of db. Raises the diagram error of the first syntax error.
std::vector<SeqStatement> readSequence(std::string_view src, SeqDb& db);
// Reads the source to its end and then applies the records to db, so they are applied all together
// or, after a syntax error, not at all.
void parseSequence(std::string_view src, SeqDb& db);

// The message counter step as the drawing writes it.
double nextNumber(double counter, double step);

types::Rendered draw(const SeqDb& db, const types::ConfigMap& config, const types::RenderOptions& options, bool tight,
                     double hold, bool byNeed);
types::Rendered renderSequence(const SeqDb& db, const types::ConfigMap& config, const types::RenderOptions& options);

// Fills the sequence kind's registry record.
void Install(types::Diagram& record);

}  // namespace quilan::diagrams::sequence
