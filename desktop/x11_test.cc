// Tests on a virtual X display: the root window shows the wallpaper pixel for pixel, and RandR
// reports the screens.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "desktop/screens.h"
#include "desktop/test_session.h"
#include "desktop/wallpaper.h"
#include "desktop/x11_root.h"
#include "imagelib/imagelib.h"
#include "testsupport/temp_files.h"

namespace tilora {
namespace {

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

// The colour of pixel (x, y), y counted from the top, of a test picture: it encodes the position.
Rgb PositionColour(int x, int y) { return {((x >> 8) << 4) | (y >> 8), y & 255, x & 255}; }

// Writes a |width| x |height| PNG whose pixel (x, y) is PositionColour(x + |left|, y).
std::string WritePositionPicture(const TempFolder& folder, int width, int height, int left = 0) {
  BitmapInfoHeader header;
  header.width = width;
  header.height = height;
  header.bitCount = 24;
  const std::size_t stride = RowStride(width, 24);
  std::vector<std::uint8_t> pixels(stride * height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = pixels.data() + stride * (height - 1 - y);  // bottom row first
    for (int x = 0; x < width; ++x) {
      const Rgb colour = PositionColour(x + left, y);
      row[3 * x] = static_cast<std::uint8_t>(colour.blue);
      row[3 * x + 1] = static_cast<std::uint8_t>(colour.green);
      row[3 * x + 2] = static_cast<std::uint8_t>(colour.red);
    }
  }
  const ImageHandle image = ImgCreate(header, pixels.data());
  const std::string path = folder / ("picture " + std::to_string(width) + "x" +
                                     std::to_string(height) + "+" + std::to_string(left) + ".png");
  EXPECT_TRUE(ImgSavePng(path, image).ok());
  ImgFree(image);
  return path;
}

class X11Test : public testing::Test {
 protected:
  void SetUp() override {
    const std::string reason = display_.Start(1600, 904);
    if (!reason.empty()) GTEST_SKIP() << reason;
    connection_ = xcb_connect(display_.display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection_), 0);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }
  void TearDown() override {
    if (connection_ != nullptr) xcb_disconnect(connection_);
  }

  // The pixels of |drawable| as colours, rows top first; empty when the server refuses.
  std::vector<Rgb> Pixels(xcb_drawable_t drawable, int width, int height) {
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0,
                                          width, height, ~0u),
                            nullptr),
        &std::free);
    std::vector<Rgb> pixels;
    if (!reply) return pixels;
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    // Xvfb at depth 24: 32 bits per pixel, blue in the lowest byte.
    for (int index = 0; index < width * height; ++index) {
      pixels.push_back({data[4 * index + 2], data[4 * index + 1], data[4 * index]});
    }
    return pixels;
  }

  // The pixmap named by the root's property |name|, or 0.
  xcb_pixmap_t RootProperty(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 1, std::strlen(name), name),
                              nullptr),
        &std::free);
    if (!atom) return 0;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, screen_->root, atom->atom, XCB_ATOM_PIXMAP, 0, 1),
            nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) != 4) return 0;
    return *static_cast<xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
  }

  // Checks that the root shows picture pixel (x + left, y) at (x, y); reports the first misses.
  // With |waitMilliseconds|, waits that long at most for a desktop program to draw it first.
  void ExpectRootShows(int left, int waitMilliseconds = 0) {
    std::vector<Rgb> pixels = Pixels(screen_->root, 1600, 904);
    for (int waited = 0; waited < waitMilliseconds && !Shows(pixels, left); waited += 100) {
      ::usleep(100000);
      pixels = Pixels(screen_->root, 1600, 904);
    }
    ASSERT_EQ(pixels.size(), 1600u * 904u);
    int misses = 0;
    for (int y = 0; y < 904 && misses < 5; ++y) {
      for (int x = 0; x < 1600 && misses < 5; ++x) {
        const Rgb seen = pixels[static_cast<std::size_t>(y) * 1600 + x];
        const Rgb wanted = PositionColour(x + left, y);
        if (seen != wanted) {
          ++misses;
          ADD_FAILURE() << "x " << x << ", y " << y << ": root " << seen.red << "," << seen.green
                        << "," << seen.blue << " picture " << wanted.red << "," << wanted.green
                        << "," << wanted.blue;
        }
      }
    }
  }

  // Waits up to 30 s until |name| is owned on the session bus (a desktop program answers there
  // once it runs; slowly on a loaded machine).
  static bool WaitForBusName(const std::string& name) {
    for (int tries = 0; tries < 300; ++tries) {
      ProgramResult names;
      if (RunProgram({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                      "org.freedesktop.DBus.ListNames"},
                     ProgramOptions(), &names)
              .ok() &&
          names.output.find(name) != std::string::npos) {
        return true;
      }
      ::usleep(100000);
    }
    return false;
  }

  // Waits up to 30 s for a mapped window over the whole screen (a desktop program's).
  bool WaitForDesktopWindow() {
    for (int tries = 0; tries < 300; ++tries) {
      std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
          xcb_query_tree_reply(connection_, xcb_query_tree(connection_, screen_->root), nullptr),
          &std::free);
      const xcb_window_t* children = tree ? xcb_query_tree_children(tree.get()) : nullptr;
      for (int index = 0; tree && index < xcb_query_tree_children_length(tree.get()); ++index) {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, children[index]), nullptr),
            &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, children[index]),
                                   nullptr),
            &std::free);
        if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            geometry->width == 1600 && geometry->height == 904) {
          return true;
        }
      }
      ::usleep(100000);
    }
    return false;
  }

  // Waits up to 30 s until the root window has the property |name| (a desktop program names its
  // window there once it draws).
  bool WaitForRootProperty(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name),
                              nullptr),
        &std::free);
    if (!atom) return false;
    for (int tries = 0; tries < 300; ++tries) {
      std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
          xcb_get_property_reply(connection_,
                                 xcb_get_property(connection_, 0, screen_->root, atom->atom,
                                                  XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                                 nullptr),
          &std::free);
      if (reply && xcb_get_property_value_length(reply.get()) > 0) return true;
      ::usleep(100000);
    }
    return false;
  }

  static bool Shows(const std::vector<Rgb>& pixels, int left) {
    if (pixels.size() != 1600u * 904u) return false;
    for (int y = 0; y < 904; ++y) {
      for (int x = 0; x < 1600; ++x) {
        if (pixels[static_cast<std::size_t>(y) * 1600 + x] != PositionColour(x + left, y)) {
          return false;
        }
      }
    }
    return true;
  }

  TempFolder folder_;
  VirtualDisplay display_;
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
};

