// The back-end table: each desktop back end's file ends in a function that returns its row, and
// the table lists them here, in the order names are offered and detecting variables are read.

#include "desktop/wallpaper.h"

namespace tilora {

// Each returns the row of the back end in its file of this folder; the row and its hooks live as
// long as the program.
DesktopBackEnd GnomeBackEnd();
DesktopBackEnd CinnamonBackEnd();
DesktopBackEnd MateBackEnd();
DesktopBackEnd PlasmaBackEnd();
DesktopBackEnd XfceBackEnd();
DesktopBackEnd LxqtBackEnd();
DesktopBackEnd SwayBackEnd();
DesktopBackEnd HyprlandBackEnd();
DesktopBackEnd X11BackEnd();
DesktopBackEnd CommandBackEnd();

const std::vector<DesktopBackEnd>& DesktopBackEnds() {
  static const std::vector<DesktopBackEnd> table = {
      GnomeBackEnd(),     // gnome.cc
      CinnamonBackEnd(),  // cinnamon.cc
      MateBackEnd(),      // mate.cc
      PlasmaBackEnd(),    // plasma.cc
      XfceBackEnd(),      // xfce.cc
      LxqtBackEnd(),      // lxqt.cc
      SwayBackEnd(),      // sway.cc
      HyprlandBackEnd(),  // hyprland.cc
      X11BackEnd(),       // x11.cc
      CommandBackEnd(),   // command.cc
  };
  return table;
}

}  // namespace tilora
