// JPEG codec of the image library: reads 8-bit JPEG pictures (baseline, extended, progressive,
// arithmetic-coded; grey, YCbCr, RGB, CMYK and YCCK) and writes 24-bit pictures, on the libjpeg
// interface of libjpeg-turbo.
//
// Grey pictures decode to 8-bit images with a grey-ramp palette; every other colour space to
// 24-bit BGR. CMYK and YCCK pictures are converted here: pictures carrying an Adobe marker store
// inverted inks (the convention of the programs that write them), pictures without one plain inks.
//
// Hostile files are bounded: the header is refused when the picture, or the coefficient memory of
// a multi-scan picture, is over the limits; libjpeg's own memory is capped; a multi-scan picture
// shows at most its first kMaxJpegScans scans; the decode ends at its deadline, which libjpeg's
// progress monitor and the scan loop check. A body that is corrupt or cut short is drawn as libjpeg
// decodes it: its corrupt-data warnings are noted, not fatal, so a damaged stretch shows as libjpeg
// repairs it (a shifted or discoloured row, the mid-grey it puts where the data ran out) and the
// rows after it as their data gives them. The one exception is a body whose first scan warns
// before its first iMCU row is whole: no row of it comes from the file, so it gives no row (the
// whole picture is the fill colour, and the first-row probe refuses it). A decode ended by its
// deadline or by a libjpeg error keeps its rows; the rest of the picture is the fill colour.
// libjpeg's errors leave through setjmp/longjmp, which never crosses this file.

#include <sys/mman.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

// After <cstdio>: jpeglib.h uses FILE and size_t without declaring them.
#include <jerror.h>
#include <jpeglib.h>

#include "base/large_memory.h"
#include "imagelib/band_encode.h"
#include "imagelib/codec.h"
#include "imagelib/colour_profile.h"
#include "imagelib/limits.h"

namespace tilora::codec {
namespace {

// Rows handed to libjpeg per read or write call.
constexpr int kBandRows = 16;

// libjpeg's error manager, extended with the jump back into this file and what the decode saw.
struct ErrorManager {
  jpeg_error_mgr pub;  // first: libjpeg sees only this part
  std::jmp_buf jump;
  bool watching = false;  // warnings now mean corrupt data
  bool corrupt = false;   // a warning arrived while watching (the decode goes on)
  // Where the input stood at the first such warning: a first scan corrupt in its first iMCU row
  // gives no row at all.
  int corruptScan = 0;
  JDIMENSION corruptRow = 0;
};

ErrorManager* ErrorsOf(j_common_ptr cinfo) { return reinterpret_cast<ErrorManager*>(cinfo->err); }

[[noreturn]] void ExitToCaller(j_common_ptr cinfo) { std::longjmp(ErrorsOf(cinfo)->jump, 1); }

// Level -1 is a warning: libjpeg's way of reporting corrupt data it has decided to work around.
// Only the first is noted: it alone tells whether the first iMCU row came from good data.
void NoteMessage(j_common_ptr cinfo, int level) {
  ErrorManager* errors = ErrorsOf(cinfo);
  if (level >= 0 || !errors->watching || errors->corrupt) return;
  errors->corrupt = true;
  if (cinfo->is_decompressor) {
    const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    errors->corruptScan = dinfo->input_scan_number;
    errors->corruptRow = dinfo->input_iMCU_row;
  }
}

// Whether the data turned corrupt before the first iMCU row of the first scan was whole: every
// row then depends on data the file does not hold.
bool FirstRowsCorrupt(const ErrorManager& errors) {
  return errors.corrupt && errors.corruptScan <= 1 && errors.corruptRow == 0;
}

void DiscardMessage(j_common_ptr) {}

void InstallErrorManager(ErrorManager* errors) {
  jpeg_std_error(&errors->pub);
  errors->pub.error_exit = ExitToCaller;
  errors->pub.emit_message = NoteMessage;
  errors->pub.output_message = DiscardMessage;
}

// Everything one decode touches. It lives on the heap so that nothing the decode changes is an
// automatic variable of the function that calls setjmp.
struct DecodeJob {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
  Deadline deadline;
  std::span<const std::uint8_t> file;
  BitmapInfoHeader header;         // the picture as ReadJpegHeader reports it
  bool cmyk = false;               // four inks, converted here
  bool invertedInks = false;       // CMYK stored inverted (Adobe marker)
  bool pixelsAllocated = false;    // a failure from here on keeps the decoded rows
  std::int32_t goodRows = 0;       // rows from the top libjpeg gave (the rest become fill)
  bool consuming = false;          // ConsumeScans is reading the scans
  bool wholeDecode = false;        // the decode reads every row (not a probe of the first)
  std::size_t scansEnd = 0;        // bytes of the file up to the end of the last whole scan
  std::vector<std::uint8_t> inks;  // CMYK rows of one band before conversion
  const PartNeeded* needed = nullptr;  // the part to decode; nullptr for the whole picture
  bool partWhole = false;              // every row of that part decoded as the whole decode does
  // The multi-scan coefficient arrays, unmapped here.
  struct Coefficients {
    void* memory;
    std::size_t bytes;
    bool huge;  // mapped by MapLarge
  };
  std::vector<Coefficients> coefficients;
  PageFiller filler;  // faults in a multi-scan decode's coefficient and pixel pages beside it

