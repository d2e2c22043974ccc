/*
 * Start-up tests of the program, run inside the test process through the AppTest fixture.
 * makeFolder builds a program folder without the listed files, and start() launches the
 * application. watcher.seen then holds each box or dialog the watcher caught, in the order they
 * were shown. Failure cases check three things: the box for the first missing file comes before
 * the main window, the program keeps running without a control or bank connection, and the buttons
 * still respond. Success cases check the sheet set up from the template, the default layout, and
 * sheets generated and answered through button clicks, each followed by processEvents.
 */
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "questionbank/BankRules.h"
#include "questionbank/Database.h"
#include "questionbank/FileCipher.h"
#include "questionbank/KeyDigest.h"
#include "sheethost/SheetControl.h"
#include "tests/app/AppFixture.h"

using K = gscell::MemberKind;

namespace {
// Reads a boolean property of the control by name, through a property-get call and the boolean of
// its result; the tests use it for view flags such as TopLabelVisible.
bool viewFlag(sheethost::SheetControl& s, const char* name) {
  return s.call(name, K::PropertyGet).boolean();
}
}  // namespace

// One start-up failure. name becomes the test's suffix through the generator lambda in the
// instantiation; missing lists the paths, relative to the program folder, that makeFolder leaves
// out; message is the box text expected.
struct FailureCase {
  const char* name;
  std::set<std::string> missing;
  const char* message;
};

class StartupFailure : public AppTest, public testing::WithParamInterface<FailureCase> {};

// Exactly one box, shown while the main window was still hidden. Afterwards the window is up but
// its sheet frame has no child widgets, there is no control, and the bank has no connection.
TEST_P(StartupFailure, ShowsTheFirstFailureBeforeTheWindowAndRunsOn) {
  makeFolder(GetParam().missing);
  start();
  ASSERT_EQ(watcher.seen.size(), 1u);
  const SeenBox& box = watcher.seen[0];
  EXPECT_EQ(box.text, QString::fromUtf8(GetParam().message));
  EXPECT_EQ(box.title, QStringLiteral("错误信息"));
  EXPECT_EQ(box.icon, QMessageBox::Warning);
  EXPECT_EQ(box.buttons, 1);
  EXPECT_EQ(box.buttonTexts, QStringList{QStringLiteral("确定")});  // Qt's own "OK", in Chinese
  EXPECT_FALSE(box.mainWindowVisible);
  EXPECT_TRUE(application.window()->isVisible());
  EXPECT_FALSE(sheet().hasControl());
  EXPECT_EQ(application.globals().questionBank->connection(), nullptr);
  EXPECT_TRUE(application.window()->sheetFrame()->findChildren<QWidget*>().isEmpty());
}

