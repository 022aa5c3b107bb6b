/*
 * Installs Qt's own qtbase translation catalogue for a POSIX locale or a Windows LCID. At most one
 * translator is installed at a time. It is tracked by a QPointer, together with the language code
 * it serves, and a new one replaces the old one only after it has loaded.
 */
#include "QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include "LocaleTable.h"

namespace {

// Owned by the application object, so it goes with it.
QPointer<QTranslator> installed;
// The language code, such as "de", of the installed translator, used to skip reinstalling the same
// language.
std::string installedLanguage;

void Remove() {
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    // The QPointer does not own the translator, so it is deleted explicitly after it is removed
    // from the application.
    delete installed.data();
  }
  installed = nullptr;
  installedLanguage.clear();
}

}  // namespace

bool QtTranslation::Install(const std::string& posixLocale) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // "de_DE.UTF-8@euro" -> "de_DE"
  const std::string name = posixLocale.substr(0, posixLocale.find_first_of(".@"));
  const QLocale locale(QString::fromStdString(name));
  // English and the C/POSIX locale need no catalogue; any installed one is removed so Qt falls
  // back to its built-in English.
  if (name.empty() || name == "C" || name == "POSIX" || locale.language() == QLocale::English ||
      locale.language() == QLocale::C) {
    Remove();
    return false;
  }
  const std::string language = QLocale::languageToCode(locale.language()).toStdString();
  // Locales with the same language, such as de_DE after de_AT, keep the installed catalogue
  // without reloading.
  if (installed && installedLanguage == language) return true;
  // Parenting to the application makes it delete the translator if the application goes first; the
  // QPointer then reads null.
  auto translator = new QTranslator(app);
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    // A failed load drops both the new translator and the previous one, so Qt shows English, not a
    // stale language.
    delete translator;
    Remove();
    return false;
  }
  // The old catalogue is removed only after the new one has loaded.
  Remove();
  QCoreApplication::installTranslator(translator);
  installed = translator;
  installedLanguage = language;
  return true;
}

bool QtTranslation::InstallForLcid(uint32_t lcid) {
  if (lcid != 0) {
    // Linear scan of LocaleTable; the first entry with a matching LCID decides the POSIX name.
    for (size_t i = 0; i < LocaleTable::Size(); ++i) {
      if (LocaleTable::At(i).lcid == lcid) return Install(LocaleTable::At(i).posix);
    }
  }
  // An LCID of 0, or one missing from the table, ends up removing any catalogue.
  return Install("");
}

// installed may have gone null if the application was destroyed, so the stored code is not trusted
// alone.
std::string QtTranslation::InstalledLanguage() { return installed ? installedLanguage : ""; }