  DecodeJob();
  ~DecodeJob() {
    filler.Stop();
    jpeg_destroy_decompress(&cinfo);  // safe on a never-created object
    for (const auto& [memory, bytes, huge] : coefficients) {
      if (huge) {
        UnmapLarge(memory, bytes);
      } else {
        ::munmap(memory, bytes);
      }
    }
  }
};

// A multi-scan picture's coefficients stay in memory from the first scan to the output, in
// arrays libjpeg asks to have zero-filled. They are mapped here as fresh pages, which the system
// gives zero-filled as they are first touched, in place of libjpeg's allocation and clearing:
// for a large picture that clearing cost as much as a scaled decode, and a probe that reads one
// row touches only the pages of that row. The arrays belong to the decode job.
struct CoefficientArray {
  JBLOCKARRAY rows = nullptr;  // every row, in one calloc block
  JDIMENSION rowCount = 0;
};

jvirt_barray_ptr RequestCoefficients(j_common_ptr cinfo, int pool, boolean, JDIMENSION blocksPerRow,
                                     JDIMENSION rowCount, JDIMENSION) {
  auto* job = static_cast<DecodeJob*>(cinfo->client_data);
  const std::uint64_t rowBytes = std::uint64_t{blocksPerRow} * sizeof(JBLOCK);
  if (pool != JPOOL_IMAGE || rowBytes * rowCount > ActiveLimits().decodeBytes) {
    ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  }
  auto* array = static_cast<CoefficientArray*>(
      cinfo->mem->alloc_small(cinfo, JPOOL_IMAGE, sizeof(CoefficientArray)));
  array->rows = static_cast<JBLOCKARRAY>(
      cinfo->mem->alloc_small(cinfo, JPOOL_IMAGE, sizeof(JBLOCKROW) * std::max(rowCount, 1u)));
  array->rowCount = rowCount;
  try {
    job->coefficients.reserve(job->coefficients.size() + 1);
  } catch (const std::bad_alloc&) {
    ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  }
  const std::size_t bytes = std::max<std::size_t>(rowBytes * rowCount, 1);
  // A whole decode touches every page: huge pages then cost a small part of the page faults.
  const bool huge = job->wholeDecode;
  void* memory = huge ? MapLarge(bytes)
                      : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == nullptr || memory == MAP_FAILED) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  job->coefficients.push_back({memory, bytes, huge});
  auto* blocks = static_cast<std::uint8_t*>(memory);
  for (JDIMENSION row = 0; row < rowCount; ++row) {
    array->rows[row] = reinterpret_cast<JBLOCKROW>(blocks + rowBytes * row);
  }
  return reinterpret_cast<jvirt_barray_ptr>(array);
}

JBLOCKARRAY AccessCoefficients(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION firstRow,
                               JDIMENSION rowCount, boolean) {
  const auto* array = reinterpret_cast<const CoefficientArray*>(handle);
  if (firstRow > array->rowCount || rowCount > array->rowCount - firstRow) {
    ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  }
  return array->rows + firstRow;
}

// libjpeg calls this as it works (each row band, each pass). A decode past its deadline, or one
// that has somehow gone past the scan limit, is ended there; the rows finished so far are kept.
void WatchWork(j_common_ptr cinfo) {
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  const DecodeJob* job = static_cast<const DecodeJob*>(cinfo->client_data);
  if (job->deadline.Passed()) ERREXIT(cinfo, JERR_NOTIMPL);
  if (cinfo->is_decompressor && dinfo->input_scan_number > ActiveLimits().jpegScans + 1) {
    ERREXIT(cinfo, JERR_NOTIMPL);
  }
}

DecodeJob::DecodeJob() {
  InstallErrorManager(&errors);
  cinfo.err = &errors.pub;
  progress.progress_monitor = WatchWork;
}

// Reads the markers up to the first scan and checks that this codec decodes the picture.
// Returns false when it does not; libjpeg's errors leave through job->errors.jump.
bool ReadMarkers(DecodeJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  jpeg_create_decompress(cinfo);
  cinfo->client_data = job;
  cinfo->mem->request_virt_barray = RequestCoefficients;
  cinfo->mem->access_virt_barray = AccessCoefficients;
  cinfo->mem->max_memory_to_use = static_cast<long>(ActiveLimits().decodeBytes);
  cinfo->progress = &job->progress;
  jpeg_mem_src(cinfo, job->file.data(), static_cast<unsigned long>(job->file.size()));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  if (cinfo->image_width == 0 || cinfo->image_height == 0) return false;

  int bitCount = 24;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      if (cinfo->num_components != 1) return false;
      bitCount = 8;
      break;
    case JCS_YCbCr:
    case JCS_RGB:
      if (cinfo->num_components != 3) return false;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      if (cinfo->num_components != 4) return false;
      job->cmyk = true;
      job->invertedInks = cinfo->saw_Adobe_marker;
      break;
    default:
      return false;
  }
  if (!SizeWithinLimits(cinfo->image_width, cinfo->image_height, bitCount)) return false;

  // A multi-scan picture keeps every coefficient until its last scan: 128 bytes per 8x8 block.
  if (jpeg_has_multiple_scans(cinfo)) {
    std::uint64_t coefficientBytes = 0;
    for (int i = 0; i < cinfo->num_components; ++i) {
      const jpeg_component_info& component = cinfo->comp_info[i];
      coefficientBytes += static_cast<std::uint64_t>(component.width_in_blocks) *
                          component.height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
    }
    if (coefficientBytes > ActiveLimits().decodeBytes) return false;
  }

