// GIF codec of the image library: reads the first picture of a GIF 87a/89a file and writes a
// 24-bit picture as one 256-colour frame, on giflib.
//
// The decoded picture has the size of the file's logical screen, is filled with the screen's
// background colour and has the first frame drawn over it: the frame clipped to the screen, its
// transparent pixels (graphic control extension) left as background, interlaced rows put in
// place. The result is an 8-bit palette image with the frame's colour table (local, else global,
// else a grey ramp). Reading stops at the first frame; at most kMaxGifExtensions extension
// records may precede it. A frame whose data ends or turns corrupt, or whose decode outlives its
// deadline (checked by the read callback and the row loop), keeps the rows decoded before; the
// picture is then made 24-bit and the frame's missing rows are the fill colour.
//
// Saving quantises the picture to at most 256 colours: pictures of at most 256 distinct colours
// keep them exactly; others get a palette cut from their colour histogram by least squared
// error, and Floyd-Steinberg error diffusion.

#include <gif_lib.h>

#include <algorithm>
#include <iterator>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "imagelib/codec.h"
#include "imagelib/limits.h"

namespace tilora::codec {
namespace {

// giflib's read callback over the file in memory. Past the deadline it gives nothing more, which
// giflib takes for the end of the data.
struct Reader {
  std::span<const std::uint8_t> file;
  std::size_t position = 0;
  Deadline deadline;
};

int ReadBytes(GifFileType* gif, GifByteType* buffer, int length) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  if (reader->deadline.Passed()) return 0;
  const std::size_t available = reader->file.size() - reader->position;
  const std::size_t count =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), available);
  if (count == 0) return 0;
  std::memcpy(buffer, reader->file.data() + reader->position, count);
  reader->position += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifReader = std::unique_ptr<GifFileType, GifCloser>;

// The file opened and read up to the first frame's descriptor (colour table included).
struct FirstFrame {
  Reader reader;
  GifReader gif;
  int transparentIndex = NO_TRANSPARENT_COLOR;
};

// Opens the file and reads records up to the first frame. Returns false for a file giflib
// refuses, a screen or frame of size 0, a size over the limits, or no frame at all.
bool OpenFirstFrame(std::span<const std::uint8_t> file, FirstFrame* frame) {
  frame->reader.file = file;
  int error = 0;
  frame->gif.reset(DGifOpen(&frame->reader, ReadBytes, &error));
  GifFileType* gif = frame->gif.get();
  if (gif == nullptr || gif->SWidth <= 0 || gif->SHeight <= 0 ||
      !SizeWithinLimits(gif->SWidth, gif->SHeight, 8)) {
    return false;
  }
  const int maxExtensions = ActiveLimits().gifExtensions;
  for (int extensions = 0; extensions <= maxExtensions;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
      const GifImageDesc& desc = gif->Image;
      // A frame is decoded whole even where it lies off the screen, so it is bounded too.
      return desc.Width > 0 && desc.Height > 0 && SizeWithinLimits(desc.Width, desc.Height, 8);
    }
    if (type != EXTENSION_RECORD_TYPE) return false;  // the trailer, or an unknown record
    ++extensions;
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
      GraphicsControlBlock control;
      if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
        frame->transparentIndex = control.TransparentColor;
      }
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
  }
  return false;
}

// The frame's colour table as the picture's palette (blue, green, red, 0 per entry).
std::vector<std::uint8_t> PaletteOf(const ColorMapObject* map) {
  std::vector<std::uint8_t> palette;
  if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) {
    palette.resize(256 * 4);
    for (int i = 0; i < 256; ++i) {
      std::memset(palette.data() + i * 4, i, 3);
      palette[i * 4 + 3] = 0;
    }
    return palette;
  }
  const int count = std::min(map->ColorCount, 256);
  palette.resize(static_cast<std::size_t>(count) * 4);
  for (int i = 0; i < count; ++i) {
    palette[i * 4] = map->Colors[i].Blue;
    palette[i * 4 + 1] = map->Colors[i].Green;
    palette[i * 4 + 2] = map->Colors[i].Red;
    palette[i * 4 + 3] = 0;
  }
  return palette;
}

