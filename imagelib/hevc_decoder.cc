// HEVC decoding on libavcodec for the HEIF codec (see hevc_decoder.h).
//
// libheif hands each HEVC item to a decoder of the plugin as one stream of NAL units, each after
// its 4-byte length; the plugin turns the lengths into start codes and decodes the stream with a
// libavcodec decoder of its own on one thread, taking the last picture it gives (as libheif's
// own decoder does). The picture is handed back as YCbCr planes with the colour description of
// the stream's VUI, so that libheif converts it to RGB as it converts its own decoder's pictures.
//
// libheif 1.15 decodes a grid's tiles one after another (its decoding threads read the file
// concurrently through one stream, which mixes up tiles), so the HEIF codec decodes the tiles
// ahead here on several threads and libheif's calls then take the decoded tiles.
//
// libavcodec is opened when the first HEIF picture is decoded, not linked: with the libraries it
// depends on it takes longer to load than a run over a folder of JPEG photos takes to decode. When
// it cannot be opened, libheif's own decoder decodes.

#include "imagelib/hevc_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}
#include <libheif/heif.h>
#include <dlfcn.h>
#include <libheif/heif_plugin.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>

#include "imagelib/codec.h"

namespace tilora::codec {
namespace {

// Above libheif's own HEVC decoder (100): libheif takes the plugin of the highest priority.
constexpr int kPriority = 120;

const char kSuccess[] = "Success";
const char kEmpty[] = "";

heif_error Ok() { return {heif_error_Ok, heif_suberror_Unspecified, kSuccess}; }
heif_error DecoderError() {
  return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, kEmpty};
}


// The functions of libavcodec and libavutil the plugin calls, from the libraries of the version
// it was built with: one row each.
#define TILORA_AV_FUNCTIONS(X) \
  X(avcodec_find_decoder) \
  X(avcodec_free_context) \
  X(av_packet_free) \
  X(av_frame_free) \
  X(av_pix_fmt_desc_get) \
  X(avcodec_align_dimensions2) \
  X(av_image_fill_linesizes) \
  X(avcodec_default_get_buffer2) \
  X(av_image_fill_plane_sizes) \
  X(av_buffer_create) \
  X(av_packet_alloc) \
  X(av_new_packet) \
  X(avcodec_alloc_context3) \
  X(avcodec_open2) \
  X(av_frame_alloc) \
  X(avcodec_receive_frame) \
  X(av_frame_unref) \
  X(avcodec_send_packet) \
  X(av_log_set_level)

struct AvFunctions {
#define TILORA_DECLARE_AV_FUNCTION(name) decltype(&::name) name;
  TILORA_AV_FUNCTIONS(TILORA_DECLARE_AV_FUNCTION)
#undef TILORA_DECLARE_AV_FUNCTION
};

// The functions, loaded on the first call (the libraries stay loaded until the process ends);
// nullptr when a library or one of its functions is missing.
const AvFunctions* LoadAv() {
  static const AvFunctions* const functions = []() -> const AvFunctions* {
    // The handle finds libavutil's functions too: they are looked up in the libraries libavcodec
    // loaded with it.
    void* const library = ::dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
                                   RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static AvFunctions loaded;
    bool complete = true;
    auto find = [&complete, library](auto* function, const char* name) {
      void* const symbol = ::dlsym(library, name);
      complete = complete && symbol != nullptr;
      *function = reinterpret_cast<std::remove_pointer_t<decltype(function)>>(symbol);
    };
#define TILORA_FIND_AV_FUNCTION(name) find(&loaded.name, #name);
    TILORA_AV_FUNCTIONS(TILORA_FIND_AV_FUNCTION)
#undef TILORA_FIND_AV_FUNCTION
    return complete ? &loaded : nullptr;
  }();
  return functions;
}

// The loaded functions; only called once LoadAv has given them (HevcCodec checks).
const AvFunctions& Av() { return *LoadAv(); }

const AVCodec* HevcCodec() {
  static const AVCodec* const codec =
      LoadAv() != nullptr ? Av().avcodec_find_decoder(AV_CODEC_ID_HEVC) : nullptr;
  return codec;
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { Av().avcodec_free_context(&context); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { Av().av_packet_free(&packet); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { Av().av_frame_free(&frame); }
};
struct HeifImageDeleter {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
using HeifImage = std::unique_ptr<heif_image, HeifImageDeleter>;

// The chroma layout of a planar YCbCr or grey format of equal sample depths; false for any
// other.
bool ChromaOf(const AVPixFmtDescriptor* format, heif_chroma* chroma, int* depth) {
  // Grey formats have one plane and no planar flag.
  if (format == nullptr ||
      (format->nb_components != 1 && (format->flags & AV_PIX_FMT_FLAG_PLANAR) == 0) ||
      (format->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BE |
                        AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                        AV_PIX_FMT_FLAG_ALPHA)) != 0) {
    return false;
  }
  *depth = format->comp[0].depth;
  if (*depth < 1 || *depth > 16) return false;
  if (format->nb_components == 1) {
    *chroma = heif_chroma_monochrome;
    return true;
  }
  if (format->nb_components != 3 || format->comp[1].depth != *depth ||
      format->comp[2].depth != *depth) {
    return false;
  }
  const int across = format->log2_chroma_w, down = format->log2_chroma_h;
  if (across == 0 && down == 0) {
    *chroma = heif_chroma_444;
  } else if (across == 1 && down == 0) {
    *chroma = heif_chroma_422;
  } else if (across == 1 && down == 1) {
    *chroma = heif_chroma_420;
  } else {
    return false;
  }
  return true;
}

// The decoded frame as a libheif picture of YCbCr (or grey) planes with the stream's colour
// description; nullptr when its format has no such form or memory runs out.
HeifImage ToHeifImage(const AVFrame& frame) {
  const auto* format = Av().av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  heif_chroma chroma = heif_chroma_420;
  int depth = 8;
  if (frame.width <= 0 || frame.height <= 0 || !ChromaOf(format, &chroma, &depth)) return {};
  const bool grey = chroma == heif_chroma_monochrome;
  heif_image* created = nullptr;
  if (heif_image_create(frame.width, frame.height,
                        grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, &created)
              .code != heif_error_Ok ||
      created == nullptr) {
    return {};
  }
  HeifImage image(created);
  constexpr heif_channel kChannels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  const int bytes = (depth + 7) / 8;
  for (int plane = 0; plane < (grey ? 1 : 3); ++plane) {
    const int width = plane == 0 ? frame.width : AV_CEIL_RSHIFT(frame.width, format->log2_chroma_w);
    const int height =
        plane == 0 ? frame.height : AV_CEIL_RSHIFT(frame.height, format->log2_chroma_h);
    if (frame.data[plane] == nullptr || frame.linesize[plane] < width * bytes ||
        heif_image_add_plane(image.get(), kChannels[plane], width, height, depth).code !=
            heif_error_Ok) {
      return {};
    }
    int stride = 0;
    std::uint8_t* target = heif_image_get_plane(image.get(), kChannels[plane], &stride);
    if (target == nullptr) return {};
    for (int y = 0; y < height; ++y) {
      std::memcpy(target + static_cast<std::size_t>(y) * stride,
                  frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane],
                  static_cast<std::size_t>(width) * bytes);
    }
  }
  // The stream's colour description, as libheif's own decoder gives it (codes it does not know
  // are left as they were, with a warning).
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  if (nclx == nullptr) return {};
  heif_nclx_color_profile_set_color_primaries(nclx, static_cast<std::uint16_t>(frame.color_primaries));
  heif_nclx_color_profile_set_transfer_characteristics(nclx,
                                                       static_cast<std::uint16_t>(frame.color_trc));
  heif_nclx_color_profile_set_matrix_coefficients(nclx,
                                                  static_cast<std::uint16_t>(frame.colorspace));
  nclx->full_range_flag = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  heif_image_set_nclx_color_profile(image.get(), nclx);
  heif_nclx_color_profile_free(nclx);
  return image;
}

// Picture buffers kept for the next decoder: a decoder of its own for each tile would otherwise
// take fresh memory for every tile, and the page faults and zeroing of fresh memory cost a fifth
// of a grid's decode. A buffer is zeroed whenever it is handed out, as libavcodec's own are when
// made, so that what a corrupt stream leaves undecoded never depends on an earlier picture.
class BufferPool {
 public:
  // A zeroed buffer of |size| bytes at a 64-byte boundary; nullptr when memory runs out.
  std::uint8_t* Acquire(std::size_t size) {
    std::uint8_t* buffer = nullptr;
    {
      const std::lock_guard lock(mutex_);
      const auto kept = std::find_if(kept_.begin(), kept_.end(),
                                     [&](const Kept& k) { return k.size == size; });
      if (kept != kept_.end()) {
        buffer = kept->buffer;
        keptBytes_ -= size;
        kept_.erase(kept);
      }
    }
    if (buffer == nullptr) {
      buffer = static_cast<std::uint8_t*>(std::aligned_alloc(64, size));
      if (buffer == nullptr) return nullptr;
    }
    std::memset(buffer, 0, size);
    return buffer;
  }

  void Release(std::uint8_t* buffer, std::size_t size) {
    {
      const std::lock_guard lock(mutex_);
      if (keptBytes_ + size <= kMaxKeptBytes) {
        kept_.push_back({buffer, size});
        keptBytes_ += size;
        return;
      }
    }
    std::free(buffer);
  }

 private:
  // Enough for the tiles in flight on a few threads (a 512-pixel tile takes about 0.4 MB).
  static constexpr std::size_t kMaxKeptBytes = 8u << 20;
  struct Kept {
    std::uint8_t* buffer;
    std::size_t size;
  };
  std::mutex mutex_;
  std::vector<Kept> kept_;
  std::size_t keptBytes_ = 0;
};

BufferPool& Pool() {
  static BufferPool* const pool = new BufferPool();  // never destroyed: usable until exit
  return *pool;
}

void ReleaseBuffer(void* opaque, std::uint8_t* data) {
  Pool().Release(data, reinterpret_cast<std::uintptr_t>(opaque));
}

// libavcodec's get_buffer2 on the pool: planes laid out as its default does (the sides padded as
// the codec needs, rows a multiple of 64 bytes), each plane a buffer of the pool.
int GetBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  const auto format = static_cast<AVPixelFormat>(frame->format);
  int width = frame->width, height = frame->height;
  int alignments[AV_NUM_DATA_POINTERS] = {};
  Av().avcodec_align_dimensions2(context, &width, &height, alignments);
  int linesizes[4] = {};
  if (width <= 0 || height <= 0 || Av().av_image_fill_linesizes(linesizes, format, width) < 0) {
    return Av().avcodec_default_get_buffer2(context, frame, flags);
  }
  ptrdiff_t strides[4] = {};
  for (int i = 0; i < 4; ++i) {
    const int alignment = std::max(alignments[i], 64);
    linesizes[i] = (linesizes[i] + alignment - 1) / alignment * alignment;
    strides[i] = linesizes[i];
  }
  std::size_t sizes[4] = {};
  if (Av().av_image_fill_plane_sizes(sizes, format, height, strides) < 0) {
    return Av().avcodec_default_get_buffer2(context, frame, flags);
  }
  for (int i = 0; i < 4 && sizes[i] > 0; ++i) {
    // Room past the end, as libavcodec's own buffers have, for reads that run over.
    const std::size_t size = (sizes[i] + 16 + 64 + 63) / 64 * 64;
    std::uint8_t* buffer = Pool().Acquire(size);
    if (buffer == nullptr) return AVERROR(ENOMEM);
    frame->buf[i] = Av().av_buffer_create(buffer, size, ReleaseBuffer,
                                     reinterpret_cast<void*>(std::uintptr_t{size}), 0);
    if (frame->buf[i] == nullptr) {
      Pool().Release(buffer, size);
      return AVERROR(ENOMEM);
    }
    frame->data[i] = buffer;
    frame->linesize[i] = linesizes[i];
  }
  return 0;
}

// Decodes |stream| (NAL units after 4-byte lengths) with a decoder of its own on the calling
// thread; pictures over |maxPixels| are refused. The last picture it gives, or nullptr when the
// stream is cut inside a unit or gives none.
HeifImage DecodeStream(std::span<const std::uint8_t> stream, std::uint64_t maxPixels) {
  const AVCodec* codec = HevcCodec();
  if (codec == nullptr || stream.empty() || stream.size() > INT32_MAX - 64) return {};
  std::unique_ptr<AVPacket, PacketDeleter> packet(Av().av_packet_alloc());
  if (!packet || Av().av_new_packet(packet.get(), static_cast<int>(stream.size())) < 0) return {};
  // Each length becomes a start code of the same size.
  for (std::size_t at = 0; at < stream.size();) {
    if (stream.size() - at < 4) return {};
    const std::size_t length = std::size_t{stream[at]} << 24 | std::size_t{stream[at + 1]} << 16 |
                               std::size_t{stream[at + 2]} << 8 | stream[at + 3];
    if (length > stream.size() - at - 4) return {};
    static constexpr std::uint8_t kStartCode[4] = {0, 0, 0, 1};
    std::memcpy(packet->data + at, kStartCode, 4);
    std::memcpy(packet->data + at + 4, stream.data() + at + 4, length);
    at += 4 + length;
  }
  std::unique_ptr<AVCodecContext, CodecContextDeleter> context(Av().avcodec_alloc_context3(codec));
  if (!context) return {};
  context->thread_count = 1;
  context->max_pixels = static_cast<std::int64_t>(std::min<std::uint64_t>(maxPixels, INT64_MAX));
  // The conformance window cropped exactly, not rounded to aligned addresses.
  context->flags |= AV_CODEC_FLAG_UNALIGNED;
  context->get_buffer2 = GetBuffer;
  if (Av().avcodec_open2(context.get(), codec, nullptr) < 0) return {};
  std::unique_ptr<AVFrame, FrameDeleter> frame(Av().av_frame_alloc());
  if (!frame) return {};
  HeifImage last;
  auto receive = [&] {
    while (Av().avcodec_receive_frame(context.get(), frame.get()) == 0) {
      last = ToHeifImage(*frame);
      Av().av_frame_unref(frame.get());
    }
  };
  if (Av().avcodec_send_packet(context.get(), packet.get()) == 0) receive();
  if (Av().avcodec_send_packet(context.get(), nullptr) == 0) receive();
  return last;
}

// The decoded tiles the plugin takes on this thread (see ScopedPredecodedHevc).
thread_local PredecodedHevc* predecodedInForce = nullptr;

// A decoder of the plugin: the stream libheif pushes.
struct PluginDecoder {
  std::vector<std::uint8_t> stream;
};

const char* PluginName() { return "libavcodec HEVC decoder"; }

int SupportsFormat(heif_compression_format format) {
  return format == heif_compression_HEVC ? kPriority : 0;
}

heif_error NewDecoder(void** decoder) {
  *decoder = new (std::nothrow) PluginDecoder();
  return *decoder != nullptr ? Ok()
                             : heif_error{heif_error_Memory_allocation_error,
                                          heif_suberror_Unspecified, kEmpty};
}

void FreeDecoder(void* decoder) { delete static_cast<PluginDecoder*>(decoder); }

heif_error PushData(void* decoder, const void* data, size_t size) {
  auto* plugin = static_cast<PluginDecoder*>(decoder);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  plugin->stream.insert(plugin->stream.end(), bytes, bytes + size);
  return Ok();
}

heif_error DecodeImage(void* decoder, heif_image** out) {
  const auto* plugin = static_cast<const PluginDecoder*>(decoder);
  *out = nullptr;
  if (predecodedInForce != nullptr) *out = predecodedInForce->Take(plugin->stream);
  if (*out == nullptr) *out = DecodeStream(plugin->stream, ActiveLimits().pixels).release();
  return *out != nullptr ? Ok() : DecoderError();
}

void SetStrictDecoding(void*, int) {}

const heif_decoder_plugin kPlugin = {
    3,                  // the plugin interface of libheif 1.15
    PluginName,         //
    nullptr,            // init_plugin
    nullptr,            // deinit_plugin
    SupportsFormat,     //
    NewDecoder,         //
    FreeDecoder,        //
    PushData,           //
    DecodeImage,        //
    SetStrictDecoding,  //
    "libavcodec",       // id_name
};

// The CPU time the calling thread has used.
std::chrono::nanoseconds ThreadCpuTime() {
  timespec used{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// The bytes of a decoded picture's planes.
std::uint64_t PictureBytes(const heif_image* image) {
  std::uint64_t total = 0;
  for (heif_channel channel : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr}) {
    if (!heif_image_has_channel(image, channel)) continue;
    const int bits = heif_image_get_bits_per_pixel(image, channel);
    total += std::uint64_t(std::max(heif_image_get_width(image, channel), 0)) *
             std::uint64_t(std::max(heif_image_get_height(image, channel), 0)) *
             std::uint64_t(std::max((bits + 7) / 8, 1));
  }
  return total;
}

// A mid-grey picture of |standIn|'s size and format; nullptr when memory runs out or the format
// is none libheif takes.
HeifImage MakeStandIn(const TileStandIn& standIn) {
  const bool grey = standIn.chromaFormat == 0;
  constexpr heif_chroma kChromas[4] = {heif_chroma_monochrome, heif_chroma_420, heif_chroma_422,
                                       heif_chroma_444};
  if (standIn.width <= 0 || standIn.height <= 0 || standIn.chromaFormat < 0 ||
      standIn.chromaFormat > 3 || standIn.lumaBits < 8 || standIn.lumaBits > 16 ||
      standIn.chromaBits < 8 || standIn.chromaBits > 16) {
    return {};
  }
  heif_image* created = nullptr;
  if (heif_image_create(standIn.width, standIn.height,
                        grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                        kChromas[standIn.chromaFormat], &created)
              .code != heif_error_Ok ||
      created == nullptr) {
    return {};
  }
  HeifImage image(created);
  constexpr heif_channel kChannels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  for (int plane = 0; plane < (grey ? 1 : 3); ++plane) {
    const bool chroma = plane > 0;
    const int bits = chroma ? standIn.chromaBits : standIn.lumaBits;
    const int width = chroma && standIn.chromaFormat < 3 ? (standIn.width + 1) / 2 : standIn.width;
    const int height =
        chroma && standIn.chromaFormat == 1 ? (standIn.height + 1) / 2 : standIn.height;
    if (heif_image_add_plane(image.get(), kChannels[plane], width, height, bits).code !=
        heif_error_Ok) {
      return {};
    }
    int stride = 0;
    std::uint8_t* target = heif_image_get_plane(image.get(), kChannels[plane], &stride);
    if (target == nullptr) return {};
    const unsigned middle = 1u << (bits - 1);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = target + static_cast<std::size_t>(y) * stride;
      if (bits == 8) {
        std::memset(row, static_cast<int>(middle), static_cast<std::size_t>(width));
      } else {
        for (int x = 0; x < width; ++x) {
          const auto value = static_cast<std::uint16_t>(middle);
          std::memcpy(row + 2 * x, &value, 2);
        }
      }
    }
  }
  return image;
}

}  // namespace

