#include "sheetgen/SheetTemplate.h"

#include "platform/CodePage.h"
#include "sheethost/SheetControl.h"

namespace sheetgen {
namespace {

using sheethost::Arg;
using K = gscell::MemberKind;

constexpr char kFont[] = "WenQuanYi Micro Hei";
// Sizes in screen pixels. On A4 with 15 mm side margins the nine columns (678 px) print unscaled;
// with 20 mm top and 25 mm bottom margins a band of 36 rows fills one page and a 37th row would
// not fit, so a sheet of N hundred questions prints as N pages.
constexpr int kNumberCol = 8, kQuestionCol = 158, kAnswerCol = 60;
constexpr int kRowHeight = 26, kTitleRow = 40, kInfoRow = 28;
enum { AlignLeft = 1, AlignCenter = 2, AlignRight = 3, Middle = 1, Bottom = 2 };

}  // namespace

std::string pageFooterText() { return platform::gbk("第[第 # 页]页，共[总页数]页"); }

void designTemplate(sheethost::SheetControl& sheet) {
  auto call = [&](const char* name, std::vector<Arg> args) { sheet.call(name, K::Method, args); };
  call("DoResetContent", {});
  sheet.setRows(36);
  sheet.setCols(9);
  call("DoSetDefaultFont", {kFont, 12});
  call("DoSetDefaultRowHeight", {kRowHeight});
  call("DoSetDefaultColWidth", {kAnswerCol});
  for (int band = 0; band < 3; ++band) {
    const int c = band * 3;
    call("DoSetColWidth", {c, kNumberCol});
    call("DoSetColWidth", {c + 1, kQuestionCol});
    call("DoSetColWidth", {c + 2, kAnswerCol});
    // Whole columns (row -1): questions right-aligned up to their "=", answers centred on a line.
    call("DoSetCellAlignment", {c + 1, -1, AlignRight, Middle});
    call("DoSetCellFont", {c + 1, -1, kFont, 12, false, false});
    call("DoSetCellAlignment", {c + 2, -1, AlignCenter, Middle});
    call("DoSetCellFont", {c + 2, -1, kFont, 12, false, false});
    call("DoDrawLine", {c + 2, -1, c + 2, -1, 8, 1});
  }
  call("DoSetRowHeight", {0, kTitleRow});
  call("DoSetRowHeight", {1, kInfoRow});

  // Row 0: the title across the width. Row 1: lines to fill in.
  call("DoJoinCells", {0, 0, 8, 0});
  sheet.DoSetCellString(0, 0, platform::gbk("口算练习"));
  call("DoSetCellFont", {0, 0, kFont, 20, true, false});
  call("DoSetCellAlignment", {0, 0, AlignCenter, Middle});
  struct Field {
    int col1, col2;
    const char* text;
  };
  // The score field is the answer column's own line.
  const Field fields[] = {{0, 1, "姓名：____________"},
                          {2, 4, "日期：______________"},
                          {5, 7, "用时：______________"},
                          {8, 8, "得分："}};
  for (const auto& f : fields) {
    if (f.col1 != f.col2) call("DoJoinCells", {f.col1, 1, f.col2, 1});
    sheet.DoSetCellString(f.col1, 1, platform::gbk(f.text));
    call("DoSetCellFont", {f.col1, 1, kFont, 11, false, false});
    call("DoSetCellAlignment", {f.col1, 1, AlignLeft, Bottom});
  }

  // Paper: A4 portrait, the page footer of start-up, centred across the page.
  call("DoSetPrintPara", {9, 0});
  call("DoSetPrintMargin", {15.0, 20.0, 15.0, 25.0});
  call("DoSetPrintPara2", {8.0, 10.0});
  sheet.DoSetPrintFoot("", pageFooterText(), "");
  sheet.DoSetPrintPara3(1, 0);
  // The view as start-up leaves it: no headings, page tabs or horizontal scroll bar, read-only.
  sheet.setTopLabelVisible(false);
  sheet.setSideLabelVisible(false);
  sheet.setPageLabelVisible(false);
  sheet.setHScrollVisible(false);
  sheet.setReadOnly(true);
}

}  // namespace sheetgen
