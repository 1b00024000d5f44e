/*
 * Writes and reads message payloads in the gob encoding. To encode, a payload class reserves type
 * ids, sends the definitions, then one record value, all gathered in GobEncoder's buffer. To
 * decode, the bytes are walked twice: payloadScan bounds nesting and the number of types without
 * building values, then payloadDecoder starts again from the first byte and builds a GobValue
 * tree, from which each payload class picks its fields by name. The second walk recurses, so it
 * must not run on bytes the scan has not passed. Scan and decoder each keep their own reader and
 * type table.
 */
#include "internal/session/legacy_codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "base/format.h"
#include "internal/session/frames.h"

namespace kelvo::session {
namespace {

constexpr uint64_t kMaxMessageCount = 1u << 30;
constexpr int64_t kDenseLimit = 4160;  // ids below this live in a plain list
// 262144 generic values per payload. The scan does not enforce this; the decoder counts as it
// builds.
constexpr int64_t kMaxDecodedValues = 1 << 18;

// Each kind is one more than the member number in a type definition, so 0 is left for a
// payloadType whose kind has not been read. Definition members 4 to 6 all become kCustom.
enum TypeKind { kArray = 1, kSlice = 2, kRecord = 3, kMap = 4, kCustom = 5 };

base::Status malformed() { return base::Err(errPayloadMalformed()); }

bool predefined(int64_t id) { return id >= 1 && id <= 7; }

// Reads inside the current message; every count is checked against the bytes left.
struct payloadReader {
  // pos and lim are offsets into data, and pos <= lim <= data.size() holds throughout. lim starts
  // at 0, so nothing can be read until nextMessage has opened the first message.
  std::string_view data;
  size_t pos = 0;
  size_t lim = 0;

  size_t left() const { return lim - pos; }

  // Values below 128 are a single byte. Otherwise the first byte, taken as signed, is the negated
  // number of big-endian bytes that follow: FE 01 00 gives n = 2 and the value 256, and pos moves
  // on by 3. On failure pos stays where it was.
  base::Result<uint64_t> u() {
    if (pos >= lim) return base::Err(errPayloadMalformed());
    uint8_t b = static_cast<uint8_t>(data[pos]);
    if (b < 0x80) {
      ++pos;
      return uint64_t{b};
    }
    int n = -static_cast<int>(static_cast<int8_t>(b));
    // A first byte from F8 to FF announces 8 to 1 bytes; 80 to F7 would announce more than a
    // uint64_t can hold.
    if (n < 1 || n > 8) return base::Err(errPayloadMalformed());
    if (lim - pos - 1 < static_cast<size_t>(n)) return base::Err(errPayloadMalformed());
    uint64_t v = 0;
    for (int k = 1; k <= n; ++k) v = (v << 8) | static_cast<uint8_t>(data[pos + k]);
    pos += static_cast<size_t>(n) + 1;
    return v;
  }

  // The low bit is the sign and the rest the magnitude, complemented for negatives: 6 gives 3, and
  // 5 gives ~2, which is -3.
  base::Result<int64_t> i() {
    uint64_t v = TRY(u());
    if (v & 1) return static_cast<int64_t>(~(v >> 1));
    return static_cast<int64_t>(v >> 1);
  }

  // The view points into data and is valid only as long as the payload buffer; callers that keep
  // the text copy it. Comparing n with left() before adding keeps pos from passing lim.
  base::Result<std::string_view> bytes() {
    uint64_t n = TRY(u());
    if (n > left()) return base::Err(errPayloadMalformed());
    std::string_view s = data.substr(pos, n);
    pos += n;
    return s;
  }

  // Starts the next counted message at the read position.
  base::Status nextMessage() {
    // The length prefix lies outside the message that has just ended, so lim is widened to the
    // whole payload while it is read and put back if that fails.
    size_t saved = lim;
    lim = data.size();
    auto n = u();
    if (!n) {
      lim = saved;
      return base::Err(n.error());
    }
    if (*n >= kMaxMessageCount || *n > data.size() - pos) return malformed();
    lim = pos + *n;
    return base::Ok();
  }
};

// elem serves arrays, slices and maps, key only maps, length only arrays. fields and names run in
// parallel, one entry for each record field, so an index found from the deltas selects the id in
// one and the name in the other.
struct payloadType {
  int kind = 0;
  int64_t elem = 0;
  int64_t key = 0;
  int64_t length = 0;
  std::vector<int64_t> fields;
  std::vector<std::string> names;
  int flat = 0;  // 0 unknown, 1 every field predefined, -1 not so
  std::string name;
};

// Reads the members of a record: deltas until 0 or the end of the message.
template <class F>
base::Status readRecord(payloadReader& r, int nfields, F&& member) {
  // Starting at -1 lets a delta of 1 mean member 0; deltas 1 and 2 select members 0 and 2. Members
  // therefore come in rising order and none can repeat.
  int64_t field = -1;
  while (r.pos < r.lim) {
    uint64_t d = TRY(r.u());
    if (d == 0) break;
    if (d > static_cast<uint64_t>(nfields)) return malformed();
    field += static_cast<int64_t>(d);
    if (field >= nfields) return malformed();
    TRY(member(static_cast<int>(field)));
  }
  return base::Ok();
}

// Checks the range only. The type may still be undefined, since a definition can refer to one that
// comes later; the lookup happens when a value needs it.
base::Result<int64_t> typeID(payloadReader& r) {
  int64_t id = TRY(r.i());
  if (id < 0 || id > kGobMaxTypeID) return base::Err(errPayloadMalformed());
  return id;
}

// Maps type ids to their definitions. Low ids index a vector, at id minus kGobFirstUserID, and the
// rest go to a hash map, so a payload with one huge id does not force a huge vector.
class typeTable {
 public:
  payloadType* find(int64_t id) {
    if (id >= kGobFirstUserID && id < kDenseLimit) {
      size_t k = static_cast<size_t>(id - kGobFirstUserID);
      if (k < dense_.size() && dense_[k]) return dense_[k].get();
      return nullptr;
    }
    auto it = sparse_.find(id);
    return it == sparse_.end() ? nullptr : it->second.get();
  }