  job->header = BitmapInfoHeader();
  job->header.width = static_cast<std::int32_t>(cinfo->image_width);
  job->header.height = static_cast<std::int32_t>(cinfo->image_height);
  job->header.bitCount = static_cast<std::uint16_t>(bitCount);
  if (bitCount == 8) job->header.clrUsed = 256;
  return true;
}

// Converts |width| CMYK pixels to BGR. Inverted inks store 255 for no ink.
void InksToBgr(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width, bool inverted) {
  for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
    out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
  }
}

// Reads the output rows from the current one up to |endRow| (top-down) into out (bottom-up), the
// columns libjpeg gives (output_width of them, all unless cropped) from |column| on, corrupt data
// as libjpeg repairs it. A first iMCU row found corrupt ends the reading with no row counted good:
// the picture then gives none.
void ReadRows(DecodeJob* job, PixelBuffer* out, std::uint32_t column, std::uint32_t endRow) {
  j_decompress_ptr cinfo = &job->cinfo;
  const std::uint32_t height = cinfo->output_height;
  const std::uint32_t width = cinfo->output_width;
  const std::size_t stride = RowStride(out->header.width, out->header.bitCount);
  std::uint8_t* const pixels =
      out->pixels.data() + static_cast<std::size_t>(column) * (out->header.bitCount / 8);
  JSAMPROW rows[kBandRows];
  while (cinfo->output_scanline < endRow) {
    const std::uint32_t first = cinfo->output_scanline;
    const std::uint32_t count = std::min<std::uint32_t>(kBandRows, endRow - first);
    for (std::uint32_t i = 0; i < count; ++i) {
      rows[i] = job->cmyk ? job->inks.data() + static_cast<std::size_t>(i) * width * 4
                          : pixels + (height - 1 - (first + i)) * stride;
    }
    const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, count);
    if (FirstRowsCorrupt(job->errors)) {
      job->goodRows = 0;
      return;
    }
    if (got == 0) return;
    if (job->cmyk) {
      for (JDIMENSION i = 0; i < got; ++i) {
        InksToBgr(rows[i], pixels + (height - 1 - (first + i)) * stride, width,
                  job->invertedInks);
      }
    }
    job->goodRows = static_cast<std::int32_t>(first + got);
  }
}

// The rows and columns a decode reads and writes: output rows firstRow..endRow-1 (top-down) and
// the columns firstColumn..endColumn-1.
struct DecodeSpan {
  std::uint32_t firstRow, endRow, firstColumn, endColumn;
};

