// varnosel config_file [file_pattern]: writes the project configuration of the
// current directory's tree. Exit code 1 when nothing useful was written; the file then
// keeps what it held before, and a missing one is not created. An existing file keeps
// the [Settings] lines that varnosel does not write itself; on success one line says
// what was written, and one line each what was kept or replaced of the earlier file.
// varnosel --version: prints the version and exits with 0.
#include <cstdio>
#include <string>

#include "generator.h"
#include "text/text_file.h"
#include "win/file.h"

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

// The extensions of the argument, or false, with a line on standard error, when a
// piece of it is no extension (such as "*.c;*.h", the form the configuration shows).
bool ReadExtensions(const std::string& argument, ExtensionList& extensions) {
    SplitPatterns(extensions, argument);
    for (const std::string& extension : extensions) {
        if (IsExtension(extension)) continue;
        std::fprintf(stderr,
                     "\"%s\" is not a list of extensions: write them one after the other, each after a dot, "
                     "with no blank, as .c.h or .c.h.S; nothing was written\n",
                     argument.c_str());
        return false;
    }
    return true;
}

// The configuration that the new one replaces: empty when there is none. False when a
// file is there that cannot be read, since what the user added to it would be lost.
bool ReadEarlierConfig(const std::string& configFile, std::string& text) {
    const DWORD attributes = ::GetFileAttributesA(configFile.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    std::string bytes;
    if (!win::ReadWholeFile(configFile, bytes)) return false;
    text = ReadAllText(bytes);
    return true;
}

void SayWritten(const std::string& configFile, const GeneratedConfig& config) {
    std::printf("\"%s\" written: %u folders\n", configFile.c_str(), static_cast<unsigned>(config.folders));
    for (const std::string& line : config.earlier.kept) std::printf("kept from the earlier file: %s\n", line.c_str());
    for (const std::string& line : config.earlier.replaced) std::printf("replaced: %s\n", line.c_str());
}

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
    if (argc > 3) {
        std::fprintf(stderr,
                     "\"%s\" is one argument too many: give the extensions as one argument, as .c.h; nothing was "
                     "written\n",
                     argv[3]);
        return 1;
    }
    ExtensionList extensions;
    if (!ReadExtensions(argc > 2 ? argv[2] : "", extensions)) return 1;
    std::string earlierText;
    GeneratedConfig config;
    if (!ReadEarlierConfig(configFile, earlierText)) {
        std::fprintf(stderr, "\"%s\" file open error\n", configFile.c_str());
        return 1;
    }
    if (!GenerateConfig(config, extensions, earlierText)) return 1;
    // The whole text replaces the old file at once, its lines ending with CR LF on disk.
    if (!WriteTextFile(configFile, config.text)) {
        std::fprintf(stderr, "\"%s\" file open error\n", configFile.c_str());
        return 1;
    }
    SayWritten(configFile, config);
    return 0;
}
