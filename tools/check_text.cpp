// Compiled with the execution character set CP932 (tools/CMakeLists.txt): the Japanese
// texts reach the console in the code page it shows.
#include "check_text.h"

#include <iterator>

namespace {

// One message in both languages. Rows are filled by position, so the order of the members is the
// order within each row of kWordings. Both texts must be given: a member left out of the braces
// would be a null pointer, and Say builds a std::string from the one it picks. The pointers refer
// to string literals, which live as long as the program, so nothing here is owned or freed.
struct Wording {
    Text text;
    // In CP932 the second byte of a two-byte character is 0x40 or above, so it can equal a
    // backslash (0x5C) but not "%" (0x25) or a digit (0x30 to 0x39). That is why Say can look for
    // "%1" byte by byte without ever finding one inside a Japanese character. The places must be
    // written with the ASCII percent sign and digit; full-width ones would be shown as they stand.
    const char* japanese;
    // The rule covers only the wording. Say copies arguments in byte for byte, so a folder name
    // outside ASCII still puts such bytes into an English message.
    const char* english;  // ASCII only: it is shown in every code page
};

// The places %1 to %4 are numbered by argument, not by position, and mean the same in both
// languages of a row. The order may differ: FixPattern names %1 first in Japanese and %2 first in
// English. A place may also occur twice, as %2 does in FixLangmap. Adjacent literals join without
// a space, so a broken sentence needs its own space at the break. The comma between the languages
// matters for the same reason: without it both texts would join into the Japanese one and leave
// the English pointer null.
const Wording kWordings[] = {
    {Text::Heading, "quivern の設定チェック (quivern-host %1、%2)", "quivern set-up check (quivern-host %1, %2)"},
    {Text::Bits32, "32 ビット版", "32-bit"},
    {Text::Bits64, "64 ビット版", "64-bit"},

    {Text::SettingsNone,
     "設定ファイル: なし (設定フォルダの指定が空です)。プロジェクト設定もデータファイルも一時フォルダ %1 を使います。",
     "Settings file: none (the settings folder is empty). Project configurations and data files both use the "
     "temporary folder %1."},
    {Text::SettingsMissing,
     "設定ファイル %1 がありません。プロジェクト設定もデータファイルも一時フォルダ %2 を使います。",
     "Settings file %1 does not exist. Project configurations and data files both use the temporary folder %2."},
    {Text::SettingsRead, "設定ファイル %1", "Settings file %1"},
    {Text::LineConfigDir, "  %1 行目 CONFIG_DIR: プロジェクト設定のフォルダは %2",
     "  line %1, CONFIG_DIR: project configurations are in %2"},
    {Text::LineTempDir, "  %1 行目 TEMP_DIR: データファイルのフォルダは %2", "  line %1, TEMP_DIR: data files go to %2"},
    {Text::LineDirMissing, "  %1 行目 %2: フォルダ %3 がありません。この行は書かれていないものとして扱います",
     "  line %1, %2: there is no folder %3, so the line counts as not written"},
    {Text::QuotedBackslash, " (二重引用符で囲んだフォルダは「\\」で終えられません)",
     " (a folder in double quotes must not end with a backslash)"},
    {Text::LineJobs, "  %1 行目 CTAGS_JOBS: ctags を同時に %2 個まで動かします",
     "  line %1, CTAGS_JOBS: up to %2 ctags run at once"},
    {Text::LineBatch, "  %1 行目 CTAGS_BATCH: ctags 一回に読ませるファイルは %2 個まで",
     "  line %1, CTAGS_BATCH: one ctags run reads up to %2 files"},
    {Text::LineKeepOn,
     "  %1 行目 KEEP_STATE: DLL を読み込んでいるウィンドウは、検索のあいだプロジェクトの状態を保ちます",
     "  line %1, KEEP_STATE: a window that keeps the DLL loaded keeps each project's state between searches"},
    {Text::LineKeepOff, "  %1 行目 KEEP_STATE: 「%2」は 1 ではないので、検索のたびに一から始めます",
     "  line %1, KEEP_STATE: \"%2\" is not 1, so every search starts from nothing"},
    {Text::LineWatchOn, "  %1 行目 WATCH_CHANGES: 変更を監視し、変わったフォルダだけを一覧し直します",
     "  line %1, WATCH_CHANGES: changes are watched, and only the folders that changed are listed again"},
    {Text::LineWatchOff, "  %1 行目 WATCH_CHANGES: 「%2」は 1 ではないので監視しません。検索のたびにすべてのフォルダを一覧します",
     "  line %1, WATCH_CHANGES: \"%2\" is not 1, so there is no watch: every search lists every folder"},
    {Text::LineWatchBuffer, "  %1 行目 WATCH_BUFFER: 監視は変更を %2 バイトまでためます (テストのための行です)",
     "  line %1, WATCH_BUFFER: a watch collects up to %2 bytes of changes (a line for tests)"},
    {Text::LineUniversalOnly, "  %1 行目 CTAGS_UNIVERSAL_ONLY: Universal Ctags でない ctags では索引を作りません",
     "  line %1, CTAGS_UNIVERSAL_ONLY: a ctags that is not Universal Ctags indexes nothing"},
    {Text::LineUniversalAny, "  %1 行目 CTAGS_UNIVERSAL_ONLY: 「%2」は 1 ではないので、拡張形式を出力するどの ctags でも索引を作ります",
     "  line %1, CTAGS_UNIVERSAL_ONLY: \"%2\" is not 1, so any ctags that writes the extended format indexes"},
    {Text::LineRankedOn, "  %1 行目 RANKED_LIST: ラベル検索の一覧は近い定義から並び、各行のコードを出します",
     "  line %1, RANKED_LIST: the label search lists the nearest definitions first, each with its line of code"},
    {Text::LineRankedOff, "  %1 行目 RANKED_LIST: 「%2」は 1 ではないので、ラベル検索の一覧は元の順と 4 列のままです",
     "  line %1, RANKED_LIST: \"%2\" is not 1, so the label search's list keeps its order and four columns"},
    {Text::LineCountDefault, "  %1 行目 %2: 「%3」は 1 から %4 までの数ではないので、既定の値を使います",
     "  line %1, %2: \"%3\" is not a number from 1 to %4, so the default applies"},
    {Text::LineUnknown,
     "  %1 行目 %2: 使わない行です (読むのは CONFIG_DIR、TEMP_DIR、CTAGS_JOBS、CTAGS_BATCH、CTAGS_UNIVERSAL_ONLY、"
     "KEEP_STATE、WATCH_CHANGES、RANKED_LIST だけで、大文字で書きます)",
     "  line %1, %2: not used (quivern reads CONFIG_DIR, TEMP_DIR, CTAGS_JOBS, CTAGS_BATCH, CTAGS_UNIVERSAL_ONLY, "
     "KEEP_STATE, WATCH_CHANGES and RANKED_LIST, in capitals)"},
    {Text::LineReplaced, " (%1 行目のほうが使われます)", " (line %1 overrides it)"},
    {Text::ConfigDirIs, "  プロジェクト設定のフォルダ: %1", "  Project configurations: %1"},
    {Text::ConfigDirFallback, "  プロジェクト設定のフォルダ: %1 (CONFIG_DIR がないので、データファイルと同じフォルダです)",
     "  Project configurations: %1 (there is no CONFIG_DIR, so the data folder)"},
    {Text::ConfigDirFallbackMissing,
     "  プロジェクト設定のフォルダ: %1 (CONFIG_DIR のフォルダ %2 がないので、データファイルと同じフォルダです)",
     "  Project configurations: %1 (the CONFIG_DIR folder %2 does not exist, so the data folder)"},
    {Text::TempDirIs, "  データファイルのフォルダ: %1", "  Data files: %1"},
    {Text::TempDirFallback, "  データファイルのフォルダ: %1 (TEMP_DIR がないので、一時フォルダです)",
     "  Data files: %1 (there is no TEMP_DIR, so the temporary folder)"},
    {Text::TempDirFallbackMissing, "  データファイルのフォルダ: %1 (TEMP_DIR のフォルダ %2 がないので、一時フォルダです)",
     "  Data files: %1 (the TEMP_DIR folder %2 does not exist, so the temporary folder)"},
    {Text::TempDirWarning,
     "  注意: システムの一時フォルダは掃除ツールに空にされることがあり、そのたびに最初の検索からやり直しになります "
     "(Linux カーネルほどのツリーでは数分かかります)。TEMP_DIR に専用のフォルダを書いてください。",
     "  Warning: clean-up tools empty the system temporary folder, and each time the first search starts over "
     "(minutes for a tree the size of the Linux kernel). Name a folder of your own with TEMP_DIR."},
    {Text::SavedWithMark,
     "  注意: %1 は UTF-8 (BOM 付き) で保存されています。BOM は読み飛ばしますが、quivern はファイルを ANSI "
     "(コードページ 932) として読みます。ANSI で保存し直してください",
     "  Warning: %1 is saved as UTF-8 with a byte order mark. quivern skips the mark, but reads the file as ANSI "
     "(code page 932): save it as ANSI"},
    {Text::SavedAsUtf8,
     "  %1 は UTF-8 で保存されています。quivern はファイルを ANSI (コードページ 932) として読むので、日本語のフォルダ名などは"
     "別の文字として読まれます",
     "  %1 is saved as UTF-8. quivern reads the file as ANSI (code page 932), so characters outside ASCII (a "
     "Japanese folder name, say) read as other characters"},

    {Text::ProjectsHeading, "プロジェクト設定 (%1)", "Project configurations in %1"},
    {Text::ProjectsNone, "  ありません (NAME.cfg のファイルが一つもありません)", "  none (no NAME.cfg file)"},
    {Text::ProjectsUnlisted, "  フォルダの中を読めません", "  the folder cannot be listed"},
    {Text::ProjectValid, "  %1.cfg: 基準フォルダ %2、対象のフォルダ %3 個", "  %1.cfg: base folder %2, folders listed: %3"},
    {Text::ProjectInvalid, "  %1.cfg: BASE_DIRECTORY のフォルダ「%2」がないので、このプロジェクトは選ばれません",
     "  %1.cfg: the BASE_DIRECTORY folder \"%2\" does not exist, so this project is never chosen"},

    {Text::FileHeading, "ファイル %1", "File %1"},
    {Text::FileMissing, "  このファイルはありません", "  it does not exist"},
    {Text::FileInProject, "  プロジェクト %1 のファイルです: %1.cfg にフォルダ %2 が載っています",
     "  belongs to project %1: %1.cfg lists its folder %2"},
    {Text::FileFolderMissing, "  フォルダ %1 がないので、どのプロジェクトにも属しません",
     "  its folder %1 does not exist, so it belongs to no project"},
    {Text::FileNoProject,
     "  どのプロジェクトにも属しません: フォルダ %1 を載せたプロジェクト設定がありません。このままでは、検索はこのフォルダの"
     "中だけを探します",
     "  belongs to no project: no project configuration lists its folder %1, so a search covers that folder alone"},
    {Text::FileParentListed,
     "  %1.cfg には %2 が載っていますが、その下のこのフォルダは載っていません (載っているフォルダだけが対象で、その下の"
     "フォルダは含まれません)。フォルダを varnosel の後で作ったのなら、%3 で varnosel をもう一度実行してください",
     "  %1.cfg lists %2 but not this folder below it (only the folders listed count, not their subfolders). If the "
     "folder is newer than the configuration, run varnosel again in %3"},
    {Text::FileNoPattern,
     "  このファイルの名前はプロジェクトのパターン %1 のどれにも合わないので、索引に入りません。ここにある定義は見つかりません",
     "  its name matches none of the project's patterns %1, so it is not indexed: no definition in it is found"},

    {Text::CtagsFound, "ctags: %1", "ctags: %1"},
    {Text::CtagsBesideHost,
     "  注意: quivern-host と同じフォルダにある ctags.exe です。秀丸エディタの中の quivern はこのフォルダを探さないので、"
     "PATH の通ったフォルダに置いてください",
     "  Warning: this ctags.exe is beside quivern-host; inside the editor quivern does not look there, so put it "
     "in a folder on PATH"},
    {Text::CtagsEditorFirst, "  (秀丸エディタの中では、秀丸エディタのフォルダに ctags.exe があればそちらが先に使われます)",
     "  (inside the editor, a ctags.exe in the editor's own folder would come first)"},
    {Text::CtagsNone,
     "ctags: ctags.exe が見つかりません (Windows のシステムフォルダと PATH を探しました。カレントフォルダは探しません)",
     "ctags: no ctags.exe found (quivern looks in the Windows system folders and on PATH, never in the current "
     "folder)"},
    {Text::CtagsVersion, "  バージョン: %1", "  version: %1"},
    {Text::CtagsNoVersion, "  --version に何も答えませんでした", "  it gave no answer to --version"},
    {Text::CtagsNotUniversal, "  注意: Universal Ctags ではありません", "  Warning: this is not Universal Ctags"},
    {Text::CtagsTags, "  %1 をプロジェクトのオプションで解析: 拡張形式のタグが %2 個",
     "  on %1 with the project's options: tags in the extended format: %2"},
    {Text::CtagsNoTags, "  %1 をプロジェクトのオプションで解析: 拡張形式のタグが出ませんでした。出力の最初の行: %2",
     "  on %1 with the project's options: no tag in the extended format; the first line it wrote: %2"},
    {Text::CtagsSilent, "  %1 をプロジェクトのオプションで解析: 何も出力しませんでした (定義のないファイルかもしれません)",
     "  on %1 with the project's options: no output (the file may define nothing)"},
    {Text::CtagsFailed, "  %1 をプロジェクトのオプションで解析: 正常に終わりませんでした (終了コード %2)",
     "  on %1 with the project's options: it did not end normally (exit code %2)"},
    {Text::CtagsNoLanguage,
     "  %1 をプロジェクトのオプションで解析: 何も出力しませんでした。ctags はこのファイルの言語を知りません (拡張子 %2 に"
     "言語を割り当てる --langmap がありません)。このファイルからは定義が得られません",
     "  on %1 with the project's options: no output. ctags knows no language for it (no --langmap gives the "
     "extension %2 a language), so it gives no definitions"},
    {Text::CtagsNoDefinitions,
     "  %1 をプロジェクトのオプションで解析: 何も出力しませんでした。ctags は %2 として読みましたが、定義がありません",
     "  on %1 with the project's options: no output. ctags reads it as %2 and finds no definition in it"},
    {Text::CtagsRefused,
     "  quivern.ini に CTAGS_UNIVERSAL_ONLY = 1 があるので、検索はこの ctags を使いません",
     "  quivern.ini says CTAGS_UNIVERSAL_ONLY = 1, so a search refuses this ctags"},
    {Text::CtagsOriginUnknown,
     "  データファイルのタグをどの ctags で作ったかの記録がありません。次の検索ですべてのファイルを索引し直します",
     "  there is no record of the ctags that made the stored tags: the next search indexes every file again"},
    {Text::CtagsOriginOther,
     "  データファイルのタグは別の ctags かオプションで作られています (%1、%2、オプション「%3」)。次の検索ですべての"
     "ファイルを索引し直します",
     "  the stored tags were made by another ctags or with other options (%1, %2, options \"%3\"): the next "
     "search indexes every file again"},

    {Text::DataHeading, "データファイル (%1)", "Data files in %1"},
    {Text::DataFile, "  %1  %2", "  %1  %2"},
    {Text::DataNone, "  まだありません。最初の検索で作られます (Linux カーネルほどのツリーで約 460 MB)",
     "  none yet: the first search makes them (about 460 MB for a tree the size of the Linux kernel)"},
    {Text::DataTotal, "  合計 %1", "  %1 in all"},
    {Text::DataFolderUnwritable, "  このフォルダにはファイルを作れません (書き込みが禁止されているか、空きがありません)",
     "  no file can be made in this folder (it cannot be written, or it is full)"},
    {Text::DataFileIsFolder, "  %1 はフォルダです。検索はこの名前のデータファイルを書けません",
     "  %1 is a folder: a search cannot write its data file of that name"},
    {Text::DataFileUnwritable, "  %1 に書き込めません (エラー %2)", "  %1 cannot be written (error %2)"},
    {Text::DataFileInUse, "  %1 は今ほかのプログラムが使っています (検索中の秀丸エディタかもしれません)",
     "  %1 is in use by another program just now (an editor that searches, perhaps)"},
    {Text::SizeBytes, "%1 バイト", "%1 bytes"},
    {Text::SizeKilobytes, "%1 KB", "%1 KB"},
    {Text::SizeMegabytes, "%1 MB", "%1 MB"},

    {Text::DllHeading, "quivern.dll: %1", "quivern.dll: %1"},
    {Text::DllMissing, "  ありません", "  it does not exist"},
    {Text::DllWidth, "  %1、バージョン %2", "  %1, version %2"},
    {Text::DllLoads, "  この %1の quivern-host で読み込めます", "  this %1 quivern-host loads it"},
    {Text::DllOtherWidth, "  %1の DLL なので、%2の quivern-host では読み込めません",
     "  it is %1, so this %2 quivern-host cannot load it"},
    {Text::DllLoadFailed, "  読み込めません (エラー %1)", "  it cannot be loaded (error %1)"},
    {Text::DllNoExport, "  %1 がありません。quivern.dll ではないか、古い版です",
     "  it has no export %1: it is not quivern.dll, or an old one"},
    {Text::DllVersionDiffers,
     "  注意: DLL のバージョン %1 は quivern-host のバージョン %2 と違います。このチェックは %2 の決まりで調べています",
     "  Warning: the DLL's version %1 is not this quivern-host's %2; this check follows %2"},

    {Text::ResultGood, "結果: %1 から検索できます。", "Result: a search from %1 can work."},
    {Text::ResultGoodNoFile, "結果: 設定に問題はありません。ファイルも指定すると、そこからの検索も調べます。",
     "Result: the set-up can work. Name a file as well to check a search from it."},
    {Text::ResultProblems, "結果: %1 からの検索は、このままではうまく動きません。",
     "Result: a search from %1 will not work as it should:"},
    {Text::ResultProblemsNoFile, "結果: 設定に問題があります。", "Result: the set-up has problems:"},
    {Text::FixFile, "%1 がありません。編集しているソースファイルのパスを指定してください。",
     "%1 does not exist: name a source file you edit."},
    {Text::FixProject,
     "ファイルがどのプロジェクトにも属しません。ソースツリーのいちばん上のフォルダで varnosel を実行し、できた NAME.cfg を "
     "%1 に置いてください。",
     "The file belongs to no project: run varnosel in the top folder of its source tree and put the NAME.cfg it "
     "writes into %1."},
    {Text::FixLineFolder,
     "quivern.ini の %1 行目: CONFIG_DIR のフォルダ %2 がありません。NAME.cfg を置いたフォルダを書いてください (まだ"
     "なければ作ってください)。",
     "Line %1 of quivern.ini: the CONFIG_DIR folder %2 does not exist. Write the folder that holds your NAME.cfg "
     "files (or create it)."},
    {Text::FixLineQuotedBackslash,
     "quivern.ini の %1 行目: 閉じる二重引用符の前の「\\」を消してください (「\\\"」と書くと引用符が閉じません)。",
     "Line %1 of quivern.ini: remove the backslash before the closing double quote (\\\" does not close the "
     "quotes)."},
    {Text::FixLineKeyCase, "quivern.ini の %1 行目: キーを大文字で %2 と書いてください。",
     "Line %1 of quivern.ini: write the key in capitals, %2."},
    {Text::FixEncoding, "%1 を ANSI で保存し直してください (メモ帳なら「名前を付けて保存」で文字コードに ANSI を選びます)。",
     "Save %1 as ANSI (in Notepad: Save As, with the encoding ANSI)."},
    {Text::FixPattern,
     "%1 の FILE_PATTERNS に %2 を加えてください (C として読ませるなら、CTAGS_OPTION の --langmap にもその拡張子を"
     "加えてください)。",
     "Add %2 to FILE_PATTERNS in %1 (and, to have it read as C, its extension to the --langmap of CTAGS_OPTION)."},
    {Text::FixLangmap,
     "%1 の CTAGS_OPTION で拡張子 %2 に言語を割り当ててください (C なら --langmap=c:+%2 を加えます)。",
     "Give the extension %2 a language in the CTAGS_OPTION of %1 (for C, add --langmap=c:+%2)."},
    {Text::FixCtagsMissing,
     "Windows 版の Universal Ctags を入れ、ctags.exe のあるフォルダを PATH に加えてから、秀丸エディタとこのコマンド"
     "プロンプトを起動し直してください。",
     "Install Universal Ctags for Windows, add the folder of its ctags.exe to PATH, then restart the editor and "
     "this console."},
    {Text::FixCtagsFormat,
     "%1 は拡張形式のタグを出力しません。Universal Ctags を使い、プロジェクト設定の CTAGS_OPTION に --format=1 などが"
     "あれば外してください。",
     "%1 writes no tags in the extended format: use Universal Ctags, and remove options such as --format=1 from "
     "the project's CTAGS_OPTION."},
    {Text::FixCtagsVersion, "%1 は Universal Ctags ではありません。Windows 版の Universal Ctags を PATH の前のほうに置いてください。",
     "%1 is not Universal Ctags: put Universal Ctags for Windows earlier on PATH."},
    {Text::FixDll, "アーカイブの x86 と x64 のフォルダを、中身ごと %1 にコピーしてください。",
     "Copy the x86 and x64 folders of the archive, with everything in them, into %1."},
    {Text::FixDllWidth,
     "quivern.dll と quivern-host.exe は同じフォルダ (x86 か x64) のものを組にして使ってください。秀丸エディタは "
     "32 ビット版なら x86、64 ビット版なら x64 の DLL を読み込みます (マクロが自分で選びます)。",
     "Use quivern.dll and quivern-host.exe of the same folder (x86 or x64). The 32-bit editor loads the x86 DLL, "
     "the 64-bit one the x64 DLL (the macros choose it themselves)."},
    {Text::FixDataFolder,
     "データファイルのフォルダ %1 にファイルを作れません。書き込めて空きのあるフォルダを TEMP_DIR に書くか、空きを作って"
     "ください。",
     "No file can be made in the data folder %1: name a folder with room that can be written in TEMP_DIR, or make "
     "room."},
    {Text::FixDataFile, "%1 に書き込めません。読み取り専用をやめるか、このファイルを消してください (次の検索で作り直されます)。",
     "%1 cannot be written: make it writable, or delete it (the next search makes it again)."},
    {Text::FixDataFileIsFolder, "%1 はフォルダです。別の場所に移すか、消してください。",
     "%1 is a folder: move it elsewhere or delete it."},
};

// Searches from the top and compares the Text value itself, so the rows may stand in any order and
// need not follow the enumeration. If two rows had the same Text, the first would win and the
// second would never be shown. The pointer returned leads into the static table and stays valid;
// the caller must still check it for null.
const Wording* Find(Text text) {
    for (const Wording& wording : kWordings) {
        if (wording.text == text) return &wording;
    }
    // Reached when a Text value has no row. The compiler does not notice such a gap, so a new
    // value needs its row added to kWordings by hand.
    return nullptr;
}

}  // namespace

