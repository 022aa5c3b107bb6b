// The crash reporter's handling steps, its hooks and its report mail.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "CrashReportMail.h"
#include "EurekaLog.h"
#include "Exception.h"
#include "TestEnv.h"

namespace {

// Holds, in call order, each action code passed to RecordAction and the marker 100 that Notify
// pushes. Tests compare the whole sequence of hook calls. SetUp clears it before each test.
std::vector<int> g_actions;
// When true, Notify sets handled to false. In the declining test this makes Throw return false,
// and no crash log is written.
bool g_decline = false;

// Installed as ExceptionActionNotify. It stores each action and leaves the execute flag as it
// came, so every action goes ahead.
void RecordAction(const TEurekaExceptionRecord&, TEurekaActionType action, bool&) { g_actions.push_back(action); }
// Installed as ExceptionNotify. It pushes 100 before any action is recorded, which shows it runs
// first. It also checks that the record carries the message and class of the Exception that Throw
// makes.
void Notify(const TEurekaExceptionRecord& record, bool& handled) {
  g_actions.push_back(100);
  EXPECT_EQ(record.Message, "disk full");
  EXPECT_EQ(record.ClassName, "Exception");
  if (g_decline) handled = false;
}
// Installed as AttachedFilesRequest. It adds the crash log, which is already attached, plus
// extra.txt. The mail test uses the duplicate to check that each file is sent only once.
void AddFile(const TEurekaExceptionRecord& record, CDynamicStringsArray& files) {
  files.AddItem(record.LogFile);  // already attached: sent once
  files.AddItem(testenv::Root() + "/extra.txt");
}

// The reporter's options and hooks are shared by the whole process. SetUp points the output path
// at a fresh folder, turns the dialog off and clears the recipients. TearDown undoes all of this
// and switches the reporter back on, so the next test starts from the defaults.
class CrashReporterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = testenv::MakeDir("out");
    g_actions.clear();
    g_decline = false;
    options_ = CurrentEurekaLogOptions();
    options_->SetOutputPath(out_);
    // With option 0 no exception dialog is shown, so handling an exception does not wait for
    // anyone to answer.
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
    // The mail tests set this variable. Left set, it would redirect the mail of any later test to
    // a stub that no longer fits.
    unsetenv("MOVRANI_SENDMAIL");
  }
  // Hands an Exception with the message "disk full" to the reporter and returns whether the
  // reporter handled it. Because the Exception is made here, the call-stack test expects this
  // file's name in the log.
  bool Throw() { return HandleApplicationException(std::make_exception_ptr(Exception("disk full"))); }
  std::string out_;
  TEurekaModuleOptions* options_ = nullptr;
};

TEST_F(CrashReporterTest, NotifySavesTheLogAndSendsNoMailWithoutRecipient) {
  EXPECT_TRUE(IsEurekaLogInstalled());
  EXPECT_TRUE(Throw());
  // The hook runs first (100), then the saving and saved actions. No sending actions follow,
  // because the recipient list is empty.
  EXPECT_EQ(g_actions, (std::vector<int>{100, atSavingLogFile, atSavedLogFile}));
  std::string log = testenv::ReadFile(out_ + "/crashreport_test.elf");
  EXPECT_NE(log.find("Message : disk full\n"), std::string::npos);
  EXPECT_TRUE(Throw());  // a second crash is appended
  log = testenv::ReadFile(out_ + "/crashreport_test.elf");
  // The second search starts just past the first match. A second hit therefore proves the new
  // record was appended rather than overwriting the file.
  EXPECT_NE(log.find("disk full", log.find("disk full") + 1), std::string::npos);
}

TEST_F(CrashReporterTest, ADecliningHookOrTheOffStateLeavesTheExceptionToTheCaller) {
  g_decline = true;
  EXPECT_FALSE(Throw());
  // After the hook declines, only its own marker is recorded: no saving action and no log file.
  EXPECT_EQ(g_actions, (std::vector<int>{100}));
  EXPECT_FALSE(std::filesystem::exists(out_ + "/crashreport_test.elf"));
  g_decline = false;
  // With the reporter switched off, Notify is not called either, so g_actions keeps only the
  // single entry from the first half.
  SetEurekaLogState(false);
  EXPECT_FALSE(Throw());
  EXPECT_EQ(g_actions.size(), 1u);
}

