/*
 * Opens a document through the desktop, or through a test opener when one is set. Before asking
 * the desktop, Execute looks for a viewer by the freedesktop rules: it builds the XDG folder
 * lists, indexes each desktop entry by id, and reads every mimeapps.list. It counts an entry only
 * when its program is on disk or on PATH. The key-file parsing is minimal: bracketed groups,
 * key=value lines and ';' lists.
 */
#include "TLMDStarter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>
#include <cstdio>
#include <map>

#include "InstallLayout.h"

namespace {

// A function-local static shared by every TLMDStarter; while it holds no function, Execute goes to
// the desktop.
std::function<bool(const QString&)>& Opener() {
  static std::function<bool(const QString&)> opener;
  return opener;
}

// An XDG base folder list: the user's folder (from its variable, else under the home
// folder), then the system's (from their variable, else the defaults).
QStringList XdgFolders(const char* homeVariable, const QString& homeDefault, const char* dirsVariable,
                       const QString& dirsDefault) {
  QStringList folders;
  const QString home = qEnvironmentVariable(homeVariable);
  // An unset or relative home variable is ignored; with XDG_DATA_HOME unset, the user's folder is
  // $HOME/.local/share.
  folders << (QDir::isAbsolutePath(home) ? home : QDir::homePath() + "/" + homeDefault);
  QString dirs = qEnvironmentVariable(dirsVariable);
  if (dirs.isEmpty()) dirs = dirsDefault;
  for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    if (QDir::isAbsolutePath(dir)) folders << dir;
  }
  return folders;
}

// The values of one group of a desktop-entry style file, by key.
using Group = std::map<QString, QString>;

std::map<QString, Group> ReadGroups(const QString& path) {
  std::map<QString, Group> groups;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
  QTextStream in(&file);
  Group* group = nullptr;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // A repeated group header reopens the same map, so its keys join the earlier ones; lines
      // before any header are dropped while group is null.
      group = &groups[line.mid(1, line.size() - 2)];
      continue;
    }
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // emplace keeps a repeated key's first value, and eq > 0 skips lines without a key, such as
    // "=x".
    if (group && eq > 0) group->emplace(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
  }
  return groups;
}

QStringList List(const Group& group, const QString& key) {
  auto it = group.find(key);
  return it == group.end() ? QStringList() : it->second.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// A program named by a desktop entry's Exec or TryExec is there: an executable file at
// that path, or on PATH.
bool ProgramInstalled(QString command) {
  command = command.trimmed();
  // A quoted command keeps the text inside the quotes; otherwise the first word counts, so "xchm
  // %f" checks xchm.
  if (command.startsWith(QLatin1Char('"'))) command = command.mid(1, command.indexOf(QLatin1Char('"'), 1) - 1);
  else command = command.section(QLatin1Char(' '), 0, 0);
  if (command.isEmpty()) return false;
  if (QDir::isAbsolutePath(command)) {
    QFileInfo info(command);
    return info.isFile() && info.isExecutable();
  }
  return !QStandardPaths::findExecutable(command).isEmpty();
}

// The application entry of a desktop file, when its program is installed.
bool UsableEntry(const Group& entry) {
  auto value = [&entry](const char* key) {
    auto it = entry.find(QLatin1String(key));
    return it == entry.end() ? QString() : it->second;
  };
  // A missing key reads as empty, so an entry without Type=Application is never usable.
  if (value("Type") != QLatin1String("Application") || value("Hidden") == QLatin1String("true")) return false;
  if (!value("TryExec").isEmpty() && !ProgramInstalled(value("TryExec"))) return false;
  return ProgramInstalled(value("Exec"));
}

}  // namespace

TLMDStarter::TLMDStarter(QObject* owner) : QObject(owner) {}

void TLMDStarter::SetOpener(std::function<bool(const QString&)> opener) { Opener() = std::move(opener); }

QString TLMDStarter::Target() const {
  if (QDir::isAbsolutePath(Command)) return Command;
  return QString::fromStdString(InstallLayout::Find(InstallLayout::Kind::Data, Command.toStdString()));
}