  // Reads one definition, with r just past the negated id. The entry is stored only after the
  // whole definition has been read, so a failure leaves no half-built type in the table.
  base::Status define(payloadReader& r, int64_t id) {
    if (id < kGobFirstUserID || id > kGobMaxTypeID) return malformed();
    // A second definition of an id is refused; replacing the entry would destroy a type that open
    // frames may point to.
    if (find(id) != nullptr) return malformed();
    if (++ntypes_ > kPayloadMaxTypes) return base::Err(errPayloadTypes());
    payloadType t;
    bool have = false;
    auto common = [&](payloadReader& rr) {
      return readRecord(rr, 2, [&](int f) -> base::Status {
        if (f == 0) {
          t.name = std::string(TRY(rr.bytes()));
        } else {
          TRY(rr.i());
        }
        return base::Ok();
      });
    };
    TRY(readRecord(r, 7, [&](int member) -> base::Status {
      if (have) return malformed();
      have = true;
      switch (member) {
        case 0:
          t.kind = kArray;
          return readRecord(r, 3, [&](int f) -> base::Status {
            if (f == 0) return common(r);
            if (f == 1) {
              t.elem = TRY(typeID(r));
              return base::Ok();
            }
            int64_t n = TRY(r.i());
            if (n < 0 || static_cast<uint64_t>(n) > r.data.size()) return malformed();
            t.length = n;
            return base::Ok();
          });
        case 1:
          t.kind = kSlice;
          return readRecord(r, 2, [&](int f) -> base::Status {
            if (f == 0) return common(r);
            t.elem = TRY(typeID(r));
            return base::Ok();
          });
        case 2:
          t.kind = kRecord;
          return readRecord(r, 2, [&](int f) -> base::Status {
            if (f == 0) return common(r);
            uint64_t n = TRY(r.u());
            if (n > r.left()) return malformed();
            for (uint64_t k = 0; k < n; ++k) {
              std::string fname;
              int64_t fid = 0;
              TRY(readRecord(r, 2, [&](int g) -> base::Status {
                if (g == 0) {
                  fname = std::string(TRY(r.bytes()));
                } else {
                  fid = TRY(typeID(r));
                }
                return base::Ok();
              }));
              t.fields.push_back(fid);
              t.names.push_back(std::move(fname));
            }
            return base::Ok();
          });
        case 3:
          t.kind = kMap;
          return readRecord(r, 3, [&](int f) -> base::Status {
            if (f == 0) return common(r);
            int64_t v = TRY(typeID(r));
            (f == 1 ? t.key : t.elem) = v;
            return base::Ok();
          });
        default:
          t.kind = kCustom;
          return readRecord(r, 1, [&](int) { return common(r); });
      }
    }));
    if (!have) return malformed();
    if (id < kDenseLimit) {
      size_t k = static_cast<size_t>(id - kGobFirstUserID);
      if (dense_.size() <= k) dense_.resize(k + 1);
      dense_[k] = std::make_unique<payloadType>(std::move(t));
    } else {
      sparse_.emplace(id, std::make_unique<payloadType>(std::move(t)));
    }
    return base::Ok();
  }

  // Reads definitions until a type id. In interface mode a definition that the message
  // continues after is followed by one number, which is skipped.
  base::Result<int64_t> typeSequence(payloadReader& r, bool iface) {
    // A negative id announces the definition of that id without its sign, so -65 defines type 65;
    // the first id that is not negative is the type of the value and ends the loop. Definitions
    // and value may each sit in a message of their own, hence the step to the next message when
    // the current one is used up.
    while (true) {
      if (r.pos >= r.lim) TRY(r.nextMessage());
      int64_t id = TRY(r.i());
      if (id >= 0) return id;
      // INT64_MIN has no positive counterpart, so it must go before the negation below.
      if (id == INT64_MIN) return base::Err(errPayloadMalformed());
      TRY(define(r, -id));
      if (r.pos < r.lim) {
        if (!iface) return base::Err(errPayloadMalformed());
        TRY(r.u());
      }
    }
  }

 private:
  // Entries never move, so open frames may keep pointers while new types are defined.
  std::vector<std::unique_ptr<payloadType>> dense_;
  std::unordered_map<int64_t, std::unique_ptr<payloadType>> sparse_;
  int ntypes_ = 0;
};

base::Status basic(payloadReader& r, int64_t id) {
  switch (id) {
    case kGobBytes:
    case kGobString:
      TRY(r.bytes());
      return base::Ok();
    case kGobComplex:
      TRY(r.u());
      TRY(r.u());
      return base::Ok();
    default:
      TRY(r.u());
      return base::Ok();
  }
}

// One open array, slice, map or record in the walk. left counts the values still to read, keys and
// elements separately for a map; field is the last record member read, -1 before the first.
struct payloadFrame {
  payloadType* t;
  int depth;
  uint64_t left;
  int64_t field;
};

// Walks the value with a stack of its own rather than by recursion, so deep nesting of lists, maps
// and records costs heap entries. Only interface values recurse, and those are bounded by the same
// depth limit.
class payloadScan {
 public:
  explicit payloadScan(std::string_view data) { r_.data = data; }

