// The "Select Computer" dialog offscreen: its walk into the tree, the OK rule, its
// keys, and its use from the main window's network button.
#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "BrowseList.h"
#include "CEnv.h"
#include "CRemoteAccess.h"
#include "CStandAloneConfig.h"
#include "StatdeskGlobals.h"
#include "TStatdeskMainForm.h"
#include "TestEnv.h"
#include "TfrmBrowseForComputer.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"

namespace {

QTreeWidgetItem* FindNode(const std::string& text) {
  const QList<QTreeWidgetItem*> found = frmBrowseForComputer->tvNetworkList->findItems(
      QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

// Clicks a node with the mouse as the user does; the dialog must be on display.
void ClickNode(const std::string& text) {
  QTreeWidget* tree = frmBrowseForComputer->tvNetworkList;
  QTreeWidgetItem* node = FindNode(text);
  ASSERT_NE(node, nullptr) << text;
  for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) p->setExpanded(true);
  tree->scrollToItem(node);
  const QRect r = tree->visualItemRect(node);
  ASSERT_TRUE(r.isValid()) << text;
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
}

// The tree as text: one line per node, indented by level, with its image index.
std::string TreeText() {
  std::string out;
  std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* node, int level) {
    out += std::string(2 * level, ' ') + node->text(0).toStdString() + " [" +
           std::to_string(TfrmBrowseForComputer::ImageIndex(node)) + "]\n";
    for (int i = 0; i < node->childCount(); ++i) add(node->child(i), level + 1);
  };
  QTreeWidget* tree = frmBrowseForComputer->tvNetworkList;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) add(tree->topLevelItem(i), 0);
  return out;
}

const char kNeighbourhoodTree[] =
    "Microsoft Windows Network [2]\n"
    "  WORKGROUP [0]\n"
    "    \\\\ALPHA [1]\n"
    "    \\\\BETA [1]\n"
    "    \\\\SRV\\\\LAB [1]\n"
    "  EMPTYGROUP [0]\n"
    "  OFFICE [0]\n"
    "    \\\\GAMMA [1]\n";

// Acts on the dialog once it is the modal window and its walk has run; rejects it when
// that does not happen within the limit, so that no test hangs.
class DialogAnswerer {
 public:
  explicit DialogAnswerer(std::function<void()> action) : action_(std::move(action)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
    clock_.start();
  }
  bool Acted() const { return acted_; }
  bool TimedOut() const { return timedOut_; }
  // Whether the wait panel was hidden when the dialog first came up modal.
  bool WaitPanelHiddenAtOpening() const { return waitHiddenAtOpening_; }

 private:
  void Poll() {
    TfrmBrowseForComputer* dlg = frmBrowseForComputer;
    if (!dlg) return;
    if (clock_.elapsed() > 20000) {
      timedOut_ = true;
      timer_.stop();
      if (dlg->isVisible()) dlg->reject();
      return;
    }
    if (QApplication::activeModalWidget() != dlg) return;
    if (!sawOpening_) {
      sawOpening_ = true;
      waitHiddenAtOpening_ = dlg->tpWait->isHidden();
    }
    if (dlg->WaitTimer->isActive()) return;
    timer_.stop();
    acted_ = true;
    action_();
  }

  std::function<void()> action_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool acted_ = false;
  bool timedOut_ = false;
  bool sawOpening_ = false;
  bool waitHiddenAtOpening_ = false;
};

class BrowseDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browselist::Use(browselist::kNeighbourhood);
    frmBrowseForComputer = new TfrmBrowseForComputer(nullptr);
  }
  void TearDown() override {
    delete frmBrowseForComputer;
    frmBrowseForComputer = nullptr;
  }
  // Shows the dialog without a modal loop and runs its walk at once.
  void ShowAndWalk() {
    dlg()->show();
    QApplication::processEvents();
    dlg()->WaitTimerTimer(dlg()->WaitTimer);
  }
  TfrmBrowseForComputer* dlg() { return frmBrowseForComputer; }
};

}  // namespace

