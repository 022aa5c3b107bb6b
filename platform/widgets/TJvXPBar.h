// A collapsible task-pane group: a caption strip with a chevron and, below it while
// expanded, a list of clickable items. Collapsed shows the caption strip only. The bar
// reports the mouse entering and leaving it and the click on an item (by index);
// whether it opens on hover is the owner's choice (it sets Collapsed).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class TJvXPBar : public QWidget {
  Q_OBJECT

 public:
  explicit TJvXPBar(QWidget* parent = nullptr);

  void SetCaption(const QString& caption);
  QString Caption() const { return caption_; }

  // Adds an item at the end and returns its index.
  int AddItem(const QString& caption);
  int ItemCount() const { return static_cast<int>(items_.size()); }
  QString ItemCaption(int index) const { return items_.value(index); }

  bool Collapsed() const { return collapsed_; }
  void SetCollapsed(bool collapsed);

  // Height of the caption strip, which is the whole height while collapsed.
  void SetHeaderHeight(int height);
  int HeaderHeight() const { return headerHeight_; }

  // Where item `index` lies while expanded (widget coordinates).
  QRect ItemRect(int index) const;
  // Acts as a click on item `index`: emits ItemClicked.
  void ClickItem(int index);

 signals:
  void MouseEnter();
  void MouseLeave();
  void ItemClicked(int index);
  void CollapsedChanged(bool collapsed);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void UpdateHeight();
  int ItemAt(const QPoint& pos) const;

  QString caption_;
  QStringList items_;
  bool collapsed_ = true;
  int headerHeight_ = 35;
  int hovered_ = -1;
  static constexpr int kItemHeight = 22;
  static constexpr int kPadding = 6;
};
