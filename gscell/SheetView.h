#pragma once
// The control's face: the active page in a table view that fills the host window, with column
// and row headings, page tabs and scroll bars as the view settings say.
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>

class QTableView;
class QTabBar;

namespace gscell {

class Control;

class SheetModel : public QAbstractTableModel {
 public:
  explicit SheetModel(Control* control, QObject* parent)
      : QAbstractTableModel(parent), control_(control) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void reset();
  void contentChanged();

  static constexpr int BordersRole = Qt::UserRole + 1;
  static constexpr int NumberRole = Qt::UserRole + 2;  // the cell shows a number

 private:
  Control* control_;
};

// Draws a number or a text that is wider than its cell as fitNumber or fitText says, and a
// cell's borders after its content.
class SheetDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class SheetView : public QWidget {
 public:
  SheetView(Control* control, QWidget* host);
  // Shows the workbook as it is now; `layout` when sizes, joins or settings may have changed.
  void refresh(bool layout);
  QTableView* table() const { return table_; }
  QTabBar* tabs() const { return tabs_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyHeadingThickness();
  void applyLayout();
  Control* control_;
  QTableView* table_;
  QTabBar* tabs_;
  SheetModel* model_;
};

// A column heading: A, B, …, Z, AA, AB, …
QString columnLabel(int col);

}  // namespace gscell