  base::Status check() {
    int64_t top = TRY(types_.typeSequence(r_, false));
    // When the types alone rule out deep nesting, the value is not walked at all. Ok then means
    // only that the depth is bounded; the decoder still checks each count as it reads.
    if (boundedByType(top)) return base::Ok();
    return topValue(top, 0);
  }

 private:
  // True when the graph of types below id is finite and at most kPayloadMaxDepth high.
  bool boundedByType(int64_t top) {
    if (predefined(top)) return true;
    struct step {
      int64_t id;
      size_t next;
      int height;
    };
    // Depth-first walk over the type graph. path holds the types being expanded, on_path the same
    // ids for a quick cycle test, and heights_ the finished ones, so a type shared by many others
    // is expanded once.
    std::vector<step> path;
    std::unordered_set<int64_t> on_path;
    auto childCount = [](const payloadType* t) -> size_t {
      switch (t->kind) {
        case kArray:
        case kSlice:
          return 1;
        case kRecord:
          return t->fields.size();
        case kMap:
          return 2;
        default:
          return 0;
      }
    };
    auto childAt = [](const payloadType* t, size_t k) -> int64_t {
      switch (t->kind) {
        case kRecord:
          return t->fields[k];
        case kMap:
          return k == 0 ? t->key : t->elem;
        default:
          return t->elem;
      }
    };
    if (types_.find(top) == nullptr) return false;
    // A type with only predefined children has height 1, so a record holding a list of strings has
    // height 2. value counts depth the same way, with the outermost container at 1.
    path.push_back({top, 0, 1});
    on_path.insert(top);
    while (!path.empty()) {
      step& s = path.back();
      const payloadType* t = types_.find(s.id);
      if (s.next < childCount(t)) {
        int64_t child = childAt(t, s.next++);
        if (predefined(child)) continue;
        // What an interface holds is known only from the value, so types cannot bound it and the
        // value must be walked. A type that contains itself, below, leads to the same answer.
        if (child == kGobInterface) return false;
        if (on_path.contains(child)) return false;
        if (auto h = heights_.find(child); h != heights_.end()) {
          s.height = std::max(s.height, h->second + 1);
          if (s.height > kPayloadMaxDepth) return false;
          continue;
        }
        // An undefined type is no error yet: the walk over the value fails only if it is really
        // used.
        if (types_.find(child) == nullptr) return false;
        // May reallocate path and leave s dangling, so s is not touched again in this turn.
        path.push_back({child, 0, 1});
        on_path.insert(child);
        continue;
      }
      // All children are done. The height is copied out because s goes away with pop_back, and is
      // then passed up to the parent as h + 1.
      int h = s.height;
      if (h > kPayloadMaxDepth) return false;
      heights_[s.id] = h;
      on_path.erase(s.id);
      path.pop_back();
      if (!path.empty()) path.back().height = std::max(path.back().height, h + 1);
    }
    return heights_[top] <= kPayloadMaxDepth;
  }

  base::Status topValue(int64_t id, int depth) {
    payloadType* t = types_.find(id);
    if (t == nullptr || t->kind != kRecord) {
      // A value that is not a record is preceded by a zero byte at the top and inside an
      // interface; records start directly with their first delta.
      uint64_t zero = TRY(r_.u());
      if (zero != 0) return malformed();
    }
    // Frames already open belong to an outer run when this is called for an interface, so the
    // inner run stops at this size and leaves them alone.
    size_t base_size = stack_.size();
    TRY(value(id, depth));
    return run(base_size);
  }

  // Predefined, interface, custom and flat record values are consumed here. Lists, maps and other
  // records only get a frame pushed, and run reads their contents later.
  base::Status value(int64_t id, int parent) {
    if (predefined(id)) return basic(r_, id);
    if (id == kGobInterface) return iface(parent);
    payloadType* t = types_.find(id);
    if (t == nullptr) return malformed();
    int depth = parent + 1;
    if (depth > kPayloadMaxDepth) return base::Err(errPayloadNested());
    switch (t->kind) {
      case kArray:
      case kSlice: {
        uint64_t n = TRY(r_.u());
        if (n > r_.left()) return malformed();
        if (t->kind == kArray && n != static_cast<uint64_t>(t->length)) return malformed();
        stack_.push_back({t, depth, n, -1});
        return base::Ok();
      }
      case kRecord:
        // Worked out at the first value of the type and kept. A record with predefined fields
        // alone cannot nest, so it is read in place without a frame; one with no fields counts as
        // flat too.
        if (t->flat == 0) {
          t->flat = std::all_of(t->fields.begin(), t->fields.end(), predefined) ? 1 : -1;
        }
        if (t->flat == 1) return flatStruct(t);
        stack_.push_back({t, depth, 0, -1});
        return base::Ok();
      case kMap: {
        uint64_t n = TRY(r_.u());
        if (n > r_.left() / 2) return malformed();
        stack_.push_back({t, depth, 2 * n, -1});
        return base::Ok();
      }
      default:
        TRY(r_.bytes());
        return base::Ok();
    }
  }

