// One try of a save: its state across tries, the libcurl set-up of a try,
// and what the answer's status, range and validators make of it. For the
// saver's own files (download.cc): curl types go no further.
#ifndef VELMARRA_SAVING_TRANSFER_H_
#define VELMARRA_SAVING_TRANSFER_H_

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <string>

#include "saving/answer.h"
#include "saving/part_file.h"
#include "saving/progress.h"
#include "site/fetch.h"

namespace velmarra {

// A request header list of the program's own header and one more line.
struct header_list {
  header_list() = default;
  header_list(const header_list&) = delete;
  header_list& operator=(const header_list&) = delete;
  ~header_list() { curl_slist_free_all(list); }
  curl_slist* list = nullptr;
};

struct save_state {
  CURL* h = nullptr;
  std::string url;
  answer_headers answer;  // of the latest answer
  part_file part;
  // A file already under the name chosen from the first answer ends the
  // save before a byte is written; `existing` is then its path.
  bool skip_existing = false;
  std::string existing;
  long bad_status = 0;  // a status other than 200, once the body begins
  // Across the tries: the bytes in the ".part" file, the validator of the
  // answer they came from (its strong ETag or its Last-Modified, empty for
  // neither), and the file's length when an answer told it.
  uint64_t have = 0;
  std::string validator;
  std::optional<uint64_t> length;
  // Content decoding is off: an encoded answer is saved as it came. Set
  // when the name asks for the bytes as sent, by at most a few switches a
  // save.
  bool raw = false;
  int recodes = 0;
  // A broken answer was met and the file started over once; ranges are
  // asked no more in this save, since the server cannot be trusted with them.
  bool ranges_off = false;
  // Of the current try.
  bool ranged = false;             // it asked for the bytes from `have` on
  bool body_begun = false;         // its answer's body goes to the file
  bool recode = false;             // its answer needs the other way of decoding
  std::string mismatch;            // why its answer is not the bytes asked, "" if it is
  std::optional<uint64_t> expect;  // the bytes its answer must bring, when known
  uint64_t have_before = 0;        // bytes in the file when its body began
  bool wrote = false;              // it wrote a byte to the file
  header_list request;             // its header, when it asks for a range
  char error[CURL_ERROR_SIZE] = "";
  bool save_failed = false;
  std::string save_error;
  progress_state progress;
};

// Sets up d.h for the next try of the save at d.url: the options that pages
// share, but the file comes as it is stored (no content coding but identity
// asked; one sent anyway is undone unless the name keeps it), whatever its
// size, never from plain http when asked over https, and into the
// callbacks of the save. Set anew for every try: this puts the program's
// own header list back in place of the last try's ranged one before
// try_once frees that.
void set_up_try(save_state& d, const fetch_options& options);

// What one try came to: "again" when the server has no such part of the
// file (any more), "mismatch" when its answer was not the bytes asked,
// "recode" when the answer needs the other way of decoding, "exists" when
// the chosen name is taken and the save skips it.
enum class try_end { saved, exists, failed, broken, again, mismatch, recode };

// One GET of the file, going on from the bytes in the ".part" file when the
// answer they came from can be named (unless `whole`). A broken try leaves
// in *code or *status what its failure line would say, and in *wait a
// Retry-After that the server asked for.
try_end try_once(save_state& d, bool whole, CURLcode* code, long* status, std::optional<int>* wait);

}  // namespace velmarra

#endif  // VELMARRA_SAVING_TRANSFER_H_