bool RegisterHevcDecoder() {
  static const bool registered = [] {
    if (HevcCodec() == nullptr) return false;
    // A corrupt stream is a picture cut short, not a message.
    Av().av_log_set_level(AV_LOG_QUIET);
    return heif_register_decoder_plugin(&kPlugin).code == heif_error_Ok;
  }();
  return registered;
}

PredecodedHevc::~PredecodedHevc() {
  for (heif_image* picture : pictures_) {
    if (picture != nullptr) heif_image_release(picture);
  }
}

bool PredecodedHevc::Decode(std::vector<std::vector<std::uint8_t>> streams, int threads,
                            const std::vector<TileStandIn>& standIns) {
  for (heif_image* picture : pictures_) {
    if (picture != nullptr) heif_image_release(picture);
  }
  streams_ = std::move(streams);
  pictures_.assign(streams_.size(), nullptr);
  standIn_.assign(streams_.size(), false);
  // The streams to stand in for: those with a stand-in whose bytes no decoded stream has.
  std::vector<std::size_t> toDecode;
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    const bool hasStandIn = i < standIns.size() && standIns[i].width > 0;
    standIn_[i] = hasStandIn;
    if (!hasStandIn) toDecode.push_back(i);
  }
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (!standIn_[i]) continue;
    for (const std::size_t decoded : toDecode) {
      if (streams_[decoded] == streams_[i]) {
        standIn_[i] = false;
        break;
      }
    }
  }
  toDecode.clear();
  // Stand-ins are held to the limits of decoded pictures: a tile's size comes from the file.
  const Limits& limits = ActiveLimits();
  std::uint64_t standInBytes = 0;
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (standIn_[i]) {
      const std::uint64_t pixels =
          std::uint64_t(standIns[i].width) * std::uint64_t(standIns[i].height);
      standInBytes += pixels * 6;  // at most three planes of two bytes a sample
      standIn_[i] = pixels <= limits.pixels && standInBytes <= limits.decodeBytes;
    }
    if (!standIn_[i]) {
      toDecode.push_back(i);
      continue;
    }
    HeifImage standIn = MakeStandIn(standIns[i]);
    if (!standIn) {
      standIn_[i] = false;  // decoded after all
      toDecode.push_back(i);
      continue;
    }
    pictures_[i] = standIn.release();
  }
  const Deadline deadline;
  const std::uint64_t maxPixels = limits.pixels;
  const std::uint64_t maxBytes = limits.decodeBytes;
  const auto budget = limits.decodeDeadline;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::int64_t> otherThreadsCpu{0};  // nanoseconds the helper threads used
  std::atomic<bool> stopped{false}, overBudget{false};
  // Takes streams in turn until none is left or the work is to stop; |helper|: a thread of its
  // own, whose CPU time counts against the calling thread's deadline.
  auto work = [&](bool helper) {
    for (;;) {
      if (helper) {
        if (stopped.load() || otherThreadsCpu.load() >= budget.count()) return;
      } else if (deadline.Passed() || otherThreadsCpu.load() >= budget.count()) {
        stopped = true;
        return;
      }
      if (overBudget.load()) return;
      const std::size_t order = next.fetch_add(1);
      if (order >= toDecode.size()) return;
      const std::size_t index = toDecode[order];
      const auto started = helper ? ThreadCpuTime() : std::chrono::nanoseconds{};
      HeifImage picture = DecodeStream(streams_[index], maxPixels);
      if (helper) otherThreadsCpu += (ThreadCpuTime() - started).count();
      if (!picture) continue;
      const std::uint64_t size = PictureBytes(picture.get());
      if (bytes.fetch_add(size) + size > maxBytes) {
        overBudget = true;  // the rest are decoded as libheif asks, one at a time
        return;
      }
      pictures_[index] = picture.release();
    }
  };
  const int helpers = static_cast<int>(std::min<std::size_t>(
                          std::max(threads, 1), std::max<std::size_t>(toDecode.size(), 1))) -
                      1;
  std::vector<std::thread> started;
  for (int i = 0; i < helpers; ++i) {
    try {
      started.emplace_back(work, true);
    } catch (const std::system_error&) {
      break;  // no thread to be had: fewer work
    }
  }
  work(false);
  for (std::thread& thread : started) thread.join();
  if (otherThreadsCpu.load() >= budget.count()) stopped = true;
  return !stopped.load();
}

heif_image* PredecodedHevc::Take(std::span<const std::uint8_t> stream) {
  const std::string_view wanted(reinterpret_cast<const char*>(stream.data()), stream.size());
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    if (pictures_[i] == nullptr || streams_[i].size() != stream.size()) continue;
    if (std::string_view(reinterpret_cast<const char*>(streams_[i].data()), streams_[i].size()) !=
        wanted) {
      continue;
    }
    heif_image* picture = pictures_[i];
    pictures_[i] = nullptr;
    ++(standIn_[i] ? standInsTaken_ : taken_);
    return picture;
  }
  return nullptr;
}

ScopedPredecodedHevc::ScopedPredecodedHevc(PredecodedHevc* predecoded)
    : previous_(predecodedInForce) {
  predecodedInForce = predecoded;
}

ScopedPredecodedHevc::~ScopedPredecodedHevc() { predecodedInForce = previous_; }

}  // namespace tilora::codec
