// The control's paper members: print preview, printing through the print dialog, and printing
// to a PDF file without any dialog (DoPrintEx).
#include <QApplication>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "gscell/Control.h"
#include "gscell/SheetPrinter.h"

namespace gscell {
namespace {

bool haveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The printer places everything itself: the whole sheet of paper, in the workbook's layout.
void preparePrinter(QPrinter& printer, const SheetPrinter& sheet) {
  printer.setFullPage(true);
  printer.setPageLayout(sheet.pageLayout());
}

}  // namespace

com::HRESULT Control::printPreview(Call&) {
  if (!haveWidgets()) return com::E_FAIL;
  workbook_.recalculate();
  SheetPrinter sheet(workbook_);
  QPrinter printer(QPrinter::HighResolution);
  preparePrinter(printer, sheet);
  QPrintPreviewDialog dialog(&printer, host_ ? host_->window() : nullptr);
  dialog.setWindowTitle(QStringLiteral("打印预览"));
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
    preparePrinter(*target, sheet);
    sheet.render(target);
  });
  dialog.exec();
  return com::S_OK;
}

com::HRESULT Control::print(Call& c) {
  if (!haveWidgets()) return com::E_FAIL;
  workbook_.recalculate();
  SheetPrinter sheet(workbook_);
  QPrinter printer(QPrinter::HighResolution);
  preparePrinter(printer, sheet);
  if (c.boolean(0, true)) {
    QPrintDialog dialog(&printer, host_ ? host_->window() : nullptr);
    if (dialog.exec() != QDialog::Accepted) return com::S_OK;
  }
  printer.setFullPage(true);
  sheet.render(&printer);
  return com::S_OK;
}

com::HRESULT Control::printToPdf(Call& c) {
  const QString path = c.text(0);
  workbook_.recalculate();
  c.setResult(!path.isEmpty() && printWorkbookToPdf(workbook_, path));
  return com::S_OK;
}

}  // namespace gscell
