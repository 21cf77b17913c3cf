// HEIF codec of the image library: reads the primary picture of HEIC, HEIF and AVIF files on
// libheif (with the HEVC and AV1 decoders it was built with), or its embedded thumbnail when a
// smaller picture is asked for.
//
// libheif is given a size limit (see kMaxSide) and decodes its tiles in the calling thread; it
// applies the file's rotation, mirroring and crop. Where the build has libavcodec, HEVC is
// decoded by it (hevc_decoder.h), and the tiles of a grid picture are decoded ahead on several
// threads, found here from the file's boxes (the grid item's dimg references, each tile's hvcC
// property and data), for libheif's decode to take them. The size shown is worked out here from the
// item's properties in the order the decode applies them (libheif's own figure misses the crop or
// turn of some files), and a decode of another size is centred on it. The
// picture is taken as libheif's planar RGB (its own intermediate form), narrowed to 8 bits as
// libheif narrows it (the low bits dropped) and laid out, reduced when a smaller picture is asked
// for, in one pass: the same pixels as libheif's interleaved RGB, with no whole-size copy. A file
// whose picture does not decode (a body cut short, a codec error, the deadline passed before the
// decode began) gives a picture of the fill colour.

#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "imagelib/codec.h"
#include "imagelib/colour_profile.h"
#include "imagelib/hevc_decoder.h"
#include "imagelib/limits.h"

namespace tilora::codec {
namespace {

// ftyp brands of the pictures read here: HEVC-coded (single pictures and sequences), AV1-coded,
// and the generic HEIF brands.
// The longest side libheif accepts for each item it decodes: the picture, and the tiles, alpha
// plane and thumbnails it is made of, whose sizes the pixel limit (checked on the picture alone)
// does not reach. Four times the side of a square of the pixel limit, at most libheif's own
// default of 32768: an item then needs at most about a gigabyte, as the largest picture does,
// while panoramas up to 32768 pixels wide still load.
constexpr std::uint64_t kMaxSide = 32768;

std::uint64_t SideLimit() {
  const auto square =
      static_cast<std::uint64_t>(std::sqrt(static_cast<double>(ActiveLimits().pixels)));
  return std::clamp<std::uint64_t>(4 * square, 1, kMaxSide);
}

// Test hooks (see codec.h): libheif's own HEVC decoder in place of libavcodec's, and the tiles
// the last decode on the thread took from those decoded ahead.
thread_local bool libheifHevcForTesting = false;
thread_local int tilesDecodedAhead = 0;
thread_local int tilesStoodIn = 0;

constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm",
                                   "hevs", "mif1", "msf1", "mif2", "avif", "avis"};

struct ContextDeleter {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
  void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
  void operator()(const heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<const heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<const heif_image, ImageDeleter>;
using Options = std::unique_ptr<heif_decoding_options, OptionsDeleter>;

// A box of the ISO base media file format: where its payload lies in the file.
struct Box {
  std::uint64_t payload = 0;  // first byte after the header
  std::uint64_t end = 0;      // one past the last byte
  char type[4] = {};
};

std::uint64_t ReadBigEndian(std::span<const std::uint8_t> bytes, std::uint64_t at, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | bytes[at + i];
  return value;
}

// Reads the box header at |at| of |bytes|; the box may end anywhere up to |limit|. Returns false
// when the header does not lie within |bytes| or the sizes do not fit.
bool ReadBox(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t limit, Box* box) {
  if (at + 8 > bytes.size()) return false;
  std::uint64_t size = ReadBigEndian(bytes, at, 4);
  std::memcpy(box->type, bytes.data() + at + 4, 4);
  std::uint64_t header = 8;
  if (size == 1) {
    if (at + 16 > bytes.size()) return false;
    size = ReadBigEndian(bytes, at + 8, 8);
    header = 16;
  } else if (size == 0) {
    size = limit - at;  // to the end of its container
  }
  if (size < header || size > limit - at) return false;
  box->payload = at + header;
  box->end = at + size;
  return true;
}

// The most boxes read in one container: ipco holds a few dozen properties.
constexpr std::size_t kMaxProperties = 4096;

// The boxes that follow one another in [first, end) of |file|, at most kMaxProperties of them.
// Returns false when one does not lie within the range (those before it are kept).
bool ChildBoxes(std::span<const std::uint8_t> file, std::uint64_t first, std::uint64_t end,
                std::vector<Box>* children) {
  for (std::uint64_t at = first; at + 8 <= end;) {
    if (children->size() == kMaxProperties) return false;
    Box box;
    if (!ReadBox(file, at, end, &box)) return false;
    children->push_back(box);
    at = box.end;
  }
  return true;
}

bool IsType(const Box& box, const char* type) { return std::memcmp(box.type, type, 4) == 0; }

// The property boxes of item |id|, in the order its ipma entries list them.
bool ItemProperties(std::span<const std::uint8_t> file, std::uint32_t id,
                    std::vector<Box>* properties) {
  std::vector<Box> top;
  if (!ChildBoxes(file, 0, file.size(), &top) && top.empty()) return false;
  const auto meta =
      std::find_if(top.begin(), top.end(), [](const Box& b) { return IsType(b, "meta"); });
  if (meta == top.end()) return false;
  std::vector<Box> metaChildren;
  if (!ChildBoxes(file, meta->payload + 4, meta->end, &metaChildren)) return false;
  const auto iprp = std::find_if(metaChildren.begin(), metaChildren.end(),
                                 [](const Box& b) { return IsType(b, "iprp"); });
  if (iprp == metaChildren.end()) return false;
  std::vector<Box> iprpChildren, ipco;
  if (!ChildBoxes(file, iprp->payload, iprp->end, &iprpChildren)) return false;
  for (const Box& box : iprpChildren) {
    if (IsType(box, "ipco") && (!ipco.empty() || !ChildBoxes(file, box.payload, box.end, &ipco))) {
      return false;
    }
  }
  for (const Box& ipma : iprpChildren) {
    if (!IsType(ipma, "ipma")) continue;
    std::uint64_t at = ipma.payload;
    auto take = [&](int size, std::uint64_t* value) {
      if (at + size > ipma.end) return false;
      *value = ReadBigEndian(file, at, size);
      at += size;
      return true;
    };
    std::uint64_t versionAndFlags = 0, entries = 0;
    if (!take(4, &versionAndFlags) || !take(4, &entries)) return false;
    const bool longIds = (versionAndFlags >> 24) >= 1, longIndices = (versionAndFlags & 1) != 0;
    for (std::uint64_t entry = 0; entry < entries; ++entry) {
      std::uint64_t item = 0, count = 0;
      if (!take(longIds ? 4 : 2, &item) || !take(1, &count)) return false;
      for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t association = 0;
        if (!take(longIndices ? 2 : 1, &association)) return false;
        const std::uint64_t index = association & (longIndices ? 0x7FFF : 0x7F);
        if (item != id || index == 0) continue;
        if (index > ipco.size()) return false;
        properties->push_back(ipco[index - 1]);
      }
    }
  }
  return true;
}

// The rounded-down quotient of two 128-bit integers (the denominator positive).
__int128 FloorDivide(__int128 numerator, __int128 denominator) {
  const __int128 quotient = numerator / denominator;
  return quotient * denominator > numerator ? quotient - 1 : quotient;
}

// Crops *width x *height to the clean aperture |clap| as libheif's decode does: the left edge is
// the aperture's centre less half its width (rounded down), the width the aperture's rounded to
// the nearest, both cut to the picture; *left and *top get the first column and row kept.
// Returns false for an aperture libheif refuses.
bool ApplyCleanAperture(std::span<const std::uint8_t> file, const Box& clap, std::int64_t* width,
                        std::int64_t* height, std::int64_t* left, std::int64_t* top) {
  if (clap.payload + 32 > clap.end) return false;
  std::int64_t values[8];
  for (int i = 0; i < 8; ++i) values[i] = ReadBigEndian(file, clap.payload + 4 * i, 4);
  std::int64_t* sides[2] = {width, height};
  std::int64_t cropped[2] = {}, firsts[2] = {};
  for (int axis = 0; axis < 2; ++axis) {
    const std::int64_t sizeNumerator = static_cast<std::int32_t>(values[2 * axis]);
    const std::int64_t sizeDenominator = static_cast<std::int32_t>(values[2 * axis + 1]);
    const std::int64_t offsetNumerator = static_cast<std::int32_t>(values[4 + 2 * axis]);
    const std::int64_t offsetDenominator = static_cast<std::int32_t>(values[5 + 2 * axis]);
    if (sizeDenominator <= 0 || offsetDenominator <= 0) return false;
    const std::int64_t side = *sides[axis];
    // left = offset + (side - 1) / 2 - (size - 1) / 2, over 2 * sizeDenominator * offsetDenominator
    const __int128 denominator = __int128{2} * sizeDenominator * offsetDenominator;
    const __int128 numerator = __int128{2} * offsetNumerator * sizeDenominator +
                               __int128{side - 1} * sizeDenominator * offsetDenominator -
                               __int128{sizeNumerator - sizeDenominator} * offsetDenominator;
    const __int128 leftEdge = FloorDivide(numerator, denominator);
    const __int128 right =
        leftEdge + FloorDivide(sizeNumerator + sizeDenominator / 2, sizeDenominator) - 1;
    const __int128 first = std::max<__int128>(leftEdge, 0);
    const __int128 last = std::min<__int128>(right, side - 1);
    if (first >= last) return false;
    cropped[axis] = static_cast<std::int64_t>(last - first + 1);
    firsts[axis] = static_cast<std::int64_t>(first);
  }
  *width = cropped[0];
  *height = cropped[1];
  *left = firsts[0];
  *top = firsts[1];
  return true;
}

// One of the turns, mirrorings and crops the decode applies to an item, and the size of the
// picture it applies to.
struct Transform {
  enum Kind { kTurn, kMirror, kCrop } kind = kTurn;
  int value = 0;                       // quarter turns anticlockwise; the mirror's axis
  std::int64_t left = 0, top = 0;      // a crop's first column and row
  std::int64_t width = 0, height = 0;  // the picture before the transform
};

// The size item |id| of |file| has before its transforms (its ispe size), the transforms its
// irot, imir and clap properties make in the order the file associates them, as the decode
// applies them (libheif 1.15's handle size reads them in another order and misses a crop or
// turn of some files), and the size after them. Returns false when the boxes do not tell: no
// ispe, a crop the decode refuses.
bool ItemTransforms(std::span<const std::uint8_t> file, std::uint32_t id,
                    std::vector<Transform>* transforms, std::int32_t* width, std::int32_t* height) {
  std::vector<Box> properties;
  if (!ItemProperties(file, id, &properties)) return false;
  const auto ispe = std::find_if(properties.begin(), properties.end(),
                                 [](const Box& b) { return IsType(b, "ispe"); });
  if (ispe == properties.end() || ispe->payload + 12 > ispe->end) return false;
  std::int64_t w = static_cast<std::int64_t>(ReadBigEndian(file, ispe->payload + 4, 4));
  std::int64_t h = static_cast<std::int64_t>(ReadBigEndian(file, ispe->payload + 8, 4));
  for (const Box& property : properties) {
    Transform transform;
    transform.width = w;
    transform.height = h;
    if (IsType(property, "irot")) {
      if (property.payload >= property.end) return false;
      transform.kind = Transform::kTurn;
      transform.value = file[property.payload] & 3;
      if ((transform.value & 1) != 0) std::swap(w, h);
    } else if (IsType(property, "imir")) {
      // A mirror changes no size: only a caller that follows pixels needs its axis.
      if (property.payload >= property.end) {
        if (transforms != nullptr) return false;
        continue;
      }
      transform.kind = Transform::kMirror;
      transform.value = file[property.payload] & 1;
    } else if (IsType(property, "clap")) {
      transform.kind = Transform::kCrop;
      if (!ApplyCleanAperture(file, property, &w, &h, &transform.left, &transform.top)) {
        return false;
      }
    } else {
      continue;
    }
    if (transforms != nullptr) transforms->push_back(transform);
  }
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return false;
  *width = static_cast<std::int32_t>(w);
  *height = static_cast<std::int32_t>(h);
  return true;
}

// The size libheif's decode gives item |id| of |file| (see ItemTransforms).
bool TransformedSize(std::span<const std::uint8_t> file, std::uint32_t id, std::int32_t* width,
                     std::int32_t* height) {
  return ItemTransforms(file, id, nullptr, width, height);
}

// Columns [left, right) and rows [top, bottom) of a picture, rows counted from its top.
struct Rectangle {
  std::int64_t left = 0, top = 0, right = 0, bottom = 0;
};

// The rectangle of the item before |transforms| whose pixels the rectangle |shown| of the
// picture after them shows.
Rectangle BeforeTransforms(const std::vector<Transform>& transforms, Rectangle shown) {
  for (auto t = transforms.rbegin(); t != transforms.rend(); ++t) {
    const Rectangle r = shown;
    const std::int64_t w = t->width, h = t->height;
    switch (t->kind) {
      case Transform::kTurn:
        if (t->value == 1) {
          shown = {w - r.bottom, r.left, w - r.top, r.right};
        } else if (t->value == 2) {
          shown = {w - r.right, h - r.bottom, w - r.left, h - r.top};
        } else if (t->value == 3) {
          shown = {r.top, h - r.right, r.bottom, h - r.left};
        }
        break;
      case Transform::kMirror:
        if (t->value == 0) {
          shown = {r.left, h - r.bottom, r.right, h - r.top};
        } else {
          shown = {w - r.right, r.top, w - r.left, r.bottom};
        }
        break;
      case Transform::kCrop:
        shown = {r.left + t->left, r.top + t->top, r.right + t->left, r.bottom + t->top};
        break;
    }
  }
  return shown;
}

// The children of the meta box of |file|; false when it has none or they do not lie within it.
bool MetaChildren(std::span<const std::uint8_t> file, std::vector<Box>* children) {
  std::vector<Box> top;
  if (!ChildBoxes(file, 0, file.size(), &top) && top.empty()) return false;
  const auto meta =
      std::find_if(top.begin(), top.end(), [](const Box& b) { return IsType(b, "meta"); });
  return meta != top.end() && meta->end <= file.size() &&
         ChildBoxes(file, meta->payload + 4, meta->end, children);
}

const Box* FindBox(const std::vector<Box>& boxes, const char* type) {
  const auto found =
      std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return IsType(b, type); });
  return found == boxes.end() ? nullptr : &*found;
}

