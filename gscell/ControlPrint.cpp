// The control's paper members: print preview, printing through the print dialog, and printing
// to a PDF file without any dialog (DoPrintEx).
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "gscell/Control.h"
#include "gscell/SheetPrinter.h"

namespace gscell {
namespace {

bool haveWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The preview takes most of the available area of its screen, centred with its top-left corner on
// the area, and shows one whole page at a time, as large as fits.
void fitPreview(QPrintPreviewDialog& dialog, QWidget* owner) {
  QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    dialog.resize(area.width() * 9 / 10, area.height() * 9 / 10);
    const QSize size = dialog.size().expandedTo(dialog.minimumSizeHint());
    dialog.move(std::max(area.left(), area.left() + (area.width() - size.width()) / 2),
                std::max(area.top(), area.top() + (area.height() - size.height()) / 2));
  }
  if (auto* single = dialog.findChild<QAction*>(QStringLiteral("singleModeAction")))
    single->trigger();
  if (auto* fitPage = dialog.findChild<QAction*>(QStringLiteral("fitPageAction")))
    fitPage->trigger();
}

// The keyboard prints too: Ctrl+P, and 打印 in the Tab order after the page (the toolbar's own
// buttons take no focus). Both do what the toolbar's print does: the print dialog, then printing.
// Esc closes the preview, as in any dialog; so does 关闭.
void addPrintKeys(QPrintPreviewDialog& dialog) {
  // The toolbar's print action has no object name; its text is Qt's own, in Qt's language.
  const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
  QAction* print = nullptr;
  for (QAction* action : dialog.findChildren<QAction*>())
    if (action->text() == printText) print = action;
  if (!print || !dialog.layout()) return;
  print->setShortcut(QKeySequence::Print);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* printButton =
      buttons->addButton(QStringLiteral("打印"), QDialogButtonBox::ActionRole);
  buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
  QObject::connect(printButton, &QPushButton::clicked, print, &QAction::trigger);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.layout()->addWidget(buttons);
}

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
  QWidget* owner = host_ ? host_->window() : nullptr;
  QPrintPreviewDialog dialog(&printer, owner);
  dialog.setWindowTitle(QStringLiteral("打印预览"));
  fitPreview(dialog, owner);
  addPrintKeys(dialog);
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