TEST_F(BrowseDialogTest, ShowingStartsTheTimerAndTheWalkFillsTheTree) {
  EXPECT_EQ(dlg()->windowTitle(), "Select Computer");
  EXPECT_FALSE(dlg()->btnOK->isEnabled());
  EXPECT_FALSE(dlg()->WaitTimer->isActive());
  dlg()->show();
  QApplication::processEvents();
  EXPECT_TRUE(dlg()->WaitTimer->isActive());
  EXPECT_EQ(dlg()->WaitTimer->interval(), 1000);
  EXPECT_EQ(dlg()->tvNetworkList->topLevelItemCount(), 0);
  EXPECT_FALSE(dlg()->tpWait->isHidden());
  EXPECT_EQ(dlg()->tpWait->text(), "Exploring Network, please wait...");
  EXPECT_TRUE(dlg()->grab().save(QString::fromStdString(testenv::ScreenshotDir() + "/browse-wait.png")));

  dlg()->SelectedComputer = "OLD";
  dlg()->WaitTimerTimer(dlg()->WaitTimer);
  EXPECT_FALSE(dlg()->WaitTimer->isActive());
  EXPECT_EQ(TreeText(), kNeighbourhoodTree);
  EXPECT_TRUE(dlg()->tpWait->isHidden());
  EXPECT_EQ(dlg()->SelectedComputer, "");
  EXPECT_FALSE(dlg()->btnOK->isEnabled());  // the walk leaves OK alone
}

TEST_F(BrowseDialogTest, OnlyAComputerNodeEnablesOk) {
  ShowAndWalk();
  const struct {
    const char* node;
    bool enabled;
  } clicks[] = {{"Microsoft Windows Network", false}, {"\\\\ALPHA", true}, {"WORKGROUP", false},
                {"\\\\GAMMA", true},                  {"EMPTYGROUP", false}, {"\\\\SRV\\\\LAB", true},
                {"OFFICE", false}};
  for (const auto& c : clicks) {
    ClickNode(c.node);
    EXPECT_EQ(dlg()->btnOK->isEnabled(), c.enabled) << c.node;
  }
  // A click where no node is selected changes nothing.
  ClickNode("\\\\BETA");
  dlg()->tvNetworkList->clearSelection();
  dlg()->tvNetworkListClick(dlg()->tvNetworkList);
  EXPECT_TRUE(dlg()->btnOK->isEnabled());
}

TEST_F(BrowseDialogTest, OkGivesTheNameWithoutBackslashPairs) {
  const struct {
    const char* node;
    const char* name;
  } cases[] = {{"\\\\ALPHA", "ALPHA"}, {"\\\\SRV\\\\LAB", "SRVLAB"}};
  for (const auto& c : cases) {
    ShowAndWalk();
    ClickNode(c.node);
    ASSERT_TRUE(dlg()->btnOK->isEnabled());
    QTest::mouseClick(dlg()->btnOK, Qt::LeftButton);
    EXPECT_EQ(dlg()->result(), QDialog::Accepted) << c.node;
    EXPECT_EQ(dlg()->SelectedComputer, c.name);
    EXPECT_FALSE(dlg()->isVisible());
  }
}

TEST_F(BrowseDialogTest, OkWithoutASelectedNodeEndsWithCancel) {
  ShowAndWalk();
  dlg()->btnOK->setEnabled(true);  // as left by a computer click of an earlier opening
  QTest::mouseClick(dlg()->btnOK, Qt::LeftButton);
  EXPECT_EQ(dlg()->result(), QDialog::Rejected);
  EXPECT_EQ(dlg()->SelectedComputer, "");
  EXPECT_FALSE(dlg()->isVisible());
}

