/*
 * Implements the page and workbook operations of the sheet model. Each page stores cells sparsely
 * in a map keyed by Page::key, so reads return null for an absent cell, while cellForWrite creates
 * one on demand. Widths, heights and formats fall back to workbook or column defaults when unset,
 * and resize keeps every vector, cell and join within the page bounds.
 */
#include "gscell/Workbook.h"

#include "gscell/Formula.h"

namespace gscell {

const Cell* Page::cell(int col, int row) const {
  auto it = cells.find(key(col, row));
  return it == cells.end() ? nullptr : &it->second;
}

Cell& Page::cellForWrite(int col, int row) {
  auto [it, inserted] = cells.try_emplace(key(col, row));
  // A new cell starts with its column's format, but hasFormat stays false, so formatAt keeps
  // taking the column's format for it.
  if (inserted && static_cast<size_t>(col) < colFormats.size()) {
    it->second.format = colFormats[static_cast<size_t>(col)];
  }
  return it->second;
}

CellFormat Page::formatAt(int col, int row) const {
  if (const Cell* c = cell(col, row); c && c->hasFormat) return c->format;
  if (static_cast<size_t>(col) < colFormats.size()) return colFormats[static_cast<size_t>(col)];
  return {};
}

void Page::resize(int newRows, int newCols) {
  newRows = std::clamp(newRows, 0, kMaxRows);
  newCols = std::clamp(newCols, 0, kMaxCols);
  rows = newRows;
  cols = newCols;
  colWidths.resize(static_cast<size_t>(cols), -1);
  rowHeights.resize(static_cast<size_t>(rows), -1);
  colFormats.resize(static_cast<size_t>(cols));
  for (auto it = cells.begin(); it != cells.end();) {
    // Cells beyond the new bounds are dropped rather than kept for a later grow. Joins go when
    // their far corner falls outside.
    if (colOf(it->first) >= cols || rowOf(it->first) >= rows)
      it = cells.erase(it);
    else
      ++it;
  }
  std::erase_if(joins, [&](const CellRange& r) { return r.col2 >= cols || r.row2 >= rows; });
}

const CellRange* Page::joinAt(int col, int row) const {
  for (const auto& r : joins)
    if (r.contains(col, row)) return &r;
  return nullptr;
}

Workbook Workbook::blank() {
  Workbook w;
  Page p;
  p.label = QStringLiteral("Sheet1");
  p.resize(20, 10);
  w.pages.push_back(std::move(p));
  return w;
}

const Page* Workbook::page(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= pages.size()) return nullptr;
  return &pages[static_cast<size_t>(index)];
}

int Workbook::colWidth(const Page& p, int col) const {
  // A negative col wraps to a huge size_t, fails the bound and so also yields the default width.
  int w =
      static_cast<size_t>(col) < p.colWidths.size() ? p.colWidths[static_cast<size_t>(col)] : -1;
  return w < 0 ? defaultColWidth : w;
}

int Workbook::rowHeight(const Page& p, int row) const {
  int h =
      static_cast<size_t>(row) < p.rowHeights.size() ? p.rowHeights[static_cast<size_t>(row)] : -1;
  return h < 0 ? defaultRowHeight : h;
}

void Workbook::recalculate() {
  for (auto& p : pages)
    for (auto& [k, c] : p.cells)
      if (c.isFormula) c.shown = evaluateFormula(c.content);
}

QString shownText(const Cell& cell) { return cell.isFormula ? cell.shown : cell.content; }

bool showsNumber(const Cell& cell) {
  // A formula whose shown text is empty or begins with '#' counts as not numeric.
  if (cell.isFormula) return !cell.shown.isEmpty() && !cell.shown.startsWith(u'#');
  return evaluateExpression(cell.content).has_value();
}

}  // namespace gscell
