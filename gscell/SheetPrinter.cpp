#include "gscell/SheetPrinter.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <optional>

namespace gscell {
namespace {

constexpr double kMmPerScreenPixel = 25.4 / 96.0;
constexpr double kCellPaddingMm = 1.0;
constexpr double kHeadFootPointSize = 9.0;

QPageSize pageSizeOf(const PrintSettings& p) {
  if (p.paperWidthTenthMm > 0 && p.paperHeightTenthMm > 0)
    return QPageSize(QSizeF(p.paperWidthTenthMm / 10.0, p.paperHeightTenthMm / 10.0),
                     QPageSize::Millimeter);
  switch (p.paper) {
    case 8:
      return QPageSize(QPageSize::A3);
    case 11:
      return QPageSize(QPageSize::A5);
    case 13:
      return QPageSize(QPageSize::B5);
    case 1:
      return QPageSize(QPageSize::Letter);
    default:
      return QPageSize(QPageSize::A4);
  }
}

}  // namespace

QFont cellFont(const Workbook& w, const CellFormat& f) {
  QFont font(f.fontName.isEmpty() ? w.defaultFontName : f.fontName);
  font.setPointSize(f.fontSize > 0 ? f.fontSize : w.defaultFontSize);
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  return font;
}

Qt::Alignment cellAlignment(const CellFormat& f, bool isNumber) {
  Qt::Alignment a;
  switch (f.hAlign) {
    case AlignLeft:
      a = Qt::AlignLeft;
      break;
    case AlignCenter:
      a = Qt::AlignHCenter;
      break;
    case AlignRight:
      a = Qt::AlignRight;
      break;
    default:
      a = isNumber ? Qt::AlignRight : Qt::AlignLeft;
      break;
  }
  switch (f.vAlign) {
    case AlignTop:
      a |= Qt::AlignTop;
      break;
    case AlignBottom:
      a |= Qt::AlignBottom;
      break;
    default:
      a |= Qt::AlignVCenter;
      break;
  }
  return a;
}

namespace {

double advanceOf(const QFont& font, const QString& text, const QPaintDevice* device) {
  return QFontMetricsF(font, device).horizontalAdvance(text);
}

// `font` shrunk just enough for `text` to fit `width`, no smaller than `floor` times its size;
// nothing when even that is too wide.
std::optional<QFont> shrunkToFit(const QString& text, const QFont& font, double width,
                                 const QPaintDevice* device, double floor) {
  const double need = advanceOf(font, text, device);
  if (need <= width) return font;
  const double size = font.pointSizeF();  // cell fonts are given in points
  QFont shrunk = font;
  // Proportional first; glyph widths do not scale exactly, so step down until it fits.
  for (double s = size * width / need; s >= size * floor; s *= 0.97) {
    shrunk.setPointSizeF(s);
    if (advanceOf(shrunk, text, device) <= width) return shrunk;
  }
  return std::nullopt;
}

constexpr double kNumberFloor = 0.5;    // below half its size a number shows as "#"
constexpr double kTextFloor = 1.0 / 3;  // below a third of its size a text is shown cut, with "…"

QFont scaled(const QFont& font, double factor) {
  QFont f = font;
  f.setPointSizeF(font.pointSizeF() * factor);
  return f;
}

// The beginning of a long text that already overfills `width` in `smallest`, the smallest font
// it may be drawn in; nothing when the whole text has to be measured. What lies past that
// beginning can never show, so a cell's fitting costs what the cell can show, not what the text
// holds (a bank row may be megabytes long). The beginning grows until it overfills: characters
// without width, however many, never make a text that fits look cut.
std::optional<QString> overfillingStart(const QString& text, const QFont& smallest, double width,
                                        const QPaintDevice* device) {
  for (qsizetype n = 256; n < text.size(); n *= 2) {
    const qsizetype end = text[n - 1].isHighSurrogate() ? n + 1 : n;  // whole characters
    QString start = text.left(end);
    if (advanceOf(smallest, start, device) > width) return start;
  }
  return std::nullopt;
}

}  // namespace

FittedNumber fitNumber(const QString& text, const QFont& font, double width,
                       const QPaintDevice* device) {
  if (!overfillingStart(text, scaled(font, kNumberFloor), width, device)) {
    if (auto fitted = shrunkToFit(text, font, width, device, kNumberFloor)) return {text, *fitted};
  }
  const double hash = advanceOf(font, QStringLiteral("#"), device);
  const int count = hash > 0 && width > 0 ? static_cast<int>(width / hash) : 0;
  return {QString(count, u'#'), font};
}

FittedText fitText(const QString& text, const QFont& font, double width,
                   const QPaintDevice* device) {
  const QFont smallest = scaled(font, kTextFloor);
  const std::optional<QString> start = overfillingStart(text, smallest, width, device);
  if (!start) {
    if (auto fitted = shrunkToFit(text, font, width, device, kTextFloor)) return {text, *fitted};
  }
  // The cut falls inside the overfilling beginning, so eliding it elides the whole text.
  return {QFontMetricsF(smallest, device)
              .elidedText(start ? *start : text, Qt::ElideRight, std::max(0.0, width)),
          smallest};
}

SheetPrinter::SheetPrinter(const Workbook& workbook) : w_(workbook), page_(workbook.active()) {
  QSizeF size = pageSizeOf(w_.print).size(QPageSize::Millimeter);
  if (w_.print.orientation == 1) size.transpose();
  paperW_ = size.width();
  paperH_ = size.height();
  paginate();
}

QPageLayout SheetPrinter::pageLayout() const {
  return QPageLayout(pageSizeOf(w_.print),
                     w_.print.orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void SheetPrinter::paginate() {
  const PrintSettings& p = w_.print;
  const double printableW = std::max(1.0, paperW_ - p.marginLeft - p.marginRight);
  const double printableH = std::max(1.0, paperH_ - p.marginTop - p.marginBottom);
  double sheetW = 0;
  for (int col = 0; col < page_.cols; ++col) sheetW += w_.colWidth(page_, col) * kMmPerScreenPixel;
  // Column widths shrink to fit the printable width; the print scale applies on top.
  scale_ = (sheetW > printableW ? printableW / sheetW : 1.0) * (p.scale / 100.0);
  tableW_ = sheetW * scale_;
  runs_.clear();
  int first = 0;
  double used = 0;
  for (int row = 0; row < page_.rows; ++row) {
    const double h = w_.rowHeight(page_, row) * kMmPerScreenPixel * scale_;
    if (row > first && used + h > printableH + 1e-6) {
      runs_.emplace_back(first, row - 1);
      first = row;
      used = 0;
    }
    used += h;
  }
  if (page_.rows > 0) runs_.emplace_back(first, page_.rows - 1);
  if (runs_.empty()) runs_.emplace_back(0, -1);  // an empty sheet still prints one page
}

QString SheetPrinter::fillFields(QString text, int page, int pages) {
  const QDateTime now = QDateTime::currentDateTime();
  text.replace(QStringLiteral("[第 # 页]"), QString::number(page));
  text.replace(QStringLiteral("[总页数]"), QString::number(pages));
  text.replace(QStringLiteral("[打印时间]"), now.toString(QStringLiteral("HH:mm")));
  text.replace(QStringLiteral("[打印日期]"), now.toString(QStringLiteral("yyyy-MM-dd")));
  return text;
}

bool SheetPrinter::render(QPagedPaintDevice* device) const {
  QPainter painter;
  if (!painter.begin(device)) return false;
  const double pxPerMm = device->logicalDpiX() / 25.4;
  for (int i = 0; i < pageCount(); ++i) {
    if (i > 0 && !device->newPage()) return false;
    drawPage(painter, pxPerMm, i);
  }
  return painter.end();
}

void SheetPrinter::drawPage(QPainter& painter, double pxPerMm, int pageIndex) const {
  const PrintSettings& p = w_.print;
  auto px = [pxPerMm](double mm) { return mm * pxPerMm; };
  const auto [firstRow, lastRow] = runs_[static_cast<size_t>(pageIndex)];
  double runH = 0;
  for (int row = firstRow; row <= lastRow; ++row)
    runH += w_.rowHeight(page_, row) * kMmPerScreenPixel * scale_;
  const double printableW = paperW_ - p.marginLeft - p.marginRight;
  const double printableH = paperH_ - p.marginTop - p.marginBottom;
  const double left =
      p.marginLeft + (p.centerH == 1 ? std::max(0.0, (printableW - tableW_) / 2) : 0);
  const double top = p.marginTop + (p.centerV == 1 ? std::max(0.0, (printableH - runH) / 2) : 0);

  std::vector<double> colX(static_cast<size_t>(page_.cols) + 1, left);
  for (int col = 0; col < page_.cols; ++col)
    colX[static_cast<size_t>(col) + 1] =
        colX[static_cast<size_t>(col)] + w_.colWidth(page_, col) * kMmPerScreenPixel * scale_;
  std::vector<double> rowY(static_cast<size_t>(std::max(0, lastRow - firstRow + 1)) + 1, top);
  for (int row = firstRow; row <= lastRow; ++row)
    rowY[static_cast<size_t>(row - firstRow) + 1] =
        rowY[static_cast<size_t>(row - firstRow)] +
        w_.rowHeight(page_, row) * kMmPerScreenPixel * scale_;

  QPen borderPen(Qt::black);
  borderPen.setWidthF(px(0.25));
  for (int row = firstRow; row <= lastRow; ++row) {
    for (int col = 0; col < page_.cols; ++col) {
      int col2 = col, row2 = row;
      if (const CellRange* j = page_.joinAt(col, row)) {
        // A joined range is drawn once, from its top-left cell (or its first row on this page).
        if (col != j->col1 || (row != j->row1 && row != firstRow)) continue;
        col2 = j->col2;
        row2 = std::min(j->row2, lastRow);
      }
      const QRectF rect(QPointF(px(colX[static_cast<size_t>(col)]),
                                px(rowY[static_cast<size_t>(row - firstRow)])),
                        QPointF(px(colX[static_cast<size_t>(col2) + 1]),
                                px(rowY[static_cast<size_t>(row2 - firstRow) + 1])));
      const CellFormat f = page_.formatAt(col, row);
      if (const Cell* cell = page_.cell(col, row)) {
        QString text = shownText(*cell);
        if (!text.isEmpty()) {
          QFont font = cellFont(w_, f);
          font.setPointSizeF(font.pointSizeF() * scale_);
          const QRectF textRect = rect.adjusted(px(kCellPaddingMm), 0, -px(kCellPaddingMm), 0);
          const bool number = showsNumber(*cell);
          const FittedText fit = number ? fitNumber(text, font, textRect.width(), painter.device())
                                        : fitText(text, font, textRect.width(), painter.device());
          text = fit.text;
          font = fit.font;
          painter.setFont(font);
          painter.setPen(Qt::black);
          painter.drawText(textRect, static_cast<int>(cellAlignment(f, number)), text);
        }
      }
      // Borders: those of the top-left cell, and of the range's last row and column.
      std::uint8_t b = f.borders;
      b |= page_.formatAt(col2, row).borders & BorderRight;
      b |= page_.formatAt(col, row2).borders & BorderBottom;
      if (b) {
        painter.setPen(borderPen);
        if (b & BorderLeft) painter.drawLine(rect.topLeft(), rect.bottomLeft());
        if (b & BorderTop) painter.drawLine(rect.topLeft(), rect.topRight());
        if (b & BorderRight) painter.drawLine(rect.topRight(), rect.bottomRight());
        if (b & BorderBottom) painter.drawLine(rect.bottomLeft(), rect.bottomRight());
      }
    }
  }

  // Head and foot: left, centre and right parts, inside the side margins.
  QFont font(w_.defaultFontName);
  font.setPointSizeF(kHeadFootPointSize);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const double lineH = kHeadFootPointSize * 0.3528 * 1.6;  // points to millimetres, with leading
  const QRectF headRect(QPointF(px(p.marginLeft), px(p.headMargin)),
                        QPointF(px(paperW_ - p.marginRight), px(p.headMargin + lineH)));
  const QRectF footRect(QPointF(px(p.marginLeft), px(paperH_ - p.footMargin - lineH)),
                        QPointF(px(paperW_ - p.marginRight), px(paperH_ - p.footMargin)));
  const Qt::Alignment parts[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  for (int i = 0; i < 3; ++i) {
    if (!p.head[i].isEmpty())
      painter.drawText(headRect, static_cast<int>(parts[i] | Qt::AlignVCenter),
                       fillFields(p.head[i], pageIndex + 1, pageCount()));
    if (!p.foot[i].isEmpty())
      painter.drawText(footRect, static_cast<int>(parts[i] | Qt::AlignVCenter),
                       fillFields(p.foot[i], pageIndex + 1, pageCount()));
  }
}

bool printWorkbookToPdf(const Workbook& workbook, const QString& path) {
  SheetPrinter printer(workbook);
  QPdfWriter pdf(path);
  pdf.setResolution(600);
  pdf.setCreator(QStringLiteral("Morvia"));
  if (!pdf.setPageLayout(printer.pageLayout())) return false;
  return printer.render(&pdf);
}

}  // namespace gscell
