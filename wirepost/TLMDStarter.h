// Starts a document through the desktop, as the shell's "open" would: Command is a file
// beside the program (relative paths are taken from the program's folder) or an
// absolute path. Execute reports nothing to the user; it returns whether the desktop
// took the request.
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

  // Replaces the desktop for tests (null restores it); receives the full path.
  static void SetOpener(std::function<bool(const QString&)> opener);
};
