// Runs a child process without a console window, with an empty standard input and
// its standard output and error joined into one pipe, and collects everything it
// writes until it closes that pipe.
#pragma once

#include <vector>

// Starts the child and appends every byte it writes to `output`, in the order written.
// `commandLine` is the whole command line, program name first; CreateProcessA may
// write into it. Without `applicationName` the program is the command line's first
// token, found by CreateProcessA's own search; with it, that file is run and the
// command line is passed unchanged.
// True once the child has started and its output has ended, whatever its exit code;
// false (output untouched) when a pipe or the child could not be set up.
bool RunAndCapture(char* commandLine, std::vector<char>& output, const char* applicationName = nullptr);

// Where the text of a failed set-up step goes. It is deliberately dropped: the user
// sees only the caller's message for a false result.
void ReportDiagnostic(const char* text);