TEST_F(X11Test, RootShowsThePictureAndNamesItsPixmap) {
  const std::string picture = WritePositionPicture(folder_, 1600, 904);
  const DesktopStatus status = SetX11RootBackground("", picture);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  ExpectRootShows(0);
  const xcb_pixmap_t pixmap = RootProperty("_XROOTPMAP_ID");
  EXPECT_NE(pixmap, 0u);
  EXPECT_EQ(RootProperty("ESETROOT_PMAP_ID"), pixmap);
  // The pixmap outlives the connection that made it.
  EXPECT_EQ(Pixels(pixmap, 1600, 904), Pixels(screen_->root, 1600, 904));
}

TEST_F(X11Test, AWiderPictureIsCroppedEvenlyAndTheOldPixmapReleased) {
  const std::string first = WritePositionPicture(folder_, 1600, 904);
  ASSERT_TRUE(SetX11RootBackground(display_.display(), first).ok());
  const xcb_pixmap_t old = RootProperty("_XROOTPMAP_ID");
  const DesktopStatus status =
      SetX11RootBackground(display_.display(), WritePositionPicture(folder_, 2000, 904));
  ASSERT_TRUE(status.ok()) << status.DebugString();
  ExpectRootShows(200);
  EXPECT_NE(RootProperty("_XROOTPMAP_ID"), old);
  std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(nullptr, &std::free);
  xcb_generic_error_t* raw = nullptr;
  std::free(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, old), &raw));
  error.reset(raw);
  EXPECT_NE(error, nullptr) << "the earlier pixmap is still there";
}

TEST_F(X11Test, ScaledPictureCoversTheScreen) {
  // A plain colour stays that colour when scaled up; it must reach every edge.
  BitmapInfoHeader header;
  header.width = 400;
  header.height = 300;  // wider screen: scaled to 1600 x 1200, 148 rows cropped at top and bottom
  std::vector<std::uint8_t> pixels(RowStride(400, 24) * 300);
  for (std::size_t index = 0; index + 2 < pixels.size(); index += 3) {
    pixels[index] = 30, pixels[index + 1] = 60, pixels[index + 2] = 90;
  }
  const ImageHandle image = ImgCreate(header, pixels.data());
  const std::string path = folder_ / "plain.bmp";
  ASSERT_TRUE(ImgSaveBmp(path, image).ok());
  ImgFree(image);
  ASSERT_TRUE(SetX11RootBackground("", path).ok());
  const std::vector<Rgb> shown = Pixels(screen_->root, 1600, 904);
  ASSERT_EQ(shown.size(), 1600u * 904u);
  for (std::size_t index = 0; index < shown.size(); ++index) {
    ASSERT_EQ(shown[index], (Rgb{90, 60, 30})) << "x " << index % 1600 << ", y " << index / 1600;
  }
}

