// Velmarra: browse the site's categories, lists and books from a terminal.
#include <cstdlib>

#include "console/console.h"
#include "console/terminal.h"
#include "screens/start/start.h"
#include "settings.h"
#include "site/fetch.h"

int main() {
  velmarra::base_url = VELMARRA_BASE_URL;
  velmarra::settings.ca_bundle = VELMARRA_CA_BUNDLE;
  if (const char* dir = std::getenv("VELMARRA_DOWNLOAD_DIR"); dir != nullptr && *dir != '\0') {
    velmarra::settings.download_dir = dir;
  }
  velmarra::html = velmarra::parse("");
  velmarra::terminal::install_interrupt_handler();
  try {
    if (velmarra::loading_menu()) velmarra::main_menu();
  } catch (const velmarra::input_closed&) {
    // End of input ends the run like a quit, on a line of its own.
    velmarra::write_line("");
  }
  velmarra::flush_output();
  return 0;
}
