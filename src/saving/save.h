// One save as the tries that its driver makes. A try is one transfer of the
// engine: next_try gives its request and the observer that takes its body
// into the ".part" file. What comes after it (the file is done, the rest is
// asked by a range, the whole file again, a wait and another try, the end)
// after_try decides from the save's state and the try's response. Nothing
// here waits or writes to the terminal: a driver that runs many saves on
// one engine holds back a save that is to wait and runs the others
// meanwhile; save_download (download.h) drives one save and waits in place.
#ifndef VELMARRA_SAVING_SAVE_H_
#define VELMARRA_SAVING_SAVE_H_

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "saving/part_file.h"
#include "saving/retry.h"
#include "saving/text_file.h"
#include "site/engine.h"
#include "site/fetch.h"

namespace velmarra {

// What a save came to.
enum class save_outcome {
  saved,   // the file is in the folder, at `path`
  exists,  // skipped: a file was at `path` already under the chosen name
  failed,  // nothing saved, nothing left behind; `failure` says why
};

struct save_result {
  save_outcome outcome = save_outcome::failed;
  std::string path;
  // The line that tells a failure: "请求出错,错误代码:{status}",
  // "请求出错,错误信息:{reason}" or "保存失败:{reason}"; empty otherwise.
  std::string failure;
  // The last try's HTTP status, 0 when no response came; and libcurl's
  // result of its transfer (a CURLcode), 0 when there was no transfer
  // failure.
  long http_status = 0;
  int transfer_code = 0;
  // Of a saved text file when a conversion or an EPUB was asked for.
  text_report text;
};

// What a save does when the name chosen for the file is taken in the folder.
enum class if_taken {
  number,  // save under the next free "name (n).ext"
  skip,    // save nothing: the outcome is `exists`, with the file's path
};

// What one try came to: "again" when the server has no such part of the
// file (any more), "mismatch" when its response was not the bytes asked,
// "recode" when the response needs the other way of decoding, "exists" when
// the chosen name is taken and the save skips it.
enum class try_end { saved, exists, failed, broken, again, mismatch, recode };

// A save across its tries. Made by new_save; read and changed by the
// functions below only.
struct save_state {
  std::string url;
  part_file part;
  // A file already under the name chosen from the first response ends the
  // save before a byte is written (with skip_existing); `existing` is then
  // its path.
  std::string existing;
  // What is done with the file when it is a text file (text_file.h); set
  // by the caller after new_save. Neither a conversion nor an EPUB by
  // default.
  text_plan text;
  bool plain_text = false;  // the response that the bytes came from said text/plain

  // Across the tries: the bytes in the ".part" file, the validator of the
  // response they came from (its strong ETag or its Last-Modified, empty for
  // neither), and the file's length when a response told it.
  uint64_t have = 0;
  std::string validator;
  std::optional<uint64_t> length;
  // Tries made, and breaks since the last try that wrote a byte.
  int tries = 0;
  int in_a_row = 0;
  // Content decoding is off (raw): an encoded response is saved as it came.
  // Set when the name asks for the bytes as sent, by at most a few switches
  // (recodes) a save.
  int recodes = 0;
  bool raw = false;
  bool skip_existing = false;
  // A broken response was met and the file started over once; ranges are
  // asked no more in this save, since the server cannot be trusted with them.
  bool ranges_off = false;
  // A 416 to a range started the file over once.
  bool started_over = false;
  // The next try asks for the whole file, whatever the ".part" file holds.
  bool whole = false;

  // Of the current try.
  bool ranged = false;      // it asks for the bytes from `have` on
  bool body_begun = false;  // its response's body goes to the file
  bool recode = false;      // its response needs the other way of decoding
  bool wrote = false;       // it wrote a byte to the file
  // A file could not be made, written or named (save_error says why).
  bool save_failed = false;
  std::string mismatch;            // why its response is not the bytes asked, "" if it is
  std::optional<uint64_t> expect;  // the bytes its response must bring, when known
  uint64_t have_before = 0;        // bytes in the file when its body began
  long bad_status = 0;             // a status other than 200 or 206, met at its head
  // What it came to: its status, end, libcurl's result and its line.
  long status = 0;
  try_end end = try_end::failed;
  int code = 0;
  std::string transfer_line;

  std::string save_error;

  // Set once after_try has said done.
  save_result result;
};

// A save of the file at `url` (an absolute http or https address) into
// `folder`, under the name download_file_name gives, never replacing a file:
// a taken name is numbered ("name (1).ext", ...), or with if_taken::skip the
// save ends before a byte is written.
save_state new_save(const std::string& url, const std::string& folder, if_taken taken);

// The next try: the request of its transfer, and the observer that takes
// the body into the file.
struct save_try {
  request req;
  transfer_observer observer;
};

// The save's next try, within `limits`: the file as it is stored (no
// content coding but identity asked; one sent anyway is undone unless the
// name keeps it), whatever its size, never from plain http when asked over
// https, and the rest of it after the bytes saved when the response they
// came from can be named. `on_progress`, when set, is told the bytes of the
// whole file so far and its length (0 when unknown) while the body comes.
// REQUIRES: `s` stays where it is until the try's transfer has ended.
save_try next_try(save_state& s, const fetch_options& limits,
                  std::function<void(uint64_t received, uint64_t total)> on_progress = {});

// What a driver does after a try.
struct save_step {
  enum class kind {
    try_again,  // at once
    wait,       // `seconds`, then try again
    done,       // the save has ended: s.result tells how
  };
  kind next = kind::done;
  // For a wait: the further try it waits for is the `attempt`-th of at most
  // `attempts` in a row that bring no byte.
  int seconds = 0;
  int attempt = 0;
  int attempts = 0;
};

// Takes the response `r` of the try that next_try gave last, and says what
// comes next under `plan` (its waits, their count, the bound on the tries
// and on a Retry-After, counted from `now`; plan.wait is the driver's). A
// complete file is given its name; a save that has ended without one
// leaves nothing behind.
save_step after_try(save_state& s, const response& r, const retry_plan& plan, std::time_t now);

}  // namespace velmarra

#endif  // VELMARRA_SAVING_SAVE_H_
