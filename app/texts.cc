// The window program's texts that carry values.

#include "app/texts.h"

#include <cstring>

namespace tilora::texts {

// Marks the first occurrence of |letter| in the translated text, in either case, as the shortcut:
// "Browse" with 'r' becomes "B&rowse". A text without the letter, as a Japanese one mostly is,
// gets it appended in upper case: "参照" with 'b' becomes "参照(&B)". The search runs on the
// translation, not on |text|, so the marked place can differ by language.
QString WithMnemonic(const char* text, char letter) {
  QString translated = Tr(text);
  const int place = translated.indexOf(QLatin1Char(letter), 0, Qt::CaseInsensitive);
  if (place >= 0) return translated.insert(place, QLatin1Char('&'));
  return translated + QStringLiteral("(&") + QChar::fromLatin1(letter).toUpper() +
         QLatin1Char(')');
}

// Undoes WithMnemonic for places that show the text plainly: "B&rowse" gives "Browse" and "参照(&B)"
// gives "参照". The text is copied character by character, and only an '&' gets special treatment;
// one at the very end is dropped.
QString WithoutMnemonic(const QString& text) {
  QString plain;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) {
      plain += text[i];
      continue;
    }
    // A doubled '&' is Qt's way to write a literal one, so "A && B" gives "A & B". This test must
    // come before the shortcut handling, and the extra step keeps the second '&' from being taken
    // for a marker of its own.
    if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
      plain += QLatin1Char('&');
      ++i;
      continue;
    }
    // "(&L)" goes whole; a lone '&' before a letter goes alone.
    if (!plain.isEmpty() && plain.back() == QLatin1Char('(') && i + 2 < text.size() &&
        text[i + 2] == QLatin1Char(')')) {
      // The opening bracket was copied before the '&' was seen, so it has to be taken back out.
      plain.chop(1);
      // Moves from the '&' to the closing bracket; the loop's own increment then passes it, so
      // neither the letter nor the bracket is copied.
      i += 2;
    }
  }
  return plain;
}

namespace {

// Why a file could not be written: the system's words for the error, after the path concerned
// when that is not the file itself.
QString FileErrorReason(const std::string& path, const Status& status) {
  // A system error of 0 means there is no errno to put into words. strerror answers in the
  // locale's encoding, hence fromLocal8Bit here, while paths are converted as UTF-8.
  QString reason = status.systemError() != 0
                       ? QString::fromLocal8Bit(std::strerror(status.systemError()))
                       : Tr(QT_TRANSLATE_NOOP("Tilora", "原因のわからないエラーです"));
  // If saving "/a/b" fails on its folder, the reason reads "/a: " and the error. When the detail
  // is the path itself it is left out, as the callers' first line already names it.
  if (!status.detail().empty() && status.detail() != path) {
    reason = QString::fromStdString(status.detail()) + QStringLiteral(": ") + reason;
  }
  return reason;
}

}  // namespace

// Two lines: the file that was not saved, then the reason. The reason is joined on after arg has
// run, so a "%1" inside it stays as it is.
std::string SettingsNotSavedText(const std::string& configPath, const Status& status) {
  return (Tr(QT_TRANSLATE_NOOP("Tilora", "設定ファイル %1 を保存できませんでした"))
              .arg(QString::fromStdString(configPath)) +
          QLatin1Char('\n') + FileErrorReason(configPath, status))
      .toStdString();
}

// Built like SettingsNotSavedText, with the reason on the second line.
std::string WallpaperNotSavedText(const std::string& path, const Status& status) {
  return (Tr(QT_TRANSLATE_NOOP("Tilora", "壁紙 %1 を保存できませんでした"))
              .arg(QString::fromStdString(path)) +
          QLatin1Char('\n') + FileErrorReason(path, status))
      .toStdString();
}

// |serial| counts from 0 and the caption from 1: serial 2 reads "3枚目". The first wallpaper of a
// seed shows the seed alone.
QString WallpaperCaption(std::int32_t width, std::int32_t height, std::uint32_t seed,
                         std::uint32_t serial) {
  if (serial == 0) {
    return Tr(QT_TRANSLATE_NOOP("Tilora", "%1×%2  シード %3")).arg(width).arg(height).arg(seed);
  }
  return Tr(QT_TRANSLATE_NOOP("Tilora", "%1×%2  シード %3 の %4枚目"))
      .arg(width)
      .arg(height)
      .arg(seed)
      .arg(serial + 1);
}