TEST_F(BrowseDialogTest, MissingBrowseListLeavesTheTreeEmptyAndTheWaitPanelUp) {
  browselist::UseMissing();
  ShowAndWalk();
  EXPECT_FALSE(dlg()->WaitTimer->isActive());  // no second walk
  EXPECT_EQ(dlg()->tvNetworkList->topLevelItemCount(), 0);
  EXPECT_FALSE(dlg()->tpWait->isHidden());
  EXPECT_TRUE(dlg()->isVisible());  // waits for Cancel or the close box
  QTest::mouseClick(dlg()->btnCancel, Qt::LeftButton);
  EXPECT_EQ(dlg()->result(), QDialog::Rejected);
  EXPECT_FALSE(dlg()->isVisible());
}

// A browse list as nmbd writes it, with what real networks put into it: a quoted word in
// a server's comment, a three-field line of an older nmbd and a line cut short. The tree
// shows everything readable and the debug log names the lines that were not.
TEST_F(BrowseDialogTest, OddLinesOfARealListStillFillTheTree) {
  if (!AppEnv) {
    AppEnv = new CEnv("Movra Tallivex Server", true, nullptr);
    AppEnv->ProgramFolder = testenv::MakeDir("program");
  }
  if (!AppConfig) AppConfig = new CStandAloneConfig(AppEnv);
  const std::string path = browselist::Use(
      "\"WORKGROUP\"               c0001000 \"FILESRV\"                     \"WORKGROUP\"\n"
      "\"OFFICE\"                  80001000 \"GAMMA\"                       \"OFFICE\"\n"
      "\"FILESRV\"                 40819a03 \"Samba 4.17.12-Debian\"        \"WORKGROUP\"\n"
      "\"PRINTSRV\"                00011003 \"Tom's \"big\" printer\"       \"WORKGROUP\"\n"
      "\"OLDBOX\"                  00001003 \"Old nmbd\"\n"
      "\"GAMMA\"                   40819a03 \"Print room\"                  \"OFFICE\"\n"
      "\"DELTA\"                   40819a0\n");
  ShowAndWalk();
  EXPECT_EQ(TreeText(),
            "Microsoft Windows Network [2]\n"
            "  WORKGROUP [0]\n"
            "    \\\\FILESRV [1]\n"
            "    \\\\PRINTSRV [1]\n"
            "    \\\\OLDBOX [1]\n"
            "  OFFICE [0]\n"
            "    \\\\GAMMA [1]\n");
  EXPECT_TRUE(dlg()->tpWait->isHidden());
  const std::string log = testenv::ReadFile(AppConfig->DebugLogPath());
  const std::string line = "TfrmBrowseForComputer::WaitTimerTimer: skipped 1 unreadable line(s) of the browse list " +
                           path + ": 7\n";
  EXPECT_NE(log.find(line), std::string::npos) << log;
}

TEST_F(BrowseDialogTest, EnterAndEscapeDoNotEndTheDialog) {
  ShowAndWalk();
  ClickNode("\\\\ALPHA");
  dlg()->setResult(-1);
  for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
    QTest::keyClick(dlg(), key);
    QTest::keyClick(dlg()->tvNetworkList, key);
    EXPECT_TRUE(dlg()->isVisible()) << key;
    EXPECT_EQ(dlg()->result(), -1) << key;
  }
  EXPECT_EQ(dlg()->btnOK->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(dlg()->btnCancel->focusPolicy(), Qt::NoFocus);
  dlg()->close();  // the close box
  EXPECT_EQ(dlg()->result(), QDialog::Rejected);
}