TEST_F(X11Test, ErrorsNameTheirCause) {
  const std::string notPicture = folder_.WriteFile("text.png", "not a picture");
  DesktopStatus status = SetX11RootBackground("", notPicture);
  EXPECT_EQ(status.kind, DesktopErrorKind::kPictureUnreadable);
  EXPECT_EQ(status.detail, notPicture);
  status = SetX11RootBackground(":4711", notPicture);
  EXPECT_EQ(status.kind, DesktopErrorKind::kNoDisplay);
  std::vector<ScreenRect> screens;
  EXPECT_EQ(ListX11Screens(":4711", &screens).kind, DesktopErrorKind::kNoDisplay);
}

// A display that does not open is named, also when it comes from DISPLAY: the set function of
// the X11 back end connects to "" (DISPLAY), and its failure must not read as "DISPLAY is not
// set". Needs no X server.
TEST(X11DisplayTest, AFailedConnectionNamesTheDisplay) {
  TempFolder folder;
  const std::string picture = folder.WriteFile("p.png", "not read: the display fails first");
  EnvironmentOverride environment;
  environment.Set("DISPLAY", ":4711");
  std::vector<ScreenRect> screens;
  for (const DesktopStatus& status :
       {ListX11Screens("", &screens), ListX11Screens(":4711", &screens),
        SetX11RootBackground("", picture), SetWallpaper(Desktop::kX11Root, {.path = picture})}) {
    EXPECT_EQ(status.kind, DesktopErrorKind::kNoDisplay) << status.DebugString();
    EXPECT_EQ(status.tool, ":4711") << status.DebugString();
  }
  environment.Set("DISPLAY", nullptr);
  const DesktopStatus unset = ListX11Screens("", &screens);
  EXPECT_EQ(unset.kind, DesktopErrorKind::kNoDisplay);
  EXPECT_EQ(unset.tool, "");
}

TEST_F(X11Test, RandrGivesTheScreenAndMonitorsSetByXrandr) {
  std::vector<ScreenRect> screens;
  DesktopStatus status = ListScreens(CurrentEnvironment(), &screens);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].width, 1600);
  EXPECT_EQ(screens[0].height, 904);
  EXPECT_EQ(SpanOf(screens).width, 1600);

  if (!FindProgram("xrandr")) GTEST_SKIP() << "xrandr is not installed";
  // The right half is the primary monitor; the left one takes over the server's only output.
  ProgramOptions options;
  ASSERT_TRUE(RunProgramChecked({"xrandr", "--setmonitor", "left", "800/211x904/238+0+0", "screen"},
                                options)
                  .ok());
  ASSERT_TRUE(RunProgramChecked(
                  {"xrandr", "--setmonitor", "*right", "800/211x904/238+800+0", "none"}, options)
                  .ok());
  status = ListX11Screens("", &screens);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  EXPECT_EQ(screens, (std::vector<ScreenRect>{{"right", 800, 0, 800, 904, true},
                                              {"left", 0, 0, 800, 904, false}}));
  EXPECT_EQ(SpanOf(screens), (ScreenRect{"span", 0, 0, 1600, 904, false}));
}

