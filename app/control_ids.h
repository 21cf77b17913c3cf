// Control and command IDs of the main window, the progress window and the about box.
#pragma once

namespace tilora {

// Main window: folders and the Execute button.
inline constexpr int kIdcSourceFolder = 1000;
inline constexpr int kIdcSourceBrowse = 1001;
inline constexpr int kIdcExecute = 1002;
inline constexpr int kIdcOutputFolder = 1005;
inline constexpr int kIdcOutputBrowse = 1009;
// Main window: the wallpaper files.
inline constexpr int kIdcResolutionList = 1016;
inline constexpr int kIdcWidth = 1013;
inline constexpr int kIdcHeight = 1012;
inline constexpr int kIdcFormatList = 1019;
inline constexpr int kIdcCount = 1014;
inline constexpr int kIdcCountSpin = 1015;
// Main window: the basic options.
inline constexpr int kIdcIncludeSubfolders = 1033;
inline constexpr int kIdcWhiteFrame = 1020;
inline constexpr int kIdcShadow = 1023;
inline constexpr int kIdcAllowShrink = 1022;
inline constexpr int kIdcRandomOrder = 1028;
inline constexpr int kIdcMonochrome = 1035;
inline constexpr int kIdcSepia = 1036;
inline constexpr int kIdcCentreTop = 1037;
// Main window: the detailed values and their spins.
inline constexpr int kIdcDetailedSettings = 1027;
inline constexpr int kIdcFrameWidth = 1021;
inline constexpr int kIdcShadowDistance = 1029;
inline constexpr int kIdcShrinkRatio = 1026;
inline constexpr int kIdcPictureLimit = 1010;
inline constexpr int kIdcFrameWidthSpin = 1030;
inline constexpr int kIdcShadowDistanceSpin = 1031;
inline constexpr int kIdcShrinkRatioSpin = 1032;
inline constexpr int kIdcPictureLimitSpin = 1011;

// Progress window: its one line of text.
inline constexpr int kIdcProgressText = 1040;
// About box: the OK button.
inline constexpr int kIdOk = 1;
// The about item of the main window's menu.
inline constexpr unsigned kIdmAboutBox = 16;

// The scroll codes a spin sends to the main window's OnVScroll.
enum ScrollCode {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
  kScrollEnd = 8,
};

}  // namespace tilora
