<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Tilora</name>
    <message>
        <source>ティローラ</source>
        <translation>Tilora</translation>
    </message>
    <message>
        <source>作成ファイル設定</source>
        <translation>Output file</translation>
    </message>
    <message>
        <source>基本設定</source>
        <translation>Basic settings</translation>
    </message>
    <message>
        <source>詳細設定</source>
        <translation>Advanced settings</translation>
    </message>
    <message>
        <source>対象フォルダ</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>保存フォルダ</source>
        <translation>Save to</translation>
    </message>
    <message>
        <source>解像度</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>保存フォーマット</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>作成枚数</source>
        <translation>Count</translation>
    </message>
    <message>
        <source>白枠の幅</source>
        <translation>Frame</translation>
    </message>
    <message>
        <source>影との距離</source>
        <translation>Shadow</translation>
    </message>
    <message>
        <source>縮小倍率</source>
        <translation>Shrink</translation>
    </message>
    <message>
        <source>使用枚数制限</source>
        <translation>Limit</translation>
    </message>
    <message>
        <source>参照</source>
        <translation>...</translation>
    </message>
    <message>
        <source>実行</source>
        <translation>Generate</translation>
    </message>
    <message>
        <source>下位フォルダも対象</source>
        <translation>Include subfolders</translation>
    </message>
    <message>
        <source>白枠を付ける</source>
        <translation>White frame</translation>
    </message>
    <message>
        <source>影を付ける</source>
        <translation>Drop shadow</translation>
    </message>
    <message>
        <source>縮小を許可</source>
        <translation>Allow shrinking</translation>
    </message>
    <message>
        <source>順序をランダムにする</source>
        <translation>Random order</translation>
    </message>
    <message>
        <source>モノクロ化</source>
        <translation>Greyscale</translation>
    </message>
    <message>
        <source>セピア調</source>
        <translation>Sepia</translation>
    </message>
    <message>
        <source>トップの絵は中央配置</source>
        <translation>Centre the top picture</translation>
    </message>
    <message>
        <source>詳細設定を使用する</source>
        <translation>Use advanced</translation>
    </message>
    <message>
        <source>幅</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>高さ</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>カスタム</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>フォルダを選択して下さい</source>
        <translation>Select a Folder</translation>
    </message>
    <message>
        <source>ティローラについて(&amp;A)...</source>
        <translation>&amp;About Tilora...</translation>
    </message>
    <message>
        <source>1 以上の整数を入力してください。</source>
        <translation>Please enter a whole number of 1 or more.</translation>
    </message>
    <message>
        <source>整数を入力してください。</source>
        <translation>Please enter a whole number.</translation>
    </message>
    <message>
        <source>ティローラについて</source>
        <translation>About Tilora</translation>
    </message>
    <message>
        <source>バージョン %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>フォルダの画像からコラージュ壁紙を作ります。</source>
        <translation>Makes collage wallpapers from a folder of pictures.</translation>
    </message>
    <message>
        <source>エラー</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>初期化中...</source>
        <translation>Starting...</translation>
    </message>
    <message>
        <source>壁紙</source>
        <translation>Wallpaper</translation>
    </message>
    <message>
        <source>画像</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>キャンセルしています...</source>
        <translation>Cancelling...</translation>
    </message>
    <message>
        <source>ウィンドウを閉じました。作成中の壁紙を仕上げています...</source>
        <translation>Window closed. Finishing the wallpapers being made...</translation>
    </message>
    <message>
        <source>設定ファイル %1 を保存できませんでした</source>
        <translation>Could not save the settings file %1</translation>
    </message>
    <message>
        <source>原因のわからないエラーです</source>
        <translation>An error of unknown cause</translation>
    </message>
    <message>
        <source>対象フォルダで指定したディレクトリがありません</source>
        <translation>The picture folder does not exist</translation>
    </message>
    <message>
        <source>対象フォルダの指定先はディレクトリではありません</source>
        <translation>The picture folder is not a folder</translation>
    </message>
    <message>
        <source>保存フォルダで指定したディレクトリがありません</source>
        <translation>The save folder does not exist</translation>
    </message>
    <message>
        <source>保存フォルダの指定先はディレクトリではありません</source>
        <translation>The save folder is not a folder</translation>
    </message>
    <message>
        <source>壁紙のサイズ %1×%2 では作成できません</source>
        <translation>Cannot make a wallpaper of %1×%2 pixels</translation>
    </message>
    <message>
        <source>対象フォルダ %1 から画像を一枚も読み込めません (調べたファイル %2 個、読めないもの %3 個、壊れた画像 %4 個)。壁紙は作成していません</source>
        <translation>No picture could be loaded from the source folder %1 (%2 files looked at, %3 unreadable, %4 damaged pictures). No wallpaper was made</translation>
    </message>
    <message>
        <source>壁紙のためのメモリ (%1 バイト) を確保できません</source>
        <translation>Not enough memory for the wallpaper (%1 bytes)</translation>
    </message>
    <message>
        <source>画像を検索中  %1枚</source>
        <translation>Searching for pictures  %1 found</translation>
    </message>
    <message>
        <source>%1枚目の壁紙を作成中  (%2 / %3)</source>
        <translation>Making wallpaper %1  (%2 / %3)</translation>
    </message>
    <message>
        <source>作成した壁紙をデスクトップに設定する</source>
        <translation>Set the last wallpaper as the desktop background</translation>
    </message>
    <message>
        <source>画面に収める</source>
        <translation>Fit pictures to</translation>
    </message>
    <message>
        <source>画面の大きさを使う</source>
        <translation>Use the screen&apos;s size</translation>
    </message>
    <message>
        <source>デスクトップの種類がわかりません (%1)。