// The span that gives job->needed's part at the output size set, with the margins libjpeg needs
// to give the part's pixels as the whole decode does. Rows: from the start of the iMCU row the
// part starts in, so that the reads are cut as a whole decode cuts them (one iMCU row, or
// kBandRows rows, at a time), to one iMCU row past the end of the one it ends in, so that every
// read of a whole decode that gives a row of the part, with the rows its upsampling reads ahead,
// is decoded here too (a corrupt-data warning there is then seen). Columns: widened by an iMCU on
// each side, as the fancy upsampling treats the edges of a cropped row as the picture's edges. The whole picture without a part; nothing (endRow 0) for an empty part.
DecodeSpan SpanToDecode(const DecodeJob& job) {
  const jpeg_decompress_struct& cinfo = job.cinfo;
  const std::uint32_t width = cinfo.output_width, height = cinfo.output_height;
  if (job.needed == nullptr) return DecodeSpan{0, height, 0, width};
  const ImageRegion part = (*job.needed)(static_cast<std::int32_t>(width),
                                         static_cast<std::int32_t>(height));
  const std::uint32_t left = static_cast<std::uint32_t>(std::clamp<std::int64_t>(part.left, 0, width));
  const std::uint32_t right = static_cast<std::uint32_t>(std::clamp<std::int64_t>(part.right, 0, width));
  const std::uint32_t bottom = static_cast<std::uint32_t>(std::clamp<std::int64_t>(part.bottom, 0, height));
  const std::uint32_t top = static_cast<std::uint32_t>(std::clamp<std::int64_t>(part.top, 0, height));
  if (left >= right || bottom >= top) return DecodeSpan{0, 0, 0, 0};
  const std::uint32_t imcuRows =
      static_cast<std::uint32_t>(cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
  const std::uint32_t imcuColumns =
      static_cast<std::uint32_t>(cinfo.max_h_samp_factor * cinfo.min_DCT_scaled_size);
  DecodeSpan span;
  span.firstRow = (height - top) / imcuRows * imcuRows;
  span.endRow = std::min<std::uint64_t>(
      height, (std::uint64_t{height - bottom} + 2 * imcuRows - 1) / imcuRows * imcuRows);
  span.firstColumn = left > imcuColumns ? left - imcuColumns : 0;
  span.endColumn = std::min<std::uint64_t>(width, std::uint64_t{right} + imcuColumns);
  return span;
}

// Narrows libjpeg's output to the span's columns and skips the rows above it. Returns the first
// column libjpeg gives (the span's, moved left to an iMCU boundary).
std::uint32_t StartSpan(DecodeJob* job, const DecodeSpan& span) {
  j_decompress_ptr cinfo = &job->cinfo;
  JDIMENSION column = span.firstColumn;
  if (span.firstColumn > 0 || span.endColumn < cinfo->output_width) {
    JDIMENSION columns = span.endColumn - span.firstColumn;
    jpeg_crop_scanline(cinfo, &column, &columns);
  }
  if (span.firstRow > 0) jpeg_skip_scanlines(cinfo, span.firstRow);
  return column;
}

// Feeds the scans of a multi-scan picture into libjpeg's coefficient buffer until the data ends
// or the scan limit is reached, corrupt data as libjpeg repairs it; a first scan corrupt in its
// first iMCU row ends it at once (nothing of the picture is shown). Returns the scan to show. A
// decode past its deadline ends here (libjpeg's error exit): nothing is shown of it.
int ConsumeScans(DecodeJob* job) {
  j_decompress_ptr cinfo = &job->cinfo;
  const int maxScans = std::max(1, ActiveLimits().jpegScans);
  job->consuming = true;
  for (;;) {
    const int status = jpeg_consume_input(cinfo);
    if (status == JPEG_SCAN_COMPLETED) {
      // Where the scan's data ends: before the marker that follows, which the entropy decoder
      // may have read already.
      job->scansEnd = job->file.size() - cinfo->src->bytes_in_buffer;
      if (cinfo->unread_marker != 0) job->scansEnd -= std::min<std::size_t>(2, job->scansEnd);
    }
    if (status == JPEG_SUSPENDED || status == JPEG_REACHED_EOI) break;
    if (FirstRowsCorrupt(job->errors)) break;
    if (status == JPEG_REACHED_SOS && cinfo->input_scan_number > maxScans) break;
    if (job->deadline.Passed()) ERREXIT(cinfo, JERR_NOTIMPL);
  }
  job->consuming = false;
  return std::max(1, std::min(cinfo->input_scan_number, maxScans));
}

// Sets the output libjpeg gives for the picture whose markers job read: its colour space, the
// scale scaleNumerator/8, and buffered-image mode for a multi-scan picture.
void SetOutput(DecodeJob* job, int scaleNumerator) {
  j_decompress_ptr cinfo = &job->cinfo;
  cinfo->out_color_space =
      job->cmyk ? JCS_CMYK : (job->header.bitCount == 8 ? JCS_GRAYSCALE : JCS_EXT_BGR);
  cinfo->scale_num = static_cast<unsigned>(scaleNumerator);
  cinfo->scale_denom = 8;
  cinfo->buffered_image = jpeg_has_multiple_scans(cinfo);
  jpeg_calc_output_dimensions(cinfo);
}

// Decodes job->file into *out at scaleNumerator/8 of its size. Returns false when the header
// does not read; once the pixels exist a libjpeg error ends the decode but keeps the good rows.
bool RunDecode(DecodeJob* job, int scaleNumerator, PixelBuffer* out, Status* status) {
  if (setjmp(job->errors.jump) != 0) return job->pixelsAllocated;
  job->wholeDecode = true;
  if (!ReadMarkers(job)) return false;
  j_decompress_ptr cinfo = &job->cinfo;
  SetOutput(job, scaleNumerator);

  const int bitCount = job->header.bitCount;
  *status = AllocatePixels(static_cast<std::int32_t>(cinfo->output_width),
                           static_cast<std::int32_t>(cinfo->output_height), bitCount, out);
  if (!status->ok()) return true;
  if (bitCount == 8) {
    out->header.clrUsed = 256;
    out->palette.resize(256 * 4);
    for (int i = 0; i < 256; ++i) {
      std::memset(out->palette.data() + i * 4, i, 3);
      out->palette[i * 4 + 3] = 0;
    }
  }
  if (job->cmyk) {
    try {
      job->inks.resize(static_cast<std::size_t>(cinfo->output_width) * 4 * kBandRows);
    } catch (const std::bad_alloc&) {
      *status = Status::Error(ErrorKind::kNoMemory, "jpeg", static_cast<std::uint64_t>(cinfo->output_width) * 4 * kBandRows);
      return true;
    }
  }
  const DecodeSpan span = SpanToDecode(*job);
  job->pixelsAllocated = true;
  if (span.endRow == 0) {  // no part of the picture needed
    job->partWhole = true;
    return true;
  }
  job->errors.watching = true;
  jpeg_start_decompress(cinfo);
  if (cinfo->buffered_image) {
    for (const DecodeJob::Coefficients& array : job->coefficients) {
      job->filler.Add(array.memory, array.bytes);
    }
    // The rows read below, written after the scans, top row first (the last stored).
    const std::size_t stride = RowStride(out->header.width, out->header.bitCount);
    const std::uint32_t rows = std::min<std::uint32_t>(span.endRow, cinfo->output_height);
    job->filler.Add(out->pixels.data() + (cinfo->output_height - rows) * stride, rows * stride,
                    /*writtenFromEnd=*/true);
    job->filler.Start();
    const int scan = ConsumeScans(job);
    job->errors.watching = false;  // from here on libjpeg only renders what it has
    if (FirstRowsCorrupt(job->errors)) return true;  // nothing to render: all fill
    jpeg_start_output(cinfo, scan);
    // Every row and column up to the part's end: the block smoothing of scans not complete does
    // not give the whole decode's pixels in a cropped or skipped output pass.
    ReadRows(job, out, 0, span.endRow);
  } else {
    // Skipped rows and cropped columns are entropy-decoded all the same, so corrupt data is
    // repaired as in the whole decode and the part's pixels are the whole decode's.
    const std::uint32_t column = StartSpan(job, span);
    ReadRows(job, out, column, span.endRow);
  }
  job->partWhole = job->needed != nullptr && cinfo->output_scanline >= span.endRow &&
                   !FirstRowsCorrupt(job->errors);
  return true;
}

// Reads the first output row at 1/8 scale: the first iMCU row of the first scan, which every
// scale's decode needs for its first rows (the entropy-coded data is the same at every scale). A
// multi-scan picture is read in buffered-image mode, so that only that part of the first scan is
// decoded. Returns whether the row came from good data; a decode past its deadline counts as
// giving it.
bool RunProbe(DecodeJob* job, std::vector<std::uint8_t>* row) {
  if (setjmp(job->errors.jump) != 0) return job->deadline.Passed();
  if (!ReadMarkers(job)) return false;
  j_decompress_ptr cinfo = &job->cinfo;
  SetOutput(job, 1);
  // Smoothing would read the coefficients of the rows below the first for nothing.
  cinfo->do_block_smoothing = FALSE;
  try {
    row->resize(static_cast<std::size_t>(cinfo->output_width) *
                static_cast<std::size_t>(cinfo->out_color_components));
  } catch (const std::bad_alloc&) {
    return false;
  }
  job->errors.watching = true;
  jpeg_start_decompress(cinfo);
  if (cinfo->buffered_image) jpeg_start_output(cinfo, 1);
  JSAMPROW rows[1] = {row->data()};
  const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, 1);
  return got == 1 && !FirstRowsCorrupt(job->errors);
}

