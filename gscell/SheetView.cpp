/*
 * Shows the workbook's active page in a table view, reading everything through
 * control_->workbook() on each call. SheetModel hands the view each cell's shown text, its edit
 * text, font, alignment and two custom roles, and sends edits back to the control. SheetDelegate
 * shrinks or cuts over-wide text with the same fitNumber and fitText the printer uses, then draws
 * borders from BordersRole. SheetView keeps the table and page tabs filling the host window.
 * refresh(true) resets the model and then reapplies sizes, joins and settings; refresh(false) only
 * repaints the content.
 */
#include "gscell/SheetView.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>

#include "gscell/Control.h"
#include "gscell/SheetPrinter.h"

namespace gscell {

QString columnLabel(int col) {
  QString s;
  // Bijective base 26, with no zero digit. For col 27, n = 28 gives 'B', then n = 27 / 26 = 1
  // gives 'A', then n = 0 stops, so the label is "AB". Col 25 gives "Z" and col 26 gives "AA".
  for (int n = col + 1; n > 0; n = (n - 1) / 26) s.prepend(QChar(u'A' + (n - 1) % 26));
  return s;
}

// ---------------------------------------------------------------- model

int SheetModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no children.
  return parent.isValid() ? 0 : control_->workbook().active().rows;
}

int SheetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : control_->workbook().active().cols;
}

QVariant SheetModel::data(const QModelIndex& index, int role) const {
  const Workbook& w = control_->workbook();
  const Page& p = w.active();
  const Cell* cell = p.cell(index.column(), index.row());
  switch (role) {
    case Qt::DisplayRole:
      return cell ? shownText(*cell) : QString();
    case Qt::EditRole:
      if (!cell) return QString();
      // A formula is edited with a leading "=", so the editor opens on the formula text rather
      // than its shown value.
      return cell->isFormula ? QStringLiteral("=") + cell->content : cell->content;
    case Qt::FontRole:
      return cellFont(w, p.formatAt(index.column(), index.row()));
    case Qt::TextAlignmentRole: {
      const CellFormat f = p.formatAt(index.column(), index.row());
      // With no set horizontal alignment, a cell showing a number goes right and any other cell
      // goes left.
      return static_cast<int>(cellAlignment(f, cell && showsNumber(*cell)));
    }
    case NumberRole:
      return cell && showsNumber(*cell);
    case BordersRole:
      return static_cast<int>(p.formatAt(index.column(), index.row()).borders);
    default:
      return {};
  }
}

bool SheetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // It returns true once the edit is handed to the control, whatever the control then does with
  // it.
  if (role != Qt::EditRole || control_->workbook().view.readOnly) return false;
  control_->userEdit(index.column(), index.row(), value.toString());
  return true;
}

Qt::ItemFlags SheetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Together with the edit triggers set in applyLayout, this keeps a read-only sheet from opening
  // an editor.
  if (!control_->workbook().view.readOnly) f |= Qt::ItemIsEditable;
  return f;
}

QVariant SheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  return orientation == Qt::Horizontal ? columnLabel(section) : QString::number(section + 1);
}

void SheetModel::reset() {
  // Nothing happens between begin and end because the workbook has already changed; the views then
  // ask again for counts and data.
  beginResetModel();
  endResetModel();
}

void SheetModel::contentChanged() {
  // An empty page has no valid index(0, 0) to start a range from, so no signal is sent.
  if (rowCount() > 0 && columnCount() > 0)
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// ---------------------------------------------------------------- delegate

void SheetDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // A cell with no text, or no width, needs no fitting.
  if (option->text.isEmpty() || option->rect.width() <= 0) return;
  // The text area is the cell less the style's text margin on each side, and one pixel of the
  // grid line.
  const QWidget* widget = option->widget;
  const QStyle* style = widget ? widget->style() : QApplication::style();
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  // For example, if the style gives a margin of 2, then margin is 3, and a 100-pixel cell leaves
  // 100 - 6 - 1 = 93 pixels for text.
  const double width = option->rect.width() - 2 * margin - 1;
  const FittedText fit = index.data(SheetModel::NumberRole).toBool()
                             ? fitNumber(option->text, option->font, width, widget)
                             : fitText(option->text, option->font, width, widget);
  option->text = fit.text;
  option->font = fit.font;
  // The text is already shrunk or cut by fitText. Eliding it again in the style would cut a text
  // that now fits.
  option->textElideMode = Qt::ElideNone;
}

void SheetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
  // Borders are drawn after the base paint, so they sit on top of the background and the
  // selection.
  QStyledItemDelegate::paint(painter, option, index);
  const int borders = index.data(SheetModel::BordersRole).toInt();
  if (!borders) return;
  painter->save();
  painter->setPen(QPen(Qt::black, 1));
  // Pulling the right and bottom edges in by one pixel keeps those lines inside the cell's own
  // rectangle.
  const QRect r = option.rect.adjusted(0, 0, -1, -1);
  if (borders & BorderLeft) painter->drawLine(r.topLeft(), r.bottomLeft());
  if (borders & BorderTop) painter->drawLine(r.topLeft(), r.topRight());
  if (borders & BorderRight) painter->drawLine(r.topRight(), r.bottomRight());
  if (borders & BorderBottom) painter->drawLine(r.bottomLeft(), r.bottomRight());
  painter->restore();
}

// ---------------------------------------------------------------- view

