// The command-line program's message table.

#include "cli/messages.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "base/message_language.h"
#include "desktop/quoting.h"
#include "desktop/wallpaper.h"

namespace tilora {
namespace {

using M = CliMessage;

// Every message once, in the order of CliMessage: its Japanese text, then its English text.
// "{option}", "{value}", "{minimum}", "{maximum}", "{choices}", "{path}", "{reason}",
// "{width}", "{height}", "{bytes}", "{count}", "{wallpaper}", "{slot}", "{slots}", "{tool}",
// "{exitStatus}", "{desktop}", "{unit}", "{interval}", "{detail}", "{key}", "{taken}",
// "{unreadable}" and "{damaged}" are filled in from CliMessageArguments.
constexpr CliMessageTexts kMessageTable[] = {
    // Option errors and usage
    {M::kUnexpectedArgument, "余分な引数 '{value}' があります", "unexpected argument '{value}'"},
    {M::kUnknownOption, "'{option}' というオプションはありません", "unknown option '{option}'"},
    {M::kMissingValue, "{option} には値を指定してください", "{option} needs a value"},
    {M::kUnwantedValue, "{option} には値を指定できません", "{option} takes no value"},
    {M::kNotAWholeNumber,
     "{option}: '{value}' は {minimum} から {maximum} までの整数ではありません",
     "{option}: '{value}' is not a whole number from {minimum} to {maximum}"},
    {M::kNotASize,
     "{option}: '{value}' は各辺 {minimum} から {maximum} までのサイズ (横x縦) ではありません",
     "{option}: '{value}' is not a size WxH with each side from {minimum} to {maximum}"},
    {M::kNotAFactor, "{option}: '{value}' は {minimum} から {maximum} までの倍率ではありません",
     "{option}: '{value}' is not a factor from {minimum} to {maximum}"},
    {M::kNotOneOf, "{option}: '{value}' は {choices} のどれでもありません",
     "{option}: '{value}' is not one of {choices}"},
    {M::kNotAFilePath, "{option}: '{value}' はファイルのパスではありません",
     "{option}: '{value}' is not a file path"},
    {M::kNotAFolderPath, "{option}: '{value}' はフォルダのパスではありません",
     "{option}: '{value}' is not a folder path"},
    {M::kConfigUnreadable, "{option}: '{value}' を読み込めません: {reason}",
     "{option}: cannot read '{value}': {reason}"},
    {M::kTryHelp, "使い方は 'tilora-cli --help' で表示できます。", "Try 'tilora-cli --help'."},
    // Run reports
    {M::kSourceMissing, "対象フォルダで指定したディレクトリがありません",
     "the source folder does not exist"},
    {M::kSourceNotAFolder, "対象フォルダの指定先はディレクトリではありません",
     "the source folder is not a folder"},
    {M::kOutputMissing, "保存フォルダで指定したディレクトリがありません",
     "the output folder does not exist"},
    {M::kOutputNotAFolder, "保存フォルダの指定先はディレクトリではありません",
     "the output folder is not a folder"},
    {M::kUnusableSize, "壁紙のサイズ {width}×{height} では作成できません",
     "cannot make wallpapers of {width}×{height}"},
    {M::kNoMemoryForWallpaper, "壁紙のためのメモリ ({bytes} バイト) を確保できません",
     "cannot allocate the memory for a wallpaper ({bytes} bytes)"},
    {M::kSearching, "画像を検索中  {count}枚", "Searching pictures  {count}"},
    {M::kDrawingSlot, "{wallpaper}枚目の壁紙を作成中  ({slot} / {slots})",
     "Making wallpaper {wallpaper}  ({slot} / {slots})"},
    {M::kCannotWrite, "{path} を保存できません: {reason}", "cannot write {path}: {reason}"},
    {M::kCannotWriteAny, "壁紙を保存できません: {reason}", "cannot write a wallpaper: {reason}"},
    {M::kNoOutputFormat, "{value} 番の保存形式はありません", "no output format at row {value}"},
    // Reasons
    {M::kReasonNone, "エラーはありません", "no error"},
    {M::kReasonInvalidValue, "不正な値 {value} です", "invalid value {value}"},
    {M::kReasonNotFound, "ファイルまたはディレクトリがありません", "not found"},
    {M::kReasonNotAFolder, "ディレクトリではありません", "not a folder"},
    {M::kReasonPermissionDenied, "アクセスが許可されていません", "permission denied"},
    {M::kReasonIoError, "入出力エラーです", "input/output error"},
    {M::kReasonNoSpace, "ディスクの空きが足りません", "no space left on device"},
    {M::kReasonNoMemory, "メモリが足りません", "out of memory"},
    {M::kReasonTooLarge, "{value} には大きすぎる画像です", "picture too large for {value}"},
    {M::kReasonCorrupt, "{value} のデータが壊れています", "corrupt {value} data"},
    {M::kReasonUnsupported, "{value} では扱えません", "unsupported by {value}"},
    {M::kReasonExists, "既に存在します", "already exists"},
    {M::kReasonFailed, "失敗しました", "failed"},
    {M::kReasonNamedFailed, "{value} に失敗しました", "{value} failed"},
    // --help
    {M::kHelpUsage,
     "使い方: tilora-cli [--config PATH] [--seed N] [--background-dir DIR]\n"
     "                   [変更] [--quiet]\n",
     "Usage: tilora-cli [--config PATH] [--seed N] [--background-dir DIR]\n"
     "                  [overrides] [--quiet]\n"},
    {M::kHelpAbout,
     "画像のフォルダからコラージュ壁紙を作成します。設定はウィンドウ版と同じ config.ini\n"
     "から読み、下の変更で上書きします。保存した壁紙のパスを一行ずつ表示し、\n"
     "進み具合は標準エラー出力に表示します。\n",
     "Makes collage wallpapers from a folder of pictures with the settings of the\n"
     "window program's config.ini, changed by the overrides below, and prints the\n"
     "path of each wallpaper written. Progress goes to stderr.\n"},
    {M::kHelpConfig,
     "読み込む設定ファイル (既定値: 設定フォルダの config.ini、\n"
     "既定のファイルがなければ下の既定値)。書き込みはしません",
     "settings to read (default: config.ini of the settings folder;\n"
     "a missing default file gives the defaults below); never written"},
    {M::kHelpSeed,
     "現在時刻の代わりに N (0..4294967295) で両方の乱数を初期化します。\n"
     "同じ N と設定からは同じ壁紙ができます",
     "seed both random generators with N, 0..4294967295, instead of\n"
     "the current time: the same N and settings give the same wallpapers"},
    {M::kHelpBackgroundDir, "back.* の背景画像を探すフォルダ (既定値: 設定フォルダ)",
     "folder searched for back.* pictures (default: the settings folder)"},
    {M::kHelpQuiet, "進み具合を表示しません", "no progress on stderr"},
    {M::kHelpHelp, "この説明を表示して終了します (-h も同じ)", "show this text and exit (also -h)"},
    {M::kHelpOverrides, "変更 (既定値: 設定ファイルの値、なければ表示の値):\n",
     "Overrides (default: the value in the settings file, else the one shown):\n"},
    {M::kHelpExitStatus,
     "終了ステータス: 0 すべての壁紙を保存した (設定した)。1 何も描けなかった (画像も背景も\n"
     "読み込めない、または対象フォルダがない)、保存または設定できない壁紙かパスがあった\n"
     "(理由とともに標準エラー出力に表示)。2 使い方の誤り、読めない設定値、使えないフォルダ\n"
     "(壁紙の作成前に確認)、または大きさを測れない画面。\n",
     "Exit status: 0 every wallpaper written (and set); 1 nothing drawn (no picture\n"
     "nor background loaded, or no source folder there), a wallpaper or a path could\n"
     "not be written, or a wallpaper not set (each is named on stderr with the\n"
     "reason); 2 a usage error, a settings value that does not read, a folder that\n"
     "cannot be used (checked before any wallpaper is begun) or screens that cannot\n"
     "be measured.\n"},
    {M::kValueOn, "オン", "on"},
    {M::kValueOff, "オフ", "off"},
    {M::kValueNone, "なし", "none"},
    // Setting the wallpaper: option errors
    {M::kNotAnInterval,
     "{option}: '{value}' は 1min から 1y までの時間 (30min, 1h, 1d など) ではありません",
     "{option}: '{value}' is not a time span from 1min to 1y (as 30min, 1h, 1d)"},
    {M::kNotACommand, "{option}: '{value}' はコマンドではありません (空か、引用符が閉じていません)",
     "{option}: '{value}' is not a command (empty, or a quote is not closed)"},
    {M::kDesktopAfterBlank,
     "余分な引数 '{value}' があります。デスクトップは = の後に指定します: {option}={value}",
     "unexpected argument '{value}'; the desktop goes after '=': {option}={value}"},
    {M::kConflictingOptions, "{option} と {value} は一緒に指定できません",
     "{option} cannot be used with {value}"},
    // Setting the wallpaper: why the desktop, the display or the service manager failed
    {M::kDesktopUnknown, "対応しているデスクトップが見つかりません (調べたもの: {detail})",
     "no known desktop found (tried {detail})"},
    {M::kDesktopToolMissing, "{tool} がインストールされていません", "{tool} is not installed"},
    {M::kDesktopToolsMissing, "{tool} のどれもインストールされていません",
     "none of {tool} is installed"},
    {M::kDesktopToolFailed, "{tool} が終了ステータス {exitStatus} で失敗しました{detail}",
     "{tool} failed with exit status {exitStatus}{detail}"},
    {M::kDesktopToolTimedOut, "{tool} が時間内に終わりませんでした",
     "{tool} did not finish in time"},
    {M::kDesktopRefused, "デスクトップに拒否されました ({tool}){detail}",
     "the desktop refused it ({tool}){detail}"},
    {M::kDesktopNoDisplay,
     "ディスプレイがありません: DISPLAY も、sway または Hyprland の WAYLAND_DISPLAY も設定されて"
     "いません",
     "no display: DISPLAY is not set, nor WAYLAND_DISPLAY of sway or Hyprland"},
    {M::kDesktopDisplayUnopenable, "ディスプレイ {tool} を開けません",
     "cannot open the display {tool}"},
    {M::kDesktopDisplayFailed, "ディスプレイに {tool} を拒否されました{detail}",
     "the display refused {tool}{detail}"},
    {M::kDesktopNoScreens, "有効な画面がありません", "no monitor is active"},
    {M::kDesktopPictureUnreadable, "{path} を読み込めません", "cannot read {path}"},
    {M::kDesktopNotPassable, "'{value}' は渡せません", "'{value}' cannot be passed on"},
    {M::kDesktopNoSessionBus,
     "D-Bus のセッションバスがありません (デスクトップのセッションの外で実行しています)",
     "no D-Bus session bus (not run inside a desktop session)"},
    {M::kDesktopNotRunning, "{tool} が動いていません", "{tool} is not running"},
    {M::kDesktopNotApplied, "{tool} は成功を返しましたが、壁紙は変わっていません{detail}",
     "{tool} reported success but the wallpaper did not change{detail}"},
    // Setting the wallpaper: reports
    {M::kScreensUnreadable, "{option}: 画面の大きさを測れません: {reason}",
     "{option}: cannot measure the screens: {reason}"},
    {M::kWallpaperNotSet, "{path} を壁紙に設定できません ({desktop}): {reason}",
     "cannot set {path} as the wallpaper ({desktop}): {reason}"},
    {M::kWallpaperNotSetNoDesktop, "{path} を壁紙に設定できません: {reason}",
     "cannot set {path} as the wallpaper: {reason}"},
    {M::kWallpaperCannotBeSet,
     "壁紙を設定できません ({desktop}): {reason}。壁紙は作成していません",
     "cannot set a wallpaper ({desktop}): {reason}; no wallpaper was made"},
    {M::kWallpaperCannotBeSetNoDesktop,
     "壁紙を設定できません: {reason}。壁紙は作成していません",
     "cannot set a wallpaper: {reason}; no wallpaper was made"},
    {M::kChooseDesktop,
     "--set-wallpaper=NAME でデスクトップ ({choices}) を選ぶか、--set-command CMD で独自のコマンド"
     "を使って壁紙を設定してください。壁紙のファイルは残してあります",
     "choose the desktop with --set-wallpaper=NAME ({choices}) or set the wallpaper with a "
     "command of your own, --set-command CMD; the wallpaper file is kept"},
    {M::kChooseDesktopBefore,
     "--set-wallpaper=NAME でデスクトップ ({choices}) を選ぶか、--set-command CMD で独自のコマンド"
     "を使って壁紙を設定してください",
     "choose the desktop with --set-wallpaper=NAME ({choices}) or set the wallpaper with a "
     "command of your own, --set-command CMD"},
    {M::kChooseDesktopOwnCommand,
     "壁紙のファイルは残してあります。tilora-cli に設定させるには、独自のコマンドの代わりに "
     "--set-wallpaper または --set-wallpaper=NAME ({choices}) を指定してください",
     "the wallpaper file is kept; to let tilora-cli set it on the desktop itself, give "
     "--set-wallpaper or --set-wallpaper=NAME ({choices}) in place of your own command"},
    {M::kChooseDesktopOwnCommandBefore,
     "tilora-cli に設定させるには、独自のコマンドの代わりに --set-wallpaper または "
     "--set-wallpaper=NAME ({choices}) を指定してください",
     "to let tilora-cli set the wallpaper on the desktop itself, give --set-wallpaper or "
     "--set-wallpaper=NAME ({choices}) in place of your own command"},
    {M::kOnePictureForAll,
     "{desktop} はすべてのモニタに同じ画像を使います: 主モニタの壁紙 {path} を設定しました",
     "{desktop} takes one picture for all monitors: set the primary monitor's, {path}"},
    {M::kNotSpanned,
     "{desktop} は画像をモニタにまたがって表示できません: 各モニタにそれぞれ表示します",
     "{desktop} cannot span a picture over the monitors: each monitor shows it on its own"},
    {M::kTimerInstalled,
     "{unit}.timer をインストールしました: {interval} ごとに新しい壁紙を作成します",
     "installed {unit}.timer: a new wallpaper every {interval}"},
    {M::kTimerRemoved, "{unit}.timer を削除しました", "removed {unit}.timer"},
    {M::kTimerCommandsToRun,
     "systemd のユーザーマネージャが応答しないため、タイマーのファイルは書きましたが有効に"
     "なっていません。デスクトップのセッションで次を実行してください:",
     "no systemd user manager answers, so the timer's files are written but the timer is not "
     "enabled; in your desktop session, run:"},
    {M::kTimerNotInstalled, "タイマーをインストールできません: {reason}",
     "cannot install the timer: {reason}"},
    {M::kTimerNotRemoved, "タイマーを削除できません: {reason}",
     "cannot remove the timer: {reason}"},
    {M::kTimerCommandsToStop,
     "systemd のユーザーマネージャが応答しないため、タイマーのファイルは削除しましたが、動いて"
     "いるタイマーは止まっていません。デスクトップのセッションで次を実行してください:",
     "no systemd user manager answers, so the timer's files are removed but a timer running is "
     "not stopped; in your desktop session, run:"},
    {M::kTimerReplaced, "以前のタイマー ({interval} ごと) を置き換えました: {value}",
     "replaced the timer that ran every {interval}: {value}"},
    {M::kNoTimer, "タイマーはインストールされていません ({path} がありません)",
     "no timer is installed ({path} does not exist)"},
    {M::kNoTimerToRemove, "{unit}.timer はインストールされていません",
     "{unit}.timer is not installed"},
    {M::kTimerShownInterval, "{unit}.timer: {interval} ごとに新しい壁紙",
     "{unit}.timer: a new wallpaper every {interval}"},
    {M::kTimerShownSchedule, "{unit}.timer: スケジュール {value}",
     "{unit}.timer: scheduled by {value}"},
    {M::kTimerShownCommand, "コマンド: {value}", "command: {value}"},
    {M::kTimerShownState, "状態: {value}", "state: {value}"},
    {M::kTimerShownNextRun, "次の実行: {value}", "next run: {value}"},
    {M::kTimerShownNoNextRun, "次の実行: なし", "next run: none"},
    {M::kTimerShownFiles, "ファイル: {path}", "files: {path}"},
    {M::kTimerShownFromFiles,
     "systemd のユーザーマネージャが応答しません: タイマーのファイルの内容を表示しました。"
     "タイマーが動いているか、次にいつ実行するかはわかりません",
     "no systemd user manager answers: shown from the timer's files; whether the timer runs "
     "and when it runs next are not known"},
    {M::kTimerUnreadable, "タイマーを読み込めません: {reason}", "cannot read the timer: {reason}"},
    {M::kSeedWithTimer,
     "--seed と --install-timer は同時に指定できません: 更新のたびに同じ壁紙になります",
     "--seed cannot go with --install-timer: every renewal would make the same picture"},
    // Setting the wallpaper: --help
    {M::kHelpUsageDesktop,
     "                   [--set-wallpaper[=NAME] | --set-command CMD]\n"
     "                   [--per-monitor | --span]\n"
     "        tilora-cli --install-timer INTERVAL [オプション] | --remove-timer |\n"
     "                   --show-timer\n",
     "                  [--set-wallpaper[=NAME] | --set-command CMD]\n"
     "                  [--per-monitor | --span]\n"
     "       tilora-cli --install-timer INTERVAL [options] | --remove-timer |\n"
     "                  --show-timer\n"},
    {M::kHelpDesktopHeading, "壁紙の設定:\n", "Setting the wallpaper:\n"},
    {M::kHelpSetWallpaper,
     "作成後、最後に保存した壁紙をデスクトップに設定します。\n"
     "NAME を指定すると、デスクトップを検出せずにそれを使います:\n"
     "{choices}",
     "after the run, put the last wallpaper written on the desktop;\n"
     "NAME chooses the desktop instead of detecting it:\n"
     "{choices}"},
    {M::kHelpSetCommand,
     "代わりに CMD で設定します。壁紙のパスは最後の引数に加えます。\n"
     "シェルは使いません: 空白で区切り、引用符で空白を残せます",
     "set it with CMD instead, the wallpaper's path added as its last\n"
     "argument; no shell: words split at blanks, quotes keep blanks"},
    {M::kHelpSizeScreen, "主画面のサイズ (デバイスピクセル)",
     "the primary screen's size in device pixels"},
    {M::kHelpPerMonitor,
     "モニタごとにその大きさの壁紙を作成し、デスクトップが対応していれば\n"
     "(sway, Hyprland, X11) それぞれのモニタに、そうでなければ主モニタの壁紙を\n"
     "すべてに設定します。--set-wallpaper を含みます",
     "one wallpaper for each monitor in its size, each set on its own\n"
     "monitor where the desktop allows it (sway, Hyprland, X11), else the\n"
     "primary monitor's on all; implies --set-wallpaper"},
    {M::kHelpSpan,
     "すべてのモニタを囲む大きさの壁紙を一枚作成し、モニタにまたがって\n"
     "設定します。--set-wallpaper を含みます",
     "one wallpaper over the box of all monitors, set across them;\n"
     "implies --set-wallpaper"},
    {M::kHelpInstallTimer,
     "今は壁紙を作成せず、ほかに指定したオプションで tilora-cli\n"
     "--set-wallpaper を INTERVAL ごとに実行する systemd のユーザー\n"
     "タイマーをインストールします (30min, 1h, 1d, 1w: 1min から 1y まで)",
     "make no wallpaper now; install a systemd user timer that runs\n"
     "tilora-cli --set-wallpaper with the other options given, every\n"
     "INTERVAL (30min, 1h, 1d, 1w: from 1min to 1y)"},
    {M::kHelpRemoveTimer, "そのタイマーを止めて削除し、終了します",
     "stop and remove that timer, then exit"},
    {M::kHelpShowTimer,
     "インストールされているタイマーの間隔、コマンド、次の実行を表示して\n"
     "終了します",
     "show the installed timer's interval, command and next run, then\n"
     "exit"},
    // Checks before the run, the search report, standard output, --version
    {M::kConfigIsAFolder, "{option}: '{value}' はフォルダです。設定ファイルを指定してください",
     "{option}: '{value}' is a folder, not a settings file"},
    {M::kFolderUnreadable, "{option}: フォルダ '{value}' を読み込めません: {reason}",
     "{option}: cannot read the folder '{value}': {reason}"},
    {M::kFolderMissing, "{option}: '{value}' はフォルダではありません: {reason}",
     "{option}: '{value}' is no folder: {reason}"},
    {M::kFolderUnwritable, "{option}: フォルダ '{value}' に書き込めません: {reason}",
     "{option}: cannot write into the folder '{value}': {reason}"},
    {M::kVersion, "tilora-cli {value}", "tilora-cli {value}"},
    {M::kSearchFound, "{count} 個のファイルが見つかりました (うち画像 {value} 枚)",
     "found {count}, {value}"},
    {M::kSearchSkippedKinds, "。読み込めない種類のファイルは飛ばしました: {detail}",
     "; skipped {detail} (kinds tilora-cli cannot read)"},
    {M::kNoPictureLoaded, "警告: 画像を一枚も読み込めません。壁紙は背景だけになります",
     "warning: no picture could be loaded; the wallpapers show the background alone"},
    {M::kStandardOutputFailed, "標準出力に書き込めません: {reason}",
     "cannot write to standard output: {reason}"},
    {M::kWallpaperBegun, "{wallpaper}枚目の壁紙を作成中  (全{count}枚)",
     "Making wallpaper {wallpaper}  (of {count})"},
    {M::kHelpVersion, "バージョンを表示して終了します", "show the program's version and exit"},
    {M::kHelpNoReplace,
     "壁紙がファイルを置き換えることはありません: 名前が使われていれば\n"
     "NAME_1.EXT, NAME_2.EXT, ... のうち最初の空いている名前で保存します。\n",
     "A wallpaper never replaces a file: when its name is taken, it gets the first\n"
     "free one of NAME_1.EXT, NAME_2.EXT, ...\n"},
    {M::kHelpSignals,
     "128 + N: シグナル N (SIGINT, SIGTERM, SIGHUP) で終了し、書き込み中のファイルは\n"
     "削除しました。\n",
     "128 + N: the signal N (SIGINT, SIGTERM, SIGHUP) ended the run and removed the\n"
     "file being written.\n"},
    {M::kOldWallpaperRemoved, "古い壁紙 {path} を削除しました",
     "removed the old wallpaper {path}"},
    {M::kOldWallpaperNotRemoved, "古い壁紙 {path} を削除できません: {reason}",
     "cannot remove the old wallpaper {path}: {reason}"},
    {M::kTimerKeepsNewest,
     "タイマーは保存フォルダに新しい壁紙を {count} 枚だけ残します (--keep {count})。"
     "変えるには --keep N を、すべて残すには --keep 0 を付けてください。",
     "the timer keeps the newest {count} wallpapers in the output folder (--keep {count}); "
     "give --keep N to change that, --keep 0 to keep all"},
    // The settings file's values, folders not set, and runs that drew nothing
    {M::kConfigValueClamped,
     "{path}: {key}={value} は {minimum} から {maximum} までの範囲外のため {taken} を使います",
     "{path}: {key}={value} is outside {minimum}..{maximum}; {taken} is used"},
    {M::kConfigNotANumber, "{path}: {key} の値 '{value}' は整数ではありません",
     "{path}: the value '{value}' of {key} is not a whole number"},
    {M::kConfigNotOneOf, "{path}: {key} の値 '{value}' は {choices} のどれでもありません",
     "{path}: the value '{value}' of {key} is not one of {choices}"},
    {M::kConfigNoSection, "{path} に [config] セクションがありません。既定値を使います",
     "no [config] section in {path}; defaults used"},
    {M::kConfigNotText, "{path} はテキストの設定ファイルではありません",
     "{path} is not a settings file (it is not text)"},
    {M::kSourceNotSet,
     "対象フォルダが設定されていません: {option} で指定してください ({path} の {key} でも指定でき"
     "ます)",
     "no source folder is set: give {option} (or {key} in {path})"},
    {M::kOutputNotSet,
     "保存フォルダが設定されていません: {option} で指定してください ({path} の {key} でも指定でき"
     "ます)",
     "no output folder is set: give {option} (or {key} in {path})"},
    {M::kNothingFound,
     "対象フォルダ {path} にファイルがありません (ディスクや共有フォルダはマウントされていますか)。"
     "壁紙は作成していません",
     "no picture loaded: the source folder {path} holds no file (is its disk or share "
     "mounted?); no wallpaper was made"},
    {M::kNothingReadable,
     "対象フォルダ {path} で調べたファイル {count} 個はどれも読めません。壁紙は作成していません",
     "no picture loaded: none of the {count} files looked at in {path} could be read; no "
     "wallpaper was made"},
    {M::kNothingAPicture,
     "対象フォルダ {path} で調べたファイル {count} 個から画像を一枚も読み込めません (読めないもの "
     "{unreadable} 個、壊れた画像 {damaged} 個、ほかは画像ではありません)。壁紙は作成していません",
     "no picture loaded from the {count} files looked at in {path} ({unreadable} unreadable, "
     "{damaged} damaged pictures, the others no picture); no wallpaper was made"},
    {M::kOldWallpaperWouldGo, "古い壁紙 {path} を削除します (--dry-run: 削除していません)",
     "would remove the old wallpaper {path}"},
    {M::kKeepOutputInSource,
     "--keep: 保存フォルダ '{path}' は対象フォルダ '{value}' と同じか、その中にあります。"
     "画像を削除しないよう、保存フォルダを対象フォルダの外にしてください",
     "--keep: the output folder '{path}' is the source folder '{value}' or inside it; "
     "choose an output folder outside it, so that no picture is removed"},
    {M::kDryRunWithoutKeep, "--dry-run は --keep N (N は 1 以上) と共に指定してください",
     "--dry-run goes with --keep N (N of 1 or more)"},
    {M::kHelpDryRun,
     "壁紙を作らず、--keep で削除される古い壁紙を表示して終了します (何も削除しません)",
     "make no wallpaper: list the old wallpapers --keep would remove, and exit\n"
     "(nothing is removed)"},
};

// Compares each row's enumerator with its position, so that CliMessageRow can use the enumerator
// itself as the index. Were the first two rows swapped, row 0 would hold kUnknownOption, whose
// value is 1, and the result would be false.
constexpr bool TableInOrder() {
  for (std::size_t index = 0; index < std::size(kMessageTable); ++index) {
    if (static_cast<std::size_t>(kMessageTable[index].message) != index) return false;
  }
  // The loop alone would pass a table that lacks its last rows, since the rows it does hold still
  // sit at their places. The size comparison catches that, and it relies on kCount staying the
  // last enumerator, equal to the number of messages.
  return std::size(kMessageTable) == static_cast<std::size_t>(CliMessage::kCount);
}
// Checked while compiling: a message added to the enum but not to the table, or at another place
// in it, stops the build. Only order and number are checked, so a misspelt placeholder in a text
// still compiles and is printed as it stands.
static_assert(TableInOrder(), "kMessageTable lists each CliMessage once, in order");

// Plain decimal digits without grouping. The parameter is unsigned, so a negative value passed
// here would wrap to a huge number; use it for counts and sizes, and std::to_string directly for
// values that may be signed.
std::string Number(std::uint64_t value) { return std::to_string(value); }

// The reason message of a failure of |kind|.
CliMessage ReasonOf(ErrorKind kind, bool hasDetail) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point at a
  // newly added ErrorKind. Until it gets a case, such a kind falls through to the plain "failed"
  // at the end.
  switch (kind) {
    case ErrorKind::kNone:
      return M::kReasonNone;
    case ErrorKind::kInvalidArgument:
      return M::kReasonInvalidValue;
    case ErrorKind::kNotFound:
      return M::kReasonNotFound;
    case ErrorKind::kNotAFolder:
      return M::kReasonNotAFolder;
    case ErrorKind::kPermissionDenied:
      return M::kReasonPermissionDenied;
    case ErrorKind::kIoError:
      return M::kReasonIoError;
    case ErrorKind::kNoMemory:
      return M::kReasonNoMemory;
    case ErrorKind::kTooLarge:
      return M::kReasonTooLarge;
    case ErrorKind::kCorrupt:
      return M::kReasonCorrupt;
    case ErrorKind::kUnsupported:
      return M::kReasonUnsupported;
    case ErrorKind::kExists:
      return M::kReasonExists;
    case ErrorKind::kOther:
      // The named text begins with {value}, which the caller fills with the detail. With an empty
      // detail it would read " failed", so the text without a placeholder is taken then.
      return hasDetail ? M::kReasonNamedFailed : M::kReasonFailed;
  }
  // Reached only by a kind that has no case above; it still gives a readable reason.
  return M::kReasonFailed;
}

// Shorthand for the texts whose one placeholder is {value}. The string is taken by value and moved
// on, so a temporary passed in is not copied a second time.
CliMessageArguments WithValue(std::string value) {
  CliMessageArguments arguments;
  arguments.value = std::move(value);
  return arguments;
}

}  // namespace

