/*
 * Keeps one question for the whole process behind an atomic shared pointer: a set swaps in a
 * complete new copy, a reader copies whichever was current, and until the first set readers get
 * the English default.
 */
#include "vexa/internal/platform/openquestion.h"

#include <atomic>
#include <memory>

namespace vexa::platform {

namespace {
std::atomic<std::shared_ptr<const OpenQuestion>>& published() {
  static std::atomic<std::shared_ptr<const OpenQuestion>> q;
  return q;
}
}  // namespace

const OpenQuestion& DefaultOpenQuestion() {
  static const OpenQuestion q{std::string("Open \u201c") + '\0' + "\u201d?",
                              "It is a program or a launcher from a download or a repository. Opening it may run it."};
  return q;
}

void SetOpenQuestion(const OpenQuestion& q) { published().store(std::make_shared<const OpenQuestion>(q)); }

OpenQuestion CurrentOpenQuestion() {
  auto q = published().load();
  return q ? *q : DefaultOpenQuestion();
}

}  // namespace vexa::platform
