#pragma once

// The kelvo skill: the documents that teach an agent in a pane to drive kelvo, built into
// the program so that they always match it.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelvo::skills {

struct Topic {
  std::string Name;  // the file name without ".md"
  std::string Text;
};

// What an archive of skill documents holds.
struct Library {
  std::string Core;
  std::vector<Topic> Topics;  // sorted by name
};

// Reads a gzip-compressed tar archive of documents. A damaged one is an error that starts
// "skills: embedded archive: " and names the member when one could not be read.
base::Result<Library> Unpack(std::string_view archive);

// The core document (SKILL.md).
const std::string& Core();
// The topics, sorted by name.
const std::vector<Topic>& Topics();
// The topic of that name, or nullptr.
const Topic* Find(const std::string& name);

}  // namespace kelvo::skills