// The language is settled once per process: whatever is not recognized as Japanese gives English.
Language CliLanguage() {
  // A function-local static is initialized on the first call, and by one thread only if several
  // arrive together. A change to the environment after that call has no effect, so a program that
  // wants to alter the language variables must do so earlier.
  static const Language language =
      MessageLanguageFromEnvironment() == MessageLanguage::kJapanese ? Language::kJapanese
                                                                     : Language::kEnglish;
  return language;
}

// Looks a message up by position instead of searching, which is right only because TableInOrder
// holds. The pointer refers to the constant table, so it stays valid for the whole run and must
// not be freed.
const CliMessageTexts* CliMessageRow(CliMessage message) {
  const auto index = static_cast<std::size_t>(message);
  // kCount equals the table's size and so is already out of range: it gives nullptr, as does any
  // larger value cast to CliMessage. Callers have to test for that before reading a text.
  return index < std::size(kMessageTable) ? &kMessageTable[index] : nullptr;
}

// Fills a message's pattern in one pass from left to right, appending to a new string. With unit
// "x", "{unit}.timer is not installed" becomes "x.timer is not installed": the placeholder is
// matched at position 0, the remaining characters are copied one by one. An argument that the
// pattern does not mention is ignored, so callers may fill in more fields than one message needs.
std::string CliMessageText(CliMessage message, const CliMessageArguments& arguments,
                           Language language) {
  const CliMessageTexts* row = CliMessageRow(message);
  // An unknown message yields an empty string, not a crash, so a caller that prints it shows an
  // empty text.
  if (row == nullptr) return {};
  // English is the only value tested; any other Language gets the Japanese text. A third language
  // would need its own column and its own case here.
  const std::string_view pattern = language == Language::kEnglish ? row->english : row->japanese;
  // Each name includes its closing brace, so "{slot}" cannot match the beginning of "{slots}" and
  // the order of the entries does not matter. The values are pointers into |arguments|, which
  // outlives this call's use of them. A new placeholder has to be added here as well as to
  // CliMessageArguments, or it is printed with its braces.
  const std::pair<std::string_view, const std::string*> fields[] = {
      {"{option}", &arguments.option},     {"{value}", &arguments.value},
      {"{minimum}", &arguments.minimum},   {"{maximum}", &arguments.maximum},
      {"{choices}", &arguments.choices},   {"{path}", &arguments.path},
      {"{reason}", &arguments.reason},     {"{width}", &arguments.width},
      {"{height}", &arguments.height},     {"{bytes}", &arguments.bytes},
      {"{count}", &arguments.count},       {"{wallpaper}", &arguments.wallpaper},
      {"{slot}", &arguments.slot},         {"{slots}", &arguments.slots},
      {"{tool}", &arguments.tool},         {"{exitStatus}", &arguments.exitStatus},
      {"{desktop}", &arguments.desktop},   {"{unit}", &arguments.unit},
      {"{interval}", &arguments.interval}, {"{detail}", &arguments.detail},
      {"{key}", &arguments.key},           {"{taken}", &arguments.taken},
      {"{unreadable}", &arguments.unreadable}, {"{damaged}", &arguments.damaged},
  };
  std::string text;
  std::size_t at = 0;
  while (at < pattern.size()) {
    bool filled = false;
    // The fields are tried only at a brace, so ordinary characters skip the inner loop.
    if (pattern[at] == '{') {
      for (const auto& [name, value] : fields) {
        // substr cuts the length at the pattern's end, so a brace close to the end compares
        // unequal and nothing is read beyond it. |at| is below the size here, which is what keeps
        // substr from throwing.
        if (pattern.substr(at, name.size()) == name) {
          text += *value;
          // Moves past the placeholder in the pattern, not past the value in |text|. Inserted
          // values are therefore never scanned again: a file named "{reason}.png" is printed under
          // that name and not expanded.
          at += name.size();
          filled = true;
          break;
        }
      }
    }
    // Copies one byte, also for a brace that begins no known name, and always moves on, so the
    // loop ends. Multi-byte UTF-8 characters come through whole, because their bytes are copied in
    // order and none of them can equal the ASCII brace.
    if (!filled) text += pattern[at++];
  }
  return text;
}

