#pragma once
// The practice-sheet template, designed through the sheet control's own members.
#include <string>

namespace sheethost {
class SheetControl;
}

namespace sheetgen {

// Lays the template out on the control's workbook (replacing what it held).
void designTemplate(sheethost::SheetControl& sheet);

// The start-up footer's middle text: page number and page count.
std::string pageFooterText();

}  // namespace sheetgen