std::string Say(Language language, Text text, std::initializer_list<std::string> arguments) {
    const Wording* wording = Find(text);
    // A message without a row becomes an empty string instead of a failure, so a forgotten row
    // shows up only as missing output.
    if (wording == nullptr) return std::string();
    // Every language value other than Japanese gets the English text. The copy into a std::string
    // provides the length that the loop needs to look one byte ahead.
    const std::string pattern = language == Language::Japanese ? wording->japanese : wording->english;
    std::string said;
    // One pass over the pattern, never over the result: an argument is appended whole and not
    // searched for places. A folder named "a%2b" therefore appears as it is, even when there is a
    // second argument. Replacing place after place in the finished string would alter such a name.
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // The digit counts from 1 and the arguments from 0: "%1" gives 0 and "%3" gives 2. A byte
        // below "1" makes the difference negative, which size_t turns into a huge number: "%0"
        // gives -1 and "%%" gives -12, and both then fail the range test below. On the last byte
        // there is nothing to look at, so the index is set to the argument count, which fails the
        // same test. The index is worked out for every byte but matters only after a "%".
        const size_t index = i + 1 < pattern.size() ? size_t(pattern[i + 1] - '1') : arguments.size();
        // One comparison covers both a place without an argument and a "%" that begins no place;
        // in either case the sign is copied as text. With two arguments "%3" stays visible as
        // "%3", and "100% of" needs no escape. There is no escape for a literal "%1" either: it is
        // replaced whenever there is an argument. Only one digit is read, so "%10" gives the first
        // argument followed by "0".
        if (c == '%' && index < arguments.size()) {
            // An initializer_list has no subscript operator, hence the step from begin(). The test
            // above keeps the index below the size, so the iterator never reaches the end.
            // Arguments the pattern does not mention are dropped without notice.
            said += *std::next(arguments.begin(), index);
            // Skips the digit, while the loop's own step passes the "%". Without this the digit
            // would be printed after the argument: "3" put in for "%1" would read "31".
            ++i;
        } else {
            // Copies a single byte. The two bytes of a Japanese character arrive in consecutive
            // rounds and stay next to each other, because nothing is inserted except at a "%".
            said += c;
        }
    }
    return said;
}