// With both the template and the bank missing, only the template's box shows, so no second check
// follows the first failure; three different missing libraries share one text.
INSTANTIATE_TEST_SUITE_P(
    EachMissingFile, StartupFailure,
    testing::Values(FailureCase{"Template", {"muban.qtm"}, "模板不存在！"},
                    FailureCase{"TemplateAndBank", {"muban.qtm", "data/data.db"}, "模板不存在！"},
                    FailureCase{"Bank", {"data/data.db"}, "题目数据库不存在！"},
                    FailureCase{"DataDll", {"data.dll"}, "缺少dll文件！"},
                    FailureCase{"Control", {"gscellpro.ocx"}, "缺少dll文件！"},
                    FailureCase{"Lz4Dll", {"liblz4.dll"}, "缺少dll文件！"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The control file is present but not a loadable library, which gives a box of its own, distinct
// from the missing-file text.
TEST_F(AppTest, AControlThatCannotBeCreatedIsReported) {
  makeFolder({"gscellpro.ocx"});
  testsupport::writeFile(folder / "gscellpro.ocx", "not a library");
  start();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].text, QStringLiteral("打印表格创建失败！"));
  EXPECT_FALSE(sheet().hasControl());
}

// 8192 bytes of 'x' give a bank file that exists but does not open. The control is still created,
// but none of the start-up settings reach it: the row count is not the template's 36, and the
// printed page carries no footer.
TEST_F(AppTest, ABankThatDoesNotOpenLeavesTheControlUnconfigured) {
  makeFolder({"data/data.db"});
  testsupport::writeFile(folder / "data/data.db", std::string(8192, 'x'));
  start();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].text, QStringLiteral("题目数据库连接失败！"));
  ASSERT_TRUE(sheet().hasControl());
  // The control's own defaults: headings shown, no template, not read-only.
  EXPECT_TRUE(viewFlag(sheet(), "TopLabelVisible"));
  EXPECT_TRUE(viewFlag(sheet(), "HScrollVisible"));
  EXPECT_FALSE(sheet().readOnly());
  EXPECT_NE(sheet().rows(), 36);
  EXPECT_EQ(sheet().DoGetPageCellString(0, 0, 0), "");
  testsupport::ScratchDir out("nofooter");
  ASSERT_TRUE(sheet().DoPrintEx(out / "p.pdf"));
  EXPECT_EQ(testsupport::pdfText(out / "p.pdf").find("第1页"), std::string::npos);
}

// Starting from an unrelated current directory shows that start-up switches the current directory
// to the program folder.
TEST_F(AppTest, WithEveryFilePresentTheSheetIsSetUpFromAnotherWorkingFolder) {
  makeFolder();
  testsupport::ScratchDir elsewhere("elsewhere");
  ASSERT_EQ(chdir(elsewhere.path().c_str()), 0);
  start();
  // The streamed text is only evaluated when the expectation fails, so seen[0] is read only when
  // the list is not empty.
  EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_EQ(platform::currentDirectory(), platform::programFolder());
  ASSERT_TRUE(sheet().hasControl());
  EXPECT_NE(application.globals().questionBank->connection(), nullptr);
  EXPECT_EQ(sheet().rows(), 36);
  EXPECT_EQ(sheet().cols(), 9);
  EXPECT_TRUE(sheet().readOnly());
  for (const char* hidden :
       {"TopLabelVisible", "SideLabelVisible", "PageLabelVisible", "HScrollVisible"})
    EXPECT_FALSE(viewFlag(sheet(), hidden)) << hidden;
  EXPECT_EQ(sheet().DoGetPageCellString(0, 0, 0), platform::gbk("口算练习"));
  // The control fills the sheet frame.
  QWidget* host = sheet().window();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->parentWidget(), application.window()->sheetFrame());
  // The frame sits at y 40, below the row of controls; 40 plus 520 gives the 560 window height
  // checked in the layout test.
  EXPECT_EQ(host->geometry(), QRect(0, 0, 737, 520));
  EXPECT_EQ(application.window()->sheetFrame()->geometry(), QRect(0, 40, 737, 520));
  // The footer of start-up prints the page number and count.
  testsupport::ScratchDir out("footer");
  ASSERT_TRUE(sheet().DoPrintEx(out / "p.pdf"));
  EXPECT_NE(testsupport::pdfText(out / "p.pdf").find("第1页，共1页"), std::string::npos);
}