// Reads |size| bytes big-endian at *at of a box ending at |end|, moving *at past them.
bool Take(std::span<const std::uint8_t> file, std::uint64_t end, int size, std::uint64_t* at,
          std::uint64_t* value) {
  if (*at > end || static_cast<std::uint64_t>(size) > end - *at) return false;
  *value = ReadBigEndian(file, *at, size);
  *at += size;
  return true;
}

// An entry of the item information box (version 2 or later, the ones that give a type).
struct ItemEntry {
  Box infe;
  std::uint64_t id = 0;
  std::uint64_t afterId = 0;  // the offset of the field after the item's id
};

// The entries of the item information box |iinf| that name an item; false when its header is cut.
bool ItemEntries(std::span<const std::uint8_t> file, const Box& iinf,
                 std::vector<ItemEntry>* items) {
  std::uint64_t at = iinf.payload, version = 0, count = 0;
  if (!Take(file, iinf.end, 4, &at, &version) ||
      !Take(file, iinf.end, (version >> 24) == 0 ? 2 : 4, &at, &count)) {
    return false;
  }
  std::vector<Box> entries;
  ChildBoxes(file, at, iinf.end, &entries);
  for (const Box& infe : entries) {
    ItemEntry entry{infe, 0, infe.payload};
    std::uint64_t entryVersion = 0;
    if (!IsType(infe, "infe") || !Take(file, infe.end, 4, &entry.afterId, &entryVersion)) continue;
    entryVersion >>= 24;
    if (entryVersion < 2 ||
        !Take(file, infe.end, entryVersion == 2 ? 2 : 4, &entry.afterId, &entry.id)) {
      continue;
    }
    items->push_back(entry);
  }
  return true;
}

