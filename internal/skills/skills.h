#pragma once

// The kelvo skill: the documents that teach an agent in a pane to drive kelvo, built into
// the program so that they always match it.

#include <string>
#include <vector>

namespace kelvo::skills {

struct Topic {
  std::string Name;  // the file name without ".md"
  std::string Text;
};

// The core document (SKILL.md).
const std::string& Core();
// The topics, sorted by name.
const std::vector<Topic>& Topics();
// The topic of that name, or nullptr.
const Topic* Find(const std::string& name);

}  // namespace kelvo::skills
