#pragma once
// "kelvo integration install|uninstall|status": wires kelvo's hooks into the agents' own
// settings files, takes them out again and reports what is there.

#include <string>
#include <vector>

namespace standin::kelvo {

// args[0] is "integration"; the result is the exit code.
int IntegrationCommand(const std::vector<std::string>& args);
// "kelvo --skill [TOPIC]": prints the skill's core document, or one topic.
int SkillCommand(const std::vector<std::string>& args);

}  // namespace standin::kelvo