// Whether the item information box |iinf| gives item |id| the type |type|.
bool ItemHasType(std::span<const std::uint8_t> file, const Box& iinf, std::uint32_t id,
                 const char* type) {
  std::vector<ItemEntry> items;
  if (!ItemEntries(file, iinf, &items)) return false;
  for (const ItemEntry& item : items) {
    std::uint64_t field = item.afterId, protection = 0;
    if (item.id != id || !Take(file, item.infe.end, 2, &field, &protection) ||
        field + 4 > item.infe.end) {
      continue;
    }
    return std::memcmp(file.data() + field, type, 4) == 0;
  }
  return false;
}

// The items the item reference box |iref| lists under |type| from item |id|, in order.
bool ReferencedItems(std::span<const std::uint8_t> file, const Box& iref, std::uint32_t id,
                     const char* type, std::vector<std::uint32_t>* items) {
  std::uint64_t at = iref.payload, version = 0;
  if (!Take(file, iref.end, 4, &at, &version)) return false;
  const int idSize = (version >> 24) == 0 ? 2 : 4;
  std::vector<Box> references;
  ChildBoxes(file, at, iref.end, &references);
  for (const Box& reference : references) {
    std::uint64_t field = reference.payload, from = 0, count = 0;
    if (!IsType(reference, type) || !Take(file, reference.end, idSize, &field, &from) ||
        from != id || !Take(file, reference.end, 2, &field, &count)) {
      continue;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      std::uint64_t to = 0;
      if (!Take(file, reference.end, idSize, &field, &to)) return false;
      items->push_back(static_cast<std::uint32_t>(to));
    }
    return true;
  }
  return false;
}

// Appends the data of item |id| to *data when the item location box |iloc| places it in the file
// itself (or, given the meta box's item data box |idat|, in it), in extents of known length that
// lie within it; false otherwise.
bool AppendItemData(std::span<const std::uint8_t> file, const Box& iloc, std::uint32_t id,
                    std::vector<std::uint8_t>* data, const Box* idat = nullptr) {
  std::uint64_t at = iloc.payload, version = 0, sizes = 0, more = 0, items = 0;
  const std::uint64_t end = iloc.end;
  if (!Take(file, end, 4, &at, &version) || !Take(file, end, 1, &at, &sizes) ||
      !Take(file, end, 1, &at, &more)) {
    return false;
  }
  version >>= 24;
  if (version > 2) return false;
  const int offsetSize = static_cast<int>(sizes >> 4), lengthSize = static_cast<int>(sizes & 15);
  const int baseSize = static_cast<int>(more >> 4);
  const int indexSize = version > 0 ? static_cast<int>(more & 15) : 0;
  if (!Take(file, end, version < 2 ? 2 : 4, &at, &items)) return false;
  for (std::uint64_t item = 0; item < items; ++item) {
    std::uint64_t itemId = 0, method = 0, reference = 0, base = 0, extents = 0;
    if (!Take(file, end, version < 2 ? 2 : 4, &at, &itemId)) return false;
    if (version > 0 && !Take(file, end, 2, &at, &method)) return false;
    if (!Take(file, end, 2, &at, &reference) || !Take(file, end, baseSize, &at, &base) ||
        !Take(file, end, 2, &at, &extents)) {
      return false;
    }
    const bool wanted = itemId == id;
    const bool inItemData = (method & 15) == 1;
    if (wanted && (((method & 15) != 0 && !(inItemData && idat != nullptr)) || reference != 0)) {
      return false;
    }
    // Where the extents' offsets count from, and where they must end. Another item's data may
    // lie in an item data box this call was not given: its extents are only stepped over.
    const bool fromItemData = inItemData && idat != nullptr;
    const std::uint64_t first = fromItemData ? idat->payload : 0;
    const std::uint64_t last =
        fromItemData ? std::min<std::uint64_t>(idat->end, file.size()) : file.size();
    for (std::uint64_t extent = 0; extent < extents; ++extent) {
      std::uint64_t index = 0, offset = 0, length = 0;
      if (!Take(file, end, indexSize, &at, &index) || !Take(file, end, offsetSize, &at, &offset) ||
          !Take(file, end, lengthSize, &at, &length)) {
        return false;
      }
      if (!wanted) continue;
      const std::uint64_t room = last - first;
      if (length == 0 || first > last || base > room || offset > room - base ||
          length > room - base - offset || length > file.size() - data->size()) {
        return false;
      }
      const std::uint64_t start = first + base + offset;
      data->insert(data->end(), file.begin() + static_cast<std::ptrdiff_t>(start),
                   file.begin() + static_cast<std::ptrdiff_t>(start + length));
    }
    if (wanted) return extents > 0;
  }
  return false;
}

// The most tiles of a grid decoded ahead, and the most work of finding them (tiles times the
// bytes of the meta box, each tile's boxes being looked up in it); a grid past either is decoded
// by libheif alone.
constexpr std::size_t kMaxTilesAhead = 4096;
constexpr std::uint64_t kMaxTileSearch = 1ull << 27;
// The most threads one picture's tiles are decoded on.
constexpr unsigned kMaxTileThreads = 8;

// Where libheif 1.15 puts the tiles of a grid: row after row of |columns| tiles, each tile at the
// column after the previous one's last and the row after the previous row's last, the grid cut
// to its output size. Only grids of tiles of one size without transforms of their own, whose
// output size is the grid item's ispe size, are laid out here (|complete| false otherwise).
struct GridLayout {
  bool complete = true;
  std::int64_t width = 0, height = 0;  // the grid's output size
  std::vector<Rectangle> tiles;        // in the order of the grid's references
  std::vector<TileStandIn> standIns;   // each tile's size and format
  std::vector<std::uint32_t> ids;      // each tile's item
  Box iinf;                            // the file's item information box
};

// Adds the size and format of tile item |tile| of |file| (its hvcC property |hvcC|) to *layout.
void AddTile(std::span<const std::uint8_t> file, std::uint32_t tile, const Box& hvcC,
             GridLayout* layout) {
  std::vector<Transform> transforms;
  std::int32_t width = 0, height = 0;
  if (!layout->complete || !ItemTransforms(file, tile, &transforms, &width, &height) ||
      !transforms.empty() || hvcC.payload + 22 > hvcC.end ||
      (!layout->standIns.empty() &&
       (layout->standIns[0].width != width || layout->standIns[0].height != height))) {
    layout->complete = false;
    return;
  }
  TileStandIn standIn;
  standIn.width = width;
  standIn.height = height;
  standIn.chromaFormat = file[hvcC.payload + 16] & 3;
  standIn.lumaBits = (file[hvcC.payload + 17] & 7) + 8;
  standIn.chromaBits = (file[hvcC.payload + 18] & 7) + 8;
  layout->standIns.push_back(standIn);
}

