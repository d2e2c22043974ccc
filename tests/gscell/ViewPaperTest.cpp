// The control on screen (offscreen platform) and on paper (PDF through DoPrintEx), and the
// staged sheet template.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTableView>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <regex>
#include <vector>

#include "platform/CodePage.h"
#include "sheetgen/SheetTemplate.h"
#include "sheethost/SheetControl.h"
#include "tests/support/App.h"
#include "tests/support/Run.h"

using namespace sheethost;
using namespace testsupport;
using K = gscell::MemberKind;

namespace {

QApplication& app() { return testsupport::application(); }

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class SheetTest : public testing::Test {
 protected:
  QApplication& application = app();
  QWidget parent;
  SheetControl sheet;
  QTableView* table = nullptr;

  void SetUp() override {
    parent.resize(737, 520);
    ASSERT_NE(sheet.CreateControl(&parent, 0, 0, 737, 520, 0), nullptr);
    parent.show();
    table = parent.findChild<QTableView*>();
    ASSERT_NE(table, nullptr);
    QApplication::processEvents();
  }
  QString shown(int col, int row) { return table->model()->index(row, col).data().toString(); }
  QColor pixel(int x, int y) { return table->window()->grab().toImage().pixelColor(x, y); }
};

}  // namespace

TEST_F(SheetTest, TheViewFillsTheHostWindow) {
  QWidget* view = parent.findChild<QWidget*>(QStringLiteral("GSCellView"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->geometry(), QRect(0, 0, 737, 520));
}

TEST_F(SheetTest, HeadingsShowOnlyWhileVisibleAndCollapseToOnePixel) {
  EXPECT_EQ(table->horizontalHeader()->height(), 22);
  const QColor base = table->palette().color(QPalette::Base);
  EXPECT_NE(pixel(5, 5), base);  // the corner of the headings
  sheet.setTopLabelVisible(false);
  sheet.setSideLabelVisible(false);
  QApplication::processEvents();
  EXPECT_EQ(table->horizontalHeader()->height(), 1);
  EXPECT_EQ(table->verticalHeader()->width(), 1);
  EXPECT_LE(table->viewport()->mapTo(&parent, QPoint(0, 0)).x(), 3);
  EXPECT_LE(table->viewport()->mapTo(&parent, QPoint(0, 0)).y(), 3);
  EXPECT_EQ(pixel(5, 5), base);  // the grid starts at the top-left
  sheet.setTopLabelVisible(true);
  QApplication::processEvents();
  EXPECT_EQ(table->horizontalHeader()->height(), 22);  // the height it had
}

TEST_F(SheetTest, ShownValuesAppearAtTheOutermostEndUpdate) {
  sheet.BeginUpdate();
  sheet.DoSetFormula(2, 3, "15+6*4");
  sheet.DoSetCellString(1, 3, platform::gbk("15+6×4"));
  EXPECT_EQ(shown(2, 3), "");
  sheet.EndUpdate();
  EXPECT_EQ(shown(2, 3), "39");
  EXPECT_EQ(shown(1, 3), QStringLiteral("15+6×4"));
}

TEST_F(SheetTest, ReadOnlyRefusesTheUserButNotTheProgram) {
  sheet.setReadOnly(true);
  table->setFocus();
  table->setCurrentIndex(table->model()->index(4, 1));
  QTest::keyClicks(table, "77");
  QTest::keyClick(table, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(shown(1, 4), "");
  sheet.DoSetCellString(1, 4, "program");
  EXPECT_EQ(shown(1, 4), "program");

  sheet.setReadOnly(false);
  table->setCurrentIndex(table->model()->index(5, 2));
  for (char ch : std::string("=6*7")) QTest::keyClick(QApplication::focusWidget(), ch);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(shown(2, 5), "42");
  EXPECT_EQ(sheet.DoGetPageCellString(2, 5, 0), "=6*7");
}

TEST_F(SheetTest, AThousandWritesInABracketRepaintOnce) {
  sheet.setRows(360);
  PaintCounter counter;
  table->viewport()->installEventFilter(&counter);
  // Let every repaint the resize asked for happen first: wait for a quiet tenth of a second.
  for (int tries = 0; tries < 50; ++tries) {
    counter.paints = 0;
    QTest::qWait(100);
    if (counter.paints == 0) break;
  }
  ASSERT_EQ(counter.paints, 0);
  sheet.BeginUpdate();
  for (int i = 0; i < 1000; ++i) {
    sheet.DoSetCellString(1 + 3 * (i % 3), i % 360, "1+1=");
    if (i % 100 == 0) QApplication::processEvents();
  }
  QTest::qWait(50);
  EXPECT_EQ(counter.paints, 0);
  sheet.EndUpdate();
  for (int waited = 0; counter.paints == 0 && waited < 5000; waited += 20) QTest::qWait(20);
  QTest::qWait(100);
  EXPECT_EQ(counter.paints, 1);
}

TEST_F(SheetTest, TheTemplatePrintsOnePagePerBandWithThePageFooter) {
  ASSERT_TRUE(sheet.LoadSheetFile(stageFolder() + "/muban.qtm"));
  ScratchDir dir("paper");
  ASSERT_TRUE(sheet.DoPrintEx(dir / "one.pdf"));
  EXPECT_EQ(pdfPages(dir / "one.pdf"), 1);
  EXPECT_NE(pdfText(dir / "one.pdf", 1, 1).find("口算练习"), std::string::npos);

  sheet.setRows(360);
  ASSERT_TRUE(sheet.DoPrintEx(dir / "ten.pdf"));
  EXPECT_EQ(pdfPages(dir / "ten.pdf"), 10);
  EXPECT_NE(pdfText(dir / "ten.pdf", 2, 2).find("第2页，共10页"), std::string::npos)
      << pdfText(dir / "ten.pdf", 2, 2);
  // The start-up footer, given with the codes, prints the same.
  sheet.DoSetPrintFoot("", platform::gbk("第&P页，共&s页"), "");
  ASSERT_TRUE(sheet.DoPrintEx(dir / "codes.pdf"));
  EXPECT_NE(pdfText(dir / "codes.pdf", 10, 10).find("第10页，共10页"), std::string::npos);
  EXPECT_FALSE(sheet.DoPrintEx(dir / "no/such/folder/x.pdf"));
}

TEST_F(SheetTest, ACentredSheetHasEqualSideMargins) {
  sheet.setRows(10);
  sheet.setCols(4);
  sheet.call("DoDrawLine", K::Method, {0, 0, 3, 9, 15, 1});  // the outline
  sheet.DoSetPrintPara3(1, 0);
  ScratchDir dir("centre");
  ASSERT_TRUE(sheet.DoPrintEx(dir / "c.pdf"));
  ASSERT_EQ(run("pdftoppm -r 100 -png -singlefile " + shellQuote(dir / "c.pdf") + " " +
                shellQuote(dir / "c"))
                .exitCode,
            0);
  QImage image(QString::fromStdString(dir / "c.png"));
  ASSERT_FALSE(image.isNull());
  int left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 160) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  ASSERT_GT(right, left);
  EXPECT_NEAR(left, image.width() - 1 - right, 2);
  EXPECT_GT(left, 100);  // more than the 15 mm margin: really centred, not at the margin
}

// The words of a PDF with their horizontal extent in points (pdftotext -bbox).
struct PdfWord {
  std::string text;
  double xMin = 0, xMax = 0;
};
std::vector<PdfWord> pdfWords(const std::string& pdf) {
  const std::string out = run("pdftotext -bbox " + shellQuote(pdf) + " -").out;
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  std::vector<PdfWord> words;
  for (std::sregex_iterator it(out.begin(), out.end(), word), end; it != end; ++it)
    words.push_back({(*it)[3].str(), std::stod((*it)[1].str()), std::stod((*it)[2].str())});
  return words;
}

// A number wider than its column is drawn whole in a smaller font, or as "#" where half its font
// would still be too big: never cut, on paper and on screen alike.
TEST_F(SheetTest, ANumberWiderThanItsCellIsNeverCut) {
  const int widths[] = {60, 200, 30, 200};  // too narrow: shrunk; wide enough; far too narrow: "#"
  sheet.setRows(2);
  sheet.setCols(4);
  for (int col = 0; col < 4; ++col) sheet.call("DoSetColWidth", K::Method, {col, widths[col]});
  sheet.DoSetFormula(0, 0, "2000000002/2");
  sheet.DoSetFormula(1, 0, "1234567899/10");
  sheet.DoSetFormula(2, 0, "987654321");
  sheet.DoSetCellString(3, 0, "end");
  ScratchDir dir("narrow");
  // Each column's words lie inside it (left edge and point size of a pixel given): the first two
  // numbers whole, the third only as "#".
  auto check = [&](const std::string& pdf, double left, double ptPerPx, const char* where) {
    const std::vector<PdfWord> words = pdfWords(pdf);
    std::string all;
    for (const auto& w : words) all += w.text + " ";
    const char* expected[] = {"1000000001", "123456789.9", nullptr, "end"};
    double x = left;
    for (int col = 0; col < 4; ++col) {
      const double right = x + widths[col] * ptPerPx;
      bool found = false;
      for (const auto& w : words) {
        const bool here = expected[col] ? w.text == expected[col]
                                        : w.text.find_first_not_of('#') == std::string::npos;
        if (!here || w.xMin < x - 0.5 || w.xMax > right + 0.5) continue;
        found = true;
      }
      EXPECT_TRUE(found) << where << ", column " << col << " [" << x << ", " << right
                         << "]: " << all;
      x = right;
    }
    for (const char* piece : {"987", "654", "321", "…"})
      EXPECT_EQ(all.find(piece), std::string::npos) << where << " shows " << piece << ": " << all;
  };
  ASSERT_TRUE(sheet.DoPrintEx(dir / "paper.pdf"));
  check(dir / "paper.pdf", 15 * 72 / 25.4, 72 / 96.0, "paper");  // the 15 mm left margin

  // The screen, drawn into a PDF at the screen's resolution so that its words can be read back.
  QApplication::processEvents();
  {
    QPdfWriter pdf(QString::fromStdString(dir / "screen.pdf"));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(table->viewport()->logicalDpiX());
    QPainter painter(&pdf);
    table->viewport()->render(&painter);
  }
  check(dir / "screen.pdf", 0, 72.0 / table->viewport()->logicalDpiX(), "screen");
}

// A question text wider than its cell of the real template (a bank question of 20 characters
// and the numbers a four-operand composition appends) shows whole inside its column, in a smaller
// font, on paper and on screen alike: never cut at either end.
TEST_F(SheetTest, AQuestionWiderThanItsCellShowsWholeInsideItsColumn) {
  ASSERT_TRUE(sheet.LoadSheetFile(stageFolder() + "/muban.qtm"));
  ASSERT_EQ(sheet.cols(), 9);
  struct Question {
    int col, row;
    std::string text;  // UTF-8
    const char* marks[2];
  };
  const Question questions[] = {
      {1, 2, "12345678901234567+89=", {"Ma", "Mb"}},         // 21 characters
      {4, 3, "1234+456×78-90÷12+345×67+89=", {"Mc", "Md"}},  // 28 characters
  };
  // Two marks, left-aligned, in the answer column right of the question and in the next band's:
  // the first is where the question's column ends, the distance between them gives the scale.
  for (const auto& q : questions) {
    sheet.DoSetCellString(q.col, q.row, platform::gbk(q.text));
    for (int i = 0; i < 2; ++i) {
      sheet.call("DoSetCellAlignment", K::Method, {q.col + 1 + 3 * i, q.row, 1, 1});
      sheet.DoSetCellString(q.col + 1 + 3 * i, q.row, q.marks[i]);
    }
  }
  auto widthPx = [&](int col) { return sheet.call("DoGetColWidth", K::Method, {col}).integer(); };
  auto check = [&](const std::string& pdf, const char* where) {
    const std::vector<PdfWord> words = pdfWords(pdf);
    std::string all;
    for (const auto& w : words) all += w.text + " ";
    auto find = [&](const std::string& text) -> const PdfWord* {
      for (const auto& w : words)
        if (w.text == text) return &w;
      return nullptr;
    };
    for (const auto& q : questions) {
      const PdfWord* whole = find(q.text);
      const PdfWord* end = find(q.marks[0]);
      const PdfWord* next = find(q.marks[1]);
      ASSERT_TRUE(end && next) << where << ": " << all;
      ASSERT_NE(whole, nullptr) << where << ": " << q.text << " not whole in: " << all;
      // Each mark is the cell padding right of its column's left edge.
      const double perPx =
          (next->xMin - end->xMin) / (widthPx(q.col + 1) + widthPx(q.col + 2) + widthPx(q.col + 3));
      const double right = end->xMin, left = right - widthPx(q.col) * perPx;
      EXPECT_GE(whole->xMin, left) << where << ": " << q.text << " starts left of its column";
      EXPECT_LE(whole->xMax, right) << where << ": " << q.text << " ends right of its column";
    }
    EXPECT_EQ(all.find("…"), std::string::npos) << where << ": " << all;
  };
  ScratchDir dir("widequestion");
  ASSERT_TRUE(sheet.DoPrintEx(dir / "paper.pdf"));
  check(dir / "paper.pdf", "paper");

  QApplication::processEvents();
  {
    QPdfWriter pdf(QString::fromStdString(dir / "screen.pdf"));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(table->viewport()->logicalDpiX());
    QPainter painter(&pdf);
    table->viewport()->render(&painter);
  }
  check(dir / "screen.pdf", "screen");

  // Beyond what a third of the font can hold, the text is drawn up to an ellipsis: it shows that
  // it goes on, and what it shows is the text's own beginning.
  std::string longer;
  for (int i = 0; i < 45; ++i) longer += "8+";
  sheet.DoSetCellString(1, 2, longer);
  ASSERT_TRUE(sheet.DoPrintEx(dir / "long.pdf"));
  bool elided = false;
  for (const auto& w : pdfWords(dir / "long.pdf")) {
    const auto dots = w.text.find("…");
    if (dots != std::string::npos && dots > 0 && w.text.substr(0, dots) == longer.substr(0, dots))
      elided = true;
  }
  EXPECT_TRUE(elided) << pdfText(dir / "long.pdf");
}

// The view flags, head, foot and centring that the host has set are the host's: a workbook loaded
// or reset afterwards keeps them, whatever it carries. Settings the host never made come from the
// workbook.
TEST(HostSettings, OutliveALoadAndTheOthersComeFromTheWorkbook) {
  app();
  QWidget parent;
  auto hostSettings = [](SheetControl& s) {
    for (const char* flag :
         {"TopLabelVisible", "SideLabelVisible", "PageLabelVisible", "HScrollVisible"})
      s.call(flag, K::PropertyPut, {false});
    s.call("VScrollVisible", K::PropertyPut, {false});
    s.call("DoSetPrintHead", K::Method, {"", "head", ""});
    s.DoSetPrintFoot("", platform::gbk("第&P页，共&S页"), "");
    s.DoSetPrintPara3(1, 1);
  };
  auto flag = [](SheetControl& s, const char* name) {
    return s.call(name, K::PropertyGet).boolean();
  };
  SheetControl plain;  // the control's own defaults: headings, no head or foot, not centred
  ASSERT_NE(plain.CreateControl(&parent), nullptr);
  plain.DoSetCellString(0, 0, "plain");
  const std::string plainText = plain.DoSaveToBuffer();

  SheetControl host;  // settings first, then the load, as the program starts
  ASSERT_NE(host.CreateControl(&parent), nullptr);
  hostSettings(host);
  ASSERT_TRUE(host.DoReadFromBuffer(plainText));
  EXPECT_EQ(host.DoGetPageCellString(0, 0, 0), "plain");
  auto* table = host.window()->findChild<QTableView*>();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->horizontalHeader()->height(), 1);
  EXPECT_EQ(table->verticalHeader()->width(), 1);
  for (const char* name : {"TopLabelVisible", "SideLabelVisible", "PageLabelVisible",
                           "HScrollVisible", "VScrollVisible"})
    EXPECT_FALSE(flag(host, name)) << name;
  ScratchDir dir("hostsettings");
  ASSERT_TRUE(host.DoPrintEx(dir / "host.pdf"));
  EXPECT_NE(pdfText(dir / "host.pdf").find("第1页，共1页"), std::string::npos);
  EXPECT_NE(pdfText(dir / "host.pdf").find("head"), std::string::npos);
  // Loaded-then-nothing is the same workbook as loaded-then-set, byte for byte (centring too).
  SheetControl after;
  ASSERT_NE(after.CreateControl(&parent), nullptr);
  ASSERT_TRUE(after.DoReadFromBuffer(plainText));
  hostSettings(after);
  EXPECT_EQ(host.DoSaveToBuffer(), after.DoSaveToBuffer());
  // A reset keeps them too; the content goes.
  host.call("DoResetContent", K::Method, {});
  EXPECT_FALSE(flag(host, "TopLabelVisible"));
  EXPECT_EQ(host.DoGetPageCellString(0, 0, 0), "");
  ASSERT_TRUE(host.DoPrintEx(dir / "reset.pdf"));
  EXPECT_NE(pdfText(dir / "reset.pdf").find("第1页，共1页"), std::string::npos);

  // A host that set nothing takes the workbook's settings, and settings it set after a load are
  // kept by the next load while the rest still follows the workbook.
  const std::string configuredText = after.DoSaveToBuffer();
  SheetControl fresh;
  ASSERT_NE(fresh.CreateControl(&parent), nullptr);
  ASSERT_TRUE(fresh.DoReadFromBuffer(configuredText));
  EXPECT_FALSE(flag(fresh, "TopLabelVisible"));
  EXPECT_FALSE(flag(fresh, "HScrollVisible"));
  ASSERT_TRUE(fresh.DoPrintEx(dir / "fresh.pdf"));
  EXPECT_NE(pdfText(dir / "fresh.pdf").find("第1页，共1页"), std::string::npos);
  fresh.setTopLabelVisible(true);
  ASSERT_TRUE(fresh.DoReadFromBuffer(configuredText));
  EXPECT_TRUE(flag(fresh, "TopLabelVisible"));
  EXPECT_FALSE(flag(fresh, "SideLabelVisible"));
  ASSERT_TRUE(fresh.DoReadFromBuffer(plainText));
  EXPECT_TRUE(flag(fresh, "TopLabelVisible"));
  EXPECT_TRUE(flag(fresh, "SideLabelVisible"));
}