  base::Status flatStruct(payloadType* t) {
    return readRecord(r_, static_cast<int>(std::min<size_t>(t->fields.size(), INT32_MAX)),
                      [&](int f) { return basic(r_, t->fields[static_cast<size_t>(f)]); });
  }

  base::Status element(int64_t id, int depth) {
    if (predefined(id)) return basic(r_, id);
    return value(id, depth);
  }

  // Each turn reads one item of the innermost open container or closes it. element may push a
  // frame and move the stack, so t and depth are copied out and f is updated before that call,
  // never after.
  base::Status run(size_t base_size) {
    while (stack_.size() > base_size) {
      payloadFrame& f = stack_.back();
      payloadType* t = f.t;
      int depth = f.depth;
      switch (t->kind) {
        case kArray:
        case kSlice:
          if (f.left == 0) {
            stack_.pop_back();
            break;
          }
          --f.left;
          TRY(element(t->elem, depth));
          break;
        case kMap: {
          if (f.left == 0) {
            stack_.pop_back();
            break;
          }
          // An even count means a key is due, an odd one its element: two pairs run 4, 3, 2, 1 as
          // key, element, key, element.
          int64_t id = (f.left % 2 == 0) ? t->key : t->elem;
          --f.left;
          TRY(element(id, depth));
          break;
        }
        default: {
          if (r_.pos >= r_.lim) {
            stack_.pop_back();
            break;
          }
          uint64_t d = TRY(r_.u());
          if (d == 0) {
            stack_.pop_back();
            break;
          }
          if (d > t->fields.size() ||
              f.field + static_cast<int64_t>(d) >= static_cast<int64_t>(t->fields.size())) {
            return malformed();
          }
          f.field += static_cast<int64_t>(d);
          TRY(element(t->fields[static_cast<size_t>(f.field)], depth));
          break;
        }
      }
    }
    return base::Ok();
  }

  base::Status iface(int parent) {
    uint64_t n = TRY(r_.u());
    // An empty type name stands for a nil interface, and nothing follows it.
    if (n == 0) return base::Ok();
    if (n > static_cast<uint64_t>(kPayloadMaxDepth) || n > r_.left()) return malformed();
    r_.pos += n;
    // The interface itself takes up one level, so what it holds is checked at two levels below the
    // parent. This also limits the recursion from run through iface back into run.
    if (parent + 1 > kPayloadMaxDepth) return base::Err(errPayloadNested());
    int64_t id = TRY(types_.typeSequence(r_, true));
    TRY(r_.u());
    return topValue(id, parent + 1);
  }

  payloadReader r_;
  typeTable types_;
  std::vector<payloadFrame> stack_;
  std::unordered_map<int64_t, int> heights_;
};

// Decodes into the generic value; the scan has bounded depth and sizes already.
class payloadDecoder {
 public:
  explicit payloadDecoder(std::string_view data) { r_.data = data; }

  base::Result<GobValue> top() {
    int64_t id = TRY(types_.typeSequence(r_, false));
    return topValue(id);
  }

 private:
  base::Result<GobValue> topValue(int64_t id) {
    payloadType* t = types_.find(id);
    if (t == nullptr || t->kind != kRecord) {
      uint64_t zero = TRY(r_.u());
      if (zero != 0) return base::Err(errPayloadMalformed());
    }
    return value(id);
  }

  base::Result<GobValue> value(int64_t id) {
    // The generic tree costs far more than the bytes it came from; bound it.
    if (++nodes_ > kMaxDecodedValues) {
      return base::Err(base::Errorf("payload holds more than %d values", kMaxDecodedValues));
    }
    GobValue v;
    using K = GobValue::Kind;
    switch (id) {
      case kGobBool:
        v.kind = K::kBool;
        v.b = TRY(r_.u()) != 0;
        return v;
      case kGobInt:
        v.kind = K::kInt;
        v.i = TRY(r_.i());
        return v;
      case kGobUint:
        v.kind = K::kUint;
        v.u = TRY(r_.u());
        return v;
      case kGobFloat:
        v.kind = K::kFloat;
        v.f = floatOf(TRY(r_.u()));
        return v;
      case kGobComplex:
        v.kind = K::kComplex;
        v.f = floatOf(TRY(r_.u()));
        v.f2 = floatOf(TRY(r_.u()));
        return v;
      case kGobBytes:
      case kGobString:
        v.kind = id == kGobBytes ? K::kBytes : K::kString;
        v.s = std::string(TRY(r_.bytes()));
        return v;
      case kGobInterface:
        return iface();
      default:
        break;
    }
    payloadType* t = types_.find(id);
    if (t == nullptr) return base::Err(errPayloadMalformed());
    switch (t->kind) {
      case kArray:
      case kSlice: {
        v.kind = K::kList;
        uint64_t n = TRY(r_.u());
        if (n > r_.left()) return base::Err(errPayloadMalformed());
        int64_t elem = t->elem;
        for (uint64_t k = 0; k < n; ++k) v.elems.push_back(TRY(value(elem)));
        return v;
      }
      case kMap: {
        // Pairs lie flat in elems: pair k has its key at 2k and its element at 2k + 1.
        v.kind = K::kMap;
        uint64_t n = TRY(r_.u());
        if (n > r_.left() / 2) return base::Err(errPayloadMalformed());
        int64_t key = t->key, elem = t->elem;
        for (uint64_t k = 0; k < n; ++k) {
          v.elems.push_back(TRY(value(key)));
          v.elems.push_back(TRY(value(elem)));
        }
        return v;
      }
      case kRecord: {
        v.kind = K::kRecord;
        // Copies: decoding a field may define types and move the table's entries.
        std::vector<int64_t> fields = t->fields;
        std::vector<std::string> names = t->names;
        TRY(readRecord(r_, static_cast<int>(std::min<size_t>(fields.size(), INT32_MAX)),
                       [&](int f) -> base::Status {
                         GobValue fv = TRY(value(fields[static_cast<size_t>(f)]));
                         v.fields.push_back(GobField{names[static_cast<size_t>(f)], std::move(fv)});
                         return base::Ok();
                       }));
        return v;
      }
      default:
        v.kind = K::kCustom;
        v.s = std::string(TRY(r_.bytes()));
        return v;
    }
  }

