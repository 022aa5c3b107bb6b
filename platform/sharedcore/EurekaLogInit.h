// Hand-off of the environment to the crash-report stand-in inside this library.
// InitEurekaLogInSharedcoreDLL (declared in CEnv.h) records the environment; the crash
// reporter reads it back through SharedcoreCrashEnv().
#pragma once

class CEnv;

// The environment last given to InitEurekaLogInSharedcoreDLL, or null.
CEnv* SharedcoreCrashEnv();
