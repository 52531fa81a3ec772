// Another program under the name ctags.exe, as a user may have one earlier on the path:
// asked for its version it names another ctags, and for any file it writes a line that
// is no tag and says it succeeded. The library must not take that for files without
// tags for good.
#include <windows.h>

#include <string>

#include "command_line.h"

int main() {
    if (IsVersionQuestion(ArgumentsOf(::GetCommandLineA()))) {
        WriteAllToStdout("Exuberant Ctags 5.8, Copyright (C) 1996-2009 Darren Hiebert\n");
        return 0;
    }
    WriteAllToStdout("ctags: Warning: nothing to do here\n");
    return 0;
}