  base::Result<GobValue> iface() {
    GobValue v;
    v.kind = GobValue::Kind::kInterface;
    uint64_t n = TRY(r_.u());
    if (n == 0) return v;
    if (n > r_.left()) return base::Err(errPayloadMalformed());
    v.s = std::string(r_.data.substr(r_.pos, n));
    r_.pos += n;
    if (!IsRegisteredPayloadType(v.s)) {
      return base::Err(base::Errorf("gob: name not registered for interface: %q", v.s));
    }
    int64_t id = TRY(types_.typeSequence(r_, true));
    TRY(r_.u());
    v.elems.push_back(TRY(topValue(id)));
    return v;
  }

  // A float travels with its eight bytes reversed, so that the zero tail of common values becomes
  // a leading run that the number encoding drops: 1.0 is 3FF0000000000000 and is sent as F03F. The
  // loop turns the bytes round again.
  static double floatOf(uint64_t u) {
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits = (bits << 8) | ((u >> (8 * k)) & 0xff);
    return std::bit_cast<double>(bits);
  }

  payloadReader r_;
  typeTable types_;
  int64_t nodes_ = 0;
};

// Field readers for records decoded by name.
base::Status fieldMismatch(std::string_view record, std::string_view field) {
  return base::Err(base::Errorf("gob: field %s.%s has the wrong type", record, field));
}

// A missing field is no error and leaves out as it was, because the encoder omits zero values.
// getInt, getBool and getStrings keep to this too, so the caller's object must hold its defaults
// beforehand.
base::Status getString(const GobValue& rec, std::string_view rname, std::string_view name,
                       std::string& out) {
  const GobValue* f = rec.Field(name);
  if (f == nullptr) return base::Ok();
  if (f->kind != GobValue::Kind::kString && f->kind != GobValue::Kind::kBytes) {
    return fieldMismatch(rname, name);
  }
  out = f->s;
  return base::Ok();
}

base::Status getInt(const GobValue& rec, std::string_view rname, std::string_view name,
                    int64_t& out) {
  const GobValue* f = rec.Field(name);
  if (f == nullptr) return base::Ok();
  if (f->kind == GobValue::Kind::kInt) {
    out = f->i;
  } else if (f->kind == GobValue::Kind::kUint && f->u <= static_cast<uint64_t>(INT64_MAX)) {
    out = static_cast<int64_t>(f->u);
  } else {
    return fieldMismatch(rname, name);
  }
  return base::Ok();
}

base::Status getBool(const GobValue& rec, std::string_view rname, std::string_view name,
                     bool& out) {
  const GobValue* f = rec.Field(name);
  if (f == nullptr) return base::Ok();
  if (f->kind != GobValue::Kind::kBool) return fieldMismatch(rname, name);
  out = f->b;
  return base::Ok();
}

base::Status getStrings(const GobValue& rec, std::string_view rname, std::string_view name,
                        std::vector<std::string>& out) {
  const GobValue* f = rec.Field(name);
  if (f == nullptr) return base::Ok();
  if (f->kind != GobValue::Kind::kList) return fieldMismatch(rname, name);
  // Replaces what out held. A wrong element stops the loop with the earlier ones already added.
  out.clear();
  for (const GobValue& e : f->elems) {
    if (e.kind != GobValue::Kind::kString) return fieldMismatch(rname, name);
    out.push_back(e.s);
  }
  return base::Ok();
}

base::Status needRecord(const GobValue& v, std::string_view rname) {
  if (v.kind != GobValue::Kind::kRecord) {
    return base::Err(base::Errorf("gob: the payload holds no %s record", rname));
  }
  return base::Ok();
}

}  // namespace

const base::Error& errPayloadNested() {
  static const base::Error& e = *new base::Error(base::Sprintf("payload nests deeper than %d levels",
                                           kPayloadMaxDepth));
  return e;
}
const base::Error& errPayloadTypes() {
  static const base::Error& e = *new base::Error(base::Sprintf("payload defines more than %d types",
                                           kPayloadMaxTypes));
  return e;
}
const base::Error& errPayloadMalformed() {
  static const base::Error& e = *new base::Error("payload is not a well-formed value of the gob encoding");
  return e;
}

base::Status checkPayloadNesting(std::string_view payload) {
  payloadScan scan(payload);
  return scan.check();
}

const GobValue* GobValue::Field(std::string_view name) const {
  for (const GobField& f : fields) {
    if (f.name == name) return &f.value;
  }
  return nullptr;
}

// Counterpart of payloadReader::u. 300 is 012C, so n is 2 and the bytes are FE 01 2C; values up to
// 127 are a single byte.
void gobPutUint(std::string& b, uint64_t v) {
  if (v < 0x80) {
    b.push_back(static_cast<char>(v));
    return;
  }
  int n = 0;
  for (uint64_t t = v; t != 0; t >>= 8) ++n;
  b.push_back(static_cast<char>(-n));
  for (int k = n - 1; k >= 0; --k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xff));
}

