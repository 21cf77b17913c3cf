// Test support: JPEG files built with libjpeg.

#include "testsupport/jpeg_builder.h"

#include <cstdlib>

namespace tilora {

std::vector<std::uint8_t> CompressJpeg(int width, int height, J_COLOR_SPACE space, int components,
                                       const std::vector<std::uint8_t>& samples, int quality,
                                       const std::vector<jpeg_scan_info>& script, bool progressive,
                                       bool fullChroma, bool halfWidthChroma) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  // The error manager must be in place before jpeg_create_compress, which already reports through
  // it. Its default handler ends the process on a fatal error.
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Sampling is changed after jpeg_set_defaults, which would overwrite it. Component 0 starts at
  // 2x2 against chroma 1x1 in a colour JPEG; 1x1 gives 4:4:4, and lowering only the height gives
  // 2x1, 4:2:2.
  if (fullChroma) cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
  if (halfWidthChroma) cinfo.comp_info[0].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&cinfo);
  if (!script.empty()) {
    // Replaces the scans that progressive set up. The library keeps this pointer, so script must
    // outlive the compression.
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + cinfo.next_scanline * width * components);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  // The memory destination allocated this buffer with malloc, and destroying the compressor does
  // not release it.
  std::free(buffer);
  return file;
}

std::size_t FindMarker(const std::vector<std::uint8_t>& file, std::uint8_t code, int n) {
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    // The count drops only on a match, so n = 2 skips one. Bytes are compared without parsing
    // segments, so a matching pair inside a segment's data counts too.
    if (file[i] == 0xFF && file[i + 1] == code && --n == 0) return i;
  }
  return file.size();
}

}  // namespace tilora
