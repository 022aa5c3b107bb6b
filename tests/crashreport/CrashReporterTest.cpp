// The crash reporter's handling steps, its hooks and its report mail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CrashReportMail.h"
#include "EurekaLog.h"
#include "Exception.h"
#include "TestEnv.h"

namespace {

std::vector<int> g_actions;
bool g_decline = false;

void RecordAction(const TEurekaExceptionRecord&, TEurekaActionType action, bool&) { g_actions.push_back(action); }
void Notify(const TEurekaExceptionRecord& record, bool& handled) {
  g_actions.push_back(100);
  EXPECT_EQ(record.Message, "disk full");
  EXPECT_EQ(record.ClassName, "Exception");
  if (g_decline) handled = false;
}
void AddFile(const TEurekaExceptionRecord& record, CDynamicStringsArray& files) {
  files.AddItem(record.LogFile);  // already attached: sent once
  files.AddItem(testenv::Root() + "/extra.txt");
}

class CrashReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = testenv::MakeDir("out");
    g_actions.clear();
    g_decline = false;
    options_ = CurrentEurekaLogOptions();
    options_->SetOutputPath(out_);
    options_->SetExceptionDialogOptions(0);
    options_->SetEMailAddresses("");
    ExceptionNotify = Notify;
    ExceptionActionNotify = RecordAction;
    AttachedFilesRequest = AddFile;
  }
  void TearDown() override {
    ExceptionNotify = nullptr;
    ExceptionActionNotify = nullptr;
    AttachedFilesRequest = nullptr;
    options_->SetEMailAddresses("");
    options_->SetExceptionDialogOptions(1);
    SetEurekaLogState(true);
    unsetenv("MOVRANI_SENDMAIL");
  }
  bool Throw() { return HandleApplicationException(std::make_exception_ptr(Exception("disk full"))); }
  std::string out_;
  TEurekaModuleOptions* options_ = nullptr;
};

TEST_F(CrashReporterTest, NotifySavesTheLogAndSendsNoMailWithoutRecipient) {
  EXPECT_TRUE(IsEurekaLogInstalled());
  EXPECT_TRUE(Throw());
  EXPECT_EQ(g_actions, (std::vector<int>{100, atSavingLogFile, atSavedLogFile}));
  std::string log = testenv::ReadFile(out_ + "/crashreport_test.elf");
  EXPECT_NE(log.find("Message : disk full\n"), std::string::npos);
  EXPECT_TRUE(Throw());  // a second crash is appended
  log = testenv::ReadFile(out_ + "/crashreport_test.elf");
  EXPECT_NE(log.find("disk full", log.find("disk full") + 1), std::string::npos);
}

TEST_F(CrashReporterTest, ADecliningHookOrTheOffStateLeavesTheExceptionToTheCaller) {
  g_decline = true;
  EXPECT_FALSE(Throw());
  EXPECT_EQ(g_actions, (std::vector<int>{100}));
  EXPECT_FALSE(std::filesystem::exists(out_ + "/crashreport_test.elf"));
  g_decline = false;
  SetEurekaLogState(false);
  EXPECT_FALSE(Throw());
  EXPECT_EQ(g_actions.size(), 1u);
}

TEST_F(CrashReporterTest, MailGoesToSendmailWithEachAttachmentOnce) {
  testenv::WriteFile(testenv::Root() + "/extra.txt", "extra content");
  const std::string mailbox = testenv::Root() + "/mail.txt";
  const std::string script = testenv::MakeDir("bin") + "/sendmail";
  testenv::WriteFile(script, "#!/bin/sh\ncat > '" + mailbox + "'\n");
  chmod(script.c_str(), 0700);
  setenv("MOVRANI_SENDMAIL", script.c_str(), 1);
  options_->SetEMailAddresses("a@example.com;b@example.com");
  options_->SetEMailSubject("(!) Bug report");
  EXPECT_TRUE(Throw());
  EXPECT_EQ(g_actions, (std::vector<int>{100, atSavingLogFile, atSavedLogFile, atSendingEmail, atSentEmail}));
  std::string mail = testenv::ReadFile(mailbox);
  EXPECT_EQ(mail.rfind("To: a@example.com, b@example.com\r\nSubject: (!) Bug report\r\n", 0), 0u) << mail;
  EXPECT_EQ(mail.find("filename=\"crashreport_test.elf\""), mail.rfind("filename=\"crashreport_test.elf\""));
  EXPECT_NE(mail.find(QByteArray("extra content").toBase64().toStdString()), std::string::npos);
}

TEST_F(CrashReporterTest, AFailingMailProgramIsNotReportedAsSent) {
  const std::string script = testenv::MakeDir("bin") + "/sendmail";
  testenv::WriteFile(script, "#!/bin/sh\ncat > /dev/null\nexit 75\n");
  chmod(script.c_str(), 0700);
  setenv("MOVRANI_SENDMAIL", script.c_str(), 1);
  options_->SetEMailAddresses("a@example.com");
  EXPECT_TRUE(Throw());
  EXPECT_EQ(g_actions.back(), atSendingEmail);
}

TEST(CrashReportMailTest, RecipientLists) {
  struct Case {
    const char* text;
    bool ok;
    std::vector<std::string> list;
  } cases[] = {
      {"a@x.org", true, {"a@x.org"}},
      {" a@x.org ; b@y.org,c@z.org ;", true, {"a@x.org", "b@y.org", "c@z.org"}},
      {"", false, {}},
      {" ; , ", false, {}},
      {"a@x.org\r\nBcc: evil@y.org", false, {}},
      {"a@x.org\nb@y.org", false, {}},
      {"two words@x.org", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list;
    EXPECT_EQ(CrashReportMail::ParseAddresses(c.text, &list), c.ok) << c.text;
    EXPECT_EQ(list, c.list) << c.text;
  }
}

TEST(CrashReportMailTest, SubjectLineBreaksDoNotReachTheHeader) {
  std::string m = CrashReportMail::Compose({"a@x.org"}, "Bug\r\nBcc: evil@y.org", "body", {});
  EXPECT_NE(m.find("Subject: Bug  Bcc: evil@y.org\r\n"), std::string::npos);
  EXPECT_EQ(m.find("\r\nBcc:"), std::string::npos);
  std::string utf = CrashReportMail::Compose({"a@x.org"}, "Fehler \xC3\xBC", "body", {});
  EXPECT_NE(utf.find("Subject: =?UTF-8?B?"), std::string::npos);
}

}  // namespace