// The index of |palette| that shows the screen's background colour: 0 when the file has no
// global table or the index lies outside it. The background index refers to the global table;
// when the frame brings its own table, the colour is looked up in it (exact, else appended,
// else the nearest entry).
std::uint8_t BackgroundIndex(const GifFileType* gif, std::vector<std::uint8_t>* palette) {
  const int index = gif->SBackGroundColor;
  const ColorMapObject* global = gif->SColorMap;
  if (global == nullptr || global->Colors == nullptr || index < 0 || index >= global->ColorCount ||
      index > 255) {
    return 0;
  }
  if (gif->Image.ColorMap == nullptr) return static_cast<std::uint8_t>(index);
  const GifColorType colour = global->Colors[index];
  const std::size_t entries = palette->size() / 4;
  std::size_t nearest = 0;
  int nearestDistance = INT32_MAX;
  for (std::size_t i = 0; i < entries; ++i) {
    const int db = (*palette)[i * 4] - colour.Blue;
    const int dg = (*palette)[i * 4 + 1] - colour.Green;
    const int dr = (*palette)[i * 4 + 2] - colour.Red;
    const int distance = db * db + dg * dg + dr * dr;
    if (distance < nearestDistance) {
      nearest = i;
      nearestDistance = distance;
    }
  }
  if (nearestDistance == 0 || entries >= 256) return static_cast<std::uint8_t>(nearest);
  palette->insert(palette->end(), {colour.Blue, colour.Green, colour.Red, 0});
  return static_cast<std::uint8_t>(entries);
}

// The frame row carried by the |n|th row of frame data.
int FrameRow(int n, int height, bool interlaced) {
  if (!interlaced) return n;
  // Passes: rows 0, 8, 16...; 4, 12...; 2, 6, 10...; 1, 3, 5...
  constexpr int kStart[4] = {0, 4, 2, 1};
  constexpr int kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const int rows =
        height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (n < rows) return kStart[pass] + n * kStep[pass];
    n -= rows;
  }
  return height;  // past the frame
}

// ---- Saving ----------------------------------------------------------------------------------

// A palette of at most 256 colours and the index of every 5-5-5 colour in it.
struct Quantiser {
  std::vector<GifColorType> colours;
  std::vector<std::uint8_t>
      nearest;  // 32768 entries, indexed by (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)

  static int Key(int r, int g, int b) { return (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); }
};

// The distinct colours of a picture that has at most 256 of them, with a lookup from colour to
// index. Open addressing on 24-bit keys; 1024 slots keep the table sparse.
class ExactColours {
 public:
  // Collects the colours of |image|; returns false when there are more than 256.
  bool Collect(const PixelView& image) {
    slots_.fill(kEmpty);
    colours_.clear();
    const std::int32_t width = image.header.width;
    const std::size_t stride = RowStride(width, 24);
    std::uint32_t previous = kEmpty;
    for (std::int32_t row = 0; row < image.header.height; ++row) {
      const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(row) * stride;
      for (std::int32_t x = 0; x < width; ++x, p += 3) {
        const std::uint32_t key = KeyOf(p);
        if (key == previous) continue;
        previous = key;
        const std::uint32_t slot = SlotOf(key);
        if (slots_[slot] == key) continue;
        if (colours_.size() == 256) return false;
        slots_[slot] = key;
        indices_[slot] = static_cast<std::uint8_t>(colours_.size());
        colours_.push_back(GifColorType{p[2], p[1], p[0]});
      }
    }
    return true;
  }
  // The index of the blue-green-red pixel at |p|, which must be one of the collected colours.
  std::uint8_t Find(const std::uint8_t* p) const { return indices_[SlotOf(KeyOf(p))]; }
  const std::vector<GifColorType>& colours() const { return colours_; }

 private:
  static constexpr std::uint32_t kSlots = 1024;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static std::uint32_t KeyOf(const std::uint8_t* p) {
    return p[0] | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16);
  }
  // The slot holding |key|, or the empty slot where it belongs.
  std::uint32_t SlotOf(std::uint32_t key) const {
    std::uint32_t slot = (key * 2654435761u) >> 22;
    while (slots_[slot] != kEmpty && slots_[slot] != key) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }
  std::array<std::uint32_t, kSlots> slots_;
  std::array<std::uint8_t, kSlots> indices_{};
  std::vector<GifColorType> colours_;
};