void gobPutInt(std::string& b, int64_t v) {
  uint64_t u = v < 0 ? (~static_cast<uint64_t>(v) << 1) | 1 : static_cast<uint64_t>(v) << 1;
  gobPutUint(b, u);
}

// Gives out an id before its definition is written, so one record can name another that is defined
// after it.
int64_t GobEncoder::Reserve() { return next_++; }

void GobEncoder::message(std::string_view body) {
  gobPutUint(out_, body.size());
  out_.append(body);
}

namespace {
// CommonType{Name, Id}
std::string commonType(std::string_view name, int64_t id) {
  GobRecordWriter c;
  c.String(0, name);
  c.Int(1, id);
  return c.Finish();
}
}  // namespace

// The message is the negated id, the wire type with its single member, and two closing zeros, one
// for the record type and one for the wire type. An id of 65 goes out as FF 81, the number 129.
void GobEncoder::DefineRecord(int64_t id, std::string_view name,
                              const std::vector<FieldDef>& fields) {
  std::string st;
  // structType: 0 CommonType, 1 []fieldType
  gobPutUint(st, 1);
  st += commonType(name, id);
  if (!fields.empty()) {
    gobPutUint(st, 1);
    gobPutUint(st, fields.size());
    for (const FieldDef& f : fields) {
      GobRecordWriter fw;
      fw.String(0, f.name);
      fw.Int(1, f.id);
      st += fw.Finish();
    }
  }
  gobPutUint(st, 0);
  std::string body;
  gobPutInt(body, -id);
  gobPutUint(body, 3);  // wireType member 2: a record type
  body += st;
  gobPutUint(body, 0);
  message(body);
}

void GobEncoder::DefineSlice(int64_t id, std::string_view name, int64_t elem) {
  std::string st;
  gobPutUint(st, 1);
  st += commonType(name, id);
  gobPutUint(st, 1);
  gobPutInt(st, elem);
  gobPutUint(st, 0);
  std::string body;
  gobPutInt(body, -id);
  gobPutUint(body, 2);  // wireType member 1: a slice type
  body += st;
  gobPutUint(body, 0);
  message(body);
}

// record_body must come from Finish, closing zero included. Definitions have to be sent before
// this, since typeSequence stops at the first value id it meets.
void GobEncoder::WriteRecordValue(int64_t id, std::string_view record_body) {
  std::string body;
  gobPutInt(body, id);
  body.append(record_body);
  message(body);
}

// Writers must be called with rising field numbers. The same field twice gives a delta of 0, which
// a reader takes as the end of the record, and a step back wraps to a huge number. Skipped zero
// fields only widen the next delta: from 4 to 7 it is 3.
void GobRecordWriter::delta(int field) {
  gobPutUint(b_, static_cast<uint64_t>(field - last_));
  last_ = field;
}
void GobRecordWriter::Bool(int field, bool v) {
  if (!v) return;
  delta(field);
  gobPutUint(b_, 1);
}
void GobRecordWriter::Int(int field, int64_t v) {
  if (v == 0) return;
  delta(field);
  gobPutInt(b_, v);
}
void GobRecordWriter::String(int field, std::string_view v) {
  if (v.empty()) return;
  delta(field);
  gobPutUint(b_, v.size());
  b_.append(v);
}
void GobRecordWriter::StringList(int field, const std::vector<std::string>& v) {
  if (v.empty()) return;
  delta(field);
  gobPutUint(b_, v.size());
  for (const std::string& s : v) {
    gobPutUint(b_, s.size());
    b_.append(s);
  }
}
void GobRecordWriter::Record(int field, const GobRecordWriter& v) {
  delta(field);
  b_.append(v.Finish());
}
std::string GobRecordWriter::Finish() const {
  std::string out = b_;
  gobPutUint(out, 0);
  return out;
}

base::Result<std::string> encodePayload(const PayloadRecord& value) {
  GobEncoder enc;
  value.Encode(enc);
  return enc.bytes();
}

base::Result<GobValue> decodePayloadValue(std::string_view bytes) {
  if (auto st = checkPayloadNesting(bytes); !st) {
    return base::Err(base::Errorf("gob decode: %w", st.error()));
  }
  payloadDecoder dec(bytes);
  auto v = dec.top();
  if (!v) return base::Err(base::Errorf("gob decode: %w", v.error()));
  return v;
}

base::Status decodePayload(std::string_view bytes, PayloadRecord& out) {
  // An empty payload is valid and leaves out untouched.
  if (bytes.empty()) return base::Ok();
  GobValue v = TRY(decodePayloadValue(bytes));
  // Only errors from Decode get the prefix here; those from decodePayloadValue already carry it.
  // Fields read before the failure stay set in out.
  if (auto st = out.Decode(v); !st) return base::Err(base::Errorf("gob decode: %w", st.error()));
  return base::Ok();
}

namespace {
constexpr const char* kPackagePath = "kelvo/internal/session.";
}

