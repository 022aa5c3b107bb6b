/*
 * Storage for the shared globals; the pointers start null until set.
 */
#include "WirepostGlobals.h"

CEnv* AppEnv = nullptr;
std::string CommandLineText;
TfWirepost* fWirepost = nullptr;