// The pixels of one cell of the 5-5-5 colour histogram.
struct Cell {
  std::uint64_t count = 0;
  std::uint64_t sum[3] = {0, 0, 0};  // red, green, blue
};

// A box of histogram cells, inclusive bounds in 5-bit units (red, green, blue), with the
// statistics of its pixels.
struct Box {
  int lo[3] = {0, 0, 0};
  int hi[3] = {31, 31, 31};
  std::uint64_t count = 0;
  double sum[3] = {0, 0, 0};
  double error = 0;  // squared distance of its cells' means from the box's mean, times counts
};

using Histogram = std::vector<Cell>;

const Cell& CellAt(const Histogram& histogram, int r, int g, int b) {
  return histogram[static_cast<std::size_t>(r << 10 | g << 5 | b)];
}

// Recomputes the statistics of |box| and shrinks it to its occupied cells.
void Measure(const Histogram& histogram, Box* box) {
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  box->count = 0;
  double sum[3] = {0, 0, 0}, squares = 0;
  for (int r = box->lo[0]; r <= box->hi[0]; ++r) {
    for (int g = box->lo[1]; g <= box->hi[1]; ++g) {
      for (int b = box->lo[2]; b <= box->hi[2]; ++b) {
        const Cell& cell = CellAt(histogram, r, g, b);
        if (cell.count == 0) continue;
        box->count += cell.count;
        double cellSquares = 0;
        for (int c = 0; c < 3; ++c) {
          sum[c] += static_cast<double>(cell.sum[c]);
          cellSquares += static_cast<double>(cell.sum[c]) * static_cast<double>(cell.sum[c]);
        }
        squares += cellSquares / static_cast<double>(cell.count);
        const int at[3] = {r, g, b};
        for (int c = 0; c < 3; ++c) {
          lo[c] = std::min(lo[c], at[c]);
          hi[c] = std::max(hi[c], at[c]);
        }
      }
    }
  }
  std::copy(sum, sum + 3, box->sum);
  if (box->count == 0) {
    box->error = 0;
    return;
  }
  std::copy(lo, lo + 3, box->lo);
  std::copy(hi, hi + 3, box->hi);
  const bool single = lo[0] == hi[0] && lo[1] == hi[1] && lo[2] == hi[2];
  box->error = single ? 0
                      : squares - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) /
                                      static_cast<double>(box->count);
}

// Splits |box| by the plane (of any axis) that leaves the least squared error in the halves.
void Split(const Histogram& histogram, const Box& box, Box* low, Box* high) {
  // Pixels and sums per plane along each axis.
  std::uint64_t planeCount[3][32] = {};
  double planeSum[3][32][3] = {};
  for (int r = box.lo[0]; r <= box.hi[0]; ++r) {
    for (int g = box.lo[1]; g <= box.hi[1]; ++g) {
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) {
        const Cell& cell = CellAt(histogram, r, g, b);
        if (cell.count == 0) continue;
        const int at[3] = {r, g, b};
        for (int axis = 0; axis < 3; ++axis) {
          planeCount[axis][at[axis]] += cell.count;
          for (int c = 0; c < 3; ++c) {
            planeSum[axis][at[axis]][c] += static_cast<double>(cell.sum[c]);
          }
        }
      }
    }
  }
  // Splitting keeps the total of squares, so the best cut has the largest sum over the halves
  // of |sum|^2 / count.
  int bestAxis = -1, bestCut = 0;
  double bestScore = -1;
  for (int axis = 0; axis < 3; ++axis) {
    std::uint64_t count = 0;
    double sum[3] = {0, 0, 0};
    for (int cut = box.lo[axis]; cut < box.hi[axis]; ++cut) {
      count += planeCount[axis][cut];
      for (int c = 0; c < 3; ++c) sum[c] += planeSum[axis][cut][c];
      const std::uint64_t rest = box.count - count;
      if (count == 0 || rest == 0) continue;
      double lowScore = 0, highScore = 0;
      for (int c = 0; c < 3; ++c) {
        lowScore += sum[c] * sum[c];
        highScore += (box.sum[c] - sum[c]) * (box.sum[c] - sum[c]);
      }
      const double score =
          lowScore / static_cast<double>(count) + highScore / static_cast<double>(rest);
      if (score > bestScore) {
        bestScore = score;
        bestAxis = axis;
        bestCut = cut;
      }
    }
  }
  *low = box;
  *high = box;
  if (bestAxis < 0) return;  // cannot happen for a box of more than one occupied cell
  low->hi[bestAxis] = bestCut;
  high->lo[bestAxis] = bestCut + 1;
  Measure(histogram, low);
  Measure(histogram, high);
}

