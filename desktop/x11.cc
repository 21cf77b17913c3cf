// The X11 side: the root window's background pixmap and the RandR monitor list, through libxcb.

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "desktop/screens.h"
#include "desktop/x11_root.h"
#include "imagelib/imagelib.h"

namespace tilora {
namespace {

// Paints pictures into an off-screen pixmap, makes it the root window's background in a way that
// outlives the connection, and lists the monitors. SetX11RootPictures ties the painting together:
// Open connects and picks the screen, FindLayout learns how pixels must be packed, DrawPicture
// scales each picture by PlanCover's numbers and sends it in strips, and the finished pixmap is
// then installed and named in two root properties. The close-down mode comes last, because until
// then disconnecting frees the pixmap, and the late error returns rely on that. No state is kept
// in globals; what lasts between calls lives on the X server.
struct ConnectionCloser {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// Frees a reply that xcb allocated.
template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;
// Replies come from malloc, so they go back through free. A null reply, which xcb gives when a
// request failed, is kept as null, so callers test the pointer before reading it.
template <typename Reply>
ReplyPointer<Reply> Owned(Reply* reply) {
  return ReplyPointer<Reply>(reply, &std::free);
}

// The deleter gets the address of a handle variable and frees the image behind it, not the
// variable. That variable must therefore outlive the owner.
struct ImageCloser {
  void operator()(ImageHandle* image) const { ImgFree(*image); }
};

// The display a connection to |display| goes to, as a failure names it: |display|, or for "" the
// DISPLAY that xcb_connect then reads ("" when that is unset too).
std::string DisplayName(const std::string& display) {
  if (!display.empty()) return display;
  const char* variable = std::getenv("DISPLAY");
  return variable != nullptr ? variable : "";
}

// Returns null when the connection fails or the screen number has no matching root. On success
// |screen| points into setup data owned by the connection, so it must not be read after the
// connection closes.
Connection Open(const std::string& display, xcb_screen_t** screen) {
  int screenNumber = 0;
  Connection connection(xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
  // xcb_connect returns an object even on failure, so the error has to be asked for; the owner
  // still disconnects it on this return.
  if (xcb_connection_has_error(connection.get())) return nullptr;
  xcb_screen_iterator_t iterator = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  // The screens form a list of variable-sized records, so the one the display string chose is
  // reached by stepping, not by indexing.
  for (int index = 0; index < screenNumber && iterator.rem > 0; ++index) xcb_screen_next(&iterator);
  if (iterator.rem == 0) return nullptr;
  *screen = iterator.data;
  return connection;
}

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  // The 0 is only_if_exists, so a missing atom is created. XCB_ATOM_NONE thus means that the
  // request itself failed.
  auto reply = Owned(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// The pixmap named by the root's property |atom|, or 0.
xcb_pixmap_t RootPixmapProperty(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t atom) {
  auto reply = Owned(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, atom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
  // Another client may have stored something else under this name, so type, format and size are
  // checked before the value is read as an id.
  if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32 ||
      xcb_get_property_value_length(reply.get()) < 4) {
    return 0;
  }
  return *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
}

// How the server wants pixels of one depth laid out in a ZPixmap image.
struct PixelLayout {
  int bitsPerPixel = 0;
  int scanlinePad = 0;
  // The order in which the bytes of one pixel are sent; DrawPicture follows it by hand.
  bool mostSignificantFirst = false;
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

// Fills |layout| from two separate lists: the pixmap formats give size and padding for the root's
// depth, and the root's visual gives the colour masks. Returns false when DrawPicture could not
// pack pixels for this screen.
bool FindLayout(const xcb_setup_t* setup, const xcb_screen_t* screen, PixelLayout* layout) {
  for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
       xcb_format_next(&formats)) {
    if (formats.data->depth == screen->root_depth) {
      layout->bitsPerPixel = formats.data->bits_per_pixel;
      layout->scanlinePad = formats.data->scanline_pad;
    }
  }
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
       xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
         xcb_visualtype_next(&visuals)) {
      if (visuals.data->visual_id != screen->root_visual) continue;
      // In the other visual classes a pixel value is an index into a colormap or a grey level, so
      // colour bits cannot be placed under masks.
      if (visuals.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
          visuals.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) {
        return false;
      }
      layout->redMask = visuals.data->red_mask;
      layout->greenMask = visuals.data->green_mask;
      layout->blueMask = visuals.data->blue_mask;
    }
  }
  layout->mostSignificantFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  // DrawPicture writes whole bytes per pixel, so only these sizes pass. A red mask still at 0
  // means that the root visual was not found or has no usable masks.
  return (layout->bitsPerPixel == 16 || layout->bitsPerPixel == 24 || layout->bitsPerPixel == 32) &&
         layout->redMask != 0;
}

// |value| (0..255) placed under |mask|, keeping its top bits.
std::uint32_t Place(std::uint32_t value, std::uint32_t mask) {
  // __builtin_ctz is undefined for 0, so an empty mask must leave here.
  if (mask == 0) return 0;
  const int shift = __builtin_ctz(mask);
  const int bits = __builtin_popcount(mask);
  // A narrow channel loses low bits and a wide one is shifted up. With value 200 and mask 0xF800,
  // shift is 11 and bits is 5, so 200 >> 3 = 25 and the result is 25 << 11 = 0xC800.
  const std::uint32_t scaled = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
  return (scaled << shift) & mask;
}

// Source rectangle and scale for covering a target of |width| x |height| with a picture.
struct CoverPlan {
  int scaledWidth = 0, scaledHeight = 0;  // the picture's size after scaling
  int left = 0, top = 0;                  // the part of it shown starts here
};

// Finds the smallest size that keeps the picture's proportions and covers the target, then centres
// the overhang. For a 1000x500 picture on 1920x1200, widthFirst is 960000 and heightFirst 1200000,
// so the height is fixed at 1200, the width becomes 2400, and left is (2400 - 1920) / 2 = 240.
// Both picture sides must be above zero, as they are divisors.
CoverPlan PlanCover(int pictureWidth, int pictureHeight, int width, int height) {
  CoverPlan plan;
  // Scale by the larger of the two ratios so that both sides cover the target.
  const long long widthFirst = static_cast<long long>(width) * pictureHeight;
  const long long heightFirst = static_cast<long long>(height) * pictureWidth;
  // Comparing cross products picks the larger ratio without fractions; long long keeps the
  // products from overflowing int.
  if (widthFirst >= heightFirst) {
    plan.scaledWidth = width;
    // The division rounds up, so the scaled side does not fall a pixel short of the target and
    // leave DrawPicture reading past the picture's edge.
    plan.scaledHeight = static_cast<int>(
        std::max<long long>(height, (widthFirst + pictureWidth - 1) / pictureWidth));
  } else {
    plan.scaledHeight = height;
    plan.scaledWidth = static_cast<int>(
        std::max<long long>(width, (heightFirst + pictureHeight - 1) / pictureHeight));
  }
  plan.left = (plan.scaledWidth - width) / 2;
  plan.top = (plan.scaledHeight - height) / 2;
  return plan;
}

// Waits for the server's verdict on a checked request. Despite the name it returns Ok when there
// was no error; otherwise |request| says which call failed.
DesktopStatus RequestFailed(xcb_connection_t* connection, xcb_void_cookie_t cookie,
                            const char* request) {
  auto error = Owned(xcb_request_check(connection, cookie));
  if (!error) return DesktopStatus::Ok();
  return DesktopStatus::Error(DesktopErrorKind::kDisplayFailed, request,
                              "X error " + std::to_string(error->error_code));
}

}  // namespace

namespace {

// Draws |path| zoomed over |area| into |pixmap| (of |rootWidth| x |rootHeight|), in strips.
DesktopStatus DrawPicture(xcb_connection_t* x, const xcb_screen_t* screen, xcb_pixmap_t pixmap,
                          xcb_gcontext_t context, const PixelLayout& layout,
                          const RootPicture& picture) {
  const ScreenRect& area = picture.area;
  const int rootWidth = screen->width_in_pixels;
  const int rootHeight = screen->height_in_pixels;
  // The part of the area on the root.
  const int left = std::max(0, area.x);
  const int top = std::max(0, area.y);
  const int right = std::min(rootWidth, area.x + area.width);
  const int bottom = std::min(rootHeight, area.y + area.height);
  // An empty or wholly off-screen area counts as success, and the picture is not even loaded, so
  // an unreadable file goes unreported here.
  if (area.width <= 0 || area.height <= 0 || left >= right || top >= bottom) {
    return DesktopStatus::Ok();
  }
  const std::string& path = picture.path;
  ImageHandle image = 0;
  if (!LoadPicture(path, &image) || image == 0) {
    return DesktopStatus::Error(DesktopErrorKind::kPictureUnreadable, "", path);
  }
  // Declared after |image|, so it is destroyed first and frees the handle on each return below.
  std::unique_ptr<ImageHandle, ImageCloser> imageOwner(&image);
  BitmapInfoHeader header;
  if (!ImgGetHeader(image, &header) || !ImgTo24Bit(image)) {
    return DesktopStatus::Error(DesktopErrorKind::kPictureUnreadable, "", path);
  }
  // The plan covers the whole area, not just its visible part, so a monitor hanging over the
  // root's edge shows the right section of the picture.
  const CoverPlan plan = PlanCover(header.width, header.height, area.width, area.height);
  if ((plan.scaledWidth != header.width || plan.scaledHeight != header.height) &&
      !ImgResize(image, plan.scaledWidth, plan.scaledHeight)) {
    return DesktopStatus::Error(DesktopErrorKind::kPictureUnreadable, "", path);
  }
  // Decoded after the conversion and resize, so the sizes and stride read below describe the final
  // pixels and not those in the file.
  ImageRecord* record = ImgDecode(image);
  if (record == nullptr || record->header == nullptr) {
    return DesktopStatus::Error(DesktopErrorKind::kPictureUnreadable, "", path);
  }
  const int pictureBits = record->header->bitCount;
  const int pictureHeight = record->header->height;
  const std::size_t pictureStride = RowStride(record->header->width, pictureBits);
  const int pictureBytes = pictureBits / 8;

  const int width = right - left;
  const int height = bottom - top;
  const int bytesPerPixel = layout.bitsPerPixel / 8;
  const int padBytes = std::max(1, layout.scanlinePad / 8);
  // Each row is padded up to the server's scanline unit. For 101 pixels of 3 bytes and a 32-bit
  // pad, 303 becomes (303 + 3) / 4 * 4 = 304.
  const std::size_t rowBytes =
      (static_cast<std::size_t>(width) * bytesPerPixel + padBytes - 1) / padBytes * padBytes;
  // Strips stay under the server's request size and under 4 MiB of memory at a time.
  const std::size_t maximumRequest = std::min<std::size_t>(
      static_cast<std::size_t>(xcb_get_maximum_request_length(x)) * 4, std::size_t{4} << 20);
  // The 64 bytes leave room for the request's own header. At least one row is sent each time,
  // otherwise the loop would not advance.
  const int rowsPerStrip = std::max<int>(
      1, static_cast<int>((maximumRequest - 64) / std::max<std::size_t>(rowBytes, 1)));
  std::vector<std::uint8_t> strip;
  for (int stripTop = 0; stripTop < height; stripTop += rowsPerStrip) {
    const int rows = std::min(rowsPerStrip, height - stripTop);
    // Refilled with zeros each time, so padding bytes have a known value; the last strip may hold
    // fewer rows.
    strip.assign(rowBytes * rows, 0);
    for (int row = 0; row < rows; ++row) {
      // Rows of the image library's pictures are stored bottom row first.
      const int pictureRow = plan.top + (top - area.y) + stripTop + row;
      const int sourceRow = pictureHeight - 1 - pictureRow;
      const std::uint8_t* source = record->pixels + pictureStride * sourceRow;
      std::uint8_t* target = strip.data() + rowBytes * row;
      for (int column = 0; column < width; ++column) {
        const std::uint8_t* pixel =
            source + static_cast<std::size_t>(plan.left + (left - area.x) + column) * pictureBytes;
        // The library's pixels hold blue, green, red in that order, so index 2 goes under the red
        // mask.
        const std::uint32_t value = Place(pixel[2], layout.redMask) |
                                    Place(pixel[1], layout.greenMask) |
                                    Place(pixel[0], layout.blueMask);
        std::uint8_t* out = target + static_cast<std::size_t>(column) * bytesPerPixel;
        for (int byte = 0; byte < bytesPerPixel; ++byte) {
          // For a 4-byte pixel 0x00112233, most significant first writes 00 11 22 33 and the other
          // order 33 22 11 00. Shifting makes this independent of the byte order of the machine
          // running the code.
          const int shift = layout.mostSignificantFirst ? 8 * (bytesPerPixel - 1 - byte) : 8 * byte;
          out[byte] = static_cast<std::uint8_t>(value >> shift);
        }
      }
    }
    // xcb has taken the bytes by the time this returns, so the buffer can be reused for the next
    // strip.
    xcb_put_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, context, width, rows, left, top + stripTop,
                  0, screen->root_depth, static_cast<std::uint32_t>(strip.size()), strip.data());
  }
  return DesktopStatus::Ok();
}

}  // namespace

// Replaces the whole root background with one new pixmap. The pictures are drawn before the root
// is touched, so an unreadable one leaves the current background as it was.
DesktopStatus SetX11RootPictures(const std::string& display,
                                 const std::vector<RootPicture>& pictures) {
  xcb_screen_t* screen = nullptr;
  Connection connection = Open(display, &screen);
  if (!connection) {
    return DesktopStatus::Error(DesktopErrorKind::kNoDisplay, DisplayName(display));
  }
  xcb_connection_t* x = connection.get();
  PixelLayout layout;
  if (!FindLayout(xcb_get_setup(x), screen, &layout)) {
    return DesktopStatus::Error(DesktopErrorKind::kDisplayFailed, "visual",
                                "depth " + std::to_string(screen->root_depth));
  }
  const int width = screen->width_in_pixels;
  const int height = screen->height_in_pixels;

  // The pixmap, black where no picture lies.
  const xcb_pixmap_t pixmap = xcb_generate_id(x);
  // Checked because a large root can exhaust the server's memory, and everything after this needs
  // the pixmap.
  DesktopStatus status = RequestFailed(
      x, xcb_create_pixmap_checked(x, screen->root_depth, pixmap, screen->root, width, height),
      "CreatePixmap");
  if (!status.ok()) return status;
  const xcb_gcontext_t context = xcb_generate_id(x);
  const std::uint32_t black[] = {screen->black_pixel};
  xcb_create_gc(x, context, pixmap, XCB_GC_FOREGROUND, black);
  const xcb_rectangle_t whole = {0, 0, static_cast<std::uint16_t>(width),
                                 static_cast<std::uint16_t>(height)};
  xcb_poly_fill_rectangle(x, pixmap, context, 1, &whole);
  // Drawn in the order given, so where areas overlap the later picture wins.
  for (const RootPicture& picture : pictures) {
    status = DrawPicture(x, screen, pixmap, context, layout, picture);
    if (!status.ok()) {
      xcb_free_gc(x, context);
      xcb_free_pixmap(x, pixmap);
      return status;
    }
  }
  xcb_free_gc(x, context);

  // Release what an earlier setter left behind, then show ours and name it.
  const xcb_atom_t rootAtom = InternAtom(x, "_XROOTPMAP_ID");
  const xcb_atom_t setrootAtom = InternAtom(x, "ESETROOT_PMAP_ID");
  // The pixmap is not freed by hand from here on: in the default close-down mode the server drops
  // it when the connection closes.
  if (rootAtom == XCB_ATOM_NONE || setrootAtom == XCB_ATOM_NONE) {
    return DesktopStatus::Error(DesktopErrorKind::kDisplayFailed, "InternAtom");
  }
  const xcb_pixmap_t oldRoot = RootPixmapProperty(x, screen->root, rootAtom);
  const xcb_pixmap_t oldSetroot = RootPixmapProperty(x, screen->root, setrootAtom);
  // Killing acts on the whole client that made the pixmap, so it is done only when both properties
  // name the same one. If they differ or one is missing, nothing is killed.
  if (oldRoot != 0 && oldRoot == oldSetroot) {
    // The earlier pixmap was kept by its client's RetainPermanent; this frees it. It may be
    // gone already, which the server reports as an error that changes nothing.
    Owned(xcb_request_check(x, xcb_kill_client_checked(x, oldRoot)));
  }
  const std::uint32_t background[] = {pixmap};
  status = RequestFailed(
      x, xcb_change_window_attributes_checked(x, screen->root, XCB_CW_BACK_PIXMAP, background),
      "ChangeWindowAttributes");
  if (!status.ok()) return status;
  // A new background pixmap is not painted by itself. Zero width and height stretch the cleared
  // area to the window's far edges, which repaints the whole root.
  xcb_clear_area(x, 0, screen->root, 0, 0, 0, 0);
  // Both properties get the same id, which is what the test above looks for when the next call
  // replaces this pixmap.
  for (const xcb_atom_t atom : {rootAtom, setrootAtom}) {
    status = RequestFailed(x,
                           xcb_change_property_checked(x, XCB_PROP_MODE_REPLACE, screen->root, atom,
                                                       XCB_ATOM_PIXMAP, 32, 1, &pixmap),
                           "ChangeProperty");
    if (!status.ok()) return status;
  }
  // From here the pixmap survives the disconnect at the end of this function. Set any earlier, a
  // failure in between would leave it on the server for good.
  status = RequestFailed(x, xcb_set_close_down_mode_checked(x, XCB_CLOSE_DOWN_RETAIN_PERMANENT),
                         "SetCloseDownMode");
  if (!status.ok()) return status;
  xcb_flush(x);
  return DesktopStatus::Ok();
}

// Covers the whole root with a single picture. A first connection is opened just to learn the
// root's size.
DesktopStatus SetX11RootBackground(const std::string& display, const std::string& path) {
  xcb_screen_t* screen = nullptr;
  Connection connection = Open(display, &screen);
  if (!connection) {
    return DesktopStatus::Error(DesktopErrorKind::kNoDisplay, DisplayName(display));
  }
  const ScreenRect root = {"", 0, 0, screen->width_in_pixels, screen->height_in_pixels, true};
  // The size has already been copied into |root|; |screen| dangles after this line.
  // SetX11RootPictures opens a connection of its own.
  connection.reset();
  return SetX11RootPictures(display, {{root, path}});
}

// Lists monitors with primary ones first. |screens| is written only on success, so a failed call
// leaves the caller's list alone.
DesktopStatus ListX11Screens(const std::string& display, std::vector<ScreenRect>* screens) {
  xcb_screen_t* screen = nullptr;
  Connection connection = Open(display, &screen);
  if (!connection) {
    return DesktopStatus::Error(DesktopErrorKind::kNoDisplay, DisplayName(display));
  }
  xcb_connection_t* x = connection.get();
  std::vector<ScreenRect> found;
  // This reply is cached and owned by xcb, so unlike the others it must not be wrapped in Owned.
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x, &xcb_randr_id);
  if (randr != nullptr && randr->present) {
    auto version =
        Owned(xcb_randr_query_version_reply(x, xcb_randr_query_version(x, 1, 5), nullptr));
    // The monitor requests arrived in RandR 1.5; an older server goes to the single-screen
    // fallback below.
    if (version && (version->major_version > 1 || version->minor_version >= 5)) {
      auto monitors = Owned(
          xcb_randr_get_monitors_reply(x, xcb_randr_get_monitors(x, screen->root, 1), nullptr));
      if (monitors) {
        for (auto iterator = xcb_randr_get_monitors_monitors_iterator(monitors.get());
             iterator.rem > 0; xcb_randr_monitor_info_next(&iterator)) {
          const xcb_randr_monitor_info_t* monitor = iterator.data;
          ScreenRect rect;
          auto name =
              Owned(xcb_get_atom_name_reply(x, xcb_get_atom_name(x, monitor->name), nullptr));
          if (name) {
            // The name is not null-terminated, so its length has to be passed. If the lookup
            // fails, the monitor is still listed, with an empty name.
            rect.name.assign(xcb_get_atom_name_name(name.get()),
                             xcb_get_atom_name_name_length(name.get()));
          }
          rect.x = monitor->x;
          rect.y = monitor->y;
          rect.width = monitor->width;
          rect.height = monitor->height;
          rect.primary = monitor->primary != 0;
          found.push_back(std::move(rect));
        }
      }
    }
  }
  // Without usable RandR data the whole root stands in as one unnamed primary screen, so callers
  // get at least one entry.
  if (found.empty()) {
    found.push_back({"", 0, 0, screen->width_in_pixels, screen->height_in_pixels, true});
  }
  // Stable, so the remaining monitors keep the order the server gave.
  std::stable_partition(found.begin(), found.end(),
                        [](const ScreenRect& rect) { return rect.primary; });
  *screens = std::move(found);
  return DesktopStatus::Ok();
}

}  // namespace tilora
