#pragma once
// The sheet on paper: pagination of the active page onto the paper of the print settings, with
// head and foot texts and centring, drawn on any paged device (a printer or a PDF file).
#include <QFont>
#include <QPageLayout>
#include <QString>
#include <vector>

#include "gscell/Workbook.h"

class QPaintDevice;
class QPagedPaintDevice;
class QPainter;

namespace gscell {

QFont cellFont(const Workbook& w, const CellFormat& f);
Qt::Alignment cellAlignment(const CellFormat& f, bool isNumber);

// What a cell draws when its text is wider than its text area: the text and the font to draw it in.
struct FittedText {
  QString text;
  QFont font;
};
using FittedNumber = FittedText;

// A number drawn in a cell whose text area is `width` units of `device` wide. A number is never
// drawn cut: when it is wider than the cell in its font, it is drawn in a font shrunk just enough
// to fit; when that would take less than half the font's size, the cell shows "#" repeated to
// fill its width instead, as a spreadsheet does. The screen and the paper both draw numbers so.
FittedNumber fitNumber(const QString& text, const QFont& font, double width,
                       const QPaintDevice* device);

// A text drawn in a cell whose text area is `width` units of `device` wide. A text is never
// drawn silently cut: when it is wider than the cell in its font, it is drawn in a font shrunk
// just enough to fit, down to a third of the font's size (a question cell holds some thirty
// characters so); a text that does not fit even then is drawn at that size up to an ellipsis
// ("…") that shows it goes on. The screen and the paper both draw texts so.
FittedText fitText(const QString& text, const QFont& font, double width,
                   const QPaintDevice* device);

class SheetPrinter {
 public:
  explicit SheetPrinter(const Workbook& workbook);

  // The paper and orientation; margins are zero because the printer places everything itself.
  QPageLayout pageLayout() const;
  int pageCount() const { return static_cast<int>(runs_.size()); }
  // Draws every page; the device must already have pageLayout().
  bool render(QPagedPaintDevice* device) const;
  // A head or foot text with its fields filled in for one page.
  static QString fillFields(QString text, int page, int pages);

  // For tests: first and last row of each printed page.
  const std::vector<std::pair<int, int>>& runs() const { return runs_; }

 private:
  void paginate();
  void drawPage(QPainter& painter, double pxPerMm, int pageIndex) const;
  const Workbook& w_;
  const Page& page_;
  double paperW_ = 210, paperH_ = 297;  // millimetres, in the printed orientation
  double scale_ = 1;                    // sheet millimetres to paper millimetres
  double tableW_ = 0;                   // printed width of the sheet, millimetres
  std::vector<std::pair<int, int>> runs_;
};

// Prints the whole active page to a PDF file; false when the file cannot be written.
bool printWorkbookToPdf(const Workbook& workbook, const QString& path);

}  // namespace gscell
