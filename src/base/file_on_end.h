// The unfinished files that go with the process when it is ended from
// outside (Ctrl-C, SIGTERM, SIGHUP; on Windows also Ctrl-Break, the
// console's close, log-off and shut-down). The saver names the file; the
// terminal's ending handlers remove it (file_on_end_posix.cc,
// file_on_end_windows.cc).
#ifndef VELMARRA_BASE_FILE_ON_END_H_
#define VELMARRA_BASE_FILE_ON_END_H_

#include <string>

namespace velmarra {

// Makes each of the ends above remove the file at `path` (UTF-8) before the
// program ends, until keep_on_interrupt(path) is called: one path for each
// transfer in flight, up to kMaxFilesOnEnd at once (a path past them is not
// watched).
inline constexpr int kMaxFilesOnEnd = 64;
void remove_on_interrupt(const std::string& path);
void keep_on_interrupt(const std::string& path);

// Removes the files named by remove_on_interrupt() and not kept since. Safe
// to call from a signal handler (POSIX) or a console control handler
// (Windows).
void remove_file_on_end();

}  // namespace velmarra

#endif  // VELMARRA_BASE_FILE_ON_END_H_
