// Files on disk for saved downloads: creating a file that must not exist
// yet, writing it, and renaming it without replacing another. Paths are
// UTF-8; disk_posix.cc and disk_windows.cc (UTF-16 file APIs) define these.
// Failures give the system's own message in *err; the caller, which knows
// the file and the step, says what failed.
#ifndef VELMARRA_SAVING_DISK_H_
#define VELMARRA_SAVING_DISK_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmarra::disk {

// An open file: a descriptor on POSIX, a HANDLE on Windows; -1 for none.
using file = std::intptr_t;
inline constexpr file no_file = -1;

// `folder`, the platform's path separator, and `name` (no separator is added
// when `folder` already ends in one); `name` alone for an empty `folder`, the
// working folder.
std::string join_path(std::string_view folder, std::string_view name);

// True when something exists at `path`.
bool exists(const std::string& path);

// Creates `path` for writing; fails when it exists already (then *taken is
// set as well). Returns no_file on failure. The file is held as being
// written until it is closed, for use_of in this process and others.
file create_new(const std::string& path, bool* taken, std::string* err);

// What is at `path`: nothing; a file that create_new made and whose writer
// (in any process) has not closed it yet, or a file for which that can't be
// told; or a file that no writer holds.
enum class file_use { absent, written, left };
file_use use_of(const std::string& path);

// Writes all of `data` to `f`.
bool write_all(file f, const char* data, size_t size, std::string* err);

// Empties `f`; what is written next goes to its start.
bool truncate(file f, std::string* err);

// Flushes `f` to the disk and closes it; closes it in any case.
bool flush_and_close(file f, std::string* err);

// Closes `f` without flushing.
void close(file f);

// Renames `from` to `to` unless `to` exists (then fails with *taken set).
bool rename_new(const std::string& from, const std::string& to, bool* taken, std::string* err);

// Removes the file at `path`, when there is one.
void remove(const std::string& path);

}  // namespace velmarra::disk

#endif  // VELMARRA_SAVING_DISK_H_