const std::vector<std::string>& RegisteredPayloadTypes() {
  static const std::vector<std::string>* names = [] {
    auto* v = new std::vector<std::string>();
    for (const char* n :
         {"HelloPayload", "WelcomePayload", "AttachPayload", "AttachedPayload", "NewPayload",
          "SessionInfo", "SessionListPayload", "KillPayload", "SessionEndedPayload",
          "ResizePayload", "ErrorPayload", "CreatePTYPayload", "PTYCreatedPayload",
          "ClosePTYPayload", "ResizePTYPayload", "PTYResizedPayload", "SubscribePTYPayload",
          "GetTerminalStatePayload", "TerminalStatePayload", "SessionState", "WindowState",
          "TerminalState", "SerializedBSPTree", "SerializedBSPNode"}) {
      v->push_back(std::string(kPackagePath) + n);
    }
    for (const char* n : {"map[int]string", "map[string]int",
                          "map[int]*session.SerializedBSPTree", "map[string]interface {}",
                          "[]map[string]interface {}", "[]int", "[]string"}) {
      v->push_back(n);
    }
    for (const char* n : {"ExecuteCommandPayload", "RemoteCommandPayload",
                          "CommandResultPayload", "GetLogsPayload", "LogsDataPayload"}) {
      v->push_back(std::string(kPackagePath) + n);
    }
    return v;
  }();
  return *names;
}

