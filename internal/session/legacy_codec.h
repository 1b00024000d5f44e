#pragma once

// The self-describing binary encoding of the older daemon protocol: a stream of counted
// messages holding type definitions and then one value, with field names on the wire.
// Every payload passes checkPayloadNesting before it is decoded, so a hostile payload cannot
// nest values or define types without limit.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kelvo::session {

// Predefined type ids.
inline constexpr int64_t kGobBool = 1;
inline constexpr int64_t kGobInt = 2;
inline constexpr int64_t kGobUint = 3;
inline constexpr int64_t kGobFloat = 4;
inline constexpr int64_t kGobBytes = 5;
inline constexpr int64_t kGobString = 6;
inline constexpr int64_t kGobComplex = 7;
inline constexpr int64_t kGobInterface = 8;
inline constexpr int64_t kGobFirstUserID = 64;
inline constexpr int64_t kGobMaxTypeID = 2147483647;

// Limits of the scanner.
inline constexpr int kPayloadMaxDepth = 1024;
inline constexpr int kPayloadMaxTypes = 1024;

const base::Error& errPayloadNested();
const base::Error& errPayloadTypes();
const base::Error& errPayloadMalformed();

// The bounded scan every payload passes before decoding.
base::Status checkPayloadNesting(std::string_view payload);

struct GobField;

// A decoded value, kept generic; records are matched to C++ fields by name.
struct GobValue {
  enum class Kind { kAbsent, kBool, kInt, kUint, kFloat, kBytes, kString, kComplex, kList,
                    kMap, kRecord, kInterface, kCustom };
  Kind kind = Kind::kAbsent;
  bool b = false;
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0, f2 = 0;
  std::string s;                  // bytes, text, custom bytes, an interface's type name
  std::vector<GobValue> elems;    // list elements; map keys and elements alternating;
                                  // an interface's one value
  std::vector<GobField> fields;   // record fields present

  const GobValue* Field(std::string_view name) const;
};

struct GobField {
  std::string name;
  GobValue value;
};

// Appends the encoding of one value, its type definitions first.
class GobEncoder {
 public:
  struct FieldDef {
    std::string name;
    int64_t id;
  };
  // Assigns an id without writing anything, so that types can refer to each other.
  int64_t Reserve();
  // Writes the definition of a record type under a reserved id.
  void DefineRecord(int64_t id, std::string_view name, const std::vector<FieldDef>& fields);
  void DefineSlice(int64_t id, std::string_view name, int64_t elem);
  // Writes the value message of a record type; body comes from a GobRecordWriter.
  void WriteRecordValue(int64_t id, std::string_view body);

  const std::string& bytes() const { return out_; }

 private:
  void message(std::string_view body);
  std::string out_;
  int64_t next_ = kGobFirstUserID;
};

// The fields of one record value, in increasing field order; zero values are left out.
class GobRecordWriter {
 public:
  void Bool(int field, bool v);
  void Int(int field, int64_t v);
  void String(int field, std::string_view v);
  void StringList(int field, const std::vector<std::string>& v);
  // A nested record is always written, even when empty.
  void Record(int field, const GobRecordWriter& v);
  std::string Finish() const;

 private:
  void delta(int field);
  std::string b_;
  int last_ = -1;
};

// Low-level pieces shared with the tests.
void gobPutUint(std::string& b, uint64_t v);
void gobPutInt(std::string& b, int64_t v);

// A record that travels in the encoding.
class PayloadRecord {
 public:
  virtual ~PayloadRecord() = default;
  virtual void Encode(GobEncoder& enc) const = 0;
  virtual base::Status Decode(const GobValue& v) = 0;
};

base::Result<std::string> encodePayload(const PayloadRecord& value);
// Empty bytes decode nothing; otherwise the scan runs first.
base::Status decodePayload(std::string_view bytes, PayloadRecord& out);
// The value of the payload, generic.
base::Result<GobValue> decodePayloadValue(std::string_view bytes);

// The names under which types may appear inside interface values.
const std::vector<std::string>& RegisteredPayloadTypes();
bool IsRegisteredPayloadType(std::string_view name);

// The name the old daemon knows this encoding by, sent as PreferredCodec.
inline constexpr const char* kLegacyCodecName = "gob";

struct ClientDisplay {
  std::string WaylandDisplay, XDGRuntimeDir, Display, XAuthority;
};

// The old protocol's hello.
struct HelloPayload final : PayloadRecord {
  std::string Version, Term, ColorTerm, Shell;
  int64_t Width = 0, Height = 0;
  std::string PreferredCodec;
  int64_t PixelWidth = 0, PixelHeight = 0, CellWidth = 0, CellHeight = 0;
  bool KittyGraphics = false, SixelGraphics = false;
  std::string TerminalName;
  bool KittyAnimation = false, SymbolImages = false;
  int64_t Protocol = 0;
  bool LayoutTreeOps = false, ScratchWorkspaces = false, WindowSize = false, HoldOptions = false;
  std::string SSHAuthSock;
  ClientDisplay Display;
  std::string Machine, ClientKind;
  bool ViewChrome = false, ListingPush = false, PaneMarks = false, Goodbye = false,
       WYLSurfaces = false, PluginApprovals = false;

  void Encode(GobEncoder& enc) const override;
  base::Status Decode(const GobValue& v) override;
};

// The old protocol's answer to hello.
struct WelcomePayload final : PayloadRecord {
  std::string Version;
  std::vector<std::string> SessionNames;
  std::string Codec;
  int64_t Protocol = 0;
  bool ClientFocus = false, LayoutTreeOps = false, TypeAtPrompt = false, ClientGraphics = false,
       KittyAnimationRefusal = false, MasterLayoutOps = false, WindowSize = false,
       DirWatch = false, SidebarOps = false, RequestIDs = false, EmptyWorkspacePanes = false,
       SessionUsed = false, DetachOthers = false, ListingPush = false, PaneMarks = false,
       WYLLink = false;

  void Encode(GobEncoder& enc) const override;
  base::Status Decode(const GobValue& v) override;
};

struct Message;
// A message whose payload is the value's encoding (empty without a value); untagged.
base::Result<Message> NewMessage(uint8_t type, const PayloadRecord* value);

}  // namespace kelvo::session
