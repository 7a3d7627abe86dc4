#include "settings.h"

namespace velmarra {

run_settings settings;

}  // namespace velmarra
