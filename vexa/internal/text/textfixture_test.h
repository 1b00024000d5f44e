/*
 * Builds a System around a test engine and keeps bare pointers to the engine and atlases, so tests
 * can script and inspect what the System owns.
 */
#pragma once

// A System over the scripted test engine, for the text package's tests.

#include <memory>

#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/testatlas_test.h"
#include "vexa/internal/text/testengine.h"

namespace vexa::text {

template <class E = testEngine>
struct textFixture {
  E* e = nullptr;
  std::unique_ptr<System> sys;
  testAtlas* mask = nullptr;
  testAtlas* color = nullptr;

  explicit textFixture(bool atlases = false) {
    // The shared holder keeps the lambda below copyable, which a captured unique_ptr would
    // prevent. Moving the engine out leaves e valid, but works only once.
    auto made = std::make_shared<std::unique_ptr<engine>>(std::make_unique<E>());
    e = static_cast<E*>(made->get());
    atlasMaker maker;
    if (atlases) {
      // Captures this, so the fixture must stay at its address while sys can make atlases.
      maker = [this](int bpp, int w, int h) {
        auto a = std::make_unique<testAtlas>(bpp, w, h);
        (bpp == 1 ? mask : color) = a.get();
        return a;
      };
    }
    sys = std::make_unique<System>(maker, [made] { return std::move(*made); });
  }

  LayoutRef layout(std::string text, float width = 0) {
    Params p;
    p.Text = std::move(text);
    p.Width = width;
    return sys->Layout(p);
  }
};

}  // namespace vexa::text
