// Test support: temporary folders.

#include "testsupport/temp_files.h"

namespace tilora {

// mkdtemp replaces the X's in pattern itself; on failure path_ stays empty and the destructor
// removes nothing.
TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tilora-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code error;
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

}  // namespace tilora