tilora-cli --set-wallpaper=NAME (gnome, plasma, xfce など) か --set-command=COMMAND で設定してください。</source>
        <translation>The desktop is not known (%1).
Set the wallpaper with tilora-cli --set-wallpaper=NAME (gnome, plasma, xfce, ...) or --set-command=COMMAND.</translation>
    </message>
    <message>
        <source>壁紙の設定に使うプログラム %1 が見つかりません。
tilora-cli --set-wallpaper=NAME (gnome, plasma, xfce など) か --set-command=COMMAND で設定してください。</source>
        <translation>The program %1 that sets the wallpaper was not found.
Set the wallpaper with tilora-cli --set-wallpaper=NAME (gnome, plasma, xfce, ...) or --set-command=COMMAND.</translation>
    </message>
    <message>
        <source>%1 がエラーで終了しました (終了コード %2)。%3</source>
        <translation>%1 ended with an error (exit code %2). %3</translation>
    </message>
    <message>
        <source>%1 が時間内に終わらなかったため止めました。</source>
        <translation>%1 did not finish in time and was stopped.</translation>
    </message>
    <message>
        <source>デスクトップが設定を断りました。%1</source>
        <translation>The desktop refused the wallpaper. %1</translation>
    </message>
    <message>
        <source>D-Bus のセッションバスがありません。</source>
        <translation>There is no D-Bus session bus.</translation>
    </message>
    <message>
        <source>%1 が動いていません。</source>
        <translation>%1 is not running.</translation>
    </message>
    <message>
        <source>%1 は成功を返しましたが、壁紙は変わっていません。%2</source>
        <translation>%1 reported success, but the wallpaper did not change. %2</translation>
    </message>
    <message>
        <source>接続できる画面がありません。</source>
        <translation>There is no display to connect to.</translation>
    </message>
    <message>
        <source>有効な画面がありません。</source>
        <translation>No monitor is active.</translation>
    </message>
    <message>
        <source>画面が要求 %1 を受け付けませんでした。%2</source>
        <translation>The display refused the request %1. %2</translation>
    </message>
    <message>
        <source>壁紙 %1 を読み込めません。</source>
        <translation>The wallpaper %1 cannot be read.</translation>
    </message>
    <message>
        <source>このデスクトップには渡せない値です: %1</source>
        <translation>This desktop cannot take the value: %1</translation>
    </message>
    <message>
        <source>システムのエラーです: %1</source>
        <translation>A system error: %1</translation>
    </message>
    <message>
        <source>壁紙をデスクトップに設定できませんでした。</source>
        <translation>The wallpaper could not be set as the desktop background.</translation>
    </message>
    <message>
        <source>プレビュー</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>壁紙を開く</source>
        <translation>Open the wallpaper</translation>
    </message>
    <message>
        <source>フォルダに表示</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>デスクトップの壁紙にする</source>
        <translation>Set as desktop wallpaper</translation>
    </message>
    <message>
        <source>プレビュー (未保存)</source>
        <translation>Preview (not saved)</translation>
    </message>
    <message>
        <source>%1×%2  シード %3</source>
        <translation>%1×%2  seed %3</translation>
    </message>
    <message>
        <source>%1×%2  シード %3 の %4枚目</source>
        <translation>%1×%2  seed %3, wallpaper %4</translation>
    </message>
    <message>
        <source>壁紙 %1 を保存できませんでした</source>
        <translation>The wallpaper %1 could not be saved</translation>
    </message>
</context>
</TS>
