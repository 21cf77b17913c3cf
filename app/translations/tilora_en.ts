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
        <source>カスタム</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>フォルダを選択して下さい</source>
        <translation>Select a Folder</translation>
    </message>
    <message>
        <source>バージョン情報 ティローラ(&amp;A)...</source>
        <translation>&amp;About Tilora...</translation>
    </message>
    <message>
        <source>バージョン情報...</source>
        <translation>About Tilora...</translation>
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
        <source>バージョン情報 ティローラ</source>
        <translation>About Tilora</translation>
    </message>
    <message>
        <source>ティローラ Version %1</source>
        <translation>Tilora Version %1</translation>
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
        <source>ウィンドウを閉じました。作成中の壁紙を仕上げています...</source>
        <translation>Finishing the wallpaper in progress; the window closes when it is done.</translation>
    </message>
    <message>
        <source>設定ファイル %1 を保存できませんでした</source>
        <translation>Could not save the settings file %1</translation>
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
</context>
</TS>
