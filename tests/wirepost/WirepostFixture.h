// A message sender window for a test: the program's environment (made once per test
// process), the locale of the test, no stored language, an empty command line, and the
// window itself as fWirepost.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <string>

#include "TfWirepost.h"

class WirepostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // LANG for the next window; LC_ALL, LC_CTYPE and LC_MESSAGES are cleared.
  static void SetLocale(const char* lang);
  // LANG with LC_CTYPE and LC_MESSAGES over it (nullptr: unset); LC_ALL is cleared.
  static void SetLocales(const char* lang, const char* ctype, const char* messages);
  // Builds the window (the constructor chooses the language) and shows it.
  void MakeForm(bool show = true);
  QStringList LogLines() const;
  // Points the messenger client at that port on the recipient's host.
  static void SetMessengerPort(uint16_t port);
  static std::string ComputerName();
  static std::string UserName();

  std::unique_ptr<TfWirepost> form_;
};