// ---- Run reports ------------------------------------------------------------------------------

std::string FolderProblemText(FolderProblem problem, Language language) {
  // The four texts hold no placeholders, hence the empty arguments; they do not name the folder's
  // path.
  switch (problem) {
    case FolderProblem::kSourceMissing:
      return CliMessageText(M::kSourceMissing, {}, language);
    case FolderProblem::kSourceNotAFolder:
      return CliMessageText(M::kSourceNotAFolder, {}, language);
    case FolderProblem::kOutputMissing:
      return CliMessageText(M::kOutputMissing, {}, language);
    case FolderProblem::kOutputNotAFolder:
      return CliMessageText(M::kOutputNotAFolder, {}, language);
  }
  // A value without a case above gives an empty string, which a caller can tell from a message.
  return "";
}

// Words the failure of a whole run. Two kinds are tested by name and whatever remains is reported
// as lack of memory, so a new RunFailure needs its own branch ahead of the last lines or it would
// be shown as a failed allocation.
std::string RunFailureText(RunFailure failure, const RunFailureValues& values, Language language) {
  CliMessageArguments arguments;
  // All four arguments are filled in before the message is chosen; the texts use different subsets
  // of them, and the unused ones do no harm.
  if (failure == RunFailure::kNothingDrawn) {
    arguments.path = values.folder;
    arguments.count = Number(values.files);
    arguments.unreadable = Number(values.unreadable);
    arguments.damaged = Number(values.damaged);
    // The order of the tests matters: with no files at all, unreadable equals files too (0 and 0),
    // and the second text would speak of 0 files looked at. With 5 files and 5 unreadable the
    // second text is taken; with 5 files, 2 unreadable and 1 damaged it is the third, which leaves
    // 2 that are no pictures.
    const CliMessage message = values.files == 0                   ? M::kNothingFound
                               : values.unreadable == values.files ? M::kNothingReadable
                                                                   : M::kNothingAPicture;
    return CliMessageText(message, arguments, language);
  }
  // Shows the size that was refused, so the width and height must be those of the attempted
  // wallpaper even though none was made.
  if (failure == RunFailure::kUnusableSize) {
    arguments.width = Number(values.width);
    arguments.height = Number(values.height);
    return CliMessageText(M::kUnusableSize, arguments, language);
  }
  // The remaining failure: only |bytes| is read from the values here.
  arguments.bytes = Number(values.bytes);
  return CliMessageText(M::kNoMemoryForWallpaper, arguments, language);
}

