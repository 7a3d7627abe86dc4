// The Windows API, included the one way the program does: without the
// min/max macros and the rarely used parts of windows.h. Every *_windows.cc
// includes this before any other Windows header.
#ifndef VELMARRA_BASE_WINDOWS_API_H_
#define VELMARRA_BASE_WINDOWS_API_H_

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#endif  // VELMARRA_BASE_WINDOWS_API_H_
