// Starts a document through the desktop, as the shell's "open" would: Command is a file
// beside the program or in the install's data folder (a relative path is looked for in
// the program's folder, then in the installed layout, InstallLayout.h) or an absolute
// path. Execute shows nothing to the user; it returns whether a program opens the
// document. The desktop is asked only when the file is there and a program registered
// with the desktop (a desktop entry naming the file's type) would open it; otherwise
// Execute says on standard error, in one line, why nothing opens.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class TLMDStarter : public QObject {
  Q_OBJECT

 public:
  explicit TLMDStarter(QObject* owner = nullptr);

  QString Command;                      // the document to open
  QString Verb = QStringLiteral("open");
  QString Parameters;                   // not used by "open" on a document
  QString StartDir;                     // not used by "open" on a document
  bool Wait = false;                    // the desktop never waits

  // The full path Execute opens.
  QString Target() const;
  bool Execute();

  // The desktop entry (its desktop file id, "xchm.desktop") of the program that opens
  // the file at path, after the freedesktop rules: the user's and the system's
  // mimeapps.list (defaults, added and removed associations), then the desktop entries
  // of the applications folders that name the file's type; an entry whose program is
  // not installed does not count. Empty when there is none.
  static QString ViewerFor(const QString& path);

  // Replaces the desktop for tests (null restores it); receives the full path.
  static void SetOpener(std::function<bool(const QString&)> opener);
};