// A progress text for a search still under way: 12 files found so far give "Searching pictures
// 12". The number counts the files passed in, not pictures known to load.
std::string SearchingText(std::size_t filesFound, Language language) {
  CliMessageArguments arguments;
  arguments.count = Number(filesFound);
  return CliMessageText(M::kSearching, arguments, language);
}

// The three numbers are printed as passed, with nothing added: 2, 3 and 16 give "Making wallpaper
// 2  (3 / 16)". A caller that counts from 0 has to add one itself.
std::string DrawingSlotText(std::uint64_t wallpaper, std::uint64_t slot, std::uint64_t slots,
                            Language language) {
  CliMessageArguments arguments;
  arguments.wallpaper = Number(wallpaper);
  arguments.slot = Number(slot);
  arguments.slots = Number(slots);
  return CliMessageText(M::kDrawingSlot, arguments, language);
}

// Words a Status as the tail of a longer message. A system error number comes first, since it is
// more exact than the kind; the kind, with its detail, is used when there is no number, or in
// Japanese when the number has no text of its own here.
std::string FailureReasonText(const Status& status, Language language) {
  const int error = status.systemError();
  if (error != 0) {
    // English takes the C library's wording, so the table's English reasons appear only for
    // failures without an error number. The returned std::string copies the text at once, which
    // matters because strerror may reuse its buffer on the next call. The status's detail is left
    // out on this path, and a caller that wants it shown must add it.
    if (language == Language::kEnglish) return std::strerror(error);
    // A full disk has no case of its own in ReasonOf, so without this test a Japanese message
    // would fall back to the text of the status's general kind and lose the cause that the user
    // can act on.
    if (error == ENOSPC) return CliMessageText(M::kReasonNoSpace, {}, language);
  }
  // The detail serves twice: whether it is empty picks between the two texts of kOther, and its
  // content fills {value} in the reasons that have that placeholder, such as the format name in
  // "corrupt {value} data". Reasons without the placeholder do not show it.
  const CliMessage reason = ReasonOf(status.kind(), !status.detail().empty());
  return CliMessageText(reason, WithValue(status.detail()), language);
}