// Start-up's view and print settings outlive the template load, and every reload by a
// generation: a template saved from a control with the control's own defaults (headings shown,
// no footer) still leaves the headings hidden and the footer printed.
TEST_F(AppTest, StartupSettingsOutliveATemplateSavedFromADefaultControl) {
  // The template is left out and then replaced by a file saved from a bare control. The text is
  // encrypted with the key derived from the template pass phrase and written out as text, so
  // start-up loads a template whose saved settings are the control's defaults.
  makeFolder({"muban.qtm"});
  {
    // The scope destroys this stand-alone control and its parent before start() runs.
    QWidget parent;
    sheethost::SheetControl plain;
    ASSERT_NE(plain.CreateControl(&parent), nullptr);
    plain.DoSetCellString(0, 0, platform::gbk("默认模板"));
    const std::string text = plain.DoSaveToBuffer();
    ASSERT_FALSE(text.empty());
    const std::string key = questionbank::deriveKey(platform::templatePassPhrase());
    testsupport::writeFile(folder / "muban.qtm",
                           std::string(questionbank::asText(
                               questionbank::encryptBytes(questionbank::toBytes(text), key))));
  }
  start();
  ASSERT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  auto check = [&](const char* when) {
    EXPECT_EQ(sheet().DoGetPageCellString(0, 0, 0), platform::gbk("默认模板")) << when;
    for (const char* hidden :
         {"TopLabelVisible", "SideLabelVisible", "PageLabelVisible", "HScrollVisible"})
      EXPECT_FALSE(viewFlag(sheet(), hidden)) << hidden << ", " << when;
    // A hidden heading shows as a header of size 1 in the control's table view, not as a hidden
    // header.
    auto* table = sheet().window()->findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->horizontalHeader()->height(), 1) << when;
    EXPECT_EQ(table->verticalHeader()->width(), 1) << when;
    testsupport::ScratchDir out("defaulttemplate");
    ASSERT_TRUE(sheet().DoPrintEx(out / "p.pdf"));
    EXPECT_NE(testsupport::pdfText(out / "p.pdf").find("第1页，共1页"), std::string::npos) << when;
  };
  check("start-up");
  // 按钮1 generates a sheet, which reloads the template; check then repeats every assertion made at
  // start-up.
  application.window()->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
  QApplication::processEvents();
  ASSERT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  EXPECT_FALSE(sheet().DoGetPageCellString(1, 2, 0).empty());  // the questions are there
  check("generation");
}

// With no template the start fails. 按钮1 still answers with a box, because the bank has no rows to
// offer. 按钮2 does nothing without a control. 按钮3 still toggles the answer state.
TEST_F(AppTest, AfterAFailedStartEveryButtonStillResponds) {
  makeFolder({"muban.qtm"});
  start();
  ASSERT_EQ(watcher.seen.size(), 1u);
  auto* window = application.window();
  window->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();  // no bank rows: says so
  QApplication::processEvents();
  ASSERT_EQ(watcher.seen.size(), 2u);
  EXPECT_EQ(watcher.seen[1].text, QStringLiteral("题目数据库中没有可用的题目！"));
  window->findChild<QPushButton*>(QStringLiteral("按钮2"))->click();  // no control: nothing
  EXPECT_EQ(watcher.seen.size(), 2u);
  EXPECT_FALSE(application.answerKey().answersShown());
  window->findChild<QPushButton*>(QStringLiteral("按钮3"))->click();
  EXPECT_TRUE(application.answerKey().answersShown());
}

// The watcher records the preview dialog by its class name in kind.
TEST_F(AppTest, ThePrintButtonOpensThePreview) {
  makeFolder();
  start();
  application.window()->findChild<QPushButton*>(QStringLiteral("按钮2"))->click();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].kind, "QPrintPreviewDialog");
}

