// Windows' error codes (GetLastError) as the errno values that the file layer and the
// tools word alike on every system (built on Windows only).
#pragma once

// The errno value of a Windows error code: EIO for any the map does not name.
int ErrnoOfWindowsError(unsigned long error);