// Words a failed save with or without a path. An empty path means that no file name was reached,
// and an invalid argument then carries the row of the output format as its detail: detail "9"
// gives "cannot write a wallpaper: no output format at row 9".
std::string SaveFailedText(const std::string& path, const Status& status, Language language) {
  CliMessageArguments arguments;
  arguments.path = path;
  // An empty path with an argument refused: the settings named no output format (the detail
  // holds the row).
  arguments.reason = path.empty() && status.kind() == ErrorKind::kInvalidArgument
                         ? CliMessageText(M::kNoOutputFormat, WithValue(status.detail()), language)
                         : FailureReasonText(status, language);
  // An empty path always selects the text without {path}, also when the reason is an ordinary one
  // such as a full disk; otherwise the message would read "cannot write : ...".
  return CliMessageText(path.empty() ? M::kCannotWriteAny : M::kCannotWrite, arguments, language);
}

// Sums up a finished search in one line, with the skipped kinds appended when there are some. In
// English, 12 files, 10 pictures and 2 skipped files of kind "abc" give "found 12 files, 10 of
// them pictures; skipped 2 abc (kinds tilora-cli cannot read)".
std::string SearchSummaryText(std::size_t files, std::size_t pictures,
                              const std::vector<std::pair<std::string, std::size_t>>& skipped,
                              Language language) {
  CliMessageArguments arguments;
  arguments.count = Number(files);
  arguments.value = Number(pictures);
  // The English pattern is just "found {count}, {value}", so the nouns and their singular or
  // plural are added to the arguments here. The Japanese pattern carries its own counting words
  // and needs the bare numbers; adding nouns for both languages would mix them.
  if (language == Language::kEnglish) {
    arguments.count += files == 1 ? " file" : " files";
    // One picture is worded apart, as "1 of them a picture"; 0 takes the plural form, "0 of them
    // pictures".
    arguments.value = pictures == 1 ? "1 of them a picture" : arguments.value + " of them pictures";
  }
  std::string text = CliMessageText(M::kSearchFound, arguments, language);
  // With nothing skipped the second text is left out altogether, as it would otherwise announce an
  // empty list.
  if (!skipped.empty()) {
    CliMessageArguments kinds;
    // The pairs keep the caller's order, so any sorting by count or by name has to be done before
    // the call. Each is written as its count and then its kind, as in "2 abc, 1 def".
    for (std::size_t i = 0; i < skipped.size(); ++i) {
      if (i > 0) kinds.detail += ", ";
      kinds.detail += Number(skipped[i].second) + " " + skipped[i].first;
    }
    // The second pattern starts with its own punctuation, so the two parts are joined without a
    // separator.
    text += CliMessageText(M::kSearchSkippedKinds, kinds, language);
  }
  return text;
}

