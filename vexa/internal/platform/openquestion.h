#pragma once

// The question a backend asks before it opens a program or a launcher, in the app's language.
// The app publishes it at each change of language; a backend reads it when it asks.

#include <string>

namespace vexa::platform {

struct OpenQuestion {
  std::string Title;  // a NUL stands where the file's name goes
  std::string Detail;
  bool operator==(const OpenQuestion&) const = default;
};
const OpenQuestion& DefaultOpenQuestion();
void SetOpenQuestion(const OpenQuestion& q);
OpenQuestion CurrentOpenQuestion();

}  // namespace vexa::platform