// Variance-driven cut of the 5-5-5 histogram into at most 256 boxes: the box with the largest
// squared error is split where the error left is least. Each box's colour is the mean of its
// pixels.
std::vector<GifColorType> ChoosePalette(const Histogram& histogram) {
  std::vector<Box> boxes(1);
  Measure(histogram, &boxes[0]);
  while (boxes.size() < 256) {
    std::size_t worst = 0;
    for (std::size_t i = 1; i < boxes.size(); ++i) {
      if (boxes[i].error > boxes[worst].error) worst = i;
    }
    if (boxes[worst].error <= 0) break;
    Box low, high;
    Split(histogram, boxes[worst], &low, &high);
    if (low.count == 0 || high.count == 0) {
      boxes[worst].error = 0;
      continue;
    }
    boxes[worst] = low;
    boxes.push_back(high);
  }
  std::vector<GifColorType> colours;
  for (const Box& box : boxes) {
    if (box.count == 0) continue;
    GifByteType mean[3];
    for (int c = 0; c < 3; ++c) {
      mean[c] = static_cast<GifByteType>(
          std::clamp(std::lround(box.sum[c] / static_cast<double>(box.count)), 0L, 255L));
    }
    colours.push_back(GifColorType{mean[0], mean[1], mean[2]});
  }
  return colours;
}

// Builds the palette of |image| and the nearest-colour table.
void BuildQuantiser(const PixelView& image, Quantiser* quantiser) {
  Histogram histogram(32768);
  const std::int32_t width = image.header.width;
  const std::size_t stride = RowStride(width, 24);
  for (std::int32_t row = 0; row < image.header.height; ++row) {
    const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(row) * stride;
    for (std::int32_t x = 0; x < width; ++x, p += 3) {
      Cell& cell = histogram[Quantiser::Key(p[2], p[1], p[0])];
      ++cell.count;
      cell.sum[0] += p[2];
      cell.sum[1] += p[1];
      cell.sum[2] += p[0];
    }
  }
  quantiser->colours = ChoosePalette(histogram);
  quantiser->nearest.resize(32768);
  for (int key = 0; key < 32768; ++key) {
    const int r = (key >> 10) * 8 + 4, g = ((key >> 5) & 31) * 8 + 4, b = (key & 31) * 8 + 4;
    int best = 0, bestDistance = INT32_MAX;
    for (std::size_t i = 0; i < quantiser->colours.size(); ++i) {
      const GifColorType& c = quantiser->colours[i];
      const int dr = c.Red - r, dg = c.Green - g, db = c.Blue - b;
      const int distance = dr * dr + dg * dg + db * db;
      if (distance < bestDistance) {
        best = static_cast<int>(i);
        bestDistance = distance;
      }
    }
    quantiser->nearest[key] = static_cast<std::uint8_t>(best);
  }
}

// The destination of giflib's writes. giflib does not check every write (the trailer's), so a
// refused write is remembered here.
struct GifOutput {
  ByteSink* sink;
  bool failed = false;
};

// giflib's write callback: passes the bytes on to the GifOutput behind UserData.
int WriteBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* output = static_cast<GifOutput*>(gif->UserData);
  if (!output->failed && length >= 0 &&
      output->sink->Write(data, static_cast<std::size_t>(length))) {
    return length;
  }
  output->failed = true;
  return 0;
}

struct WriterCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

}  // namespace