TEST_F(AppTest, AFreshStartShowsTheDefaultsAndTheControlsWhereTheyBelong) {
  makeFolder();
  start();
  auto* w = application.window();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("MorviaV3.2 https://morvia.org"));
  EXPECT_EQ(w->size(), QSize(737, 560));
  // Equal minimum and maximum sizes fix the window at 737 by 560.
  EXPECT_EQ(w->minimumSize(), w->maximumSize());
  EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(w->windowIcon().isNull());
  EXPECT_EQ(w->questionCount()->currentText(), "100");
  EXPECT_EQ(w->operandCount()->currentText(), "2");
  EXPECT_EQ(w->range()->currentText(), "20");
  EXPECT_FALSE(w->questionCount()->isEditable());
  EXPECT_EQ(w->questionCount()->count(), 10);
  EXPECT_EQ(w->questionCount()->itemText(9), "1000");
  // Only 加 starts ticked.
  const bool ticked[4] = {true, false, false, false};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w->operation(i)->isChecked(), ticked[i]);
  struct Place {
    const char* name;
    const char* text;
    QRect rect;
    bool tabStop;
  };
  // Each named child's geometry, its visibility and whether it takes Tab focus; text is checked
  // only where it is non-null, read from a label or a button.
  const Place places[] = {
      {"标签1", "题目数:", {5, 8, 43, 24}, false},
      {"组合框1", nullptr, {48, 10, 47, 24}, true},
      {"标签2", "运算元数:", {100, 8, 59, 24}, false},
      {"组合框2", nullptr, {157, 10, 47, 24}, true},
      {"标签3", "范围:", {214, 8, 32, 24}, false},
      {"组合框3", nullptr, {247, 10, 47, 24}, true},
      {"标签4", "以内", {297, 8, 32, 24}, false},
      {"标签5", "运算符:", {332, 8, 40, 24}, false},
      {"选择框1", "加", {379, 9, 36, 24}, true},
      {"选择框2", "减", {422, 9, 36, 24}, true},
      {"选择框3", "乘", {465, 9, 36, 24}, true},
      {"选择框4", "除", {508, 9, 36, 24}, true},
      {"按钮1", "生成练习题", {545, 7, 80, 26}, true},
      {"按钮2", "打印", {632, 7, 45, 26}, true},
      {"按钮3", "答案", {686, 7, 45, 26}, true},
      {"外形框1", nullptr, {0, 40, 737, 520}, false},
  };
  for (const auto& p : places) {
    auto* c = w->findChild<QWidget*>(QString::fromUtf8(p.name));
    ASSERT_NE(c, nullptr) << p.name;
    EXPECT_EQ(c->geometry(), p.rect) << p.name;
    EXPECT_TRUE(c->isVisibleTo(w)) << p.name;
    EXPECT_EQ((c->focusPolicy() & Qt::TabFocus) != 0, p.tabStop) << p.name;
    if (!p.text) continue;
    QString text;
    if (auto* l = qobject_cast<QLabel*>(c)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(c)) text = b->text();
    EXPECT_EQ(text, QString::fromUtf8(p.text)) << p.name;
  }
}

// A new sheet made while the key shows gets its answers at the first press of 答案. A generation
// refused before it touches the sheet leaves the key showing, so the first press clears it.
TEST_F(AppTest, TheFirstPressOfTheAnswerButtonAfterANewSheetShowsItsAnswers) {
  // Both cases first generate with 加 ticked and show the answers. A second generation with 加 still
  // ticked makes a new sheet with answers hidden, so one press shows them. With nothing ticked the
  // generation is refused with a box, the answers stay, and one press hides them.
  makeFolder();
  start();
  auto* w = application.window();
  auto press = [&](const char* name) {
    w->findChild<QPushButton*>(QString::fromUtf8(name))->click();
    QApplication::processEvents();
  };
  // A non-empty value at column 2, row 2 counts as the answers being shown.
  auto answerVisible = [&] { return !sheet().DoGetPageCellValue(2, 2, 0).empty(); };
  struct Case {
    bool tickNothing;
    bool answersAfterGenerating;
    bool answersAfterOnePress;
  };
  for (Case c : {Case{false, false, true}, Case{true, true, false}}) {
    const char* what = c.tickNothing ? "refused generation" : "new sheet";
    w->operation(0)->setChecked(true);
    press("按钮1");
    press("按钮3");
    ASSERT_TRUE(answerVisible()) << what;
    w->operation(0)->setChecked(!c.tickNothing);
    press("按钮1");
    EXPECT_EQ(answerVisible(), c.answersAfterGenerating) << what;
    press("按钮3");
    EXPECT_EQ(answerVisible(), c.answersAfterOnePress) << what;
    EXPECT_EQ(application.answerKey().answersShown(), c.answersAfterOnePress) << what;
  }
  // The refused generation's box is the only one seen over both cases.
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].text, QStringLiteral("加减乘除必须选择一个！"));
}

