// Compiled with the execution character set CP932 (ui/CMakeLists.txt): the Japanese
// message reaches the message box in the code page it shows.
#include "ui/listing.h"

#include <windows.h>

#include "extract/tags_origin.h"
#include "paths/path.h"
#include "ui/user_language.h"

namespace {

const char kCtagsError[] = "ctags.exe error";

// Which ctags was refused and what to do, in the user's language. Its version line is
// asked again: this happens once, when the search has stopped.
std::string RefusedCtagsText(const TagConfig& config) {
    TagsOrigin found;
    IdentifyCtags(TagsOrigin(), config.dataDir, found);
    const CtagsIdentity& ctags = found.ctags;
    const std::string program = ctags.program.empty() ? std::string("ctags.exe") : ctags.program;
    std::string folder = DirectoryOf(program);
    if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
    const std::string version = ctags.version.empty() ? std::string("-") : ctags.version;
    if (UserLanguage() == Language::Japanese) {
        return std::string(kCtagsError) + "\n\n" + program + " は Universal Ctags ではないので、索引を作りませんでした"
               " (--version の答え: " + version + ")。\n\nUniversal Ctags の ctags.exe に置き換えるか、Universal Ctags "
               "のフォルダを環境変数 Path で " + folder + " より前に書いてください。そのあと秀丸エディタを起動し直して"
               "ください。";
    }
    return std::string(kCtagsError) + "\n\n" + program + " is not Universal Ctags (its --version says: " + version +
           "), so nothing was indexed.\n\nReplace it with the ctags.exe of Universal Ctags, or put the folder of "
           "Universal Ctags before " + folder + " in the Path variable; then restart the editor.";
}

}  // namespace

void ReportSearchEnd(UCProgressDialog& progress, const TagConfig& config, SearchEnd end) {
    if (end != SearchEnd::CtagsNotStarted && end != SearchEnd::CtagsRefused) return;
    const std::string text = end == SearchEnd::CtagsRefused ? RefusedCtagsText(config) : std::string(kCtagsError);
    ::MessageBoxA(progress.MessageOwner(), text.c_str(), nullptr, MB_ICONERROR | MB_SETFOREGROUND);
}

// The message comes before the progress display goes, where the search met the failure.
bool EndSearch(UCProgressDialog& progress, const TagConfig& config, SearchEnd end) {
    ReportSearchEnd(progress, config, end);
    progress.Finish();
    return end == SearchEnd::Done;
}