// Places the tiles *layout has the sizes of as libheif does, from the grid item |id|'s data (a
// "grid" payload: version, flags, rows - 1, columns - 1, output width and height).
void PlaceTiles(std::span<const std::uint8_t> file, std::uint32_t id, const Box& iloc,
                const Box* idat, GridLayout* layout) {
  std::vector<std::uint8_t> grid;
  std::vector<Transform> transforms;
  std::int32_t ispeWidth = 0, ispeHeight = 0;
  layout->complete = layout->complete && !layout->standIns.empty() &&
                     AppendItemData(file, iloc, id, &grid, idat) && grid.size() >= 8 &&
                     ItemTransforms(file, id, &transforms, &ispeWidth, &ispeHeight);
  if (!layout->complete) return;
  const bool wide = (grid[1] & 1) != 0;
  const std::size_t rows = grid[2] + 1u, columns = grid[3] + 1u;
  if (grid.size() < (wide ? 12u : 8u) || rows * columns != layout->standIns.size()) {
    layout->complete = false;
    return;
  }
  const std::span<const std::uint8_t> sizes(grid.data() + 4, grid.size() - 4);
  layout->width = static_cast<std::int64_t>(ReadBigEndian(sizes, 0, wide ? 4 : 2));
  layout->height = static_cast<std::int64_t>(ReadBigEndian(sizes, wide ? 4 : 2, wide ? 4 : 2));
  // The transforms start from the ispe size: it must be the grid's.
  const std::int64_t tileWidth = layout->standIns[0].width, tileHeight = layout->standIns[0].height;
  std::int64_t before = layout->width, beforeHeight = layout->height;
  if (!transforms.empty()) {
    before = transforms.front().width;
    beforeHeight = transforms.front().height;
  } else {
    before = ispeWidth;
    beforeHeight = ispeHeight;
  }
  if (before != layout->width || beforeHeight != layout->height) {
    layout->complete = false;
    return;
  }
  // Tiles that cover the grid, none of them starting outside it (libheif refuses those).
  if (static_cast<std::int64_t>(columns) * tileWidth < layout->width ||
      static_cast<std::int64_t>(rows) * tileHeight < layout->height ||
      static_cast<std::int64_t>(columns - 1) * tileWidth >= layout->width ||
      static_cast<std::int64_t>(rows - 1) * tileHeight >= layout->height) {
    layout->complete = false;
    return;
  }
  for (std::size_t row = 0; row < rows; ++row) {
    for (std::size_t column = 0; column < columns; ++column) {
      const std::int64_t left = static_cast<std::int64_t>(column) * tileWidth;
      const std::int64_t top = static_cast<std::int64_t>(row) * tileHeight;
      layout->tiles.push_back({left, top, left + tileWidth, top + tileHeight});
    }
  }
}

// The HEVC streams of the tiles of item |id| of |file| when it is a grid of HEVC tiles, in the
// order its references list them, each laid out as libheif hands an item to its decoder (the
// NAL units of the tile's hvcC property, each after its 4-byte length, then the tile's data).
// False when it is no such grid or a tile's boxes do not tell its stream. With |layout|, also
// where libheif puts each tile in the grid (see GridLayout).
bool GridTileStreams(std::span<const std::uint8_t> file, std::uint32_t id,
                     std::vector<std::vector<std::uint8_t>>* streams,
                     GridLayout* layout = nullptr) {
  std::vector<Box> meta;
  if (!MetaChildren(file, &meta) || meta.empty()) return false;
  const std::uint64_t metaBytes = meta.back().end - meta.front().payload;
  const Box* iinf = FindBox(meta, "iinf");
  const Box* iref = FindBox(meta, "iref");
  const Box* iloc = FindBox(meta, "iloc");
  std::vector<std::uint32_t> tiles;
  if (iinf == nullptr || iref == nullptr || iloc == nullptr ||
      !ItemHasType(file, *iinf, id, "grid") || !ReferencedItems(file, *iref, id, "dimg", &tiles) ||
      tiles.empty() || tiles.size() > kMaxTilesAhead || tiles.size() * metaBytes > kMaxTileSearch) {
    return false;
  }
  std::uint64_t total = 0;
  for (const std::uint32_t tile : tiles) {
    std::vector<Box> properties;
    if (!ItemHasType(file, *iinf, tile, "hvc1") || !ItemProperties(file, tile, &properties)) {
      return false;
    }
    const Box* hvcC = FindBox(properties, "hvcC");
    if (hvcC == nullptr) return false;
    std::vector<std::uint8_t> stream;
    // The configuration record: 22 bytes, then the arrays of parameter-set NAL units.
    std::uint64_t at = hvcC->payload + 22, arrays = 0;
    if (!Take(file, hvcC->end, 1, &at, &arrays)) return false;
    for (std::uint64_t array = 0; array < arrays; ++array) {
      std::uint64_t kind = 0, units = 0;
      if (!Take(file, hvcC->end, 1, &at, &kind) || !Take(file, hvcC->end, 2, &at, &units)) {
        return false;
      }
      for (std::uint64_t unit = 0; unit < units; ++unit) {
        std::uint64_t size = 0;
        if (!Take(file, hvcC->end, 2, &at, &size) || size > hvcC->end - at) return false;
        const std::uint8_t length[4] = {0, 0, static_cast<std::uint8_t>(size >> 8),
                                        static_cast<std::uint8_t>(size)};
        stream.insert(stream.end(), length, length + 4);
        stream.insert(stream.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
      }
    }
    if (layout != nullptr) {
      AddTile(file, tile, *hvcC, layout);
      layout->ids.push_back(tile);
    }
    if (!AppendItemData(file, *iloc, tile, &stream)) return false;
    // Tiles are copies of the file's bytes: together at most twice the file (a tile listed
    // twice is decoded twice).
    total += stream.size();
    if (total > 2 * file.size() + 4096) return false;
    streams->push_back(std::move(stream));
  }
  if (layout != nullptr) {
    layout->iinf = *iinf;
    PlaceTiles(file, id, *iloc, FindBox(meta, "idat"), layout);
  }
  return true;
}

bool IsBrand(const std::uint8_t* brand) {
  return std::any_of(std::begin(kBrands), std::end(kBrands),
                     [&](const char* known) { return std::memcmp(brand, known, 4) == 0; });
}

// The size the picture |picture|, item |id| of |file|, is drawn at: TransformedSize, or
// libheif's handle size when the boxes do not tell.
void DrawnSize(std::span<const std::uint8_t> file, heif_item_id id,
               const heif_image_handle* picture, std::int32_t* width, std::int32_t* height) {
  if (!TransformedSize(file, id, width, height)) {
    *width = heif_image_handle_get_width(picture);
    *height = heif_image_handle_get_height(picture);
  }
}

// An open file and its primary picture. The context refers to |file|, which must outlive it.
struct Opened {
  Context context;
  Handle primary;
  heif_item_id id = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  int bitCount = 24;
};

bool Open(std::span<const std::uint8_t> file, Opened* opened) {
  // The HEVC plugin is registered before any decode can run: libheif's list of decoders is not
  // guarded against a change during a decode.
  static const bool initialised = [] {
    if (heif_init(nullptr).code != heif_error_Ok) return false;
#if TILORA_HAVE_LIBAVCODEC
    RegisterHevcDecoder();
#endif
    return true;
  }();
  if (!initialised || !IsHeif(file)) return false;
  opened->context.reset(heif_context_alloc());
  if (!opened->context) return false;
  heif_context* context = opened->context.get();
  heif_context_set_maximum_image_size_limit(context, static_cast<int>(SideLimit()));
  // Tiles decode in the calling thread: libheif 1.15's parallel tile decoding gives grid
  // pictures whose pixels change from run to run, and the decode pool already keeps the cores
  // busy with whole pictures.
  heif_context_set_max_decoding_threads(context, 0);
  if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code !=
      heif_error_Ok) {
    return false;
  }
  heif_image_handle* primary = nullptr;
  if (heif_context_get_primary_image_handle(context, &primary).code != heif_error_Ok ||
      primary == nullptr) {
    return false;
  }
  opened->primary.reset(primary);
  if (heif_context_get_primary_image_ID(context, &opened->id).code != heif_error_Ok) return false;
  DrawnSize(file, opened->id, primary, &opened->width, &opened->height);
  opened->bitCount = heif_image_handle_has_alpha_channel(primary) ? 32 : 24;
  return opened->width > 0 && opened->height > 0 &&
         SizeWithinLimits(opened->width, opened->height, opened->bitCount);
}