// Paints the rows below the good ones (top-down count) in the fill colour, making a palette
// picture 24-bit first.
Status FillMissingRows(std::int32_t goodRows, PixelBuffer* out) {
  const std::int32_t height = out->header.height;
  if (goodRows >= height) return Status::Ok();
  Status status = ConvertTo24(out);
  if (!status.ok()) return status;
  const std::int32_t width = out->header.width;
  const std::size_t stride = RowStride(width, 24);
  for (std::int32_t row = 0; row < height - goodRows; ++row) {  // bottom-up: the lowest rows
    std::uint8_t* p = out->pixels.data() + static_cast<std::size_t>(row) * stride;
    for (std::int32_t x = 0; x < width; ++x, p += 3) {
      p[0] = kFillBlue;
      p[1] = kFillGreen;
      p[2] = kFillRed;
    }
  }
  return Status::Ok();
}

// libjpeg destination that passes its bytes on to a sink through a fixed buffer.
struct EncodeJob {
  static constexpr std::size_t kBufferBytes = 256 * 1024;

  jpeg_compress_struct cinfo{};
  ErrorManager errors{};
  jpeg_destination_mgr destination{};
  ByteSink* sink = nullptr;
  std::uint8_t buffer[kBufferBytes];

  EncodeJob() {
    InstallErrorManager(&errors);
    cinfo.err = &errors.pub;
  }
  ~EncodeJob() { jpeg_destroy_compress(&cinfo); }
};

EncodeJob* EncodeJobOf(j_compress_ptr cinfo) { return static_cast<EncodeJob*>(cinfo->client_data); }

void StartDestination(j_compress_ptr cinfo) {
  EncodeJob* job = EncodeJobOf(cinfo);
  job->destination.next_output_byte = job->buffer;
  job->destination.free_in_buffer = EncodeJob::kBufferBytes;
}

// Called when the buffer is full: the whole buffer goes to the sink.
boolean EmptyDestination(j_compress_ptr cinfo) {
  EncodeJob* job = EncodeJobOf(cinfo);
  if (!job->sink->Write(job->buffer, EncodeJob::kBufferBytes)) ERREXIT(cinfo, JERR_FILE_WRITE);
  job->destination.next_output_byte = job->buffer;
  job->destination.free_in_buffer = EncodeJob::kBufferBytes;
  return TRUE;
}