bool SniffGif(std::span<const std::uint8_t> head) {
  constexpr std::uint8_t kSignature87[] = {'G', 'I', 'F', '8', '7', 'a'};
  constexpr std::uint8_t kSignature89[] = {'G', 'I', 'F', '8', '9', 'a'};
  return head.size() >= sizeof kSignature87 &&
         (std::equal(std::begin(kSignature87), std::end(kSignature87), head.begin()) ||
          std::equal(std::begin(kSignature89), std::end(kSignature89), head.begin()));
}

bool ReadGifHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header) {
  FirstFrame frame;
  if (!OpenFirstFrame(file, &frame)) return false;
  *header = BitmapInfoHeader();
  header->width = frame.gif->SWidth;
  header->height = frame.gif->SHeight;
  header->bitCount = 8;
  return true;
}

bool GifFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t) {
  FirstFrame frame;
  if (!OpenFirstFrame(file, &frame)) return false;
  std::vector<GifPixelType> line;
  try {
    line.resize(static_cast<std::size_t>(frame.gif->Image.Width));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // As DecodeGif reads its first line: a deadline passed first ends a picture cut short.
  return frame.reader.deadline.Passed() ||
         DGifGetLine(frame.gif.get(), line.data(), frame.gif->Image.Width) != GIF_ERROR ||
         frame.reader.deadline.Passed();
}

Status DecodeGif(std::span<const std::uint8_t> file, PixelBuffer* out) {
  FirstFrame frame;
  if (!OpenFirstFrame(file, &frame)) return Status::Error(ErrorKind::kCorrupt, "gif");
  GifFileType* gif = frame.gif.get();
  const int width = gif->SWidth;
  const int height = gif->SHeight;
  Status status = AllocatePixels(width, height, 8, out);
  if (!status.ok()) return status;
  const ColorMapObject* map = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
  out->palette = PaletteOf(map);
  const std::uint8_t background = BackgroundIndex(gif, &out->palette);
  out->header.clrUsed = static_cast<std::uint32_t>(out->palette.size() / 4);
  std::fill(out->pixels.begin(), out->pixels.end(), background);

  const GifImageDesc desc = gif->Image;
  const std::size_t stride = RowStride(width, 8);
  // The part of the frame on the screen, in frame columns.
  const int firstColumn = std::max(0, -desc.Left);
  const int endColumn = std::min(desc.Width, width - desc.Left);
  std::vector<GifPixelType> line;
  try {
    line.resize(static_cast<std::size_t>(desc.Width));
  } catch (const std::bad_alloc&) {
    return Status::Error(ErrorKind::kNoMemory, "gif", static_cast<std::uint64_t>(desc.Width));
  }
  std::vector<bool> decoded(static_cast<std::size_t>(desc.Height), false);
  bool complete = true;
  for (int n = 0; n < desc.Height; ++n) {
    if (frame.reader.deadline.Passed() ||
        DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
      complete = false;
      break;
    }
    const int frameRow = FrameRow(n, desc.Height, desc.Interlace);
    decoded[frameRow] = true;
    const int y = desc.Top + frameRow;
    if (y < 0 || y >= height || firstColumn >= endColumn) continue;
    std::uint8_t* row = out->pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = firstColumn; x < endColumn; ++x) {
      if (line[x] != frame.transparentIndex) row[desc.Left + x] = line[x];
    }
  }
  if (complete) return Status::Ok();

  status = ConvertTo24(out);
  if (!status.ok()) return status;
  const std::size_t stride24 = RowStride(width, 24);
  for (int frameRow = 0; frameRow < desc.Height; ++frameRow) {
    const int y = desc.Top + frameRow;
    if (decoded[frameRow] || y < 0 || y >= height) continue;
    std::uint8_t* p = out->pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride24;
    for (int x = std::max(0, desc.Left); x < std::min(width, desc.Left + desc.Width); ++x) {
      p[x * 3] = kFillBlue;
      p[x * 3 + 1] = kFillGreen;
      p[x * 3 + 2] = kFillRed;
    }
  }
  return Status::Ok();
}