// Words one note from loading the settings file. It only describes: whether the note also refuses
// the file is decided by RefusesSettings, which main asks separately after printing this text.
std::string ConfigNoteText(const ConfigNote& note, const std::string& path, Language language) {
  CliMessageArguments arguments;
  // Path, key and value are filled in for every kind; the notes about the file as a whole have no
  // {key} or {value} in their patterns and so show the path alone.
  arguments.path = path;
  arguments.key = note.key;
  arguments.value = note.value;
  switch (note.kind) {
    // The only kind that uses the note's three numbers. A value of 500 with the range 1 to 100 and
    // 100 taken reads "...=500 is outside 1..100; 100 is used".
    case ConfigNoteKind::kClamped:
      arguments.minimum = std::to_string(note.minimum);
      arguments.maximum = std::to_string(note.maximum);
      arguments.taken = std::to_string(note.taken);
      return CliMessageText(M::kConfigValueClamped, arguments, language);
    case ConfigNoteKind::kNotANumber:
      return CliMessageText(M::kConfigNotANumber, arguments, language);
    case ConfigNoteKind::kUnknownName:
      // The names listed are those of the output formats, whichever key the note carries. They are
      // read from FormatTable, so a format added there appears in this message without a change
      // here; another setting chosen by name would need its own list.
      for (const FormatRow& format : FormatTable) {
        if (!arguments.choices.empty()) arguments.choices += ", ";
        arguments.choices += format.name;
      }
      return CliMessageText(M::kConfigNotOneOf, arguments, language);
    case ConfigNoteKind::kNoSection:
      return CliMessageText(M::kConfigNoSection, arguments, language);
    case ConfigNoteKind::kNotText:
      return CliMessageText(M::kConfigNotText, arguments, language);
  }
  // Reached only by a kind without a case above; the caller then gets an empty text.
  return {};
}

// Tells the user both ways to set a missing folder: the command-line option and the key in the
// settings file. Both names come from the setting's table row, so they follow a rename there.
std::string FolderNotSetText(SettingId setting, const std::string& configPath,
                             Language language) {
  CliMessageArguments arguments;
  arguments.option = RowOf(setting).option;
  arguments.key = RowOf(setting).configKey;
  arguments.path = configPath;
  // Only the source folder is tested for, and any other setting gets the output folder's text.
  // main asks for just these two; a third folder would need its own message and a real choice
  // here.
  return CliMessageText(setting == SettingId::kSourceFolder ? M::kSourceNotSet : M::kOutputNotSet,
                        arguments, language);
}

// A warning about a run that still goes on with the background alone. A run that draws nothing at
// all is worded by RunFailureText instead.
std::string NoPictureLoadedText(Language language) {
  return CliMessageText(M::kNoPictureLoaded, {}, language);
}

// |error| is an errno value, wrapped in a Status so that it is worded like other failures. main
// passes EIO when errno is 0 after a failed write or close, so that a cause can be named even
// then.
std::string StandardOutputFailedText(int error, Language language) {
  CliMessageArguments arguments;
  arguments.reason = FailureReasonText(Status::FromErrno(error, ""), language);
  return CliMessageText(M::kStandardOutputFailed, arguments, language);
}

// Announces a wallpaper by its number and the total, without slots, where DrawingSlotText reports
// progress within one: 2 and 5 give "Making wallpaper 2  (of 5)".
std::string WallpaperBegunText(std::uint64_t wallpaper, std::uint64_t wallpapers,
                               Language language) {
  CliMessageArguments arguments;
  arguments.wallpaper = Number(wallpaper);
  arguments.count = Number(wallpapers);
  return CliMessageText(M::kWallpaperBegun, arguments, language);
}


// ---- End of the run reports -------------------------------------------------------------------

// ---- Setting the wallpaper ----------------------------------------------------------------------