bool IsRegisteredPayloadType(std::string_view name) {
  const auto& names = RegisteredPayloadTypes();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A field's place in the definition list must equal the number used for it in the writer below:
// Display is the 23rd entry and is written as 22. A new field goes at the end of both, and readers
// find it by name.
void HelloPayload::Encode(GobEncoder& enc) const {
  int64_t hello = enc.Reserve();
  int64_t display = enc.Reserve();
  const int64_t S = kGobString, I = kGobInt, B = kGobBool;
  enc.DefineRecord(hello, "HelloPayload",
                   {{"Version", S},         {"Term", S},           {"ColorTerm", S},
                    {"Shell", S},           {"Width", I},          {"Height", I},
                    {"PreferredCodec", S},  {"PixelWidth", I},     {"PixelHeight", I},
                    {"CellWidth", I},       {"CellHeight", I},     {"KittyGraphics", B},
                    {"SixelGraphics", B},   {"TerminalName", S},   {"KittyAnimation", B},
                    {"SymbolImages", B},    {"Protocol", I},       {"LayoutTreeOps", B},
                    {"ScratchWorkspaces", B}, {"WindowSize", B},   {"HoldOptions", B},
                    {"SSHAuthSock", S},     {"Display", display},  {"Machine", S},
                    {"ClientKind", S},      {"ViewChrome", B},     {"ListingPush", B},
                    {"PaneMarks", B},       {"Goodbye", B},        {"WYLSurfaces", B},
                    {"PluginApprovals", B}});
  enc.DefineRecord(display, "ClientDisplay",
                   {{"WaylandDisplay", S}, {"XDGRuntimeDir", S}, {"Display", S},
                    {"XAuthority", S}});
  GobRecordWriter d;
  d.String(0, Display.WaylandDisplay);
  d.String(1, Display.XDGRuntimeDir);
  d.String(2, Display.Display);
  d.String(3, Display.XAuthority);
  GobRecordWriter w;
  w.String(0, Version);
  w.String(1, Term);
  w.String(2, ColorTerm);
  w.String(3, Shell);
  w.Int(4, Width);
  w.Int(5, Height);
  w.String(6, PreferredCodec);
  w.Int(7, PixelWidth);
  w.Int(8, PixelHeight);
  w.Int(9, CellWidth);
  w.Int(10, CellHeight);
  w.Bool(11, KittyGraphics);
  w.Bool(12, SixelGraphics);
  w.String(13, TerminalName);
  w.Bool(14, KittyAnimation);
  w.Bool(15, SymbolImages);
  w.Int(16, Protocol);
  w.Bool(17, LayoutTreeOps);
  w.Bool(18, ScratchWorkspaces);
  w.Bool(19, WindowSize);
  w.Bool(20, HoldOptions);
  w.String(21, SSHAuthSock);
  w.Record(22, d);
  w.String(23, Machine);
  w.String(24, ClientKind);
  w.Bool(25, ViewChrome);
  w.Bool(26, ListingPush);
  w.Bool(27, PaneMarks);
  w.Bool(28, Goodbye);
  w.Bool(29, WYLSurfaces);
  w.Bool(30, PluginApprovals);
  enc.WriteRecordValue(hello, w.Finish());
}

// Fields are looked up by name, so their order on the wire does not matter and unknown ones are
// ignored. A mismatch stops at that field, with the earlier ones already stored.
base::Status HelloPayload::Decode(const GobValue& v) {
  constexpr std::string_view R = "HelloPayload";
  TRY(needRecord(v, R));
  TRY(getString(v, R, "Version", Version));
  TRY(getString(v, R, "Term", Term));
  TRY(getString(v, R, "ColorTerm", ColorTerm));
  TRY(getString(v, R, "Shell", Shell));
  TRY(getInt(v, R, "Width", Width));
  TRY(getInt(v, R, "Height", Height));
  TRY(getString(v, R, "PreferredCodec", PreferredCodec));
  TRY(getInt(v, R, "PixelWidth", PixelWidth));
  TRY(getInt(v, R, "PixelHeight", PixelHeight));
  TRY(getInt(v, R, "CellWidth", CellWidth));
  TRY(getInt(v, R, "CellHeight", CellHeight));
  TRY(getBool(v, R, "KittyGraphics", KittyGraphics));
  TRY(getBool(v, R, "SixelGraphics", SixelGraphics));
  TRY(getString(v, R, "TerminalName", TerminalName));
  TRY(getBool(v, R, "KittyAnimation", KittyAnimation));
  TRY(getBool(v, R, "SymbolImages", SymbolImages));
  TRY(getInt(v, R, "Protocol", Protocol));
  TRY(getBool(v, R, "LayoutTreeOps", LayoutTreeOps));
  TRY(getBool(v, R, "ScratchWorkspaces", ScratchWorkspaces));
  TRY(getBool(v, R, "WindowSize", WindowSize));
  TRY(getBool(v, R, "HoldOptions", HoldOptions));
  TRY(getString(v, R, "SSHAuthSock", SSHAuthSock));
  if (const GobValue* d = v.Field("Display")) {
    constexpr std::string_view D = "ClientDisplay";
    TRY(needRecord(*d, D));
    TRY(getString(*d, D, "WaylandDisplay", Display.WaylandDisplay));
    TRY(getString(*d, D, "XDGRuntimeDir", Display.XDGRuntimeDir));
    TRY(getString(*d, D, "Display", Display.Display));
    TRY(getString(*d, D, "XAuthority", Display.XAuthority));
  }
  TRY(getString(v, R, "Machine", Machine));
  TRY(getString(v, R, "ClientKind", ClientKind));
  TRY(getBool(v, R, "ViewChrome", ViewChrome));
  TRY(getBool(v, R, "ListingPush", ListingPush));
  TRY(getBool(v, R, "PaneMarks", PaneMarks));
  TRY(getBool(v, R, "Goodbye", Goodbye));
  TRY(getBool(v, R, "WYLSurfaces", WYLSurfaces));
  TRY(getBool(v, R, "PluginApprovals", PluginApprovals));
  return base::Ok();
}

namespace {
// Ties a wire name to the member it fills, so definition, writing and reading of the flags run
// over the same table.
struct welcomeFlag {
  const char* name;
  bool WelcomePayload::*member;
};
// The position here fixes the field number on the wire, counted from 4: ClientFocus is 4 and
// WYLLink, the sixteenth, is 19.
constexpr welcomeFlag kWelcomeFlags[] = {
    {"ClientFocus", &WelcomePayload::ClientFocus},
    {"LayoutTreeOps", &WelcomePayload::LayoutTreeOps},
    {"TypeAtPrompt", &WelcomePayload::TypeAtPrompt},
    {"ClientGraphics", &WelcomePayload::ClientGraphics},
    {"KittyAnimationRefusal", &WelcomePayload::KittyAnimationRefusal},
    {"MasterLayoutOps", &WelcomePayload::MasterLayoutOps},
    {"WindowSize", &WelcomePayload::WindowSize},
    {"DirWatch", &WelcomePayload::DirWatch},
    {"SidebarOps", &WelcomePayload::SidebarOps},
    {"RequestIDs", &WelcomePayload::RequestIDs},
    {"EmptyWorkspacePanes", &WelcomePayload::EmptyWorkspacePanes},
    {"SessionUsed", &WelcomePayload::SessionUsed},
    {"DetachOthers", &WelcomePayload::DetachOthers},
    {"ListingPush", &WelcomePayload::ListingPush},
    {"PaneMarks", &WelcomePayload::PaneMarks},
    {"WYLLink", &WelcomePayload::WYLLink},
};
}  // namespace

void WelcomePayload::Encode(GobEncoder& enc) const {
  int64_t welcome = enc.Reserve();
  int64_t names = enc.Reserve();
  std::vector<GobEncoder::FieldDef> fields = {{"Version", kGobString},
                                              {"SessionNames", names},
                                              {"Codec", kGobString},
                                              {"Protocol", kGobInt}};
  for (const welcomeFlag& f : kWelcomeFlags) fields.push_back({f.name, kGobBool});
  enc.DefineRecord(welcome, "WelcomePayload", fields);
  enc.DefineSlice(names, "[]string", kGobString);
  GobRecordWriter w;
  w.String(0, Version);
  w.StringList(1, SessionNames);
  w.String(2, Codec);
  w.Int(3, Protocol);
  // Follows the four fixed fields. k advances for false flags too, though Bool writes nothing for
  // them, so the numbers keep in step with the definition.
  int k = 4;
  for (const welcomeFlag& f : kWelcomeFlags) w.Bool(k++, this->*f.member);
  enc.WriteRecordValue(welcome, w.Finish());
}

base::Status WelcomePayload::Decode(const GobValue& v) {
  constexpr std::string_view R = "WelcomePayload";
  TRY(needRecord(v, R));
  TRY(getString(v, R, "Version", Version));
  TRY(getStrings(v, R, "SessionNames", SessionNames));
  TRY(getString(v, R, "Codec", Codec));
  TRY(getInt(v, R, "Protocol", Protocol));
  for (const welcomeFlag& f : kWelcomeFlags) TRY(getBool(v, R, f.name, this->*f.member));
  return base::Ok();
}

// A null value leaves the message without payload bytes, which decodePayload accepts as success.
base::Result<Message> NewMessage(uint8_t type, const PayloadRecord* value) {
  Message m;
  m.Type = type;
  if (value != nullptr) {
    auto p = encodePayload(*value);
    if (!p) return base::Err(base::Errorf("failed to encode payload: %w", p.error()));
    m.Payload = std::move(*p);
  }
  return m;
}

}  // namespace kelvo::session
