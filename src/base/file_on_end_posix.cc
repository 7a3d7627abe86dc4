#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "base/file_on_end.h"

namespace velmarra {
namespace {

// The file to remove: a path made before it is needed, so that a signal
// handler only reads it.
std::atomic<const char*> remove_path{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "read in a signal handler");
std::unique_ptr<char[]> remove_path_storage;

}  // namespace

void remove_on_interrupt(const std::string& path) {
  keep_on_interrupt();
  auto copy = std::make_unique<char[]>(path.size() + 1);
  std::memcpy(copy.get(), path.c_str(), path.size() + 1);
  remove_path_storage = std::move(copy);
  remove_path.store(remove_path_storage.get());
}

void keep_on_interrupt() {
  remove_path.store(nullptr);
  remove_path_storage.reset();
}

void remove_file_on_end() {
  // Only async-signal-safe calls.
  if (const char* path = remove_path.load()) ::unlink(path);
}

}  // namespace velmarra
