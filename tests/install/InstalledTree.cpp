/*
 * Installs the build once per test process and moves the result away, then lets tests run programs
 * from it. The constructor runs cmake --install into a staging DESTDIR and renames that folder to
 * Root()/moved, recording any failure in error_ instead of throwing, so each test checks Error()
 * before touching the tree. Run starts a program with a time limit and collects its output.
 * CleanEnvironment is the default environment for Run and for the install itself.
 */
#include "InstalledTree.h"

#include <QProcess>
#include <cstdio>
#include <filesystem>

#include "TestEnv.h"

const InstalledTree& InstalledTree::Get() {
  // A function-local static: it is built on the first call, and every later call returns the same
  // tree.
  static const InstalledTree tree;
  return tree;
}

QProcessEnvironment InstalledTree::CleanEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Without these variables, a started program can find its helpers and libraries only through the
  // installed layout.
  for (const char* name : {"MOVRANI_CRASH_REPORTER", "MOVRANI_REGEDIT", "MOVRANI_SENDMAIL", "LD_LIBRARY_PATH"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  return env;
}

InstalledTree::Result InstalledTree::Run(const std::string& program, const QStringList& args, int timeoutMs,
                                         const QProcessEnvironment& env) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(testenv::Root()));
  p.start(QString::fromStdString(program), args);
  Result r;
  // A program that never starts leaves exit code -1 and no output.
  if (!p.waitForStarted(timeoutMs)) return r;
  // On timeout the process is killed and briefly reaped, and the output is dropped.
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(5000);
    return r;
  }
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  // A crash keeps exit code -1 even though a code may still be readable.
  if (p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
  return r;
}

InstalledTree::InstalledTree() {
  const std::string stage = testenv::MakeDir("stage");
  QProcessEnvironment env = CleanEnvironment();
  // cmake prefixes every install path with DESTDIR, so /usr/bin lands in stage/usr/bin.
  env.insert(QStringLiteral("DESTDIR"), QString::fromStdString(stage));
  // The one component every install rule belongs to: the same files as a plain
  // "cmake --install", but the build's own install_manifest.txt stays as it is.
  const Result r = Run(CMAKE_COMMAND_PATH,
                       {QStringLiteral("--install"), QStringLiteral(TALLIVEX_BUILD_DIR), QStringLiteral("--prefix"),
                        QStringLiteral("/usr"), QStringLiteral("--component"), QStringLiteral(TALLIVEX_INSTALL_COMPONENT)},
                       300000, env);
  if (r.exitCode != 0) {
    error_ = "cmake --install failed (" + std::to_string(r.exitCode) + "): " + r.out + r.err;
    return;
  }
  // root_ is set even if the rename then fails; error_ tells the tests not to use it.
  root_ = testenv::Root() + "/moved";
  std::error_code ec;
  std::filesystem::rename(stage, root_, ec);
  if (ec) error_ = "cannot move the installed tree: " + ec.message();
}
