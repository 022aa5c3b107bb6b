// Hand-off of the environment to the crash-report stand-in inside this library.
// InitEurekaLogInSharedcoreDLL (declared in CEnv.h) records the environment (null lets
// go of it before it is deleted); the crash reporter reads it back through
// SharedcoreCrashEnv() and is told of every hand-off through its listener.
#pragma once

class CEnv;

// The environment last given to InitEurekaLogInSharedcoreDLL, or null.
CEnv* SharedcoreCrashEnv();

// Called after every InitEurekaLogInSharedcoreDLL with the environment given.
using CrashEnvListener = void (*)(CEnv* env);
void SetCrashEnvListener(CrashEnvListener listener);