// Two RandR monitors side by side: each shows its own picture in its own rectangle, or one
// picture spans the root.
TEST_F(X11Test, EachMonitorShowsItsPictureInItsOwnRectangle) {
  if (!FindProgram("xrandr")) GTEST_SKIP() << "xrandr is not installed";
  ASSERT_TRUE(
      RunProgramChecked({"xrandr", "--setmonitor", "*left", "800/211x904/238+0+0", "screen"},
                        ProgramOptions())
          .ok());
  ASSERT_TRUE(
      RunProgramChecked({"xrandr", "--setmonitor", "right", "800/211x904/238+800+0", "none"},
                        ProgramOptions())
          .ok());
  const std::string monitor = WritePositionPicture(folder_, 800, 904);
  const std::string wide = WritePositionPicture(folder_, 1600, 904);
  // The right monitor's picture starts 400 pixels into the position pattern.
  const std::string shifted = WritePositionPicture(folder_, 800, 904, 400);
  WallpaperRequest request;
  request.perMonitor = {{"left", monitor}, {"right", shifted}};
  DesktopStatus status = SetWallpaper(Desktop::kX11Root, request);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  // Left: picture (x, y); right: picture (x - 800 + 400, y).
  const std::vector<Rgb> shown = Pixels(screen_->root, 1600, 904);
  ASSERT_EQ(shown.size(), 1600u * 904u);
  int misses = 0;
  for (int y = 0; y < 904 && misses < 5; y += 3) {
    for (int x = 0; x < 1600 && misses < 5; ++x) {
      const Rgb wanted = x < 800 ? PositionColour(x, y) : PositionColour(x - 400, y);
      const Rgb seen = shown[static_cast<std::size_t>(y) * 1600 + x];
      if (seen != wanted) {
        ++misses;
        ADD_FAILURE() << "x " << x << ", y " << y << ": root " << seen.red << "," << seen.green
                      << "," << seen.blue << " picture " << wanted.red << "," << wanted.green << ","
                      << wanted.blue;
      }
    }
  }
  // --span: one picture over the whole root.
  request.perMonitor.clear();
  request.path = wide;
  request.fit = WallpaperFit::kSpan;
  status = SetWallpaper(Desktop::kX11Root, request);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  ExpectRootShows(0);
}

// The real LXQt desktop (pcmanfm-qt --desktop) on a private session bus: it shows the picture,
// made the screen's size, pixel for pixel, also when its settings start in colour-only mode.
TEST_F(X11Test, TheLxqtDesktopShowsTheScreenSizedPicture) {
  if (!FindProgram("pcmanfm-qt")) GTEST_SKIP() << "pcmanfm-qt is not installed";
  PrivateSession session;
  const std::string reason = session.Start(folder_.MakeFolder("session"));
  if (!reason.empty()) GTEST_SKIP() << reason;
  // A Qt program: on the X display, whatever platform the test suite chose for its own windows.
  EnvironmentOverride platform;
  platform.Set("QT_QPA_PLATFORM", "xcb");
  BackgroundProgram desktop;
  ASSERT_TRUE(desktop.Start({"pcmanfm-qt", "--desktop"}));
  // The desktop answers on the bus once it runs (slowly on a loaded machine: up to 30 s).
  const bool answering = WaitForBusName("org.pcmanfm.PCManFM");
  ASSERT_TRUE(answering && WaitForDesktopWindow()) << "pcmanfm-qt --desktop did not come up";
  ASSERT_TRUE(CheckDesktopReachable(Desktop::kLxqt, CurrentEnvironment(), folder_.path()).ok());
  WallpaperRequest request;
  request.path = WritePositionPicture(folder_, 1600, 904);
  const DesktopStatus status = SetWallpaper(Desktop::kLxqt, request);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  ExpectRootShows(0, 10000);
}

// The real XFCE desktop (xfdesktop, its settings in xfconfd) on a private session bus, started
// with no settings of its own: the monitor's backdrop shows the picture pixel for pixel.
TEST_F(X11Test, TheXfceDesktopShowsThePicture) {
  for (const char* program : {"xfdesktop", "xfconf-query", "dbus-send"}) {
    if (!FindProgram(program)) GTEST_SKIP() << program << " is not installed";
  }
  PrivateSession session;
  const std::string reason = session.Start(folder_.MakeFolder("session"));
  if (!reason.empty()) GTEST_SKIP() << reason;
  // No icons over the backdrop.
  ASSERT_TRUE(RunProgramChecked({"xfconf-query", "-c", "xfce4-desktop", "-p",
                                 "/desktop-icons/style", "-n", "-t", "int", "-s", "0"},
                                ProgramOptions())
                  .ok());
  BackgroundProgram desktop;
  ASSERT_TRUE(desktop.Start({"xfdesktop", "--disable-wm-check"}));
  const bool answering = WaitForBusName("org.xfce.xfdesktop");
  ASSERT_TRUE(answering && WaitForRootProperty("XFCE_DESKTOP_WINDOW"))
      << "xfdesktop did not come up";
  WallpaperRequest request;
  request.path = WritePositionPicture(folder_, 1600, 904);
  const DesktopStatus status = SetWallpaper(Desktop::kXfce, request);
  ASSERT_TRUE(status.ok()) << status.DebugString();
  ExpectRootShows(0, 20000);
}

}  // namespace
}  // namespace tilora
