/*
 * Prepares each test from the same state. SetUp creates the shared AppEnv only when none exists
 * yet, sets an English locale, empties the command line and deletes both stored language values,
 * so a window's constructor chooses its language from the locale alone. MakeForm builds the
 * window, owned by form_ and published through fWirepost, and TearDown clears that global before
 * destroying the window. The locale helpers only change environment variables, so they affect only
 * windows built afterwards.
 */
#include "WirepostFixture.h"

#include <cstdlib>
#include <utility>

#include "CEnv.h"
#include "RegistryStore.h"
#include "SystemNames.h"
#include "TMemo.h"
#include "WirepostGlobals.h"

namespace {
const char kAppKey[] = "Software\\Movrani\\Movra Wirepost (Tallivex Edition)";
}

void WirepostTest::SetUp() {
  if (!AppEnv) AppEnv = new CEnv("Movra Wirepost (Tallivex Edition)", true, nullptr);
  SetLocale("en_US.UTF-8");
  CommandLineText.clear();
  registry::DeleteValue(registry::Hive::CurrentUser, kAppKey, "LanguageFile");
  registry::DeleteValue(registry::Hive::CurrentUser, kAppKey, "LocalizedName");
}

void WirepostTest::TearDown() {
  fWirepost = nullptr;
  form_.reset();
}

void WirepostTest::SetLocale(const char* lang) { SetLocales(lang, nullptr, nullptr); }

void WirepostTest::SetLocales(const char* lang, const char* ctype, const char* messages) {
  // LC_ALL would override LANG and every category, so it is removed first.
  unsetenv("LC_ALL");
  setenv("LANG", lang, 1);
  for (auto [name, value] : {std::pair{"LC_CTYPE", ctype}, std::pair{"LC_MESSAGES", messages}}) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
}

void WirepostTest::MakeForm(bool show) {
  form_ = std::make_unique<TfWirepost>();
  fWirepost = form_.get();
  if (show) form_->show();
}

QStringList WirepostTest::LogLines() const { return form_->Memo2->Lines(); }

void WirepostTest::SetMessengerPort(uint16_t port) {
  registry::SetDWord(registry::Hive::LocalMachine, "Software\\Movrani\\Messenger", "Port", port);
}

std::string WirepostTest::ComputerName() {
  char name[256];
  uint32_t size = sizeof name;
  sysnames::GetComputerNameA(name, &size);
  return name;
}

std::string WirepostTest::UserName() {
  char name[256];
  uint32_t size = sizeof name;
  sysnames::GetUserNameA(name, &size);
  return name;
}
