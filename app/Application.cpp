#include "app/Application.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>

#include "app/MainWindow.h"
#include "platform/CodePage.h"
#include "platform/DataFolder.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "questionbank/AesCipher.h"
#include "questionbank/BankRules.h"
#include "questionbank/Database.h"
#include "questionbank/KeyDigest.h"
#include "questionbank/Recordset.h"
#include "sheetgen/SheetTemplate.h"
#include "sheethost/SheetControl.h"

namespace app {

using platform::showError;

Application::Application() = default;

Application::~Application() { exitRoutine(); }

void Application::start(const std::string& programFolder) {
  // Qt's own dialogs (message boxes, print dialog and preview, file dialogs) in Chinese too.
  platform::installQtTranslation();
  platform::setProgramFolder(programFolder);
  platform::setCurrentDirectory(platform::programFolder());
  globals_.sheetControl = std::make_unique<sheethost::SheetControl>();
  globals_.questionBank = std::make_unique<questionbank::Database>();
  for (auto& rs : globals_.recordsets) rs = std::make_unique<questionbank::Recordset>();
  globals_.cipher = std::make_unique<questionbank::AesCipher>();

  window_ = std::make_unique<MainWindow>();
  window_->onGenerate = [this] { GenerateSheet(); };
  window_->onPrint = [this] { PrintSheet(); };
  window_->onAnswers = [this] { ToggleAnswerKey(); };
  window_->placeOn(screenUnderMouse());
  OnMainWindowCreated();
  window_->show();
}

int Application::run() { return QApplication::exec(); }

void Application::exitRoutine() {
  globals_.sheetControl.reset();
  globals_.questionBank.reset();  // its connection ends with the process
  for (auto& rs : globals_.recordsets) rs.reset();
  globals_.cipher.reset();
  window_.reset();
}

void Application::OnMainWindowCreated() {
  // 1-3: the program's files, in the program folder (the current directory), and the bank.
  if (!platform::fileExists("muban.qtm")) return showError("模板不存在！");
  // The bank in use: an installed folder's user may have her own (platform/DataFolder.h).
  const std::string bankPath = platform::bankPlace(platform::programFolder()).inUse;
  if (!platform::fileExists(bankPath)) return showError("题目数据库不存在！");
  for (const char* file : {"data.dll", "gscellpro.ocx", "liblz4.dll"})
    if (!platform::fileExists(file)) return showError("缺少dll文件！");
  // 4-5: the sheet control, filling the sheet frame.
  sheethost::SheetControl& sheet = *globals_.sheetControl;
  if (!sheet.CreateControl(window_->sheetFrame(), 0, 0, 737, 520, 0))
    return showError("打印表格创建失败！");
  // 6: the question bank, keyed with the bank key (open derives once more). A morvia.ini that
  // cannot be read may hold other pass phrases than the program's own: say so rather than guess.
  if (const std::string why = platform::settingsProblem(); !why.empty())
    return platform::showErrorText(QString::fromStdString(why));
  {
    const std::string key = questionbank::deriveKey(platform::bankPassPhrase());
    if (!globals_.questionBank->open(bankPath, key, true)) return showError("题目数据库连接失败！");
  }
  // The rules the bank was built with, read once here: the draw never queries its record.
  bankRules_ = questionbank::readRecord(*globals_.questionBank).rules;
  // 7: the sheet, configured for printing, with the template loaded.
  sheet.setTopLabelVisible(false);
  sheet.setSideLabelVisible(false);
  sheet.setPageLabelVisible(false);
  sheet.setHScrollVisible(false);
  sheet.DoSetPrintFoot("", sheetgen::pageFooterText(), "");
  sheet.DoSetPrintPara3(1, 0);
  sheet.LoadSheetFile("muban.qtm");
  sheet.setRows(36);
  sheet.setCols(9);
  sheet.setReadOnly(true);
}

sheetgen::PracticeOptions Application::options() const {
  return sheetgen::PracticeOptions::from(
      window_->operation(0)->isChecked(), window_->operation(1)->isChecked(),
      window_->operation(2)->isChecked(), window_->operation(3)->isChecked(),
      window_->questionCount()->currentIndex(), window_->operandCount()->currentIndex(),
      window_->range()->currentText().toStdString());
}

void Application::GenerateSheet() {
  sheetgen::DrawContext context{*globals_.sheetControl,
                                *globals_.questionBank,
                                {globals_.recordsets[0].get(), globals_.recordsets[1].get(),
                                 globals_.recordsets[2].get(), globals_.recordsets[3].get()},
                                random_,
                                bankRules_};
  sheetgen::GenerateSheet(options(), context, &answerKey_);
}

void Application::PrintSheet() {
  if (sheetgen::generationRunning()) return;
  globals_.sheetControl->PrintPreview();
}

void Application::ToggleAnswerKey() {
  if (sheetgen::generationRunning()) return;
  answerKey_.Toggle(*globals_.sheetControl, options().questionCount);
}

}  // namespace app
