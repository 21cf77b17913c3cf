/*
 * Builds the starting record of a run by filling a local record and returning it by value.
 */
#include "settings/settings.h"

namespace tilora {

WallpaperSettings DefaultSettings() {
  WallpaperSettings s;
  s.sourceFolder.clear();
  s.outputFolder.clear();
  s.count = 1;
  s.pictureLimit = 100;
  s.formatIndex = 1;  // "JPEG"
  s.height = 768;
  s.width = 1024;
  s.whiteFrame = 1;
  s.allowShrink = 1;
  s.shadow = 1;
  s.detailedSettings = 0;
  s.frameWidth = 10;
  s.randomOrder = 1;
  // Counted in tenths of a pixel, so 10 is one pixel per layer.
  s.shadowDistance = 10;
  s.includeSubfolders = 0;
  s.monochrome = 0;
  s.sepia = 0;
  s.shrinkRatio = 0.5;
  s.customWidth = 1024;
  s.customHeight = 768;
  s.centreTop = 1;
  return s;
}

}  // namespace tilora
