/*
 * The localizer. Init scans a folder of .lng files into a language list. The SwitchTo variants
 * load one file into current_ and call Apply, which installs Qt's catalogue and rewrites each
 * top-level form. ApplyToForm writes the texts a form's section names and records each original
 * text once in forms_, so that later switches or "NTV" can put it back. ReadText and WriteText map
 * Caption, Hint, Text and Lines onto the matching widget calls, with Qt string properties as a
 * fallback. Every failure goes through Report.
 */
#include "TKLocalizerOnFly.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>
#include <cstdio>
#include <vector>

#include "Exception.h"
#include "InstallLayout.h"
#include "QtTranslation.h"

TKLocalizerOnFly LocalizerOnFly;

namespace {

// Reads or writes one translatable text of a component; false when it has no such
// property. Besides the widgets' own texts, any text property a component declares
// to Qt's property system is taken (a balloon hint's "Header").
bool ReadText(QObject* o, const std::string& property, QString* out) {
  if (auto* w = qobject_cast<QWidget*>(o)) {
    // Hint maps to the tooltip on any widget.
    if (property == "Hint") {
      *out = w->toolTip();
      return true;
    }
    if (property == "Caption" || property == "Text") {
      // The comma expression assigns the text and then returns true; the first matching widget
      // type wins.
      if (auto* l = qobject_cast<QLabel*>(w)) return *out = l->text(), true;
      if (auto* b = qobject_cast<QAbstractButton*>(w)) return *out = b->text(), true;
      if (auto* g = qobject_cast<QGroupBox*>(w)) return *out = g->title(), true;
      if (auto* e = qobject_cast<QLineEdit*>(w)) return *out = e->text(), true;
      // A window's title is used only after the widget types above have failed to match.
      if (property == "Caption" && w->isWindow()) return *out = w->windowTitle(), true;
    }
    if (property == "Text" || property == "Lines") {
      if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return *out = p->toPlainText(), true;
      if (auto* t = qobject_cast<QTextEdit*>(w)) return *out = t->toPlainText(), true;
    }
  }
  const int index = o->metaObject()->indexOfProperty(property.c_str());
  // Only properties of QString type qualify; anything else returns false, so ApplyToForm passes
  // over the key.
  if (index < 0 || o->metaObject()->property(index).metaType() != QMetaType::fromType<QString>()) return false;
  *out = o->property(property.c_str()).toString();
  return true;
}

void WriteText(QObject* o, const std::string& property, const QString& text) {
  if (auto* w = qobject_cast<QWidget*>(o)) {
    if (property == "Hint") {
      w->setToolTip(text);
      return;
    }
    if (property == "Caption" || property == "Text") {
      if (auto* l = qobject_cast<QLabel*>(w)) return l->setText(text);
      if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->setText(text);
      if (auto* g = qobject_cast<QGroupBox*>(w)) return g->setTitle(text);
      if (auto* e = qobject_cast<QLineEdit*>(w)) return e->setText(text);
      if (property == "Caption" && w->isWindow()) return w->setWindowTitle(text);
    }
    if (property == "Text" || property == "Lines") {
      if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->setPlainText(text);
      if (auto* t = qobject_cast<QTextEdit*>(w)) return t->setPlainText(text);
    }
  }
  // Reached for properties that ReadText accepted through the meta-object, so this sets a QString
  // property.
  o->setProperty(property.c_str(), text);
}

QObject* FindComponent(QWidget* form, const std::string& name) {
  QString qname = QString::fromStdString(name);
  // The form's own object name counts as a component, so "FormName.Caption" reaches its title.
  if (form->objectName() == qname) return form;
  // findChild searches all descendants by default and returns the first object with that name.
  return form->findChild<QObject*>(qname);
}

std::vector<QWidget*> Forms() {
  std::vector<QWidget*> forms;
  // Without a QApplication there are no widgets, so nothing is translated.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return forms;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    // Message boxes are left out, including Report's own box, so they are neither translated nor
    // chosen as owners.
    if (!qobject_cast<QMessageBox*>(w)) forms.push_back(w);
  }
  return forms;
}

}  // namespace

// The built-in texts of one form, by "Component.Property", kept before their first change.
struct TKLocalizerOnFly::FormTexts {
  std::map<std::string, QString> builtIn;
  QMetaObject::Connection destroyed;  // forgets the form when it goes
};