// The language comes from the flag and the texts are plain literals, so this works without Tr. An
// option added to one text has to be added to the other as well.
std::string CommandLineHelpText(bool japanese) {
  if (japanese) {
    return "使い方: tilora [Qt のオプション]\n"
           "フォルダの画像からコラージュ壁紙を作るウィンドウを開きます。\n"
           "画面なしで作るには tilora-cli を使います (tilora-cli --help)。\n"
           "\n"
           "  -h, --help  この説明を表示して終了します\n"
           "  --version   バージョンを表示して終了します\n";
  }
  return "Usage: tilora [Qt options]\n"
         "Opens the window that makes collage wallpapers from a folder of pictures.\n"
         "tilora-cli makes them without a display (tilora-cli --help).\n"
         "\n"
         "  -h, --help  show this help and exit\n"
         "  --version   show the version and exit\n";
}

// A value that matches no case gives an empty text.
std::string FolderProblemText(FolderProblem problem) {
  switch (problem) {
    case FolderProblem::kSourceMissing:
      return Tr(QT_TRANSLATE_NOOP("Tilora", "対象フォルダで指定したディレクトリがありません"))
          .toStdString();
    case FolderProblem::kSourceNotAFolder:
      return Tr(QT_TRANSLATE_NOOP("Tilora", "対象フォルダの指定先はディレクトリではありません"))
          .toStdString();
    case FolderProblem::kOutputMissing:
      return Tr(QT_TRANSLATE_NOOP("Tilora", "保存フォルダで指定したディレクトリがありません"))
          .toStdString();
    case FolderProblem::kOutputNotAFolder:
      return Tr(QT_TRANSLATE_NOOP("Tilora", "保存フォルダの指定先はディレクトリではありません"))
          .toStdString();
  }
  return "";
}

// |failure| decides which fields of |values| are read: the folder and the file counts, the width
// and height, or the bytes. The other fields may stay unset.
std::string RunFailureText(RunFailure failure, const RunFailureValues& values) {
  if (failure == RunFailure::kNothingDrawn) {
    return Tr(QT_TRANSLATE_NOOP("Tilora",
                                "対象フォルダ %1 から画像を一枚も読み込めません (調べたファイル "
                                "%2 個、読めないもの %3 個、壊れた画像 %4 個)。壁紙は作成して"
                                "いません"))
        .arg(QString::fromStdString(values.folder))
        .arg(static_cast<qulonglong>(values.files))
        .arg(static_cast<qulonglong>(values.unreadable))
        .arg(static_cast<qulonglong>(values.damaged))
        .toStdString();
  }
  if (failure == RunFailure::kUnusableSize) {
    return Tr(QT_TRANSLATE_NOOP("Tilora", "壁紙のサイズ %1×%2 では作成できません"))
        .arg(static_cast<qulonglong>(values.width))
        .arg(static_cast<qulonglong>(values.height))
        .toStdString();
  }
  // Reached by every failure not handled above, without a test of its own, so a new RunFailure
  // needs its branch before this line or it will be reported as a lack of memory.
  return Tr(QT_TRANSLATE_NOOP("Tilora", "壁紙のためのメモリ (%1 バイト) を確保できません"))
      .arg(static_cast<qulonglong>(values.bytes))
      .toStdString();
}

std::string SearchingText(std::size_t filesFound) {
  return Tr(QT_TRANSLATE_NOOP("Tilora", "画像を検索中  %1枚"))
      .arg(static_cast<int>(filesFound))
      .toStdString();
}

// The numbers are shown as given: wallpaper 2 reads "2枚目", whereas WallpaperCaption adds 1 to its
// serial.
std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slotCount) {
  return Tr(QT_TRANSLATE_NOOP("Tilora", "%1枚目の壁紙を作成中  (%2 / %3)"))
      .arg(static_cast<qulonglong>(wallpaper))
      .arg(static_cast<qulonglong>(slot))
      .arg(static_cast<qulonglong>(slotCount))
      .toStdString();
}

