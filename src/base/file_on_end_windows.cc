#include <atomic>
#include <memory>
#include <vector>

#include "base/file_on_end.h"
#include "base/utf16.h"
#include "base/windows_api.h"

namespace velmarra {
namespace {

// The file to remove, made ready before it is needed. The file is open for
// writing then, shared for deletion: the system removes it when the ending
// process closes it. The handlers run on threads of their own, so a path
// once published is never freed while the program runs.
std::atomic<const wchar_t*> remove_path{nullptr};
std::vector<std::unique_ptr<wchar_t[]>> remove_paths;

}  // namespace

void remove_on_interrupt(const std::string& path) {
  keep_on_interrupt();
  std::wstring wide = to_utf16(path);
  auto copy = std::make_unique<wchar_t[]>(wide.size() + 1);
  wide.copy(copy.get(), wide.size());
  copy[wide.size()] = L'\0';
  remove_path.store(copy.get());
  remove_paths.push_back(std::move(copy));
}

void keep_on_interrupt() { remove_path.store(nullptr); }

void remove_file_on_end() {
  if (const wchar_t* path = remove_path.load()) DeleteFileW(path);
}

}  // namespace velmarra
