// The message sender's program-wide objects.
#pragma once

#include <string>

class CEnv;
class TfWirepost;

// The program's environment, made first by the entry and never deleted.
extern CEnv* AppEnv;
// The command-line tail, set once by the entry after the window exists; read when the
// window shows.
extern std::string CommandLineText;
// The one window.
extern TfWirepost* fWirepost;