// A thumbnail of a picture and the size it is drawn at.
struct Thumbnail {
  Handle handle;
  heif_item_id id = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// The smallest thumbnail of |opened| (from |file|) that covers width x height and has the
// picture's shape (a thumbnail not turned or cropped as the picture is would be drawn wrong);
// a null handle when none does.
Thumbnail CoveringThumbnail(std::span<const std::uint8_t> file, const Opened& opened,
                            std::int32_t width, std::int32_t height) {
  const heif_image_handle* primary = opened.primary.get();
  const int count = std::min(heif_image_handle_get_number_of_thumbnails(primary), 16);
  if (count <= 0) return {};
  std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
  const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
  Thumbnail best;
  for (int i = 0; i < listed && i < count; ++i) {
    heif_image_handle* handle = nullptr;
    if (heif_image_handle_get_thumbnail(primary, ids[i], &handle).code != heif_error_Ok ||
        handle == nullptr) {
      continue;
    }
    Thumbnail candidate{Handle(handle), ids[i]};
    DrawnSize(file, ids[i], handle, &candidate.width, &candidate.height);
    const bool covers = candidate.width >= width && candidate.height >= height &&
                        candidate.width < opened.width && candidate.height < opened.height;
    // The same shape within 2 %: a thumbnail's sides are rounded.
    const std::int64_t skew = std::int64_t{candidate.width} * opened.height -
                              std::int64_t{candidate.height} * opened.width;
    const bool sameShape = 50 * std::abs(skew) <= std::int64_t{candidate.width} * opened.height;
    if (covers && sameShape && (!best.handle || candidate.width < best.width)) {
      best = std::move(candidate);
    }
  }
  return best;
}

// The red, green and blue planes of a picture libheif decoded as planar RGB (its own
// intermediate form, so asking for it costs no conversion), pointing into the picture.
struct Planes {
  const std::uint8_t* plane[3] = {};  // red, green, blue
  int stride[3] = {};
  int width = 0, height = 0;
  int shift = 0;  // bits above 8 per sample, dropped as libheif narrows them
};

bool PlanesOf(const heif_image* image, Planes* planes) {
  if (heif_image_get_colorspace(image) != heif_colorspace_RGB ||
      heif_image_get_chroma_format(image) != heif_chroma_444) {
    return false;
  }
  const heif_channel channels[3] = {heif_channel_R, heif_channel_G, heif_channel_B};
  const int bits = heif_image_get_bits_per_pixel_range(image, heif_channel_R);
  if (bits < 8 || bits > 16) return false;
  planes->shift = bits - 8;
  planes->width = heif_image_get_width(image, heif_channel_R);
  planes->height = heif_image_get_height(image, heif_channel_R);
  if (planes->width <= 0 || planes->height <= 0) return false;
  const int bytes = bits > 8 ? 2 : 1;
  for (int i = 0; i < 3; ++i) {
    planes->plane[i] = heif_image_get_plane_readonly(image, channels[i], &planes->stride[i]);
    if (planes->plane[i] == nullptr ||
        heif_image_get_bits_per_pixel_range(image, channels[i]) != bits ||
        heif_image_get_width(image, channels[i]) != planes->width ||
        heif_image_get_height(image, channels[i]) != planes->height ||
        planes->stride[i] < planes->width * bytes) {
      return false;
    }
  }
  return true;
}

// The largest reduction (at most kMaxReduction) at which a width x height picture, each side
// divided and rounded up, still covers targetWidth x targetHeight; 1 when none does.
constexpr int kMaxReduction = 64;

int ReductionFor(std::int64_t width, std::int64_t height, std::int64_t targetWidth,
                 std::int64_t targetHeight) {
  const std::int64_t most = std::min(width / std::max<std::int64_t>(targetWidth, 1),
                                     height / std::max<std::int64_t>(targetHeight, 1));
  return static_cast<int>(std::clamp<std::int64_t>(most, 1, kMaxReduction));
}

// Adds the 8-bit levels of row |y| of |plane| over each block of |reduction| columns (the last
// one cut short at |width|) to sums[0], sums[3], ... (every third entry).
template <typename Sample>
void AddRow(const Planes& planes, int plane, std::int32_t y, std::int32_t width, int reduction,
            std::uint32_t* sums) {
  const auto* row = reinterpret_cast<const Sample*>(
      planes.plane[plane] + static_cast<std::size_t>(y) * planes.stride[plane]);
  for (std::int32_t x = 0; x < width; sums += 3) {
    const std::int32_t end = std::min(x + reduction, width);
    std::uint32_t sum = 0;
    for (; x < end; ++x) sum += static_cast<std::uint32_t>(row[x] >> planes.shift) & 0xFF;
    *sums += sum;
  }
}

// Writes the planes' width x height pixels reduced by |reduction| into *out (rows bottom-up,
// blue, green, red), the first block at column |left| and row |top| of *out: each output pixel is
// the rounded mean of its block of the picture, the blocks at the right and bottom edges being
// cut short. Reduction 1 copies the pixels. The work ends at the deadline, the rest staying fill.
template <typename Sample>
void WriteReduced(const Planes& planes, std::int32_t width, std::int32_t height, int reduction,
                  std::int32_t left, std::int32_t top, const Deadline& deadline, PixelBuffer* out) {
  width = std::min(width, (out->header.width - left) * reduction);
  height = std::min(height, (out->header.height - top) * reduction);
  if (width <= 0 || height <= 0) return;
  const std::int32_t blocksAcross = (width - 1) / reduction + 1;
  const int channels = out->header.bitCount / 8;
  const std::size_t stride = RowStride(out->header.width, out->header.bitCount);
  // Sums over the block row in progress: at most 64 x 64 x 255, no overflow.
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(blocksAcross) * 3);
  for (std::int32_t blockRow = 0; blockRow * reduction < height; ++blockRow) {
    if (deadline.Passed()) return;
    const std::int32_t first = blockRow * reduction;
    const std::int32_t bottom = std::min(first + reduction, height);
    std::fill(sums.begin(), sums.end(), 0u);
    for (std::int32_t y = first; y < bottom; ++y) {
      for (int plane = 0; plane < 3; ++plane) {
        // Blue first, as the library's pixels are laid out.
        AddRow<Sample>(planes, 2 - plane, y, width, reduction, sums.data() + plane);
      }
    }
    std::uint8_t* p = out->pixels.data() +
                      static_cast<std::size_t>(out->header.height - 1 - top - blockRow) * stride +
                      static_cast<std::size_t>(left) * channels;
    for (std::int32_t block = 0; block < blocksAcross; ++block, p += channels) {
      const std::uint32_t count = static_cast<std::uint32_t>(
          std::min(reduction, width - block * reduction) * (bottom - first));
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<std::uint8_t>((sums[3 * block + c] + count / 2) / count);
      if (channels == 4) p[3] = 0;
    }
  }
}

// Writes the planes into *out, a width x height picture reduced by |reduction|: the whole
// planes when they have that size, as they normally do. Planes of another size are centred on
// the picture, cut to it where they are larger and the fill colour around them where smaller.
void WritePlanes(Planes planes, std::int32_t width, std::int32_t height, int reduction,
                 const Deadline& deadline, PixelBuffer* out) {
  std::int32_t left = 0, top = 0;
  if (planes.width != width || planes.height != height) {
    const int bytes = planes.shift == 0 ? 1 : 2;
    const int cutLeft = std::max(planes.width - width, 0) / 2;
    const int cutTop = std::max(planes.height - height, 0) / 2;
    for (int i = 0; i < 3; ++i) {
      planes.plane[i] += static_cast<std::size_t>(cutTop) * planes.stride[i] +
                         static_cast<std::size_t>(cutLeft) * bytes;
    }
    planes.width = std::min(planes.width, width);
    planes.height = std::min(planes.height, height);
    left = (width - planes.width) / 2 / reduction;
    top = (height - planes.height) / 2 / reduction;
  }
  if (planes.shift == 0) {
    WriteReduced<std::uint8_t>(planes, planes.width, planes.height, reduction, left, top, deadline,
                               out);
  } else {
    WriteReduced<std::uint16_t>(planes, planes.width, planes.height, reduction, left, top, deadline,
                                out);
  }
}

