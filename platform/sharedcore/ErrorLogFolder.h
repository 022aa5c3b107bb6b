// The folder of a program's log and diagnostic files.
//
// env->LogLocationMode 2: env->ProgramFolder, without any probe. Otherwise a write probe:
// the folder ProgramFolder + "/qwertyuiop" is created and at once removed; when that
// works the answer is ProgramFolder, when it fails for any reason (a folder of that name
// already there included) env->GetShellFolders() is called and the answer is
// ShellFolder + "/Movrani/Error Logs/" + AppName, created with CreateDirectoryTree (its
// outcome is not looked at). No trailing separator.
#pragma once

#include <string>

class CEnv;

std::string ChooseErrorLogFolder(CEnv* env);

// The per-user fallback folder: the shell folder (as GetShellFolders finds it) +
// "/Movrani/Error Logs/" + AppName. env is not changed and the folder not created.
std::string FallbackErrorLogFolder(const CEnv& env);