namespace {

// The main window as the entry makes it, with the browser beside it.
class BrowseFromMainWindowTest : public BrowseDialogTest {
 protected:
  void SetUp() override {
    if (!AppEnv) {
      AppEnv = new CEnv("Movra Tallivex Server", true, nullptr);
      AppEnv->ProgramFolder = testenv::MakeDir("program");  // the debug log of this process
    }
    AppConfig = new CStandAloneConfig(AppEnv);
    CreateDataModule();
    frmMsgBox = new TfrmMsgBox(nullptr);
    BrowseDialogTest::SetUp();
    form_ = new TStatdeskMainForm(nullptr);
    StatdeskMainForm = form_;
    form_->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    BrowseDialogTest::TearDown();
    delete form_;
    StatdeskMainForm = nullptr;
    delete RemoteAccess;
    RemoteAccess = nullptr;
    delete frmMsgBox;
    frmMsgBox = nullptr;
    DestroyDataModule();
  }
  // Presses the network button; the action answers the dialog after its walk.
  void Browse(DialogAnswerer& answerer) {
    QTest::mouseClick(form_->btnBrowseNetwork, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(answerer.Acted());
    EXPECT_FALSE(answerer.TimedOut());
    EXPECT_FALSE(dlg()->isVisible());
  }
  std::string ServerText() const { return form_->teServerToConnect->text().toStdString(); }

  TStatdeskMainForm* form_ = nullptr;
};

}  // namespace

TEST_F(BrowseFromMainWindowTest, OkPutsTheComputerIntoTheServerFieldAndRunsTheChangeRule) {
  form_->teServerToConnect->setText("");
  ASSERT_FALSE(form_->sbConnect->isEnabled());
  form_->deStaticticsDBDateEdit->setEnabled(true);

  const std::string dir = testenv::ScreenshotDir();
  DialogAnswerer answerer([&] {
    EXPECT_EQ(TreeText(), kNeighbourhoodTree);
    ClickNode("\\\\ALPHA");
    QApplication::processEvents();
    QImage dialog = dlg()->grab().toImage();
    EXPECT_TRUE(dialog.save(QString::fromStdString(dir + "/browse-select-computer.png")));
    QImage window = form_->grab().toImage();
    QPainter painter(&window);
    painter.drawImage(dlg()->pos() - form_->pos(), dialog);
    painter.end();
    EXPECT_TRUE(window.save(QString::fromStdString(dir + "/browse-over-main-window.png")));
    QTest::mouseClick(dlg()->btnOK, Qt::LeftButton);
  });
  Browse(answerer);
  EXPECT_EQ(ServerText(), "ALPHA");
  EXPECT_TRUE(form_->sbConnect->isEnabled());
  EXPECT_FALSE(form_->deStaticticsDBDateEdit->isEnabled());
}

TEST_F(BrowseFromMainWindowTest, CancelAndTheCloseBoxLeaveTheServerFieldAlone) {
  form_->teServerToConnect->setText("accounts.example");
  const std::function<void()> endings[] = {
      [&] { QTest::mouseClick(dlg()->btnCancel, Qt::LeftButton); },
      [&] { dlg()->close(); },
  };
  for (const auto& end : endings) {
    DialogAnswerer answerer([&] {
      ClickNode("\\\\GAMMA");
      ASSERT_TRUE(dlg()->btnOK->isEnabled());
      end();
    });
    Browse(answerer);
    EXPECT_EQ(ServerText(), "accounts.example");
  }
}

TEST_F(BrowseFromMainWindowTest, ReopeningWalksAgainWithoutTheWaitPanel) {
  {
    DialogAnswerer answerer([&] {
      ClickNode("\\\\BETA");
      QTest::mouseClick(dlg()->btnOK, Qt::LeftButton);
    });
    Browse(answerer);
    EXPECT_FALSE(answerer.WaitPanelHiddenAtOpening());
    EXPECT_EQ(ServerText(), "BETA");
  }
  browselist::Use("\"LAB\" 80001000 \"DELTA\" \"LAB\"\n\"DELTA\" 40819a03 \"\" \"LAB\"\n");
  {
    DialogAnswerer answerer([&] {
      EXPECT_EQ(TreeText(), "Microsoft Windows Network [2]\n  LAB [0]\n    \\\\DELTA [1]\n");
      // OK is still enabled from the last visit; without a selected node it cancels.
      EXPECT_TRUE(dlg()->btnOK->isEnabled());
      QTest::mouseClick(dlg()->btnOK, Qt::LeftButton);
    });
    Browse(answerer);
    EXPECT_TRUE(answerer.WaitPanelHiddenAtOpening());
    EXPECT_EQ(ServerText(), "BETA");
  }
}
