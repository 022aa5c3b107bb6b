#include "EurekaLogInit.h"

#include <atomic>

#include "CEnv.h"

namespace {
std::atomic<CEnv*> g_crashEnv{nullptr};
}

void InitEurekaLogInSharedcoreDLL(CEnv* env) { g_crashEnv.store(env); }

CEnv* SharedcoreCrashEnv() { return g_crashEnv.load(); }