TEST_F(CrashReporterTest, MailGoesToSendmailWithEachAttachmentOnce) {
  testenv::WriteFile(testenv::Root() + "/extra.txt", "extra content");
  const std::string mailbox = testenv::Root() + "/mail.txt";
  const std::string script = testenv::MakeDir("bin") + "/sendmail";
  // The stub copies its standard input into the mailbox file, so the message can be read back
  // exactly as it was handed over.
  testenv::WriteFile(script, "#!/bin/sh\ncat > '" + mailbox + "'\n");
  chmod(script.c_str(), 0700);
  // This variable takes precedence over the PATH search (see SendmailPathTest), so the stub is
  // used.
  setenv("MOVRANI_SENDMAIL", script.c_str(), 1);
  // The two addresses, separated by ";", must come out as one To: header joined by ", ".
  options_->SetEMailAddresses("a@example.com;b@example.com");
  options_->SetEMailSubject("(!) Bug report");
  EXPECT_TRUE(Throw());
  EXPECT_EQ(g_actions, (std::vector<int>{100, atSavingLogFile, atSavedLogFile, atSendingEmail, atSentEmail}));
  std::string mail = testenv::ReadFile(mailbox);
  // rfind with position 0 matches only at the start, so this checks that the mail begins with
  // exactly these two headers.
  EXPECT_EQ(mail.rfind("To: a@example.com, b@example.com\r\nSubject: (!) Bug report\r\n", 0), 0u) << mail;
  // The first and last positions of the filename coincide, so the crash log is attached once even
  // though AddFile lists it a second time.
  EXPECT_EQ(mail.find("filename=\"crashreport_test.elf\""), mail.rfind("filename=\"crashreport_test.elf\""));
  // Attachments are base64 encoded. Finding the encoded text of extra.txt proves that file was
  // attached.
  EXPECT_NE(mail.find(QByteArray("extra content").toBase64().toStdString()), std::string::npos);
}

TEST_F(CrashReporterTest, AFailingMailProgramIsNotReportedAsSent) {
  const std::string script = testenv::MakeDir("bin") + "/sendmail";
  // The script reads all of its input before exiting with status 75. The failure therefore comes
  // from the exit status, not from a broken pipe.
  testenv::WriteFile(script, "#!/bin/sh\ncat > /dev/null\nexit 75\n");
  chmod(script.c_str(), 0700);
  setenv("MOVRANI_SENDMAIL", script.c_str(), 1);
  options_->SetEMailAddresses("a@example.com");
  EXPECT_TRUE(Throw());
  // The last recorded action is atSendingEmail: a failed hand-over is never followed by
  // atSentEmail.
  EXPECT_EQ(g_actions.back(), atSendingEmail);
}

TEST_F(CrashReporterTest, TheCrashLogNamesWhereAnExceptionWasMadeOrCaught) {
  EXPECT_TRUE(Throw());  // an Exception: where it was made (Throw, in this file)
  std::string log = testenv::ReadFile(out_ + "/crashreport_test.elf");
  // The search starts at the call-stack header, so a file name that appears earlier in the record
  // does not count.
  size_t stack = log.find("\nCall Stack :\n");
  ASSERT_NE(stack, std::string::npos) << log;
  EXPECT_NE(log.find("CrashReporterTest.cpp:", stack), std::string::npos) << log;

  std::filesystem::remove(out_ + "/crashreport_test.elf");
  // Notify expects the class name "Exception", which a std::runtime_error would not match, so the
  // hook is removed first.
  ExceptionNotify = nullptr;
  EXPECT_TRUE(HandleApplicationException(std::make_exception_ptr(std::runtime_error("disk full"))));
  log = testenv::ReadFile(out_ + "/crashreport_test.elf");
  stack = log.find("\nCall Stack :\n");
  ASSERT_NE(stack, std::string::npos) << log;
  // A std::runtime_error records no place where it was made. Its stack therefore names the place
  // it was caught, inside HandleApplicationException.
  EXPECT_NE(log.find("HandleApplicationException", stack), std::string::npos) << log;  // where it was caught
}

TEST_F(CrashReporterTest, ACrashLogLinkPlantedInTheFolderIsNotFollowed) {
  const std::string target = testenv::Root() + "/elsewhere.txt";
  testenv::WriteFile(target, "keep");
  // The log path is a link to a file outside the folder. The reporter must not write through the
  // link, so the target keeps its "keep" text. Throw's result is not checked here.
  std::filesystem::create_symlink(target, out_ + "/crashreport_test.elf");
  Throw();
  EXPECT_EQ(testenv::ReadFile(target), "keep");
}

