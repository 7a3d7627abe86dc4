/* A stand-in for a browser under Wine, registered as the handler of https
 * links: appends the command line it was started with, as UTF-8, to the
 * file named like this program with ".log" in place of ".exe". */
#include <windows.h>

int main(void) {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
  if (n < 4 || n >= MAX_PATH) return 1;
  lstrcpyW(path + n - 4, L".log");
  const wchar_t* line = GetCommandLineW();
  int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, NULL, 0, NULL, NULL);
  char* utf8 = HeapAlloc(GetProcessHeap(), 0, (SIZE_T)size + 1);
  if (utf8 == NULL) return 1;
  WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, size, NULL, NULL);
  utf8[size - 1] = '\n';
  HANDLE log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, NULL, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
  if (log == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(log, utf8, (DWORD)size, &written, NULL);
  CloseHandle(log);
  return 0;
}
