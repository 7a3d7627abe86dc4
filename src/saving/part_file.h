// The file a save writes into: "{name}.part" in the folder while the bytes
// come, renamed to a free name when they are complete, removed when the
// save fails.
#ifndef VELMARRA_SAVING_PART_FILE_H_
#define VELMARRA_SAVING_PART_FILE_H_

#include <string>

#include "saving/disk.h"

namespace velmarra {

// Names tried before a save gives up on finding a free one.
inline constexpr int max_numbered_names = 10000;

struct part_file {
  std::string folder;
  std::string base_name;  // the name before numbering
  int number = 0;         // of the name tried last: 0 for the plain name
  std::string final_path;
  std::string part_path;
  disk::file file = disk::no_file;
};

// Picks the first free name from p.number on and creates its ".part" file,
// which an ending signal then removes. On failure, *reason says in Chinese
// what could not be done ("无法创建 {path}:{system message}", or that no free
// name was left).
bool create_part(part_file& p, std::string* reason);

// Flushes the complete file and gives it its name, numbering on when the
// name was taken meanwhile. On failure, *reason as above ("无法写入 ...",
// "无法重命名 {from} 为 {to}:...").
bool finish_part(part_file& p, std::string* reason);

// Removes what a failed save left.
void discard_part(part_file& p);

}  // namespace velmarra

#endif  // VELMARRA_SAVING_PART_FILE_H_
