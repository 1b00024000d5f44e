#pragma once

// A clipboard manager for the clipboard scenarios: it owns CLIPBOARD_MANAGER on a connection
// of its own and, asked to save the clipboard, copies the owner's UTF8_STRING before it
// answers. Xlib stays inside xmanager_test.cc.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vexa::gtkb::testing {

class clipManager {
 public:
  // Starts serving on the display; false when it cannot.
  bool start(const std::string& display);
  ~clipManager();
  // The text copied at the last save, and how many saves there were.
  std::string saved();
  int saves() const { return saves_.load(); }

 private:
  void serve();
  void* d_ = nullptr;
  unsigned long win_ = 0;
  std::jthread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> saves_{0};
  std::mutex mu_;
  std::string saved_;
};

}  // namespace vexa::gtkb::testing
