// Test support: the corpus manifest, whole-file reads and the reference decoder.

#include "testsupport/corpus.h"

#include <fstream>
#include <iterator>
#include <sstream>

// The reference decoder, compiled here alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#include "stb_image.h"
#pragma GCC diagnostic pop

namespace tilora {

std::map<std::string, std::string> CorpusLabels(const std::string& corpus,
                                                const std::string& extension) {
  std::map<std::string, std::string> labels;
  std::ifstream manifest(std::string(kCorpora) + "/MANIFEST.tsv");
  std::string line;
  // A manifest that did not open ends this loop at once and leaves the map empty.
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string name, path, label;
    std::getline(fields, name, '\t');
    std::getline(fields, path, '\t');
    std::getline(fields, label, '\t');
    // An empty extension matches each path, and the comparison is case-sensitive. If a path is
    // listed twice among the matches, the later label replaces the earlier one.
    if ((corpus.empty() || name == corpus) && path.ends_with(extension)) labels[path] = label;
  }
  return labels;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  // Binary mode keeps the bytes unchanged. When the open fails, the first iterator already equals
  // the end iterator, so the result is empty.
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

namespace {

// Takes ownership of data: the pixels are copied and the decoder's buffer is freed here, so
// callers must not use it afterwards. Null, the decoder's refusal, gives the picture of width 0.
ReferencePicture Take(stbi_uc* data, int width, int height) {
  ReferencePicture picture;
  if (data == nullptr) return picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.assign(data, data + static_cast<std::size_t>(width) * height * 3);
  stbi_image_free(data);
  return picture;
}

}  // namespace

ReferencePicture DecodeReference(std::span<const std::uint8_t> file) {
  int width = 0, height = 0, channels = 0;
  // The last argument asks for 3 channels whatever the file holds, which is the layout Take
  // copies; channels receives the file's own count and is not used.
  stbi_uc* data = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width,
                                        &height, &channels, 3);
  return Take(data, width, height);
}

ReferencePicture DecodeReferenceFile(const std::string& path) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
  return Take(data, width, height);
}

}  // namespace tilora
