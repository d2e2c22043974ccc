#pragma once
// The control's workbook: pages of cells (strings or formulas with their computed values), cell
// formats, column widths, row heights, joined ranges, and the print and view settings.
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace gscell {

constexpr int kMaxRows = 65536;
constexpr int kMaxCols = 1024;
constexpr int kMaxPages = 256;

enum HAlign : std::uint8_t { AlignGeneral = 0, AlignLeft = 1, AlignCenter = 2, AlignRight = 3 };
enum VAlign : std::uint8_t { AlignTop = 0, AlignMiddle = 1, AlignBottom = 2 };
enum BorderSide : std::uint8_t { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8 };
enum NumberFormat : std::uint8_t { FormatGeneral = 0, FormatText = 1 };

struct CellFormat {
  QString fontName;           // empty: the workbook's default font
  std::int32_t fontSize = 0;  // points; 0: the default size
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::uint8_t hAlign = AlignGeneral;
  std::uint8_t vAlign = AlignMiddle;
  std::uint8_t borders = 0;  // BorderSide bits
  std::uint8_t numberFormat = FormatGeneral;
  bool operator==(const CellFormat&) const = default;
};

struct Cell {
  QString content;  // the string, or the formula text without its leading "="
  bool isFormula = false;
  QString shown;  // the computed value of a formula (not saved; recalculated)
  CellFormat format;
  bool hasFormat = false;  // false: the column's format applies
};

struct CellRange {
  std::int32_t col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  bool contains(int col, int row) const {
    return col >= col1 && col <= col2 && row >= row1 && row <= row2;
  }
  bool operator==(const CellRange&) const = default;
};

struct Page {
  QString label;
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  std::vector<std::int32_t> colWidths;   // pixels; -1: the default width
  std::vector<std::int32_t> rowHeights;  // pixels; -1: the default height
  std::vector<CellFormat> colFormats;    // the format of cells that have none of their own
  std::map<std::int64_t, Cell> cells;    // by key(col, row); absent: empty
  std::vector<CellRange> joins;

  static std::int64_t key(int col, int row) { return static_cast<std::int64_t>(row) << 20 | col; }
  static int colOf(std::int64_t k) { return static_cast<int>(k & 0xFFFFF); }
  static int rowOf(std::int64_t k) { return static_cast<int>(k >> 20); }

  bool inside(int col, int row) const { return col >= 0 && row >= 0 && col < cols && row < rows; }
  const Cell* cell(int col, int row) const;
  Cell& cellForWrite(int col, int row);
  CellFormat formatAt(int col, int row) const;
  void resize(int newRows, int newCols);
  // The joined range that covers (col, row), or null.
  const CellRange* joinAt(int col, int row) const;
};

struct PrintSettings {
  std::int32_t paper = 9;              // 9: A4; others by their printer paper id
  std::int32_t orientation = 0;        // 0 portrait, 1 landscape
  std::int32_t paperWidthTenthMm = 0;  // user size when both are set
  std::int32_t paperHeightTenthMm = 0;
  double marginLeft = 15, marginTop = 15, marginRight = 15, marginBottom = 15;  // millimetres
  double headMargin = 6, footMargin = 6;  // millimetres from the paper edge
  QString head[3];
  QString foot[3];
  std::int16_t centerH = 0, centerV = 0;
  std::int32_t scale = 100;  // percent
  bool operator==(const PrintSettings&) const = default;
};

struct ViewSettings {
  bool readOnly = false;
  bool topLabelVisible = true;
  bool sideLabelVisible = true;
  bool pageLabelVisible = true;
  bool hScrollVisible = true;
  bool vScrollVisible = true;
  bool showGrid = true;
  std::int32_t topLabelHeight = 22;
  std::int32_t sideLabelWidth = 40;
  bool operator==(const ViewSettings&) const = default;
};

struct Workbook {
  std::vector<Page> pages;
  std::int32_t activePage = 0;
  std::int32_t defaultColWidth = 72;
  std::int32_t defaultRowHeight = 24;
  QString defaultFontName = QStringLiteral("WenQuanYi Micro Hei");
  std::int32_t defaultFontSize = 10;
  PrintSettings print;
  ViewSettings view;
  bool modified = false;

  // A fresh workbook: one page of 20 rows and 10 columns.
  static Workbook blank();
  Page& active() { return pages[static_cast<size_t>(activePage)]; }
  const Page& active() const { return pages[static_cast<size_t>(activePage)]; }
  const Page* page(int index) const;
  int colWidth(const Page& p, int col) const;
  int rowHeight(const Page& p, int row) const;
  // Computes the shown value of every formula on every page.
  void recalculate();
};

// The text a cell shows: its string, or its formula's computed value.
QString shownText(const Cell& cell);
// Whether a cell shows a number: a formula with a value (not an error), or a string that reads as
// a number. Numbers align right in the general alignment and are never drawn cut.
bool showsNumber(const Cell& cell);

}  // namespace gscell
