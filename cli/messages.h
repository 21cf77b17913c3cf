// The command-line program's message table: every text it writes for its user, in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/status.h"
#include "generate/folder_check.h"
#include "generate/run.h"

namespace tilora {

// ---- Run reports: what a generation run tells, as the program writes it on stderr ----------
// The texts are those of the window program, so that both read alike. The program's name and
// the line end are added by the writer, not here.

// The folder-check failure |problem| ("対象フォルダで指定したディレクトリがありません", ...).
std::string FolderProblemText(FolderProblem problem);

// A failure before the first wallpaper: "壁紙のサイズ W×H では作成できません" for
// kUnusableSize, "壁紙のためのメモリ (N バイト) を確保できません" for kNoMemory.
std::string RunFailureText(RunFailure failure, const RunFailureValues& values);

// The progress line of a search entering a folder: "画像を検索中  N枚".
std::string SearchingText(std::size_t filesFound);

// The progress line of a slot: "I枚目の壁紙を作成中  (K / M)".
std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slots);

// A wallpaper that was not written: "cannot write PATH: REASON" ("a wallpaper" for an empty
// path, "no output format at row N" as the reason when no format matched).
std::string SaveFailedText(const std::string& path, const Status& status);

// ---- End of the run reports -----------------------------------------------------------------

}  // namespace tilora
