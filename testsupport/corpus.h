// Test support: the public picture corpora (their manifest and files) and a reference decoder.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tilora {

// The corpora folder, relative to the source tree's root (where the tests run).
inline constexpr char kCorpora[] = "../shared/corpora";

// The labels ("good", "bad", "bomb", "ref", ...) of the files that MANIFEST.tsv lists under the
// corpus |corpus| (every corpus when empty) whose path ends with |extension|, by path relative
// to kCorpora. Empty when the manifest is missing.
std::map<std::string, std::string> CorpusLabels(const std::string& corpus = std::string(),
                                                const std::string& extension = std::string());

// The whole file at |path|; empty when it cannot be read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// A picture as top-down RGB rows, 3 bytes a pixel, no padding; width 0 when there is none.
struct ReferencePicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

// Decodes a PNG, JPEG or BMP file with an independent decoder, for comparing the library's
// pixels with. Returns a picture of width 0 when that decoder refuses the file.
ReferencePicture DecodeReference(std::span<const std::uint8_t> file);
ReferencePicture DecodeReferenceFile(const std::string& path);

}  // namespace tilora
