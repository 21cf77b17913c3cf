// HEVC decoding on libavcodec for the HEIF codec: a libheif decoder plugin preferred to
// libheif's own HEVC decoder, and the tiles of a grid picture decoded ahead on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct heif_image;

namespace tilora::codec {

// Registers the plugin with libheif (once per process; later calls return the first answer).
// Returns false when libavcodec has no HEVC decoder: libheif's own decoder then decodes. Call
// after heif_init.
bool RegisterHevcDecoder();

// A flat picture handed to libheif in place of a tile whose pixels are not needed: mid-grey
// planes of the tile's size and format, made without decoding the tile.
struct TileStandIn {
  int width = 0, height = 0;  // 0: the tile is decoded
  int chromaFormat = 1;       // as the hvcC record gives it: 0 grey, 1 4:2:0, 2 4:2:2, 3 4:4:4
  int lumaBits = 8, chromaBits = 8;
};

// The HEVC streams of items decoded ahead of libheif's decode of the picture they make up. Each
// stream is laid out as libheif hands an item to its decoder: the parameter sets of the item's
// hvcC property, then its coded data, each NAL unit after its 4-byte big-endian length.
class PredecodedHevc {
 public:
  PredecodedHevc() = default;
  ~PredecodedHevc();  // releases the pictures libheif did not take
  PredecodedHevc(const PredecodedHevc&) = delete;
  PredecodedHevc& operator=(const PredecodedHevc&) = delete;

  // Decodes |streams| on up to |threads| threads, the calling one among them, each stream by a
  // decoder of its own, so that the pixels do not depend on how the streams are spread over the
  // threads. Stops early when the bounds in force on the calling thread stop it (their stop flag,
  // their deadline on the calling thread's CPU time, or the same budget spent by the other
  // threads together) or the decoded pictures would pass their memory limit; returns false when
  // stopped by the bounds. A stream that does not decode, or is left undecoded by the memory
  // limit, is decoded when libheif asks for it. A stream with a stand-in in |standIns| (an entry
  // of non-zero size at its index) is not decoded: libheif is handed the stand-in for it, unless
  // a stream of the same bytes is to be decoded (libheif's request tells the two apart by their
  // bytes alone).
  bool Decode(std::vector<std::vector<std::uint8_t>> streams, int threads,
              const std::vector<TileStandIn>& standIns = {});

  // Takes the picture decoded from |stream| (ownership passes to the caller); nullptr when there
  // is none (not decoded ahead, or taken already).
  heif_image* Take(std::span<const std::uint8_t> stream);

  // How many decoded pictures Take handed over, and how many stand-ins.
  int taken() const { return taken_; }
  int standInsTaken() const { return standInsTaken_; }

 private:
  std::vector<std::vector<std::uint8_t>> streams_;
  std::vector<heif_image*> pictures_;
  std::vector<bool> standIn_;  // whether pictures_[i] is a stand-in
  int taken_ = 0;
  int standInsTaken_ = 0;
};

// Makes the plugin take the pictures of |predecoded| while the object lives, for libheif's calls
// on the calling thread (libheif decodes a grid's tiles on the thread that asks for the picture
// when it is given no decoding threads). Scopes nest; each must end on the thread that made it.
class ScopedPredecodedHevc {
 public:
  explicit ScopedPredecodedHevc(PredecodedHevc* predecoded);
  ~ScopedPredecodedHevc();
  ScopedPredecodedHevc(const ScopedPredecodedHevc&) = delete;
  ScopedPredecodedHevc& operator=(const ScopedPredecodedHevc&) = delete;

 private:
  PredecodedHevc* previous_;
};

}  // namespace tilora::codec