// Copies libheif's interleaved RGB(A) output into *out (allocated at the picture's size),
// bottom-up in blue, green, red order; centred as WritePlanes centres when the sizes disagree.
void CopyInterleaved(const heif_image* decoded, bool alpha, PixelBuffer* out) {
  int sourceStride = 0;
  const std::uint8_t* source =
      heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &sourceStride);
  const int sourceWidth = heif_image_get_width(decoded, heif_channel_interleaved);
  const int sourceHeight = heif_image_get_height(decoded, heif_channel_interleaved);
  const int sourceChannels = alpha ? 4 : 3;
  if (source == nullptr || sourceWidth <= 0 || sourceHeight <= 0 ||
      sourceStride < sourceWidth * sourceChannels ||
      heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved) != 8) {
    return;
  }
  const std::int32_t width = out->header.width, height = out->header.height;
  const std::int32_t copyWidth = std::min(width, sourceWidth);
  const std::int32_t copyHeight = std::min(height, sourceHeight);
  const std::int32_t sourceLeft = (sourceWidth - copyWidth) / 2;
  const std::int32_t sourceTop = (sourceHeight - copyHeight) / 2;
  const std::int32_t left = (width - copyWidth) / 2, top = (height - copyHeight) / 2;
  const int channels = out->header.bitCount / 8;
  const std::size_t stride = RowStride(width, out->header.bitCount);
  for (std::int32_t y = 0; y < copyHeight; ++y) {
    const std::uint8_t* in = source + static_cast<std::size_t>(sourceTop + y) * sourceStride +
                             static_cast<std::size_t>(sourceLeft) * sourceChannels;
    std::uint8_t* p = out->pixels.data() + static_cast<std::size_t>(height - 1 - top - y) * stride +
                      static_cast<std::size_t>(left) * channels;
    for (std::int32_t x = 0; x < copyWidth; ++x, in += sourceChannels, p += channels) {
      p[0] = in[2];
      p[1] = in[1];
      p[2] = in[0];
      if (channels == 4) p[3] = 0;
    }
  }
}

// The colours of |picture|'s pixels: its ICC profile (colr prof or rICC) when it has one, else
// the primaries and transfer curve of its colr nclx box.
ColourSpace ColourSpaceOf(const heif_image_handle* picture) {
  ColourSpace space;
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(picture);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(picture);
    if (size == 0 || size > kMaxColourProfileBytes) return space;
    space.profile.resize(size);
    if (heif_image_handle_get_raw_color_profile(picture, space.profile.data()).code !=
        heif_error_Ok) {
      space.profile.clear();
    }
    return space;
  }
  heif_color_profile_nclx* nclx = nullptr;
  // libheif may hand over a profile along with an error (primaries it does not know): it is
  // freed all the same.
  const bool read = heif_image_handle_get_nclx_color_profile(picture, &nclx).code == heif_error_Ok;
  if (read && nclx != nullptr) {
    space.hasPrimaries = PrimariesOfCode(nclx->color_primaries, space.primaries);
    GammaOfCode(nclx->transfer_characteristics, &space.gamma);
  }
  if (nclx != nullptr) heif_nclx_color_profile_free(nclx);
  return space;
}

// The pixels of a width x height picture that the blocks of |reduction| pixels a side in the
// region |part| of the reduced picture (|reducedHeight| rows, stored bottom-up) cover, rows
// counted from the top; empty for an empty part.
Rectangle BlocksRead(const ImageRegion& part, std::int32_t width, std::int32_t height,
                     int reduction, std::int32_t reducedHeight) {
  Rectangle read;
  if (part.Empty()) return read;
  read.left = std::max<std::int64_t>(part.left, 0) * reduction;
  read.right = std::min<std::int64_t>(std::int64_t{part.right} * reduction, width);
  read.top = std::max<std::int64_t>(reducedHeight - std::int64_t{part.top}, 0) * reduction;
  read.bottom =
      std::min<std::int64_t>((reducedHeight - std::int64_t{part.bottom}) * reduction, height);
  if (read.left >= read.right || read.top >= read.bottom) return {};
  return read;
}

// The stand-ins for the tiles of |layout| (of grid item |id| of |file|, drawn at width x
// height) that hold none of the pixels |read| of the picture; empty when every tile is to be
// decoded or the layout is not known.
std::vector<TileStandIn> StandInsOutside(std::span<const std::uint8_t> file, std::uint32_t id,
                                         const GridLayout& layout, const Rectangle& read,
                                         std::int32_t width, std::int32_t height) {
  std::vector<Transform> transforms;
  std::int32_t shownWidth = 0, shownHeight = 0;
  if (!layout.complete || layout.tiles.size() != layout.standIns.size() ||
      !ItemTransforms(file, id, &transforms, &shownWidth, &shownHeight) || shownWidth != width ||
      shownHeight != height) {
    return {};
  }
  const Rectangle inGrid = BeforeTransforms(transforms, read);
  std::vector<TileStandIn> standIns(layout.tiles.size());
  bool any = false;
  for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
    const Rectangle& tile = layout.tiles[i];
    const bool overlaps = inGrid.left < inGrid.right && inGrid.top < inGrid.bottom &&
                          tile.left < inGrid.right && inGrid.left < tile.right &&
                          tile.top < inGrid.bottom && inGrid.top < tile.bottom;
    if (!overlaps) {
      standIns[i] = layout.standIns[i];
      any = true;
    }
  }
  if (!any) standIns.clear();
  return standIns;
}

// The most blocks whose sums DecodeGridPart keeps (12 bytes each): a larger part, of a picture
// barely reduced, is laid out by libheif.
constexpr std::int64_t kMaxBlockSums = std::int64_t{4} << 20;

// Adds the 8-bit levels of the pixels |part| of a tile (its planes, placed at |tile| in the
// picture) to the sums of the blocks of |reduction| pixels a side of |read| that hold them (see
// DecodeGridPart): the sums WriteReduced makes of the whole picture's planes.
template <typename Sample>
void AddTileToSums(const Planes& planes, const Rectangle& tile, const Rectangle& part,
                   const Rectangle& read, int reduction, std::int64_t blocksAcross,
                   std::uint32_t* sums) {
  for (std::int64_t y = part.top; y < part.bottom; ++y) {
    std::uint32_t* rowSums = sums + (y - read.top) / reduction * blocksAcross * 3;
    for (int plane = 0; plane < 3; ++plane) {
      // Blue first, as the library's pixels are laid out.
      const auto* row = reinterpret_cast<const Sample*>(planes.plane[2 - plane] +
                                                        static_cast<std::size_t>(y - tile.top) *
                                                            planes.stride[2 - plane]);
      for (std::int64_t x = part.left; x < part.right;) {
        const std::int64_t block = (x - read.left) / reduction;
        const std::int64_t end = std::min(read.left + (block + 1) * reduction, part.right);
        std::uint32_t sum = 0;
        for (; x < end; ++x) {
          sum += static_cast<std::uint32_t>(row[x - tile.left] >> planes.shift) & 0xFF;
        }
        rowSums[3 * block + plane] += sum;
      }
    }
  }
}

// Clears the hidden flag of the items |ids| in the item information box |iinf| of *bytes, so
// that libheif opens them as pictures of their own. Returns false when one is not found.
bool UnhideItems(std::vector<std::uint8_t>* bytes, const Box& iinf,
                 const std::vector<std::uint32_t>& ids) {
  std::vector<ItemEntry> items;
  if (!ItemEntries(*bytes, iinf, &items)) return false;
  std::vector<std::uint32_t> left(ids);
  std::sort(left.begin(), left.end());
  left.erase(std::unique(left.begin(), left.end()), left.end());
  std::size_t found = 0;
  for (const ItemEntry& item : items) {
    if (!std::binary_search(left.begin(), left.end(), static_cast<std::uint32_t>(item.id))) {
      continue;
    }
    (*bytes)[item.infe.payload + 3] &= 0xFE;
    ++found;
  }
  return found == left.size();
}

