// morvia-admin commands that drive the sheet control: build-template (and, later, export-sheet).
#include <QApplication>
#include <QBuffer>
#include <QWidget>
#include <cstdio>

#include "platform/AppIcon.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "questionbank/FileCipher.h"
#include "questionbank/KeyDigest.h"
#include "sheetgen/SheetTemplate.h"
#include "sheethost/SheetControl.h"
#include "tools/AdminCommon.h"

namespace admin {

void ensureApplication() {
  // The sheet control needs a widget application; the tool never shows a window.
  static int argc = 1;
  static char name[] = "morvia-admin";
  static char* argv[] = {name, nullptr};
  if (QCoreApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's own notices (no runtime folder, offscreen limits) are not the tool's to report.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
      std::fprintf(stderr, "%s\n", qPrintable(message));
  });
  // Never destroyed: it must outlive every widget and Qt static the tool touches.
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  // Any box Qt shows (the fatal error's, on a real display) reads Chinese as in the program.
  platform::installQtTranslation();
}

bool loadControl(sheethost::SheetControl& sheet, QWidget& parent) {
  sheet.CreateControl(&parent, 0, 0, 737, 520, 0);
  return sheet.hasControl();
}

int buildTemplateCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin build-template OUT\n"
        "  Designs the practice-sheet template with the sheet control and seals it into OUT\n"
        "  under the template key.");
    return 0;
  }
  if (args.size() != 1) return fail("build-template 要一个参数 OUT（见 build-template --help）。");
  // Writing the program folder's own template is this command's job.
  if (std::string why =
          platform::outputProblem(args[0], {}, platform::programFolder() + "/muban.qtm");
      !why.empty())
    return fail(why);
  ensureApplication();
  QWidget parent;
  sheethost::SheetControl sheet;
  if (!loadControl(sheet, parent)) return fail("无法加载表格控件 gscellpro.ocx。");
  sheetgen::designTemplate(sheet);
  const std::string text = sheet.DoSaveToBuffer();
  if (text.empty()) return fail("表格控件没有给出工作簿的内容。");
  questionbank::Bytes sealed = questionbank::encryptBytes(
      questionbank::toBytes(text), questionbank::deriveKey(platform::templatePassPhrase()));
  if (sealed.empty()) return fail("无法加密模板。");
  if (!platform::writeFile(args[0], sealed)) return fail("无法写入 " + args[0] + "。");
  return 0;
}

}  // namespace admin

namespace admin {

int writeIconCommand(Args args) {
  if (wantsHelp(args)) {
    std::puts(
        "usage: morvia-admin write-icon OUT.png\n  Writes the program icon, 256 pixels square.");
    return 0;
  }
  if (args.size() != 1) return fail("write-icon 要一个参数 OUT.png（见 write-icon --help）。");
  if (std::string why = platform::outputProblem(args[0]); !why.empty()) return fail(why);
  ensureApplication();
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !platform::programIconImage(256).save(&buffer, "PNG"))
    return fail("无法画出程序图标。");
  const auto* data = reinterpret_cast<const std::uint8_t*>(png.constData());
  if (!platform::writeFile(args[0], {data, static_cast<size_t>(png.size())}))
    return fail("无法写入 " + args[0] + "。");
  return 0;
}

}  // namespace admin
