// The network browser "Select Computer": a modal dialog with a tree of the networks,
// their domains and their computers as CNetwork finds them. Each showing empties the
// tree and starts WaitTimer; its tick walks the network once. A click on a computer's
// node enables OK; OK puts the computer's name without its backslash pairs into
// SelectedComputer and ends the dialog with QDialog::Accepted; Cancel and the close box
// end it with QDialog::Rejected. The buttons take no focus and the dialog answers
// neither Enter nor Escape. One instance, made by the entry, serves every opening.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>
#include <string>

class CNetwork;
class QLabel;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class TfrmBrowseForComputer : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmBrowseForComputer(QWidget* owner);
  ~TfrmBrowseForComputer() override;

  // --- components ---
  QLabel* Image1;
  QTreeWidget* tvNetworkList;
  QLabel* tpWait;
  QToolButton* btnOK;
  QToolButton* btnCancel;
  QList<QIcon> ImageList1;  // 0 domain, 1 computer, 2 network
  QTimer* WaitTimer;

  // The computer chosen with OK, without backslash pairs.
  std::string SelectedComputer;

  // --- handlers ---
  void FormShow(QObject* Sender);
  void WaitTimerTimer(QObject* Sender);
  void tvNetworkListClick(QObject* Sender);
  void btnOKClick(QObject* Sender);
  void btnCancelClick(QObject* Sender);

  // The image index a node was given.
  static int ImageIndex(const QTreeWidgetItem* node);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 public:
  void setVisible(bool visible) override;

 private:
  QTreeWidgetItem* SelectedNode() const;
  // One debug-log line naming the browse-list lines the walk had to skip.
  static void LogSkippedLines(const CNetwork& network);
};

extern TfrmBrowseForComputer* frmBrowseForComputer;
