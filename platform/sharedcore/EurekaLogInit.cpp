/*
 * Keeps the last environment and one listener in atomics, so any thread may store or read them;
 * each hand-off stores the environment before calling the listener.
 */
#include "EurekaLogInit.h"

#include <atomic>

#include "CEnv.h"

namespace {
std::atomic<CEnv*> g_crashEnv{nullptr};
std::atomic<CrashEnvListener> g_listener{nullptr};
}  // namespace

void InitEurekaLogInSharedcoreDLL(CEnv* env) {
  g_crashEnv.store(env);
  if (CrashEnvListener listener = g_listener.load()) listener(env);
}

CEnv* SharedcoreCrashEnv() { return g_crashEnv.load(); }

void SetCrashEnvListener(CrashEnvListener listener) { g_listener.store(listener); }