void EndDestination(j_compress_ptr cinfo) {
  EncodeJob* job = EncodeJobOf(cinfo);
  const std::size_t used = EncodeJob::kBufferBytes - job->destination.free_in_buffer;
  if (used > 0 && !job->sink->Write(job->buffer, used)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

// Compresses rows [first, first + count) of |image| (from the top) into job->sink as a picture of
// their own, with a restart marker every |restartInterval| blocks (0: none). Returns false when
// libjpeg gave up.
bool RunEncode(EncodeJob* job, const PixelView& image, int quality, std::uint32_t first,
               std::uint32_t count, unsigned restartInterval) {
  if (setjmp(job->errors.jump) != 0) return false;
  j_compress_ptr cinfo = &job->cinfo;
  jpeg_create_compress(cinfo);
  cinfo->client_data = job;
  job->destination.init_destination = StartDestination;
  job->destination.empty_output_buffer = EmptyDestination;
  job->destination.term_destination = EndDestination;
  cinfo->dest = &job->destination;

  const std::uint32_t width = static_cast<std::uint32_t>(image.header.width);
  const std::uint32_t height = static_cast<std::uint32_t>(image.header.height);
  cinfo->image_width = width;
  cinfo->image_height = count;
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  // Full-resolution chroma: at the qualities callers use, 4:2:0 would blur coloured edges for a
  // small saving in size.
  for (int i = 0; i < cinfo->num_components; ++i) {
    cinfo->comp_info[i].h_samp_factor = 1;
    cinfo->comp_info[i].v_samp_factor = 1;
  }
  cinfo->optimize_coding = FALSE;  // an extra pass over the picture for a few per cent
  cinfo->dct_method = JDCT_ISLOW;
  cinfo->restart_interval = restartInterval;
  jpeg_start_compress(cinfo, TRUE);

  const std::size_t stride = RowStride(width, 24);
  JSAMPROW rows[kBandRows];
  while (cinfo->next_scanline < count) {
    const std::uint32_t at = first + cinfo->next_scanline;
    const std::uint32_t rowCount = std::min<std::uint32_t>(kBandRows, count - cinfo->next_scanline);
    for (std::uint32_t i = 0; i < rowCount; ++i) {  // the top row is the last one stored
      rows[i] = const_cast<JSAMPROW>(image.pixels.data() + (height - 1 - (at + i)) * stride);
    }
    jpeg_write_scanlines(cinfo, rows, rowCount);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

// The height in rows of a block of the saved pictures (full-resolution chroma: 8 x 8 blocks).
constexpr std::int32_t kBlockRows = 8;
// Blocks a band holds at most when the caller leaves its height to the codec: enough that the
// bands' restart markers cost nothing measurable, few enough for a few bands per thread.
constexpr std::int64_t kBandBlocks = 8 * 1024;

// Checks |image| for saving as JPEG: 24 bits, pixels for its size, at most JPEG's largest side.
Status CheckEncodable(const PixelView& image) {
  const std::int32_t width = image.header.width;
  const std::int32_t height = image.header.height;
  if (image.header.bitCount != 24 || width <= 0 || height <= 0 ||
      image.pixels.size() < RowStride(width, 24) * static_cast<std::size_t>(height)) {
    return Status::Error(ErrorKind::kUnsupported, "jpeg", image.header.bitCount);
  }
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
    return Status::Error(ErrorKind::kTooLarge, "jpeg",
                         static_cast<std::uint64_t>(std::max(width, height)));
  }
  return Status::Ok();
}

// Compresses the whole of |image| on the calling thread, with a restart marker every
// |restartInterval| blocks (0: none).
Status EncodeSerially(const PixelView& image, int quality, unsigned restartInterval,
                      ByteSink* sink) {
  if (Status status = CheckEncodable(image); !status.ok()) return status;
  std::unique_ptr<EncodeJob> job(new (std::nothrow) EncodeJob);
  if (!job) return Status::Error(ErrorKind::kNoMemory, "jpeg");
  job->sink = sink;
  if (!RunEncode(job.get(), image, quality, 0, static_cast<std::uint32_t>(image.header.height),
                 restartInterval)) {
    return Status::Error(ErrorKind::kOther, "jpeg");
  }
  return Status::Ok();
}

// The length of the marker segment at |at| of |file| (after its two marker bytes), or 0 when it
// does not fit.
std::size_t SegmentLength(const std::vector<std::uint8_t>& file, std::size_t at) {
  if (at + 4 > file.size()) return 0;
  const std::size_t length = (std::size_t{file[at + 2]} << 8) | file[at + 3];
  return at + 2 + length <= file.size() ? length : 0;
}

// Splits a picture libjpeg wrote (one scan) at the end of its scan header: *scanStart gets the
// offset of its entropy-coded data, which runs up to the EOI marker that ends the file; *heightAt
// the offset of the frame header's height. Returns false when the file is not laid out so.
bool SplitAtScan(const std::vector<std::uint8_t>& file, std::size_t* scanStart,
                 std::size_t* heightAt) {
  if (file.size() < 4 || file[0] != 0xFF || file[1] != 0xD8 || file[file.size() - 2] != 0xFF ||
      file[file.size() - 1] != 0xD9) {
    return false;
  }
  *heightAt = 0;
  for (std::size_t at = 2; at + 4 <= file.size();) {
    if (file[at] != 0xFF) return false;
    const std::uint8_t marker = file[at + 1];
    const std::size_t length = SegmentLength(file, at);
    if (length < 2) return false;
    if (marker == 0xC0) *heightAt = at + 5;
    at += 2 + length;
    if (marker == 0xDA) {
      *scanStart = at;
      return *heightAt != 0 && at <= file.size() - 2;
    }
  }
  return false;
}

// The ICC profile of |file|: the payloads of its APP2 "ICC_PROFILE" segments before the first
// scan, in the order of their sequence numbers. Empty when there is none, when a part is missing
// or repeated, or when the whole would be larger than kMaxColourProfileBytes.
std::vector<std::uint8_t> IccProfile(std::span<const std::uint8_t> file) {
  constexpr std::uint8_t kTag[] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  constexpr std::size_t kPrefix = sizeof kTag + 2;  // the tag, sequence number, count
  std::vector<std::span<const std::uint8_t>> parts;
  std::uint64_t total = 0;
  for (std::size_t at = 2; at + 4 <= file.size();) {
    if (file[at] != 0xFF) break;
    const std::uint8_t marker = file[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // the first scan, or the end
    const std::size_t length = std::size_t{file[at + 2]} << 8 | file[at + 3];
    if (length < 2 || length > file.size() - at - 2) break;
    const std::span<const std::uint8_t> payload = file.subspan(at + 4, length - 2);
    if (marker == 0xE2 && payload.size() > kPrefix &&
        std::equal(std::begin(kTag), std::end(kTag), payload.begin())) {
      const int sequence = payload[sizeof kTag], count = payload[sizeof kTag + 1];
      if (count == 0 || sequence == 0 || sequence > count) return {};
      if (parts.empty()) parts.resize(static_cast<std::size_t>(count));
      if (parts.size() != static_cast<std::size_t>(count) || !parts[sequence - 1].empty()) {
        return {};
      }
      parts[sequence - 1] = payload.subspan(kPrefix);
      total += parts[sequence - 1].size();
      if (total > kMaxColourProfileBytes) return {};
    }
    at += 2 + length;
  }
  std::vector<std::uint8_t> profile;
  if (std::any_of(parts.begin(), parts.end(), [](const auto& part) { return part.empty(); })) {
    return profile;
  }
  profile.reserve(static_cast<std::size_t>(total));
  for (const auto& part : parts) profile.insert(profile.end(), part.begin(), part.end());
  return profile;
}

// Decodes the part |needed| names of |file| at scaleNumerator/8 (see DecodeJpegCoveringPart).
// Returns false, leaving *out to the caller, when the part may differ from the whole decode's (a
// libjpeg error ended it, or the first iMCU row was found corrupt): the whole picture is then to
// be decoded.
bool DecodePart(std::span<const std::uint8_t> file, int scaleNumerator, const PartNeeded& needed,
                PixelBuffer* out, Status* status) {
  std::unique_ptr<DecodeJob> job(new (std::nothrow) DecodeJob);
  if (!job) return false;
  job->file = file;
  job->needed = &needed;
  if (!RunDecode(job.get(), scaleNumerator, out, status)) return false;
  if (!status->ok() || job->partWhole) return true;
  if (!job->deadline.Passed()) return false;
  // Ended by its deadline: what it decoded stays, the rows after it are the fill colour.
  *status = FillMissingRows(job->goodRows, out);
  return true;
}

// Decodes |file| at scaleNumerator/8, or only the part |needed| names. |mayRetry|: a multi-scan
// picture that libjpeg gives up on after whole scans may be decoded again from those scans alone.
Status DecodeScans(std::span<const std::uint8_t> file, int scaleNumerator, PixelBuffer* out,
                   const PartNeeded* needed = nullptr, bool mayRetry = true) {
  if (scaleNumerator < 1 || scaleNumerator > 8) return Status::Error(ErrorKind::kInvalidArgument, "jpeg scale", static_cast<std::uint64_t>(scaleNumerator));
  Status status;
  if (needed != nullptr) {
    if (DecodePart(file, scaleNumerator, *needed, out, &status)) return status;
    *out = PixelBuffer();
    status = Status::Ok();
  }
  std::unique_ptr<DecodeJob> job(new (std::nothrow) DecodeJob);
  if (!job) return Status::Error(ErrorKind::kNoMemory, "jpeg");
  job->file = file;
  if (!RunDecode(job.get(), scaleNumerator, out, &status)) {
    return Status::Error(ErrorKind::kCorrupt, "jpeg");
  }
  if (!status.ok()) return status;
  // A multi-scan picture whose markers after a whole scan are broken or cut short ends libjpeg
  // with an error, which would lose the scans read whole before: they are decoded again, ended
  // by an end-of-image marker right after them.
  if (job->consuming && mayRetry && !job->deadline.Passed() && job->scansEnd > 0) {
    std::vector<std::uint8_t> scans;
    try {
      scans.reserve(job->scansEnd + 2);
    } catch (const std::bad_alloc&) {
      return Status::Error(ErrorKind::kNoMemory, "jpeg", job->scansEnd + 2);
    }
    scans.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(job->scansEnd));
    scans.push_back(0xFF);
    scans.push_back(JPEG_EOI);
    return DecodeScans(scans, scaleNumerator, out, nullptr, false);
  }
  return FillMissingRows(job->goodRows, out);
}

// Decodes |file| (or the part |needed| names) at scaleNumerator/8 and converts the decoded pixels
// from its profile to sRGB.
Status DecodeAtScale(std::span<const std::uint8_t> file, int scaleNumerator, PixelBuffer* out,
                     const PartNeeded* needed = nullptr) {
  const Status status = DecodeScans(file, scaleNumerator, out, needed);
  if (status.ok()) {
    ColourSpace space;
    space.profile = IccProfile(file);
    ConvertToSrgb(space, out);
  }
  return status;
}

}  // namespace

bool SniffJpeg(std::span<const std::uint8_t> head) {
  constexpr std::uint8_t kSignature[] = {0xFF, 0xD8, 0xFF};
  return head.size() >= sizeof kSignature &&
         std::equal(std::begin(kSignature), std::end(kSignature), head.begin());
}

bool ReadJpegHeader(std::span<const std::uint8_t> file, BitmapInfoHeader* header) {
  std::unique_ptr<DecodeJob> job(new (std::nothrow) DecodeJob);
  if (!job) return false;
  job->file = file;
  if (setjmp(job->errors.jump) != 0) return false;
  if (!ReadMarkers(job.get())) return false;
  *header = job->header;
  return true;
}

bool JpegFirstRowDecodes(std::span<const std::uint8_t> file, std::uint64_t) {
  std::unique_ptr<DecodeJob> job(new (std::nothrow) DecodeJob);
  if (!job) return false;
  job->file = file;
  std::vector<std::uint8_t> row;
  return RunProbe(job.get(), &row);
}

Status DecodeJpeg(std::span<const std::uint8_t> file, PixelBuffer* out) {
  return DecodeAtScale(file, 8, out);
}

Status DecodeJpegScaled(std::span<const std::uint8_t> file, int scaleNumerator, PixelBuffer* out) {
  return DecodeAtScale(file, scaleNumerator, out);
}

Status DecodeJpegCovering(std::span<const std::uint8_t> file, std::int32_t width,
                          std::int32_t height, PixelBuffer* out) {
  BitmapInfoHeader header;
  if (!ReadJpegHeader(file, &header)) return Status::Error(ErrorKind::kCorrupt, "jpeg");
  return DecodeAtScale(file, JpegScaleFor(header.width, header.height, width, height), out);
}

Status DecodeJpegCoveringPart(std::span<const std::uint8_t> file, std::int32_t width,
                              std::int32_t height, const PartNeeded& needed, PixelBuffer* out) {
  BitmapInfoHeader header;
  if (!ReadJpegHeader(file, &header)) return Status::Error(ErrorKind::kCorrupt, "jpeg");
  return DecodeAtScale(file, JpegScaleFor(header.width, header.height, width, height), out,
                       &needed);
}

int JpegScaleFor(std::int64_t width, std::int64_t height, std::int64_t targetWidth,
                 std::int64_t targetHeight) {
  for (int scale = 1; scale < 8; ++scale) {
    if ((width * scale + 7) / 8 >= targetWidth && (height * scale + 7) / 8 >= targetHeight) {
      return scale;
    }
  }
  return 8;
}

Status EncodeJpeg(const PixelView& image, int quality, ByteSink* sink) {
  return EncodeSerially(image, quality, 0, sink);
}

Status EncodeJpegWithRestarts(const PixelView& image, int quality, std::int32_t restartRows,
                              ByteSink* sink) {
  if (restartRows <= 0 || restartRows % kBlockRows != 0) {
    return Status::Error(ErrorKind::kInvalidArgument, "jpeg",
                         static_cast<std::uint64_t>(restartRows));
  }
  const std::int64_t blocksPerRow =
      (std::int64_t{image.header.width} + kBlockRows - 1) / kBlockRows;
  const std::int64_t interval = blocksPerRow * (restartRows / kBlockRows);
  if (interval > 65535)
    return Status::Error(ErrorKind::kInvalidArgument, "jpeg", static_cast<std::uint64_t>(interval));
  return EncodeSerially(image, quality, static_cast<unsigned>(interval), sink);
}

Status EncodeJpegBands(const PixelView& image, int quality, const EncodeBands& bands,
                       ByteSink* sink) {
  if (Status status = CheckEncodable(image); !status.ok()) return status;
  const std::int32_t height = image.header.height;
  // A band is whole rows of blocks, and a restart interval (its blocks) fits the marker's 16 bits.
  const std::int64_t blocksPerRow =
      (std::int64_t{image.header.width} + kBlockRows - 1) / kBlockRows;
  const std::int64_t mostBlockRows = std::max<std::int64_t>(1, 65535 / blocksPerRow);
  std::int64_t blockRows = bands.bandRows > 0
                               ? (std::int64_t{bands.bandRows} + kBlockRows - 1) / kBlockRows
                               : std::max<std::int64_t>(1, kBandBlocks / blocksPerRow);
  blockRows = std::min(blockRows, mostBlockRows);
  const std::int64_t bandRows = blockRows * kBlockRows;
  const auto bandCount = static_cast<std::int32_t>((height + bandRows - 1) / bandRows);
  const auto interval = static_cast<unsigned>(blocksPerRow * blockRows);

  std::vector<std::uint8_t> header;  // the first band's, up to its scan, with the whole height
  const auto compress = [&](std::int32_t band, std::vector<std::uint8_t>* bytes) {
    const std::int64_t first = band * bandRows;
    const std::int64_t count = std::min<std::int64_t>(height - first, bandRows);
    std::unique_ptr<EncodeJob> job(new (std::nothrow) EncodeJob);
    if (!job) return false;
    VectorSink bandSink(bytes);
    job->sink = &bandSink;
    if (!RunEncode(job.get(), image, quality, static_cast<std::uint32_t>(first),
                   static_cast<std::uint32_t>(count), interval)) {
      return false;
    }
    std::size_t scanStart = 0, heightAt = 0;
    if (!SplitAtScan(*bytes, &scanStart, &heightAt)) return false;
    if (band == 0) {
      header.assign(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(scanStart));
      header[heightAt] = static_cast<std::uint8_t>(height >> 8);
      header[heightAt + 1] = static_cast<std::uint8_t>(height & 0xFF);
    }
    // The band's entropy-coded data alone; the marker before it, or the header, is the writer's.
    bytes->erase(bytes->end() - 2, bytes->end());
    bytes->erase(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(scanStart));
    return true;
  };
  const auto write = [&](std::int32_t band, const std::vector<std::uint8_t>& bytes) {
    if (band == 0) {
      if (!sink->Write(header.data(), header.size())) return false;
    } else {
      const std::uint8_t restart[2] = {0xFF, static_cast<std::uint8_t>(0xD0 + (band - 1) % 8)};
      if (!sink->Write(restart, sizeof restart)) return false;
    }
    return sink->Write(bytes.data(), bytes.size());
  };
  if (!EncodeBandsInOrder(bandCount, bands.threads, compress, write)) {
    return Status::Error(ErrorKind::kOther, "jpeg");
  }
  constexpr std::uint8_t kEnd[2] = {0xFF, 0xD9};
  if (!sink->Write(kEnd, sizeof kEnd)) return Status::Error(ErrorKind::kOther, "jpeg");
  return Status::Ok();
}

}  // namespace tilora::codec
