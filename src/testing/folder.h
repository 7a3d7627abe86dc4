// A fresh temporary folder for a test, removed with all it holds (also when
// the test made parts of it unreadable).
#ifndef VELMARRA_TESTING_FOLDER_H_
#define VELMARRA_TESTING_FOLDER_H_

#include <string>
#include <vector>

namespace velmarra::testing {

struct temp_folder {
  temp_folder();
  ~temp_folder();
  temp_folder(const temp_folder&) = delete;
  temp_folder& operator=(const temp_folder&) = delete;

  // The names in the folder, sorted.
  std::vector<std::string> names() const;
  // The bytes of the file `name` in the folder; empty when it can't be read.
  std::string read(const std::string& name) const;
  // Writes `text` into the file `name` (its folders made), returning its path.
  std::string write(const std::string& name, const std::string& text) const;

  std::string path;
};

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_FOLDER_H_