TEST_F(CrashReporterTest, ARefusedRecipientListOrAMailNotHandedOverLeavesOneLine) {
  struct Case {
    const char* recipients;
    const char* script;  // "" : no mail program reached
    const char* line;
  } cases[] = {
      {"a@example.com\r\nBcc: b@example.com", "", "Mail : the recipient list was refused; no report mail was sent.\n"},
      {"a@example.com", "#!/bin/sh\ncat > /dev/null\nexit 75\n",
       "Mail : the report mail could not be handed over: "},
  };
  for (const Case& c : cases) {
    // The log is removed before each case, so the "Mail : " line found belongs to that case alone.
    std::filesystem::remove(out_ + "/crashreport_test.elf");
    // The first case has no script: the recipient list is refused before any mail program would be
    // started.
    if (*c.script) {
      const std::string script = testenv::MakeDir("bin") + "/sendmail";
      testenv::WriteFile(script, c.script);
      chmod(script.c_str(), 0700);
      setenv("MOVRANI_SENDMAIL", script.c_str(), 1);
    }
    // The first case hides a Bcc header behind CR LF. ParseAddresses refuses such a list (see
    // RecipientLists).
    options_->SetEMailAddresses(c.recipients);
    EXPECT_TRUE(Throw());
    std::string log = testenv::ReadFile(out_ + "/crashreport_test.elf");
    size_t at = log.find(c.line);
    EXPECT_NE(at, std::string::npos) << log;
    // find and rfind land on the same "Mail : " line, so the record holds exactly one mail line.
    EXPECT_EQ(at, log.rfind("Mail : ")) << log;
  }
  // After the loop the log holds the second case's record. Its hand-over line ends with the
  // script's exit code.
  std::string log = testenv::ReadFile(out_ + "/crashreport_test.elf");
  EXPECT_NE(log.find("exit code 75.\n"), std::string::npos) << log;
}

TEST(CrashReportMailTest, SendmailIsFoundOnThePathFirst) {
  unsetenv("MOVRANI_SENDMAIL");
  // PATH is saved here and restored at the end, because later tests in this process start programs
  // through it.
  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  const std::string empty = testenv::MakeDir("nothing");
  const std::string stub = testenv::MakeDir("mailer");
  testenv::WriteFile(stub + "/sendmail", "#!/bin/sh\n");
  chmod((stub + "/sendmail").c_str(), 0700);
  // The empty folder and the relative entry come before the stub, yet the stub's full path is
  // returned.
  setenv("PATH", (empty + ":relative:" + stub + ":/usr/bin").c_str(), 1);
  EXPECT_EQ(CrashReportMail::SendmailPath(), stub + "/sendmail");
  setenv("PATH", empty.c_str(), 1);
  std::string fallback = CrashReportMail::SendmailPath();
  // With no sendmail on PATH, the result depends on the host: /usr/sbin/sendmail, then
  // /usr/lib/sendmail, otherwise "".
  if (access("/usr/sbin/sendmail", X_OK) == 0)
    EXPECT_EQ(fallback, "/usr/sbin/sendmail");
  else if (access("/usr/lib/sendmail", X_OK) == 0)
    EXPECT_EQ(fallback, "/usr/lib/sendmail");
  else
    EXPECT_EQ(fallback, "");
  // The override is returned as given and wins over both the PATH search and the fixed fallbacks.
  setenv("MOVRANI_SENDMAIL", "/opt/mail/sendmail", 1);
  EXPECT_EQ(CrashReportMail::SendmailPath(), "/opt/mail/sendmail");
  unsetenv("MOVRANI_SENDMAIL");
  setenv("PATH", saved.c_str(), 1);
}

// ";" and "," both separate addresses, surrounding blanks are trimmed and empty items are dropped.
// A list with no address, with a line break, or with a blank inside an address is refused.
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
    // Each list starts empty, and every refused case expects it to still be empty afterwards.
    EXPECT_EQ(CrashReportMail::ParseAddresses(c.text, &list), c.ok) << c.text;
    EXPECT_EQ(list, c.list) << c.text;
  }
}

TEST(CrashReportMailTest, SubjectLineBreaksDoNotReachTheHeader) {
  std::string m = CrashReportMail::Compose({"a@x.org"}, "Bug\r\nBcc: evil@y.org", "body", {});
  // CR and LF each become a blank, so "Bug\r\nBcc" turns into "Bug  Bcc" with two blanks. The text
  // stays on the Subject line instead of starting a header.
  EXPECT_NE(m.find("Subject: Bug  Bcc: evil@y.org\r\n"), std::string::npos);
  EXPECT_EQ(m.find("\r\nBcc:"), std::string::npos);
  std::string utf = CrashReportMail::Compose({"a@x.org"}, "Fehler \xC3\xBC", "body", {});
  // A subject with non-ASCII bytes is written as a base64 encoded-word in UTF-8.
  EXPECT_NE(utf.find("Subject: =?UTF-8?B?"), std::string::npos);
}

}  // namespace
