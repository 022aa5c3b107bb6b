// Qt's own texts in the user's language: the standard context menus of the text fields
// ("Copy", "Select All"), the buttons and labels of Qt's dialogs. Installs Qt's
// "qtbase" catalogue of that language from Qt's translations folder (Debian package
// qt6-translations-l10n) into the application, in place of the one installed before.
// English, a language this system has no catalogue for, or no application object leave
// Qt's built-in English texts. UI thread only.
#pragma once

#include <cstdint>
#include <string>

class QtTranslation {
 public:
  // By POSIX locale name ("de_DE.UTF-8", "ru"); true when a catalogue is installed.
  static bool Install(const std::string& posixLocale);
  // By Windows locale identifier (0x0407); 0 stands for the built-in English.
  static bool InstallForLcid(uint32_t lcid);
  // The language of the installed catalogue ("de"), "" for Qt's built-in English.
  static std::string InstalledLanguage();
};
