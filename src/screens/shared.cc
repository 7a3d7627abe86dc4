#include "screens/shared.h"

#include "pages/address.h"
#include "screens/book/book.h"
#include "screens/start/start.h"
#include "site/document.h"

namespace velmarra {

transfer_engine& screens_engine() {
  // Made on first use: its making starts libcurl and the TLS library, so it
  // is destroyed before the library's own clean-up at exit.
  static transfer_engine engine{site_config{}};
  return engine;
}

void set_up_screens(const run_settings& settings) {
  base_url = settings.site;
  download_dir = settings.download_dir;
  text_files = settings.reader;
  html = parse("");
  configure(screens_engine(), settings.network);
}

}  // namespace velmarra
