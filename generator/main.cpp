// varnosel config_file [file_pattern]: writes the project configuration of the
// current directory's tree. Exit code 1 when nothing useful was written; the file then
// keeps what it held before, and a missing one is not created.
// varnosel --version: prints the version and exits with 0.
#include <cstdio>
#include <string>

#include "generator.h"
#include "text/text_file.h"

namespace {

// The two description lines are Japanese in code page 932, written as bytes so that
// the compiler's source character set plays no part:
//   "     config_file : 作成するコンフィギュレーションファイル名"
//   "     file_pattern : Cソースのファイルパターン(.c.h 等)"
const char kUsage[] =
    "Usage:\n"
    "  varnosel config_file [file_pattern]\n"
    "     config_file : "
    "\x8d\xec\x90\xac\x82\xb7\x82\xe9\x83\x52\x83\x93\x83\x74\x83\x42\x83\x4d\x83\x85\x83\x8c"
    "\x81\x5b\x83\x56\x83\x87\x83\x93\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\n"
    "     file_pattern : "
    "C\x83\x5c\x81\x5b\x83\x58\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x83\x70\x83\x5e\x81\x5b"
    "\x83\x93(.c.h \x93\x99)\n";

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string configFile = argv[1];
    if (argc == 2 && configFile == "--version") {
        std::puts("varnosel " QUIVERN_VERSION);
        return 0;
    }
    const std::string extensionArgument = argc > 2 ? argv[2] : "";
    std::string text;
    if (!GenerateConfig(text, extensionArgument)) return 1;
    // The whole text replaces the old file at once, its lines ending with CR LF on disk.
    if (!WriteTextFile(configFile, text)) {
        std::fprintf(stderr, "\"%s\" file open error\n", configFile.c_str());
        return 1;
    }
    return 0;
}