std::string DesktopFailureReasonText(const DesktopStatus& status, Language language) {
  // Builds only the reason, which the functions below set into a full sentence with the option,
  // path or desktop. Tool and detail are prepared for the common cases first; the cases where the
  // detail means something else replace it or copy it to another field.
  CliMessageArguments arguments;
  arguments.tool = status.tool;
  // The patterns put {detail} directly after the last word, so the colon belongs to the value.
  // Tool "x", exit status 1 and detail "bad key" give "x failed with exit status 1: bad key"; with
  // no detail the text ends after the 1 and no colon is left dangling.
  arguments.detail = status.detail.empty() ? "" : ": " + status.detail;
  switch (status.kind) {
    case DesktopErrorKind::kNone:
      return CliMessageText(M::kReasonNone, arguments, language);
    case DesktopErrorKind::kUnknownDesktop:
      // This pattern shows the detail inside parentheses, as "(tried ...)", so the colon added
      // above has to go again.
      arguments.detail = status.detail;
      return CliMessageText(M::kDesktopUnknown, arguments, language);
    case DesktopErrorKind::kToolMissing:
      // A "|" in the tool field means a list of alternatives, any of which would have done; a name
      // without it is a single tool and needs the other wording, "is not installed" instead of
      // "none of ... is installed".
      if (status.tool.find('|') == std::string::npos) {
        return CliMessageText(M::kDesktopToolMissing, arguments, language);
      }
      // The field already holds the raw list and the loop appends, so it is emptied first. The
      // loop reads status.tool, which is untouched.
      arguments.tool.clear();  // "a|b|c" -> "a, b, c"
      for (char c : status.tool) arguments.tool += c == '|' ? std::string(", ") : std::string(1, c);
      return CliMessageText(M::kDesktopToolsMissing, arguments, language);
    case DesktopErrorKind::kToolFailed:
      // The exit code is read for this kind alone.
      arguments.exitStatus = std::to_string(status.exitCode);
      return CliMessageText(M::kDesktopToolFailed, arguments, language);
    case DesktopErrorKind::kToolTimedOut:
      return CliMessageText(M::kDesktopToolTimedOut, arguments, language);
    case DesktopErrorKind::kDesktopRefused:
      return CliMessageText(M::kDesktopRefused, arguments, language);
    case DesktopErrorKind::kNoDisplay:
      // For this kind the tool field holds the display that could not be opened. When it is empty
      // there was no display to try, and the text names the environment variables that are not
      // set.
      return CliMessageText(
          status.tool.empty() ? M::kDesktopNoDisplay : M::kDesktopDisplayUnopenable, arguments,
          language);
    case DesktopErrorKind::kDisplayFailed:
      return CliMessageText(M::kDesktopDisplayFailed, arguments, language);
    case DesktopErrorKind::kNoScreens:
      return CliMessageText(M::kDesktopNoScreens, arguments, language);
    case DesktopErrorKind::kPictureUnreadable:
      // Here the detail is the picture's path, and the pattern asks for {path}, without the colon
      // that was put before {detail}.
      arguments.path = status.detail;
      return CliMessageText(M::kDesktopPictureUnreadable, arguments, language);
    case DesktopErrorKind::kInvalidArgument:
      // Here the detail is the text that cannot be handed on; it is shown in quotes through
      // {value}.
      arguments.value = status.detail;
      return CliMessageText(M::kDesktopNotPassable, arguments, language);
    case DesktopErrorKind::kSystem:
      // The detail is put in front by hand because FailureReasonText leaves it out when it words a
      // system error number in English. Detail "/a/b" with EACCES reads "/a/b: Permission denied".
      // No table text is used around it, so the order is the same in both languages.
      return (status.system.detail().empty() ? "" : status.system.detail() + ": ") +
             FailureReasonText(status.system, language);
    case DesktopErrorKind::kNoSessionBus:
      return CliMessageText(M::kDesktopNoSessionBus, arguments, language);
    case DesktopErrorKind::kDesktopNotRunning:
      return CliMessageText(M::kDesktopNotRunning, arguments, language);
    case DesktopErrorKind::kNotApplied:
      return CliMessageText(M::kDesktopNotApplied, arguments, language);
  }
  // Reached only by a kind without a case above. The plain "failed" has no placeholder, so neither
  // tool nor detail is shown.
  return CliMessageText(M::kReasonFailed, arguments, language);
}

std::string ScreensUnreadableText(const std::string& option, const DesktopStatus& status,
                                  Language language) {
  // The option is what made the measuring necessary, so the user knows what to drop or change.
  // Option "--span" with no active monitor gives "--span: cannot measure the screens: no monitor
  // is active".
  CliMessageArguments arguments;
  arguments.option = option;
  arguments.reason = DesktopFailureReasonText(status, language);
  return CliMessageText(M::kScreensUnreadable, arguments, language);
}

std::string WallpaperNotSetText(const std::string& path, const std::string& desktop,
                                const DesktopStatus& status, Language language) {
  // For a wallpaper that has been written but could not be set; the path is shown so that the user
  // can still find the file.
  CliMessageArguments arguments;
  arguments.path = path;
  arguments.desktop = desktop;
  arguments.reason = DesktopFailureReasonText(status, language);
  // When no known desktop was found there is no name to show, and the usual text would have empty
  // or misleading parentheses, so the variant without {desktop} is taken.
  return CliMessageText(status.kind == DesktopErrorKind::kUnknownDesktop
                            ? M::kWallpaperNotSetNoDesktop
                            : M::kWallpaperNotSet,
                        arguments, language);
}

std::string WallpaperCannotBeSetText(const std::string& desktop, const DesktopStatus& status,
                                     Language language) {
  // The counterpart of WallpaperNotSetText for the check ahead of the run. Its texts state that no
  // wallpaper was made, so it must not be used once a run has written a file.
  CliMessageArguments arguments;
  arguments.desktop = desktop;
  arguments.reason = DesktopFailureReasonText(status, language);
  // The same choice as in WallpaperNotSetText: an unknown desktop has no name to put in
  // parentheses.
  return CliMessageText(status.kind == DesktopErrorKind::kUnknownDesktop
                            ? M::kWallpaperCannotBeSetNoDesktop
                            : M::kWallpaperCannotBeSet,
                        arguments, language);
}

// Lists the names in the order of the back-end table, joined by commas. Being built from the
// table, the list in the messages cannot drift from the desktops that can really be chosen.
std::string DesktopChoicesText() {
  std::string choices;
  for (const DesktopBackEnd& row : DesktopBackEnds()) {
    // Skips back ends that --set-wallpaper=NAME does not accept, so that the advice never offers a
    // name that would be refused. The separator below depends on the text so far, not on the row's
    // index, so a skipped first row leaves no leading comma.
    if (!row.chosenByName) continue;
    if (!choices.empty()) choices += ", ";
    choices += row.name;
  }
  return choices;
}

// Advice to follow a failure to set the wallpaper. |fileKept| tells whether a wallpaper already
// exists, and selects the texts that say it is kept; |ownCommand| tells that the user's own
// command was in use, so the advice points to the built-in desktops instead of suggesting
// --set-command again.
std::string ChooseDesktopText(bool fileKept, bool ownCommand, Language language) {
  CliMessageArguments arguments;
  arguments.choices = DesktopChoicesText();
  // Two yes-or-no questions give four messages. All four contain {choices}, which is why it can be
  // filled in before the choice.
  const M message =
      ownCommand ? (fileKept ? M::kChooseDesktopOwnCommand : M::kChooseDesktopOwnCommandBefore)
                 : (fileKept ? M::kChooseDesktop : M::kChooseDesktopBefore);
  return CliMessageText(message, arguments, language);
}

