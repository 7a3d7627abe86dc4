#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "base/file_on_end.h"

namespace velmarra {
namespace {

// The files to remove: paths made before they are needed, so that a signal
// handler only reads them. A slot is emptied before its path is freed.
std::array<std::atomic<const char*>, kMaxFilesOnEnd> remove_paths{};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");
std::array<std::unique_ptr<char[]>, kMaxFilesOnEnd> remove_path_storage;

}  // namespace

void remove_on_interrupt(const std::string& path) {
  keep_on_interrupt(path);
  for (size_t i = 0; i < remove_paths.size(); ++i) {
    if (remove_path_storage[i]) continue;
    auto copy = std::make_unique<char[]>(path.size() + 1);
    std::memcpy(copy.get(), path.c_str(), path.size() + 1);
    remove_path_storage[i] = std::move(copy);
    remove_paths[i].store(remove_path_storage[i].get());
    return;
  }
}

void keep_on_interrupt(const std::string& path) {
  for (size_t i = 0; i < remove_paths.size(); ++i) {
    if (remove_path_storage[i] && path == remove_path_storage[i].get()) {
      remove_paths[i].store(nullptr);
      remove_path_storage[i].reset();
    }
  }
}

void remove_file_on_end() {
  // Only async-signal-safe calls.
  for (auto& slot : remove_paths) {
    if (const char* path = slot.load()) ::unlink(path);
  }
}

}  // namespace velmarra
