#pragma once

// The one data model of the clipboard and of drag and drop: data is a list of items, each
// offering its content in one or more formats.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vexa::transfer {

// A format name: a MIME type or a platform type name.
using Format = std::string;

inline constexpr std::string_view kText = "text/plain";
inline constexpr std::string_view kURIList = "text/uri-list";
inline constexpr std::string_view kFileList = "application/x-vexa-file-list";

// "transfer: representation unavailable"
const base::Error& ErrFormat();
// "transfer: provider panicked"
const base::Error& ErrProviderPanic();

using Provider = std::function<base::Result<std::string>()>;

class Item;

// One format of an item. Copies share the content, so a provider runs once however many
// copies read it.
class Representation {
 public:
  Representation() = default;
  const Format& format() const { return format_; }
  bool has_value() const { return value_ != nullptr; }

 private:
  friend class Item;
  friend class Data;
  friend Representation Bytes(std::string_view format, std::string_view b);
  friend Representation FromProvider(std::string_view format, Provider p);

  struct Value {
    std::once_flag once;
    Provider provider;
    std::string bytes;
    std::optional<base::Error> err;
  };
  base::Result<std::string> read() const;

  Format format_;
  std::shared_ptr<Value> value_;
};

// A representation holding a copy of b. Stops the program with "transfer: invalid format"
// for an empty format or one holding NUL, CR or LF.
Representation Bytes(std::string_view format, std::string_view b);
// A representation whose bytes are made by p on first read. The framework offers none of its
// own; backends and tests use it for lazily produced data.
Representation FromProvider(std::string_view format, Provider p);

class Item {
 public:
  Item() = default;
  std::vector<Format> Formats() const;
  base::Result<std::string> Read(std::string_view format) const;
  bool Offers(std::string_view format) const;

 private:
  friend class Data;
  friend Item NewItem(std::vector<Representation> reps);
  std::vector<Representation> reps_;
};

// Stops the program with "transfer: invalid or duplicate representation" when a
// representation has no value or a format occurs twice.
Item NewItem(std::vector<Representation> reps);

class Data {
 public:
  Data() = default;
  std::vector<Item> Items() const { return items_; }
  bool Empty() const { return items_.empty(); }
  // The distinct formats of all items, in first-seen order.
  std::vector<Format> Formats() const;
  base::Result<std::string> Read(std::string_view format) const;
  // The first of the given formats that the data offers.
  std::optional<Format> Preferred(const std::vector<Format>& formats) const;
  base::Result<std::vector<std::string>> URLs() const;
  base::Result<std::vector<std::string>> Files() const;
  // A copy with values of its own: providers run again on the copy's first read.
  Data Snapshot() const;
  // Plain bytes of the listed formats, for crossing to the platform.
  base::Result<Data> Materialize(const std::vector<Format>& formats) const;

 private:
  friend Data New(std::vector<Item> items);
  std::vector<Item> items_;
};

Data New(std::vector<Item> items);
Data TextData(std::string_view text);
base::Result<Data> FileData(const std::vector<std::string>& paths);

// The first of `wanted` that `offered` lists.
std::optional<Format> PreferredFormat(const std::vector<Format>& offered,
                                      const std::vector<Format>& wanted);

// Drag operations, a bit set.
using Operation = uint8_t;
inline constexpr Operation kOperationNone = 0;
inline constexpr Operation kOperationCopy = 1;
inline constexpr Operation kOperationMove = 2;

// What a destination allows: nothing said means copy.
Operation Allowed(Operation op);
Operation Negotiate(Operation source, Operation destination, Operation suggested);

struct Point {
  int X = 0;
  int Y = 0;
};

struct Offer {
  std::vector<Format> Formats;
  Operation Operations = 0;
  Operation Suggested = 0;
  std::optional<Format> Preferred(const std::vector<Format>& formats) const {
    return PreferredFormat(Formats, formats);
  }
};

struct Result {
  transfer::Operation Operation = 0;
  bool Canceled = false;
  bool Escaped = false;
  transfer::Point Point;
  std::optional<base::Error> Err;
};

// An RGBA preview image of a drag.
struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

struct DragOptions {
  Operation Operations = 0;
  Image Preview;
  transfer::Point Hotspot;
  std::function<void(const transfer::Result&)> Done;
};

struct DropOptions {
  std::vector<Format> Formats;
  Operation Operations = 0;
};

struct Drop {
  transfer::Data Data;
  transfer::Operation Operation = 0;
};

}  // namespace vexa::transfer
