// Test support: JPEG files built with libjpeg's own encoder, with the options tests need.
#pragma once

// clang-format off
#include <cstdio>  // before jpeglib.h, which needs FILE
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <vector>

namespace tilora {

// Compresses top-down interleaved samples (|components| a pixel, rows unpadded) of colour space
// |space| at |quality|. |script| (optional) is a scan script; |progressive| asks for libjpeg's
// standard progression; |fullChroma| keeps every component at full resolution, |halfWidthChroma|
// halves the chroma's width only (4:2:2; else a colour picture is 4:2:0). Returns the file.
std::vector<std::uint8_t> CompressJpeg(int width, int height, J_COLOR_SPACE space, int components,
                                       const std::vector<std::uint8_t>& samples, int quality,
                                       const std::vector<jpeg_scan_info>& script = {},
                                       bool progressive = false, bool fullChroma = false,
                                       bool halfWidthChroma = false);

// Offset of the |n|th (1-based) marker 0xFF |code| in |file|, or the file size when none.
std::size_t FindMarker(const std::vector<std::uint8_t>& file, std::uint8_t code, int n = 1);

}  // namespace tilora
