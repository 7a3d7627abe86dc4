// Loopback ports for test servers that can't be told to pick their own.
#ifndef VELMARRA_TESTING_PORTS_H_
#define VELMARRA_TESTING_PORTS_H_

namespace velmarra::testing {

// A port of 127.0.0.1 that was free a moment ago. Another process may take it
// before the caller's server binds it, so the caller tries again on failure.
int free_port();

}  // namespace velmarra::testing

#endif  // VELMARRA_TESTING_PORTS_H_