Status EncodeGif(const PixelView& image, ByteSink* sink) {
  const std::int32_t width = image.header.width;
  const std::int32_t height = image.header.height;
  const std::size_t stride = RowStride(width, 24);
  if (image.header.bitCount != 24 || width <= 0 || height <= 0 ||
      image.pixels.size() < stride * static_cast<std::size_t>(height)) {
    return Status::Error(ErrorKind::kUnsupported, "gif", image.header.bitCount);
  }
  if (width > 65535 || height > 65535) return Status::Error(ErrorKind::kTooLarge, "gif", static_cast<std::uint64_t>(std::max(width, height)));

  Quantiser quantiser;
  ExactColours exactColours;
  std::vector<GifPixelType> line;
  // Error diffusion: the errors carried to the current and the next row, per channel, in
  // sixteenths, with one guard pixel at each end.
  std::vector<int> errorsHere, errorsNext;
  bool exact = false;
  try {
    line.resize(static_cast<std::size_t>(width));
    exact = exactColours.Collect(image);
    if (exact) {
      quantiser.colours = exactColours.colours();
    } else {
      BuildQuantiser(image, &quantiser);
      errorsHere.assign((static_cast<std::size_t>(width) + 2) * 3, 0);
      errorsNext.assign((static_cast<std::size_t>(width) + 2) * 3, 0);
    }
  } catch (const std::bad_alloc&) {
    return Status::Error(ErrorKind::kNoMemory, "gif");
  }

  // giflib wants a power of two of at least 2 entries.
  int mapSize = 2;
  while (mapSize < static_cast<int>(quantiser.colours.size())) mapSize *= 2;
  std::vector<GifColorType> mapColours(static_cast<std::size_t>(mapSize), GifColorType{0, 0, 0});
  std::copy(quantiser.colours.begin(), quantiser.colours.end(), mapColours.begin());
  std::unique_ptr<ColorMapObject, MapDeleter> map(GifMakeMapObject(mapSize, mapColours.data()));
  int error = 0;
  GifOutput output{sink};
  std::unique_ptr<GifFileType, WriterCloser> gif(EGifOpen(&output, WriteBytes, &error));
  if (!map || !gif ||
      EGifPutScreenDesc(gif.get(), width, height, map->BitsPerPixel, 0, map.get()) == GIF_ERROR ||
      EGifPutImageDesc(gif.get(), 0, 0, width, height, false, nullptr) == GIF_ERROR) {
    return Status::Error(ErrorKind::kOther, "gif", static_cast<std::uint64_t>(error));
  }

  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* p = image.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    if (exact) {
      for (std::int32_t x = 0; x < width; ++x, p += 3) line[x] = exactColours.Find(p);
    } else {
      std::swap(errorsHere, errorsNext);
      std::fill(errorsNext.begin(), errorsNext.end(), 0);
      for (std::int32_t x = 0; x < width; ++x, p += 3) {
        int want[3];  // red, green, blue with the carried error
        for (int c = 0; c < 3; ++c) {
          want[c] = std::clamp(p[2 - c] + errorsHere[(x + 1) * 3 + c] / 16, 0, 255);
        }
        const std::uint8_t index = quantiser.nearest[Quantiser::Key(want[0], want[1], want[2])];
        line[x] = index;
        const GifColorType& got = quantiser.colours[index];
        const int have[3] = {got.Red, got.Green, got.Blue};
        for (int c = 0; c < 3; ++c) {
          const int e = want[c] - have[c];
          errorsHere[(x + 2) * 3 + c] += e * 7;
          errorsNext[x * 3 + c] += e * 3;
          errorsNext[(x + 1) * 3 + c] += e * 5;
          errorsNext[(x + 2) * 3 + c] += e;
        }
      }
    }
    if (EGifPutLine(gif.get(), line.data(), width) == GIF_ERROR) {
      const int lineError = gif->Error;
      gif.reset();
      return output.failed ? Status::Error(ErrorKind::kIoError, "gif")
                           : Status::Error(ErrorKind::kOther, "gif", static_cast<std::uint64_t>(lineError));
    }
  }
  GifFileType* finished = gif.release();
  if (EGifCloseFile(finished, &error) == GIF_ERROR || output.failed) {
    return output.failed ? Status::Error(ErrorKind::kIoError, "gif")
                         : Status::Error(ErrorKind::kOther, "gif", static_cast<std::uint64_t>(error));
  }
  return Status::Ok();
}

}  // namespace tilora::codec