// Decodes the part |read| (columns and rows from the top, cut to whole blocks of |reduction|) of
// the grid picture |layout| describes (item |id| of |file|, without transforms of its own or
// alpha) into *out, reduced: each tile that |read| meets is opened by libheif as a picture of its
// own (from a copy of the file where the tiles are not hidden), so that its pixels are converted
// exactly as libheif converts them in the grid, and only those tiles are decoded, ahead on
// several threads. Returns false, *out untouched, when a tile does not decode or its pixels are
// not of the form the others have: the grid is then decoded by libheif.
bool DecodeGridPart(std::span<const std::uint8_t> file, const GridLayout& layout,
                    const std::vector<std::vector<std::uint8_t>>& streams, const Rectangle& read,
                    int reduction, const heif_decoding_options* options, const Deadline& deadline,
                    PixelBuffer* out) {
#if TILORA_HAVE_LIBAVCODEC
  std::vector<std::size_t> wanted;
  for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
    const Rectangle& tile = layout.tiles[i];
    if (tile.left < read.right && read.left < tile.right && tile.top < read.bottom &&
        read.top < tile.bottom) {
      wanted.push_back(i);
    }
  }
  if (wanted.empty()) return true;  // nothing to draw: the fill colour
  std::vector<std::uint8_t> unhidden;
  try {
    unhidden.assign(file.begin(), file.end());
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::vector<std::uint32_t> ids;
  for (const std::size_t i : wanted) ids.push_back(layout.ids[i]);
  if (!UnhideItems(&unhidden, layout.iinf, ids)) return false;
  Context context(heif_context_alloc());
  if (!context) return false;
  heif_context_set_maximum_image_size_limit(context.get(), static_cast<int>(SideLimit()));
  heif_context_set_max_decoding_threads(context.get(), 0);
  if (heif_context_read_from_memory_without_copy(context.get(), unhidden.data(), unhidden.size(),
                                                 nullptr)
          .code != heif_error_Ok) {
    return false;
  }
  std::vector<std::vector<std::uint8_t>> aheadStreams;
  for (const std::size_t i : wanted) aheadStreams.push_back(streams[i]);
  PredecodedHevc predecoded;
  if (!predecoded.Decode(
          std::move(aheadStreams),
          static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxTileThreads)))) {
    return true;  // the deadline passed: the fill colour
  }
  const ScopedPredecodedHevc predecodedInForce(&predecoded);
  // The sums of each block of |read|, as WriteReduced keeps them for a row of blocks: blue, green,
  // red. Every pixel of |read| lies in some tile.
  const std::int64_t blocksAcross = (read.right - read.left - 1) / reduction + 1;
  const std::int64_t blocksDown = (read.bottom - read.top - 1) / reduction + 1;
  std::vector<std::uint32_t> sums;
  if (blocksAcross * blocksDown > kMaxBlockSums) return false;
  try {
    sums.assign(static_cast<std::size_t>(blocksAcross * blocksDown * 3), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  int shift = -1;
  for (const std::size_t i : wanted) {
    if (deadline.Passed()) return true;
    heif_image_handle* tileHandle = nullptr;
    if (heif_context_get_image_handle(context.get(), layout.ids[i], &tileHandle).code !=
            heif_error_Ok ||
        tileHandle == nullptr) {
      return false;
    }
    const Handle tileOwner(tileHandle);
    heif_image* decodedTile = nullptr;
    if (heif_decode_image(tileHandle, &decodedTile, heif_colorspace_RGB, heif_chroma_444, options)
                .code != heif_error_Ok ||
        decodedTile == nullptr) {
      return false;
    }
    const Image tileImage(decodedTile);
    Planes planes;
    const Rectangle& tile = layout.tiles[i];
    if (!PlanesOf(decodedTile, &planes) || planes.width != tile.right - tile.left ||
        planes.height != tile.bottom - tile.top || (shift >= 0 && planes.shift != shift)) {
      return false;
    }
    shift = planes.shift;
    const Rectangle part = {std::max(tile.left, read.left), std::max(tile.top, read.top),
                            std::min(tile.right, read.right), std::min(tile.bottom, read.bottom)};
    if (shift == 0) {
      AddTileToSums<std::uint8_t>(planes, tile, part, read, reduction, blocksAcross, sums.data());
    } else {
      AddTileToSums<std::uint16_t>(planes, tile, part, read, reduction, blocksAcross, sums.data());
    }
  }
  tilesDecodedAhead = predecoded.taken();
  const int channels = out->header.bitCount / 8;
  const std::size_t stride = RowStride(out->header.width, out->header.bitCount);
  const std::int64_t blockLeft = read.left / reduction, blockTop = read.top / reduction;
  for (std::int64_t blockRow = 0; blockRow < blocksDown; ++blockRow) {
    const std::int64_t rows =
        std::min<std::int64_t>(reduction, read.bottom - read.top - blockRow * reduction);
    const std::uint32_t* rowSums = sums.data() + blockRow * blocksAcross * 3;
    std::uint8_t* p =
        out->pixels.data() +
        static_cast<std::size_t>(out->header.height - 1 - blockTop - blockRow) * stride +
        static_cast<std::size_t>(blockLeft) * channels;
    for (std::int64_t block = 0; block < blocksAcross; ++block, p += channels) {
      const auto count = static_cast<std::uint32_t>(
          std::min<std::int64_t>(reduction, read.right - read.left - block * reduction) * rows);
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<std::uint8_t>((rowSums[3 * block + c] + count / 2) / count);
      }
    }
  }
  return true;
#else
  (void)file, (void)layout, (void)streams, (void)read, (void)reduction, (void)options,
      (void)deadline, (void)out;
  return false;
#endif
}

// Decodes |picture|, drawn at width x height (DrawnSize), into *out at |bitCount|: reduced by the
// largest whole factor that still covers targetWidth x targetHeight (0 x 0: the whole picture),
// its pixels where the decode gives them, the fill colour elsewhere. libheif decodes to planar
// RGB, which is reduced and laid out here in one pass; should it give anything else, its
// interleaved RGB is copied whole.
//
// With |needed| (see PartNeeded) only the pixels of that part of *out must be right: the tiles of
// a grid none of whose pixels the part's blocks read are not decoded, libheif being handed flat
// stand-ins for them (a tile's pixels depend on its own stream alone).
Status DecodePicture(std::span<const std::uint8_t> file, heif_item_id id,
                     const heif_image_handle* picture, std::int32_t width, std::int32_t height,
                     int bitCount, std::int32_t targetWidth, std::int32_t targetHeight,
                     PixelBuffer* out, const PartNeeded* needed = nullptr) {
  const Deadline deadline;
  tilesDecodedAhead = 0;
  tilesStoodIn = 0;
  if (width <= 0 || height <= 0) return Status::Error(ErrorKind::kCorrupt, "heif");
  const int reduction = targetWidth > 0 && targetHeight > 0
                            ? ReductionFor(width, height, targetWidth, targetHeight)
                            : 1;
  Status status =
      AllocatePixels((width - 1) / reduction + 1, (height - 1) / reduction + 1, bitCount, out);
  if (!status.ok()) return status;
  if (deadline.Passed()) return Status::Ok();

  Options options(heif_decoding_options_alloc());
  if (!options) return Status::Error(ErrorKind::kNoMemory, "heif");
  options->convert_hdr_to_8bit = 1;
#if TILORA_HAVE_LIBAVCODEC
  // The tiles of a grid decoded ahead, in parallel; libheif's decode below takes them.
  PredecodedHevc predecoded;
  if (libheifHevcForTesting) {
    options->decoder_id = "libde265";
  } else if (RegisterHevcDecoder()) {
    std::vector<std::vector<std::uint8_t>> tiles;
    GridLayout layout;
    std::vector<TileStandIn> standIns;
    const bool grid = GridTileStreams(file, id, &tiles, needed != nullptr ? &layout : nullptr);
    if (grid && needed != nullptr) {
      const Rectangle read = BlocksRead((*needed)(out->header.width, out->header.height), width,
                                        height, reduction, out->header.height);
      // A grid drawn as it is laid out, without alpha: only the tiles read are decoded and laid
      // out here; otherwise libheif lays out the grid with stand-ins for the tiles not read.
      std::vector<Transform> transforms;
      std::int32_t gridWidth = 0, gridHeight = 0;
      if (layout.complete && bitCount == 24 &&
          ItemTransforms(file, id, &transforms, &gridWidth, &gridHeight) && transforms.empty() &&
          gridWidth == width && gridHeight == height && layout.width == width &&
          layout.height == height &&
          DecodeGridPart(file, layout, tiles, read, reduction, options.get(), deadline, out)) {
        ConvertToSrgb(ColourSpaceOf(picture), out);
        return Status::Ok();
      }
      standIns = StandInsOutside(file, id, layout, read, width, height);
    }
    if (grid && !predecoded.Decode(std::move(tiles),
                                   static_cast<int>(std::clamp(std::thread::hardware_concurrency(),
                                                               1u, kMaxTileThreads)),
                                   standIns)) {
      return Status::Ok();  // the deadline passed: the fill colour
    }
  }
  const ScopedPredecodedHevc predecodedInForce(&predecoded);
  struct CountTaken {
    const PredecodedHevc& predecoded;
    ~CountTaken() {
      tilesDecodedAhead = predecoded.taken();
      tilesStoodIn = predecoded.standInsTaken();
    }
  } countTaken{predecoded};
#else
  (void)file;
  (void)id;
  (void)needed;
#endif
  heif_image* decoded = nullptr;
  if (heif_decode_image(picture, &decoded, heif_colorspace_RGB, heif_chroma_444, options.get())
              .code != heif_error_Ok ||
      decoded == nullptr) {
    return Status::Ok();  // nothing decoded: the fill colour
  }
  Image image(decoded);
  Planes planes;
#if TILORA_HAVE_LIBAVCODEC
  if (predecoded.standInsTaken() > 0 &&
      (!PlanesOf(decoded, &planes) || planes.width != width || planes.height != height)) {
    // A picture not of the size the stand-ins were placed for: decoded whole after all.
    image.reset();
    *out = PixelBuffer();
    return DecodePicture(file, id, picture, width, height, bitCount, targetWidth, targetHeight,
                         out);
  }
#endif
  if (PlanesOf(decoded, &planes)) {
    WritePlanes(planes, width, height, reduction, deadline, out);
    ConvertToSrgb(ColourSpaceOf(picture), out);
    return Status::Ok();
  }
  // Planes of another form: libheif's interleaved RGB, at the whole size.
  image.reset();
  decoded = nullptr;
  const bool alpha = heif_image_handle_has_alpha_channel(picture) != 0;
  if (reduction != 1) {
    *out = PixelBuffer();
    status = AllocatePixels(width, height, bitCount, out);
    if (!status.ok()) return status;
  }
  if (deadline.Passed() ||
      heif_decode_image(picture, &decoded, heif_colorspace_RGB,
                        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                        options.get())
              .code != heif_error_Ok ||
      decoded == nullptr) {
    return Status::Ok();
  }
  image.reset(decoded);
  CopyInterleaved(decoded, alpha, out);
  ConvertToSrgb(ColourSpaceOf(picture), out);
  return Status::Ok();
}

}  // namespace

