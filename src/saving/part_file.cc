/*
 * Claims a free name for a save, holds the bytes under that name plus ".part", and renames the
 * file once it is flushed. The functions share one part_file: create_part fills in its paths and
 * handle, finish_part closes the handle and renames, and discard_part cleans up after a failure.
 * The number stays in the struct, so finish_part counts on from where create_part stopped.
 */
#include "saving/part_file.h"

#include "base/file_on_end.h"
#include "saving/file_name.h"

namespace velmarra {

namespace {

// The reason when every name up to the last numbered one is taken.
std::string no_free_name(const part_file& p) {
  return "没有可用的文件名:" + disk::join_path(p.folder, p.base_name) + " 和它的 " +
         std::to_string(max_numbered_names - 1) + " 个编号名称都已存在";
}

}  // namespace

bool create_part(part_file& p, std::string* reason) {
  for (; p.number < max_numbered_names; ++p.number) {
    std::string name = p.number == 0 ? p.base_name : numbered_file_name(p.base_name, p.number);
    std::string final_path = disk::join_path(p.folder, name);
    std::string part_path = final_path + ".part";
    if (disk::exists(final_path)) continue;
    bool taken = false;
    std::string err;
    // When the ".part" name itself is taken, the loop goes on to the next number; any other error
    // ends the search at once.
    p.file = disk::create_new(part_path, &taken, &err);
    if (p.file != disk::no_file) {
      p.final_path = std::move(final_path);
      p.part_path = std::move(part_path);
      remove_on_interrupt(p.part_path);
      return true;
    }
    if (!taken) {
      *reason = "无法创建 ";
      *reason += part_path;
      *reason += ":";
      *reason += err;
      return false;
    }
  }
  *reason = no_free_name(p);
  return false;
}

bool finish_part(part_file& p, std::string* reason) {
  std::string err;
  bool closed = disk::flush_and_close(p.file, &err);
  // Cleared on failure too, so that discard_part does not close the handle again.
  p.file = disk::no_file;
  if (!closed) {
    *reason = "无法写入 " + p.part_path + ":" + err;
    return false;
  }
  while (true) {
    bool taken = false;
    if (!disk::exists(p.final_path) && disk::rename_new(p.part_path, p.final_path, &taken, &err)) {
      keep_on_interrupt(p.part_path);
      return true;
    }
    // The name is still free, so the rename failed for a reason that another number would not
    // cure.
    if (!taken && !disk::exists(p.final_path)) {
      *reason = "无法重命名 " + p.part_path + " 为 " + p.final_path + ":" + err;
      return false;
    }
    if (++p.number >= max_numbered_names) {
      *reason = no_free_name(p);
      return false;
    }
    p.final_path = disk::join_path(p.folder, numbered_file_name(p.base_name, p.number));
  }
}

void discard_part(part_file& p) {
  if (p.file != disk::no_file) {
    disk::close(p.file);
    p.file = disk::no_file;
  }
  if (!p.part_path.empty()) {
    // Removed before the interrupt entry is dropped, so a signal in between still finds it listed.
    disk::remove(p.part_path);
    keep_on_interrupt(p.part_path);
  }
}

}  // namespace velmarra