// Each kind picks a reason, which goes under a common first line at the end. What |tool| and
// |detail| hold depends on the kind, so a case uses only the ones its sentence has a place for.
// kNone returns an empty text at once, before that first line can be added.
std::string WallpaperNotSetText(const DesktopStatus& status) {
  const QString tool = QString::fromStdString(status.tool);
  const QString detail = QString::fromStdString(status.detail);
  QString reason;
  switch (status.kind) {
    case DesktopErrorKind::kNone:
      return "";
    case DesktopErrorKind::kUnknownDesktop:
      reason = Tr(QT_TRANSLATE_NOOP("Tilora",
                                    "デスクトップの種類がわかりません (%1)。\n"
                                    "tilora-cli --set-wallpaper=NAME (gnome, plasma, xfce など) "
                                    "か --set-command=COMMAND で設定してください。"))
                   .arg(detail);
      break;
    case DesktopErrorKind::kToolMissing:
      reason = Tr(QT_TRANSLATE_NOOP("Tilora",
                                    "壁紙の設定に使うプログラム %1 が見つかりません。\n"
                                    "tilora-cli --set-wallpaper=NAME (gnome, plasma, xfce など) "
                                    "か --set-command=COMMAND で設定してください。"))
                   .arg(tool);
      break;
    case DesktopErrorKind::kToolFailed:
      // The detail comes after the full stop, so the sentence is complete even when it is empty.
      reason = Tr(QT_TRANSLATE_NOOP("Tilora", "%1 がエラーで終了しました (終了コード %2)。%3"))
                   .arg(tool)
                   .arg(status.exitCode)
                   .arg(detail);
      break;
    case DesktopErrorKind::kToolTimedOut:
      reason =
          Tr(QT_TRANSLATE_NOOP("Tilora", "%1 が時間内に終わらなかったため止めました。")).arg(tool);
      break;
    case DesktopErrorKind::kDesktopRefused:
      reason = Tr(QT_TRANSLATE_NOOP("Tilora", "デスクトップが設定を断りました。%1")).arg(detail);
      break;
    case DesktopErrorKind::kNoDisplay:
      reason = Tr(QT_TRANSLATE_NOOP("Tilora", "接続できる画面がありません。"));
      break;
    case DesktopErrorKind::kNoScreens:
      reason = Tr(QT_TRANSLATE_NOOP("Tilora", "有効な画面がありません。"));
      break;
    case DesktopErrorKind::kDisplayFailed:
      // Here |tool| is put in as the name of the request that the display did not accept, not as a
      // program.
      reason = Tr(QT_TRANSLATE_NOOP("Tilora", "画面が要求 %1 を受け付けませんでした。%2"))
                   .arg(tool)
                   .arg(detail);
      break;
    case DesktopErrorKind::kPictureUnreadable:
      reason = Tr(QT_TRANSLATE_NOOP("Tilora", "壁紙 %1 を読み込めません。")).arg(detail);
      break;
    case DesktopErrorKind::kInvalidArgument:
      reason =
          Tr(QT_TRANSLATE_NOOP("Tilora", "このデスクトップには渡せない値です: %1")).arg(detail);
      break;
    case DesktopErrorKind::kNoSessionBus:
      reason = Tr(QT_TRANSLATE_NOOP("Tilora", "D-Bus のセッションバスがありません。"));
      break;
    case DesktopErrorKind::kDesktopNotRunning:
      reason = Tr(QT_TRANSLATE_NOOP("Tilora", "%1 が動いていません。")).arg(tool);
      break;
    case DesktopErrorKind::kNotApplied:
      // Differs from kToolFailed in that the tool reported success, so there is no exit code to
      // show.
      reason =
          Tr(QT_TRANSLATE_NOOP("Tilora", "%1 は成功を返しましたが、壁紙は変わっていません。%2"))
              .arg(tool)
              .arg(detail);
      break;
    case DesktopErrorKind::kSystem:
      // Takes its words from the nested |status.system|, not from |detail|. With a system error
      // the message follows in brackets, as in "/a/b (Permission denied)"; with 0 the brackets are
      // left out too.
      reason =
          Tr(QT_TRANSLATE_NOOP("Tilora", "システムのエラーです: %1"))
              .arg(QString::fromStdString(status.system.detail()) +
                   (status.system.systemError() != 0
                        ? QStringLiteral(" (") +
                              QString::fromLocal8Bit(std::strerror(status.system.systemError())) +
                              QLatin1Char(')')
                        : QString()));
      break;
  }
  // Trimming removes a line end left by a detail that closes the text, and also the joining one
  // when the reason is empty, which leaves the first line alone.
  return (Tr(QT_TRANSLATE_NOOP("Tilora", "壁紙をデスクトップに設定できませんでした。")) +
          QLatin1Char('\n') + reason)
      .trimmed()
      .toStdString();
}

}  // namespace tilora::texts
