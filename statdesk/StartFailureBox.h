// A failure before the console's guarded start (the environment, the settings object or
// the diagnostic set-up cannot be made) is told on standard error and, when there is a
// display, in a message box that the user closes. Without a display (none named, or the
// offscreen and minimal platforms) only standard error tells it.
#pragma once

#include <string>

void ShowStartFailure(int& argc, char** argv, const std::string& message);
