// Runs screens with scripted console input and captures what they write.
#ifndef VELMARRA_TESTING_SCREEN_H_
#define VELMARRA_TESTING_SCREEN_H_

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace velmarra::testing {

// What a screen run wrote, and whether it ran out of input.
struct transcript {
  std::string output;
  bool input_ran_out = false;
};

// Runs `screen` with `input` as the typed lines (each followed by a line
// end) and returns everything written to the console.
transcript run_screen(std::initializer_list<std::string_view> input,
                      const std::function<void()>& screen);

// What clear() writes.
std::string cleared();

// The lines joined, each followed by a line end.
std::string lines(std::initializer_list<std::string_view> ls);

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_SCREEN_H_
