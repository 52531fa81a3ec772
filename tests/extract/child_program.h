// Where the test programs find capture_child.exe: built beside them.
#pragma once

#include <string>

#include "paths/path.h"

inline std::string ChildPath() { return ProgramDirectory() + "capture_child.exe"; }
