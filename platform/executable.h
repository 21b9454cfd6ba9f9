// The running program's executable: its path, its folder, and the caption its name gives.
#pragma once

#include <string>
#include <string_view>

// Path of the running executable in UTF-8 with '/' between folders, links resolved;
// "" when the system cannot tell. One per system: executable_<system>.cpp.
std::string ExecutablePath();

// Directory of the running executable (its real path, links resolved), no trailing '/'.
std::string ExecutableDirectory();

// The initial caption: the file name without its directory and without its last
// extension ("my.scene.exe" gives "my.scene"), cut to 127 characters.
std::string CaptionFromExecutableName(std::string_view path);

// The initial caption of the running program.
std::string ExecutableCaption();