std::string NotSpannedText(const std::string& desktop, Language language) {
  // A note and not a failure: the picture is still shown, but by each monitor separately instead
  // of across them.
  CliMessageArguments arguments;
  arguments.desktop = desktop;
  return CliMessageText(M::kNotSpanned, arguments, language);
}

std::string OnePictureForAllText(const std::string& desktop, const std::string& path,
                                 Language language) {
  // The sentence calls |path| the primary monitor's wallpaper, so the caller must pass the file
  // that was really set, not merely the last one written.
  CliMessageArguments arguments;
  arguments.desktop = desktop;
  arguments.path = path;
  return CliMessageText(M::kOnePictureForAll, arguments, language);
}

std::string TimerInstalledText(const std::string& unit, const std::string& interval,
                               Language language) {
  // The unit is given without its suffix, because the pattern adds ".timer" itself. The interval
  // arrives as finished text, unlike in TimerShownText, which formats it from the timer.
  CliMessageArguments arguments;
  arguments.unit = unit;
  arguments.interval = interval;
  return CliMessageText(M::kTimerInstalled, arguments, language);
}

std::string TimerRemovedText(const std::string& unit, Language language) {
  CliMessageArguments arguments;
  // As in TimerInstalledText, the name must come without ".timer", or the suffix would appear
  // twice.
  arguments.unit = unit;
  return CliMessageText(M::kTimerRemoved, arguments, language);
}

std::string TimerCommandsToRunText(bool installing, Language language) {
  // Both texts end in a colon, so the caller has to print the commands right after. They differ in
  // what is left to do: after installing, the files exist but the timer is not enabled; after
  // removing, the files are gone but a timer may still be running.
  return CliMessageText(installing ? M::kTimerCommandsToRun : M::kTimerCommandsToStop, {},
                        language);
}

std::string TimerReplacedText(const InstalledTimer& old, Language language) {
  CliMessageArguments arguments;
  // The interval is empty when the old timer's schedule is not a simple span; its schedule text is
  // shown as it stands then, so the message still tells how often it ran.
  arguments.interval = old.interval ? FormatInterval(*old.interval) : old.schedule;
  // Without a command, the service file's path is shown instead, so the user can look up what was
  // replaced.
  arguments.value = old.command.empty() ? old.servicePath : CommandLineText(old.command);
  return CliMessageText(M::kTimerReplaced, arguments, language);
}

// Builds a block of several lines: a heading with the unit and its schedule, then indented lines
// for command, state, next run and files. The text already ends with a newline, so the caller
// should not add one.
std::string TimerShownText(const std::string& unit, const InstalledTimer& timer,
                           Language language) {
  CliMessageArguments arguments;
  arguments.unit = unit;
  std::string text;
  // A schedule that is no simple span cannot be worded as "every ..." and gets the other heading,
  // which quotes it.
  if (timer.interval) {
    arguments.interval = FormatInterval(*timer.interval);
    text = CliMessageText(M::kTimerShownInterval, arguments, language);
  } else {
    arguments.value = timer.schedule;
    text = CliMessageText(M::kTimerShownSchedule, arguments, language);
  }
  text += '\n';
  auto line = [&](M message, const std::string& value) {
    CliMessageArguments filled;
    // The value goes into two fields because the files' pattern uses {path} and the others use
    // {value}; each pattern picks the one it mentions.
    filled.value = value;
    filled.path = value;
    text += "  " + CliMessageText(message, filled, language) + "\n";
  };
  line(M::kTimerShownCommand,
       timer.command.empty() ? timer.servicePath : CommandLineText(timer.command));
  // State and next run are known only to the service manager. When it did not answer, both lines
  // are left out, so that missing knowledge does not look like a timer that is stopped or has no
  // next run.
  if (timer.managerAnswered) {
    std::string state = timer.activeState;
    // Joins the two states with a comma only when both are there: "active" and "enabled" give
    // "active, enabled", while an empty first state gives just "enabled". If both are empty, no
    // state line is printed.
    if (!timer.unitFileState.empty()) state += (state.empty() ? "" : ", ") + timer.unitFileState;
    if (!state.empty()) line(M::kTimerShownState, state);
    // A ready-made text for the next run takes precedence; the time point is formatted only when
    // there is none.
    if (!timer.nextRun.empty()) {
      line(M::kTimerShownNextRun, timer.nextRun);
    } else if (timer.nextRunTime) {
      // strftime works on the C calendar types, so the time point goes through time_t, which drops
      // the precision below a second that the text does not show anyway.
      const std::time_t when = std::chrono::system_clock::to_time_t(*timer.nextRunTime);
      std::tm local = {};
      // Starts as an empty string, so that a time which localtime_r cannot convert leaves an empty
      // value to print and not uninitialized bytes.
      char written[64] = "";
      // The _r form writes into |local| instead of a buffer shared by the whole process. The time
      // is shown in the user's zone, and %Z adds the zone's abbreviation to make that clear.
      if (::localtime_r(&when, &local) != nullptr) {
        std::strftime(written, sizeof written, "%a %Y-%m-%d %H:%M:%S %Z", &local);
      }
      line(M::kTimerShownNextRun, written);
    } else {
      // The manager answered but gave neither a text nor a time: no run is planned, which is said
      // outright instead of leaving the line out.
      text += "  " + CliMessageText(M::kTimerShownNoNextRun, {}, language) + "\n";
    }
  }
  // Printed whether or not the manager answered, timer file first and service file second, so the
  // user can always open the units themselves.
  line(M::kTimerShownFiles, timer.timerPath + ", " + timer.servicePath);
  return text;
}

// Joins a command's arguments into one line that can be read, and pasted into a shell. Words made
// of harmless characters stay as they are for legibility, and the rest go through ShellWord: of
// "--span" and "/a b", only the second does, because of its blank.
std::string CommandLineText(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    // An empty argument is not plain although it contains no special character: written bare it
    // would vanish between two blanks and the command would have one argument less.
    const bool plain =
        !argument.empty() && std::all_of(argument.begin(), argument.end(), [](char c) {
          // The cast is needed because isalnum is undefined for negative values, which the bytes
          // of non-ASCII names are where char is signed. The characters listed next have no
          // special meaning inside a word; "$", "*", "~" and quotes are deliberately absent, so a
          // word that holds one of them is quoted.
          return std::isalnum(static_cast<unsigned char>(c)) ||
                 std::strchr("-_./=:+,@%", c) != nullptr;
        });
    // The blank goes before each word except the first, so the line neither starts nor ends with
    // one.
    if (!line.empty()) line += ' ';
    line += plain ? argument : ShellWord(argument);
  }
  return line;
}

std::string TimerFailedText(bool installing, const DesktopStatus& status, Language language) {
  // Shares the reasons of the desktop steps, since timer commands report their failures as a
  // DesktopStatus too. If tool "x" is missing while installing, the text is "cannot install the
  // timer: x is not installed".
  CliMessageArguments arguments;
  arguments.reason = DesktopFailureReasonText(status, language);
  return CliMessageText(installing ? M::kTimerNotInstalled : M::kTimerNotRemoved, arguments,
                        language);
}

// ---- End of setting the wallpaper ---------------------------------------------------------------

}  // namespace tilora
