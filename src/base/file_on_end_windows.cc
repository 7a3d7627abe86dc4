#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "base/file_on_end.h"
#include "base/utf16.h"
#include "base/windows_api.h"

namespace velmarra {
namespace {

// The files to remove, made ready before they are needed. A file is open
// for writing then, shared for deletion: the system removes it when the
// ending process closes it. The handlers run on threads of their own, so a
// path once published is never freed while the program runs; `watched`
// holds the UTF-8 path of each slot, for keep_on_interrupt.
std::array<std::atomic<const wchar_t*>, kMaxFilesOnEnd> remove_path{};
std::array<std::string, kMaxFilesOnEnd> watched;
std::vector<std::unique_ptr<wchar_t[]>> remove_paths;

void remove_all() {
  for (auto& slot : remove_path) {
    if (const wchar_t* path = slot.load()) DeleteFileW(path);
  }
}

// A process that has loaded user32 (the shell functions of open_url do) is
// no longer sent CTRL_LOGOFF_EVENT or CTRL_SHUTDOWN_EVENT; a hidden top-level
// window on a thread of its own hears of the session's end instead.
LRESULT CALLBACK on_session_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ENDSESSION && wparam != FALSE) {
    // The process may be ended at any moment after this returns.
    remove_all();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

DWORD WINAPI watch_session_end(LPVOID) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = on_session_message;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"VelmarraSessionEnd";
  if (RegisterClassW(&window_class) == 0) return 0;
  // Not a message-only window: those are not told of the session's end.
  HWND window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                window_class.hInstance, nullptr);
  if (window == nullptr) return 0;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}

}  // namespace

void remove_on_interrupt(const std::string& path) {
  // Made with the first file to watch, not at start: a run that saves
  // nothing never pays for a window.
  static const HANDLE session_watch =
      CreateThread(nullptr, 0, watch_session_end, nullptr, 0, nullptr);
  (void)session_watch;  // runs until the process ends
  keep_on_interrupt(path);
  for (size_t i = 0; i < remove_path.size(); ++i) {
    if (!watched[i].empty()) continue;
    std::wstring wide = to_utf16(path);
    auto copy = std::make_unique<wchar_t[]>(wide.size() + 1);
    wide.copy(copy.get(), wide.size());
    copy[wide.size()] = L'\0';
    watched[i] = path;
    remove_path[i].store(copy.get());
    remove_paths.push_back(std::move(copy));
    return;
  }
}

void keep_on_interrupt(const std::string& path) {
  for (size_t i = 0; i < remove_path.size(); ++i) {
    if (!watched[i].empty() && watched[i] == path) {
      remove_path[i].store(nullptr);
      watched[i].clear();
    }
  }
}

void remove_file_on_end() { remove_all(); }

}  // namespace velmarra