TEST(StagedTemplate, UnsealsIntoAWorkbookOfThirtySixRowsWithHeadings) {
  app();
  ScratchDir dir("template");
  RunResult r = run(shellQuote(stageFolder() + "/morvia-admin") + " unseal " +
                    shellQuote(stageFolder() + "/muban.qtm") + " " + shellQuote(dir / "text"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = readFile(dir / "text");
  EXPECT_EQ(
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
      std::string::npos);
  QWidget parent;
  SheetControl sheet;
  ASSERT_NE(sheet.CreateControl(&parent), nullptr);
  ASSERT_TRUE(sheet.DoReadFromBuffer(text));
  EXPECT_EQ(sheet.rows(), 36);
  EXPECT_EQ(sheet.cols(), 9);
  EXPECT_EQ(sheet.DoGetPageCellString(0, 0, 0), platform::gbk("口算练习"));
  EXPECT_NE(sheet.DoGetPageCellString(0, 1, 0).find(platform::gbk("姓名")), std::string::npos);
  for (int row = 2; row < 36; ++row)
    for (int col : {1, 2, 4, 5, 7, 8})
      ASSERT_EQ(sheet.DoGetPageCellString(col, row, 0), "") << col << "," << row;
  EXPECT_TRUE(sheet.readOnly());
}