QString TLMDStarter::ViewerFor(const QString& path) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  // Aliases join the type's name, so an association written under an alias still matches.
  QSet<QString> types{type.name()};
  for (const QString& alias : type.aliases()) types.insert(alias);
  auto names = [&types](const QStringList& list) {
    for (const QString& t : list) {
      if (types.contains(t)) return true;
    }
    return false;
  };

  // Every application entry by its desktop file id; the first folder that has an id wins.
  const QStringList data = XdgFolders("XDG_DATA_HOME", ".local/share", "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  std::vector<std::pair<QString, Group>> entries;
  QSet<QString> seen;
  for (const QString& folder : data) {
    const QString applications = folder + "/applications";
    QDirIterator it(applications, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      // The id is the path below applications with '/' as '-', so kde/app.desktop gives
      // kde-app.desktop; folders run user first, so the user's file with an id hides the system's.
      QString id = QDir(applications).relativeFilePath(file);
      id.replace(QLatin1Char('/'), QLatin1Char('-'));
      if (seen.contains(id)) continue;
      seen.insert(id);
      // A file without a Desktop Entry group gives an empty group, which UsableEntry always
      // rejects.
      entries.emplace_back(id, ReadGroups(file)[QStringLiteral("Desktop Entry")]);
    }
  }
  auto usable = [&entries](const QString& id) {
    for (const auto& [entryId, entry] : entries) {
      if (entryId == id) return UsableEntry(entry);
    }
    return false;
  };

  // mimeapps.list: the user's configuration, the system's, then those of the data folders.
  QStringList lists;
  for (const QString& folder : XdgFolders("XDG_CONFIG_HOME", ".config", "XDG_CONFIG_DIRS", "/etc/xdg"))
    lists << folder + "/mimeapps.list";
  for (const QString& folder : data) lists << folder + "/applications/mimeapps.list";
  std::vector<std::map<QString, Group>> associations;
  for (const QString& list : lists) associations.push_back(ReadGroups(list));

  auto ids = [&types](const Group& group) {
    QStringList found;
    for (const auto& [key, value] : group) {
      if (types.contains(key)) found << value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return found;
  };
  for (auto& groups : associations) {
    // Defaults go list by list, so the user's configuration wins over the system's; an id whose
    // program is missing is skipped rather than ending the search.
    for (const QString& id : ids(groups[QStringLiteral("Default Applications")])) {
      if (usable(id)) return id;
    }
  }
  QSet<QString> removed;
  for (auto& groups : associations) {
    // A removal covers additions in its own list and in every later one; usable additions from
    // earlier lists have already returned.
    for (const QString& id : ids(groups[QStringLiteral("Removed Associations")])) removed.insert(id);
    for (const QString& id : ids(groups[QStringLiteral("Added Associations")])) {
      if (!removed.contains(id) && usable(id)) return id;
    }
  }
  for (const auto& [id, entry] : entries) {
    // Last comes any entry whose MimeType list names the type, in discovery order, unless it was
    // removed.
    if (!removed.contains(id) && names(List(entry, QStringLiteral("MimeType"))) && UsableEntry(entry)) return id;
  }
  return QString();
}

bool TLMDStarter::Execute() {
  if (Command.isEmpty()) return false;
  const QString target = Target();
  // With a test opener the file need not exist, and the opener's answer is the result.
  if (Opener()) return Opener()(target);

  QString problem;
  if (!QFileInfo::exists(target)) {
    problem = QStringLiteral("there is no such file");
  } else if (ViewerFor(target).isEmpty()) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(target);
    problem = QStringLiteral("no program for %1 (%2) is registered with the desktop").arg(type.comment(), type.name());
    if (type.inherits(QStringLiteral("application/vnd.ms-htmlhelp")))
      problem += QStringLiteral("; a CHM viewer such as xchm or kchmviewer (Debian packages of those names) opens it");
  } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(target))) {
    problem = QStringLiteral("the desktop did not take the request");
  }
  if (problem.isEmpty()) return true;
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  // For example "prog: /x/doc.chm was not opened: there is no such file."
  std::fprintf(stderr, "%s: %s was not opened: %s.\n", qUtf8Printable(program), qUtf8Printable(target),
               qUtf8Printable(problem));
  return false;
}