TKLocalizerOnFly::TKLocalizerOnFly() = default;

TKLocalizerOnFly::~TKLocalizerOnFly() {
  // The destroyed handlers capture this; disconnecting them keeps forms that outlive the global
  // object from erasing from a destroyed map.
  for (auto& [form, texts] : forms_) QObject::disconnect(texts->destroyed);
}

void TKLocalizerOnFly::SetDLLDir(const std::string& folder) { dllDir_ = folder; }

std::string TKLocalizerOnFly::Resolve(const std::string& path) const {
  // Absolute paths are used as given. Other paths go through InstallLayout::Find, which tries the
  // program folder, then the data folder, and returns the program-folder path if neither exists.
  if (!path.empty() && path[0] == '/') return path;
  return InstallLayout::Find(InstallLayout::Kind::Data, path);
}

void TKLocalizerOnFly::Report(const std::string& message) {
  // Set before any output, so LastError reflects the message even when it is printed to stderr.
  lastError_ = message;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    std::fprintf(stderr, "Localizer Error: %s\n", message.c_str());
    return;
  }
  const std::vector<QWidget*> forms = Forms();
  QWidget* owner = nullptr;
  for (QWidget* form : forms) {
    if (form->isVisible()) {
      owner = form;
      break;
    }
  }
  // Falls back to the first form when none is visible; with no forms the box has no owner.
  if (!owner && !forms.empty()) owner = forms.front();
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Localizer Error"), QString::fromStdString(message),
                  QMessageBox::Ok, owner);
  // Modal; the operation that reported waits here until OK is pressed.
  box.exec();
}

bool TKLocalizerOnFly::CheckInit() {
  if (initialised_) return true;
  Report("The localizer is not initialised.");
  return false;
}

void TKLocalizerOnFly::Init(const std::string& folder) {
  // Set first, so that after a missing folder later switches report no matching language instead
  // of an uninitialised localizer.
  initialised_ = true;
  languages_.Clear();
  current_.reset();
  // Restores every form's recorded built-in texts and Qt's English before the list is rebuilt.
  Apply(nullptr);

  const std::string dir = Resolve(folder);
  QDir qdir(QString::fromStdString(dir));
  // An empty folder name is refused even though it resolves to an existing place.
  if (folder.empty() || !qdir.exists()) {
    Report("The language folder \"" + dir + "\" does not exist.");
    return;
  }
  std::string problems;
  const QFileInfoList files =
      qdir.entryInfoList(QStringList() << QStringLiteral("*.lng"), QDir::Files | QDir::Hidden, QDir::Name);
  for (const QFileInfo& f : files) {
    try {
      LanguageFile file = LanguageFile::Load(f.absoluteFilePath().toStdString());
      TLFInfo info;
      info.EnglishName = file.EnglishName();
      info.NativeName = file.NativeName();
      info.LCID = file.Lcid();
      info.FileName = file.Path();
      languages_.Add(std::move(info));
    } catch (const Exception& e) {
      // Messages are joined one per line and shown in a single box after the loop; the good files
      // still enter the list.
      problems += (problems.empty() ? "" : "\n") + e.Message();
    }
  }
  if (!problems.empty()) Report(problems);
}

void TKLocalizerOnFly::SwitchTo(uint32_t lcid) {
  if (!CheckInit()) return;
  const TLFInfo* match = nullptr;
  // The first pass wants an exact LCID; only when it finds none does the second pass compare
  // primary languages.
  for (int i = 0; i < languages_.Count() && !match; ++i) {
    if (languages_[i].LCID == lcid) match = &languages_[i];
  }
  for (int i = 0; i < languages_.Count() && !match; ++i) {
    // The low 10 bits are the primary language: 0x0C07 & 0x3FF = 0x007 = 0x0407 & 0x3FF, so a
    // 0x0C07 request takes a 0x0407 file.
    if ((languages_[i].LCID & 0x3FF) == (lcid & 0x3FF)) match = &languages_[i];
  }
  if (!match) {
    char hex[16];
    // Formats as at least four hex digits, for example 0x0C07.
    std::snprintf(hex, sizeof hex, "0x%04X", lcid);
    Report(std::string("There is no language file for the locale ") + hex + ".");
    return;
  }
  SwitchToFile(match->FileName);
}

