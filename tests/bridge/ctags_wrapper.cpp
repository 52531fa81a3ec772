// A ctags.exe for the tests that runs another ctags (the bridge, or the Windows ctags)
// and can misbehave on purpose for one file. It never makes up a tag: what it prints
// is what the ctags it runs printed, or a part of it.
//   QUIVERN_WRAPPED_CTAGS  the ctags.exe to run, with the same arguments
//   QUIVERN_WRAPPER_FILE   a text; a run one of whose files contains it misbehaves
//   QUIVERN_WRAPPER_MODE   what it then does:
//     crash   prints the first half of the output and ends as a crashed program does
//     hang    prints the first half of the output and never ends
//     flood   prints the output, then bytes that are no tags, without end
//     fail    prints an error message instead of the output and exits with 1
// Every run appends a line with its files to QUIVERN_CTAGS_LOG, if set; `--version` is
// passed on and logged in QUIVERN_VERSION_LOG instead, if set.
#include <windows.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "extract/capture.h"

namespace {

// What a crashed program's exit code says: an access violation.
const DWORD kCrashedExitCode = 0xC0000005;

std::string Environment(const char* name) {
    char value[32768];
    const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

bool Misbehaves(const std::vector<std::string>& files) {
    const std::string marker = Environment("QUIVERN_WRAPPER_FILE");
    if (marker.empty()) return false;
    for (const std::string& file : files) {
        if (file.find(marker) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

int main() {
    const std::string arguments = ArgumentsOf(::GetCommandLineA());
    std::string options;
    std::vector<std::string> files;
    const bool version = IsVersionQuestion(arguments);
    if (!version && !SplitFiles(arguments, options, files)) return 2;
    if (!version) AppendLog(files);
    if (version) AppendVersionLog();
    const std::string wrapped = Environment("QUIVERN_WRAPPED_CTAGS");
    if (wrapped.empty()) return 3;

    // The runs are logged here; the bridge behind must not log them a second time.
    ::SetEnvironmentVariableA("QUIVERN_CTAGS_LOG", nullptr);
    std::string commandLine = "\"" + wrapped + "\"" + arguments;
    std::vector<char> output;
    DWORD exitCode = 0;
    CaptureSettings settings;
    settings.applicationName = wrapped.c_str();
    if (RunAndCapture(&commandLine[0], output, settings, &exitCode) != CaptureEnd::Finished) return 4;

    const std::string mode = Misbehaves(files) ? Environment("QUIVERN_WRAPPER_MODE") : std::string();
    const std::string all(output.data(), output.size());
    if (mode == "fail") {
        WriteAllToStdout("ctags: cannot do this on purpose\n");
        return 1;
    }
    if (mode == "crash" || mode == "hang") {
        WriteAllToStdout(all.substr(0, all.size() / 2));
        if (mode == "hang") ::Sleep(INFINITE);
        ::ExitProcess(kCrashedExitCode);
    }
    WriteAllToStdout(all);
    if (mode == "flood") {
        const std::string junk(65536, 'x');
        while (WriteAllToStdout(junk)) {
        }
    }
    return static_cast<int>(exitCode);
}
