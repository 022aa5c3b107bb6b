// The localizer: reads the language files of a folder into its language list and
// switches every form's texts and the resource strings to one language at a time, or
// back to the built-in language "NTV" (the texts the program was written with).
//
// Forms are the application's top-level widgets; a form's texts come from the section
// named after its class ([TfWirepost]), keys "Component.Property" where Component is a
// child's object name (or the form's own object name) and Property is Caption, Hint,
// Text or Lines. The built-in value of each text is kept the first time a language
// changes it and put back by "NTV" or by a language that does not name it. Unknown
// components and properties are passed over. Qt's own texts (the standard context
// menus of text fields) follow the language in force through QtTranslation, by the
// language's LCID.
//
// A relative folder or file is taken from the program's folder, or, when it is not there,
// from the install's data folder (InstallLayout.h).
//
// Failures of the localizer itself (no language folder, an unreadable or unsuitable
// file, no language for a locale, a switch before Init) are shown in a message box
// captioned "Localizer Error" with an OK button, owned by the first visible form (or
// the first form) when there is one; the operation then returns and the language in
// force stays. LastError() keeps the last such message.
//
// One global object, LocalizerOnFly, exists before main() runs. UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "LanguageFile.h"
#include "TLFInfoList.h"

class QWidget;

class TKLocalizerOnFly {
 public:
  TKLocalizerOnFly();
  ~TKLocalizerOnFly();
  TKLocalizerOnFly(const TKLocalizerOnFly&) = delete;
  TKLocalizerOnFly& operator=(const TKLocalizerOnFly&) = delete;

  // The folder where the localizer may keep what it generates for a language; this
  // stand-in generates nothing and only remembers it.
  void SetDLLDir(const std::string& folder);
  const std::string& DLLDir() const { return dllDir_; }

  // Reads every "*.lng" file of the folder (relative to the program's folder unless
  // absolute) into the language list and switches to the built-in language. Files that
  // cannot be used are left out of the list and reported in one box.
  void Init(const std::string& folder);
  const TLFInfoList& Languages() const { return languages_; }

  // The language whose LCID equals lcid, else the first of the same primary language
  // (the low 10 bits).
  void SwitchTo(uint32_t lcid);
  // "NTV": the built-in language; otherwise the language file of that base name.
  void SwitchToExt(const std::string& name);
  // The language of that file (relative to the program's folder unless absolute); it
  // need not be in the list.
  void SwitchToFile(const std::string& path);

  // "NTV" or the path of the language file in force.
  std::string CurrentLanguage() const;
  // LCID of the language in force; 0 for the built-in one.
  uint32_t CurrentLCID() const;

  // The resource string of that id in the language in force, else the built-in text.
  std::string String(int id, const char* builtIn) const;

  // Applies the language in force to one form (for forms created after a switch).
  void TranslateForm(QWidget* form);

  const std::string& LastError() const { return lastError_; }

 private:
  struct FormTexts;

  std::string Resolve(const std::string& path) const;
  void Apply(const LanguageFile* language);
  void ApplyToForm(QWidget* form, const LanguageFile* language);
  void Report(const std::string& message);
  bool CheckInit();

  std::string dllDir_;
  bool initialised_ = false;
  TLFInfoList languages_;
  std::unique_ptr<LanguageFile> current_;  // null: the built-in language
  std::map<QWidget*, std::unique_ptr<FormTexts>> forms_;
  std::string lastError_;
};

// The one localizer of the program.
extern TKLocalizerOnFly LocalizerOnFly;