void TKLocalizerOnFly::SwitchToExt(const std::string& name) {
  if (!CheckInit()) return;
  // "NTV" is matched case-sensitively; file names below are not.
  if (name == "NTV") {
    current_.reset();
    Apply(nullptr);
    return;
  }
  for (int i = 0; i < languages_.Count(); ++i) {
    // completeBaseName drops only the last suffix, so "German" matches ".../german.lng".
    if (QFileInfo(QString::fromStdString(languages_[i].FileName)).completeBaseName().compare(
            QString::fromStdString(name), Qt::CaseInsensitive) == 0) {
      SwitchToFile(languages_[i].FileName);
      return;
    }
  }
  Report("There is no language \"" + name + "\".");
}

void TKLocalizerOnFly::SwitchToFile(const std::string& path) {
  if (!CheckInit()) return;
  try {
    // The file is loaded completely before current_ changes, so a failed load keeps the language
    // in force.
    auto file = std::make_unique<LanguageFile>(LanguageFile::Load(Resolve(path)));
    current_ = std::move(file);
  } catch (const Exception& e) {
    Report(e.Message());
    return;
  }
  Apply(current_.get());
}

std::string TKLocalizerOnFly::CurrentLanguage() const { return current_ ? current_->Path() : "NTV"; }

uint32_t TKLocalizerOnFly::CurrentLCID() const { return current_ ? current_->Lcid() : 0; }

std::string TKLocalizerOnFly::String(int id, const char* builtIn) const {
  if (current_) {
    auto it = current_->Strings().find(id);
    if (it != current_->Strings().end()) return it->second;
  }
  // A null built-in text gives "".
  return builtIn ? builtIn : "";
}

void TKLocalizerOnFly::TranslateForm(QWidget* form) {
  // With no language in force, this restores the form's recorded built-ins, if it has any.
  if (form) ApplyToForm(form, current_.get());
}

void TKLocalizerOnFly::Apply(const LanguageFile* language) {
  // Qt's own texts (the text fields' context menus) first, in the same language.
  QtTranslation::InstallForLcid(language ? language->Lcid() : 0);
  for (QWidget* form : Forms()) ApplyToForm(form, language);
}

void TKLocalizerOnFly::ApplyToForm(QWidget* form, const LanguageFile* language) {
  const LanguageFile::Section* section = nullptr;
  if (language) {
    // The section is chosen by the form's C++ class name from the meta-object, not by its object
    // name.
    section = &language->FormSection(form->metaObject()->className());
    if (section->empty()) section = nullptr;
  }
  auto found = forms_.find(form);
  // A form that was never changed and has no section needs no record.
  if (!section && found == forms_.end()) return;  // nothing to change, nothing to put back
  if (found == forms_.end()) {
    found = forms_.emplace(form, std::make_unique<FormTexts>()).first;
    // The lambda removes the form's record when the form is destroyed; the connection is kept so
    // the destructor can cut it.
    found->second->destroyed = QObject::connect(form, &QObject::destroyed, [this, form] { forms_.erase(form); });
  }
  FormTexts& texts = *found->second;

  // Texts the language names.
  if (section) {
    for (const auto& [key, value] : *section) {
      // Splits at the last dot, so "Memo1.Lines" gives component "Memo1" and property "Lines";
      // keys without a dot are skipped.
      size_t dot = key.rfind('.');
      if (dot == std::string::npos) continue;
      QObject* w = FindComponent(form, key.substr(0, dot));
      std::string property = key.substr(dot + 1);
      QString builtIn;
      // Nothing is recorded for unknown components or properties.
      if (!w || !ReadText(w, property, &builtIn)) continue;
      // emplace does not overwrite, so later languages never replace the original built-in text.
      texts.builtIn.emplace(key, builtIn);  // kept only the first time
      WriteText(w, property, QString::fromStdString(value));
    }
  }
  // Built-in texts back where the language says nothing.
  for (const auto& [key, builtIn] : texts.builtIn) {
    // Keys the current section names were just written above.
    if (section && section->count(key)) continue;
    size_t dot = key.rfind('.');
    // Recorded keys always contain a dot; a component that has since been deleted is skipped.
    QObject* w = FindComponent(form, key.substr(0, dot));
    if (w) WriteText(w, key.substr(dot + 1), builtIn);
  }
}