TEST_F(AppTest, AUserGeneratesASheetAndShowsItsAnswers) {
  makeFolder();
  start();
  auto* w = application.window();
  // Two hundred questions fill two pages of 36 rows, hence 72 rows.
  w->questionCount()->setCurrentIndex(1);  // 200
  w->operandCount()->setCurrentIndex(1);   // 3 operands
  w->operation(2)->setChecked(true);       // 加 and 乘
  w->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
  QApplication::processEvents();
  EXPECT_TRUE(watcher.seen.empty());
  EXPECT_EQ(sheet().rows(), 72);
  const std::string times = platform::gbk("×");
  // Pairs are (column, row); rows 38 and 69 fall on the second page. Each sampled question must
  // end in '=' and hold a '+'.
  for (auto [col, row] : {std::pair{1, 2}, {4, 35}, {7, 33}, {1, 38}, {7, 69}}) {
    std::string q = sheet().DoGetPageCellString(col, row, 0);
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q.back(), '=');
    EXPECT_TRUE(q.find('+') != std::string::npos);
  }
  w->findChild<QPushButton*>(QStringLiteral("按钮3"))->click();
  // With answers shown, the last answer cell holds only digits; the second press empties it again.
  std::string answer = sheet().DoGetPageCellValue(8, 69, 0);
  ASSERT_FALSE(answer.empty());
  EXPECT_EQ(answer.find_first_not_of("0123456789"), std::string::npos) << answer;
  EXPECT_TRUE(sheet().readOnly());
  w->findChild<QPushButton*>(QStringLiteral("按钮3"))->click();
  EXPECT_EQ(sheet().DoGetPageCellValue(8, 69, 0), "");
}

// A bank that records the within-range rule: the program reads it when it opens the bank and its
// three-operand sums stay within the range (without the rule, most go beyond 20).
TEST_F(AppTest, TheBanksWithinRangeRuleShapesTheProgramsSheets) {
  // A copy of the staged bank is opened with the bank key, and a rules record with withinRange set
  // is written before start-up reads it.
  makeFolder({"data/data.db"});
  const std::string bank = folder / "data/data.db";
  std::filesystem::copy_file(testsupport::stageFolder() + "/data/data.db", bank);
  {
    questionbank::Database db;
    ASSERT_TRUE(db.open(bank, questionbank::deriveKey(platform::bankPassPhrase()), true));
    questionbank::Rules rules;
    rules.withinRange = true;
    ASSERT_TRUE(questionbank::writeRecord(db, {rules, {}}));
    db.close();
  }
  start();
  auto* w = application.window();
  w->operandCount()->setCurrentIndex(1);  // 3 operands, addition within 20
  w->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
  QApplication::processEvents();
  EXPECT_TRUE(watcher.seen.empty());
  // The default count of 100 questions, each found through QuestionCell.
  for (int n = 1; n <= 100; ++n) {
    const sheetgen::CellPos cell = sheetgen::QuestionCell(n);
    const std::string q = sheet().DoGetPageCellString(cell.col, cell.row, 0);
    ASSERT_EQ(q.back(), '=') << q;
    int sum = 0;
    // Sums the operands between '+' signs, stopping at the final '='. Worked example: "3+5+7="
    // reads "3" at 0, "5" at 2, then "7" at 4, since min caps the missing '+' at position 5,
    // giving a sum of 15.
    for (size_t at = 0; at < q.size() - 1;) {
      const size_t plus = std::min(q.find('+', at), q.size() - 1);
      sum += std::stoi(q.substr(at, plus - at));
      at = plus + 1;
    }
    EXPECT_LE(sum, 20) << q;
  }
}
