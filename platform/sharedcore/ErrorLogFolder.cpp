/*
 * Picks the log folder: the program folder when the mode says so or when a throwaway subfolder can
 * be made there, else the per-user fallback, which is created before it is returned.
 */
#include "ErrorLogFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include "CEnv.h"

std::string ChooseErrorLogFolder(CEnv* env) {
  if (env->LogLocationMode == 2) return env->ProgramFolder;
  std::string probe = env->ProgramFolder + "/qwertyuiop";
  if (::mkdir(probe.c_str(), 0777) == 0) {
    ::rmdir(probe.c_str());
    return env->ProgramFolder;
  }
  env->GetShellFolders();
  std::string folder = FallbackErrorLogFolder(*env);
  CEnv::CreateDirectoryTree(folder);
  return folder;
}

std::string FallbackErrorLogFolder(const CEnv& env) {
  return CEnv::ShellFolderPath() + "/Movrani/Error Logs/" + env.AppName;
}
