// Desktop back ends' shared helpers: what every file of desktop/backends/ uses beside its row.
#pragma once

#include "desktop/process.h"
#include "desktop/wallpaper.h"

namespace tilora {

// The options each program a back end runs for |request| gets: the request's timeout, no input,
// no extra environment.
inline ProgramOptions ProgramOptionsFor(const WallpaperRequest& request) {
  ProgramOptions options;
  options.timeout = request.timeout;
  return options;
}

}  // namespace tilora