bool IsHeif(std::span<const std::uint8_t> head) {
  if (head.size() < 16 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  if (IsBrand(head.data() + 8)) return true;
  const std::uint64_t boxSize = std::uint64_t{head[0]} << 24 | std::uint64_t{head[1]} << 16 |
                                std::uint64_t{head[2]} << 8 | head[3];
  const std::uint64_t end = std::min<std::uint64_t>(boxSize, head.size());
  for (std::uint64_t at = 16; at + 4 <= end; at += 4) {  // the compatible brands
    if (IsBrand(head.data() + at)) return true;
  }
  return false;
}

namespace {

// Checks that every extent of the item location box |iloc| that points into the file lies
// within its |fileSize| bytes.
bool ItemExtentsWithin(std::span<const std::uint8_t> bytes, const Box& iloc,
                       std::uint64_t fileSize) {
  std::uint64_t at = iloc.payload;
  auto take = [&](int size, std::uint64_t* value) {
    if (at + size > iloc.end) return false;
    *value = ReadBigEndian(bytes, at, size);
    at += size;
    return true;
  };
  std::uint64_t version = 0, sizes = 0, more = 0, items = 0;
  if (!take(4, &version) || !take(1, &sizes) || !take(1, &more)) return false;
  version >>= 24;
  if (version > 2) return false;
  const int offsetSize = static_cast<int>(sizes >> 4), lengthSize = static_cast<int>(sizes & 15);
  const int baseSize = static_cast<int>(more >> 4);
  const int indexSize = version > 0 ? static_cast<int>(more & 15) : 0;
  if (!take(version < 2 ? 2 : 4, &items)) return false;
  for (std::uint64_t item = 0; item < items; ++item) {
    std::uint64_t id = 0, method = 0, reference = 0, base = 0, extents = 0;
    if (!take(version < 2 ? 2 : 4, &id)) return false;
    if (version > 0 && !take(2, &method)) return false;
    if (!take(2, &reference) || !take(baseSize, &base) || !take(2, &extents)) return false;
    for (std::uint64_t extent = 0; extent < extents; ++extent) {
      std::uint64_t index = 0, offset = 0, length = 0;
      if (!take(indexSize, &index) || !take(offsetSize, &offset) || !take(lengthSize, &length)) {
        return false;
      }
      // Data in the file itself (not in the meta box's idat or another item).
      if ((method & 15) != 0 || reference != 0) continue;
      if (base > fileSize || offset > fileSize - base || length > fileSize - base - offset) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool HeifFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t fileSize) {
  // libheif decodes the picture in one call, and a missing byte of its data fails it whole: the
  // structure tells as much as a decode would, for the price of reading the box headers.
  bool itemsChecked = false;
  for (std::uint64_t at = 0; at < fileSize;) {
    if (fileSize - at < 8) break;  // a few bytes of padding after the last box
    Box box;
    if (!ReadBox(file, at, fileSize, &box)) return false;
    if (std::memcmp(box.type, "meta", 4) == 0) {
      if (box.end > file.size()) return false;
      for (std::uint64_t child = box.payload + 4; child + 8 <= box.end;) {  // a full box
        Box inner;
        if (!ReadBox(file, child, box.end, &inner)) return false;
        if (std::memcmp(inner.type, "iloc", 4) == 0) {
          if (!ItemExtentsWithin(file, inner, fileSize)) return false;
          itemsChecked = true;
        }
        child = inner.end;
      }
    }
    at = box.end;
  }
  return itemsChecked;
}

bool ReadHeifHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header) {
  Opened opened;
  if (!Open(file, &opened)) return false;
  *header = BitmapInfoHeader();
  header->width = opened.width;
  header->height = opened.height;
  header->bitCount = static_cast<std::uint16_t>(opened.bitCount);
  return true;
}

Status DecodeHeif(std::span<const std::uint8_t> file, PixelBuffer* out) {
  Opened opened;
  if (!Open(file, &opened)) return Status::Error(ErrorKind::kCorrupt, "heif");
  return DecodePicture(file, opened.id, opened.primary.get(), opened.width, opened.height,
                       opened.bitCount, 0, 0, out);
}

namespace {

// The scaled decode, of the part |needed| gives (nullptr: the whole picture), from a thumbnail
// that covers width x height when there is one.
Status DecodeScaled(std::span<const std::uint8_t> file, std::int32_t width, std::int32_t height,
                    const PartNeeded* needed, PixelBuffer* out) {
  if (width < 1 || height < 1) return Status::Error(ErrorKind::kInvalidArgument, "heif");
  Opened opened;
  if (!Open(file, &opened)) return Status::Error(ErrorKind::kCorrupt, "heif");
  const Thumbnail thumbnail = CoveringThumbnail(file, opened, width, height);
  if (thumbnail.handle) {
    return DecodePicture(file, thumbnail.id, thumbnail.handle.get(), thumbnail.width,
                         thumbnail.height, opened.bitCount, width, height, out, needed);
  }
  return DecodePicture(file, opened.id, opened.primary.get(), opened.width, opened.height,
                       opened.bitCount, width, height, out, needed);
}

}  // namespace

Status DecodeHeifScaled(std::span<const std::uint8_t> file, std::int32_t width, std::int32_t height,
                        PixelBuffer* out) {
  return DecodeScaled(file, width, height, nullptr, out);
}

Status DecodeHeifScaledPart(std::span<const std::uint8_t> file, std::int32_t width,
                            std::int32_t height, const PartNeeded& needed, PixelBuffer* out) {
  return DecodeScaled(file, width, height, &needed, out);
}

void UseLibheifHevcDecoderForTesting(bool use) { libheifHevcForTesting = use; }

int HeifTilesStoodInForTesting() { return tilesStoodIn; }

int HeifTilesDecodedAheadForTesting() { return tilesDecodedAhead; }

}  // namespace tilora::codec
