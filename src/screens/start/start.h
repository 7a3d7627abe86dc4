// The start of the program: the start menu, the home page fetch, the home
// menu of categories, and each category's menu.
#ifndef VELMARRA_SCREENS_START_START_H_
#define VELMARRA_SCREENS_START_START_H_

#include <cstddef>

#include "pages/home.h"
#include "site/document.h"

namespace velmarra {

// The home document: the parse of the empty text (set_up_screens) until the
// home page is fetched. The home menu and the category menu read it.
extern document html;

// The start menu. Returns false when the user quits, true once the home page
// fetch has been tried.
bool loading_menu();

// Fetches the site's root page into `html`. Returns false when the fetch
// failed; `html` is then unchanged.
bool load_page();

// The home menu: the categories of the home document. Returns when the user
// quits.
void main_menu();

// The menu of category `index` of the home document: its books and its more
// link.
void category_menu(size_t index);

// Draws the category menu's lines for `box`.
void draw_category(const category_box& box);

}  // namespace velmarra

#endif  // VELMARRA_SCREENS_START_START_H_