namespace {

// A heading whose thickness the view has fixed (its set size, or one pixel while hidden) gives
// that thickness as its size hint. QHeaderView's own hint measures every label in a bold font,
// which the table asks for on every relayout and then clamps to the fixed thickness anyway.
class SheetHeader : public QHeaderView {
 public:
  explicit SheetHeader(Qt::Orientation orientation, QWidget* parent)
      : QHeaderView(orientation, parent) {
    setSectionsClickable(true);  // as the table's own headings are
  }

  // A heading whose minimum and maximum thickness are equal has been fixed by
  // applyHeadingThickness. It reports that thickness and its length, which avoids the label
  // measuring.
  QSize sizeHint() const override {
    if (orientation() == Qt::Horizontal) {
      if (minimumHeight() != maximumHeight()) return QHeaderView::sizeHint();
      return {length(), maximumHeight()};
    }
    if (minimumWidth() != maximumWidth()) return QHeaderView::sizeHint();
    return {maximumWidth(), length()};
  }
};

}  // namespace

SheetView::SheetView(Control* control, QWidget* host)
    : QWidget(host),
      control_(control),
      table_(new QTableView(this)),
      tabs_(new QTabBar(this)),
      model_(new SheetModel(control, this)) {
  setObjectName(QStringLiteral("GSCellView"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(table_);
  layout->addWidget(tabs_);
  table_->setHorizontalHeader(new SheetHeader(Qt::Horizontal, table_));
  table_->setVerticalHeader(new SheetHeader(Qt::Vertical, table_));
  applyHeadingThickness();  // before the model, whose sections would otherwise all be measured
  table_->setModel(model_);
  table_->setItemDelegate(new SheetDelegate(table_));
  table_->setWordWrap(false);
  // Fixed mode stops the user from dragging sections; their sizes come only from the workbook in
  // applyLayout.
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->verticalHeader()->setHighlightSections(false);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // Index -1 comes when the bar empties. The active page is not selected again.
    if (index >= 0 && index != control_->workbook().activePage) control_->selectPage(index);
  });
  // Fill the host window and follow its size.
  host->installEventFilter(this);
  setGeometry(host->contentsRect());
  show();
}

bool SheetView::eventFilter(QObject* watched, QEvent* event) {
  // Only resizes of the host are followed; every event still goes on to the base filter.
  if (watched == parent() && event->type() == QEvent::Resize)
    setGeometry(static_cast<QWidget*>(watched)->contentsRect());
  return QWidget::eventFilter(watched, event);
}

void SheetView::refresh(bool layout) {
  if (layout) {
    // The model is reset first, so the section resizes and spans in applyLayout apply to the new
    // row and column counts.
    model_->reset();
    applyLayout();
  } else {
    model_->contentChanged();
  }
}

void SheetView::applyHeadingThickness() {
  const ViewSettings& v = control_->workbook().view;
  // Hidden headings collapse to one pixel; shown ones take their set size again.
  table_->horizontalHeader()->setFixedHeight(v.topLabelVisible ? v.topLabelHeight : 1);
  table_->verticalHeader()->setFixedWidth(v.sideLabelVisible ? v.sideLabelWidth : 1);
}

void SheetView::applyLayout() {
  const Workbook& w = control_->workbook();
  const Page& p = w.active();
  const ViewSettings& v = w.view;
  auto* h = table_->horizontalHeader();
  auto* vh = table_->verticalHeader();
  // With a minimum of zero, a column or row that the workbook sizes below the style's minimum, or
  // to zero, keeps that size instead of being clamped.
  h->setMinimumSectionSize(0);
  vh->setMinimumSectionSize(0);
  for (int col = 0; col < p.cols; ++col) h->resizeSection(col, w.colWidth(p, col));
  for (int row = 0; row < p.rows; ++row) vh->resizeSection(row, w.rowHeight(p, row));
  applyHeadingThickness();
  // Old joins are cleared first, so a range that was removed from the page does not stay spanned.
  table_->clearSpans();
  for (const auto& r : p.joins)
    table_->setSpan(r.row1, r.col1, r.row2 - r.row1 + 1, r.col2 - r.col1 + 1);
  table_->setShowGrid(v.showGrid);
  table_->setHorizontalScrollBarPolicy(v.hScrollVisible ? Qt::ScrollBarAsNeeded
                                                        : Qt::ScrollBarAlwaysOff);
  table_->setVerticalScrollBarPolicy(v.vScrollVisible ? Qt::ScrollBarAsNeeded
                                                      : Qt::ScrollBarAlwaysOff);
  // Tab moves between cells only while they can be edited; on a read-only sheet it moves on to
  // the next control of the window, so the keyboard can always leave the sheet.
  table_->setTabKeyNavigation(!v.readOnly);
  table_->setEditTriggers(v.readOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::DoubleClicked |
                                           QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed);
  // While this blocker lives, removing, renaming and selecting tabs do not emit currentChanged, so
  // rebuilding the bar never calls selectPage.
  const QSignalBlocker block(tabs_);
  while (tabs_->count() > static_cast<int>(w.pages.size())) tabs_->removeTab(tabs_->count() - 1);
  // Tabs that already exist are renamed in place and missing ones are appended, so after the trim
  // above the bar matches w.pages one for one.
  for (size_t i = 0; i < w.pages.size(); ++i) {
    if (static_cast<int>(i) < tabs_->count())
      tabs_->setTabText(static_cast<int>(i), w.pages[i].label);
    else
      tabs_->addTab(w.pages[i].label);
  }
  tabs_->setCurrentIndex(w.activePage);
  tabs_->setVisible(v.pageLabelVisible);
}

}  // namespace gscell
