/*
 * Implements the spreadsheet control's automation members over one Workbook. The member list in
 * ControlHandlers.inc is expanded twice: once to check at compile time that it names the type
 * library's members row for row, and once into the handler table, so a dispatch id maps to a
 * handler by index. Invoke finds the handler for the id and call flags, lets Call check and
 * convert the arguments, and runs the handler, which edits workbook_ and calls changed() to
 * refresh the attached SheetView. BeginUpdate and EndUpdate nest a counter that holds back
 * refreshes and SetFormula's evaluation, and hostSettings_ records which settings the host set so
 * that loading or resetting a workbook keeps them.
 */
#include "gscell/Control.h"

#include <QWidget>
#include <algorithm>
#include <iterator>
#include <string_view>

#include "gscell/Formula.h"
#include "gscell/SheetView.h"
#include "gscell/TypeInfo.h"
#include "gscell/WorkbookStream.h"

namespace gscell {
namespace {

// Footer and header codes become the fields the printer fills in.
QString withPrintFields(QString text) {
  // Each code is replaced in turn and regardless of case, so "&p" and "&P" both become the same
  // field.
  static const std::pair<const char16_t*, const char16_t*> codes[] = {
      {u"&S", u"[总页数]"}, {u"&P", u"[第 # 页]"}, {u"&T", u"[打印时间]"}, {u"&D", u"[打印日期]"}};
  for (const auto& [code, field] : codes)
    text.replace(QString::fromUtf16(code), QString::fromUtf16(field), Qt::CaseInsensitive);
  return text;
}

// Stores what a user types: "=…" is a formula (unless the cell is formatted as text), anything
// else a string.
void storeData(Page& page, int col, int row, const QString& data) {
  // formatAt gives the cell's effective format, its own or its column's, so in a column set to
  // text any "=…" is stored as a plain string.
  const bool textFormat = page.formatAt(col, row).numberFormat == FormatText;
  Cell& cell = page.cellForWrite(col, row);
  // A lone "=" has nothing to evaluate and stays a string; "=1+2" stores "1+2" as the formula and
  // its evaluated text as shown.
  if (data.startsWith(u'=') && !textFormat && data.size() > 1) {
    cell.isFormula = true;
    cell.content = data.mid(1);
    cell.shown = evaluateFormula(cell.content);
  } else {
    cell.isFormula = false;
    cell.content = data;
    cell.shown.clear();
  }
}
// Inverse of storeData: a formula cell reads back with its "=" restored, and an absent cell reads
// as empty.
QString dataOf(const Cell* cell) {
  if (!cell) return {};
  return cell->isFormula ? QStringLiteral("=") + cell->content : cell->content;
}

}  // namespace

// ---------------------------------------------------------------- the member table

namespace {

// A row of the member list as the type library names it.
struct Row {
  std::string_view name;
  MemberKind kind;
};

// Built from the same list as the handler table in find, so the two cannot differ in length or
// order.
constexpr Row kRows[] = {
#define GSCELL_MEMBER(name, kind, handler) {#name, MemberKind::kind},
#define GSCELL_ALSO(name, kind, handler) {#name, MemberKind::kind},
#define GSCELL_UNIMPLEMENTED(name, kind) {#name, MemberKind::kind},
#include "gscell/ControlHandlers.inc"
};

// The index of the first row of the member list that does not name the type library's row of
// that index; kMemberCount when every row does.
constexpr int firstStrayRow() {
  // Runs at compile time; returning the index lets the failing static_assert below point at where
  // the two lists part.
  for (int i = 0; i < kMemberCount; ++i)
    if (kRows[i].name != kMembers[i].name || kRows[i].kind != kMembers[i].kind) return i;
  return kMemberCount;
}

// Fails to compile when the member list has more or fewer rows than the type library.
static_assert(std::size(kRows) == kMemberCount,
              "ControlHandlers.inc has one row for each member of the type library");
// Shown by the compiler when the check below fails: the index of the first row that is wrong.
constexpr int kFirstStrayRow = firstStrayRow();
static_assert(kFirstStrayRow == kMemberCount,
              "ControlHandlers.inc names the type library's members row for row, in its order");

}  // namespace

// A new control starts from a blank workbook and has no view until AttachToWindow.
Control::Control() : workbook_(Workbook::blank()) {}

Control::~Control() { DetachFromWindow(); }

// A property put looks only at put rows. Otherwise a method is preferred and a property get is
// tried next, so a host that sets both flags still reaches a getter. Rows with a null handler
// never match, and Invoke reports those as a member not found.
Control::Binding Control::find(com::DISPID id, std::uint16_t flags) {
  // Row for row with the type library: the handler, or null for a member not implemented.
  static constexpr Handler kHandlers[] = {
#define GSCELL_MEMBER(name, kind, handler) &Control::handler,
#define GSCELL_ALSO(name, kind, handler) &Control::handler,
#define GSCELL_UNIMPLEMENTED(name, kind) nullptr,
#include "gscell/ControlHandlers.inc"
  };
  static_assert(std::size(kHandlers) == kMemberCount);
  // Both the dispid and the kind must match; the first such row with a handler wins.
  auto lookup = [&](MemberKind kind) -> Binding {
    for (int i = 0; i < kMemberCount; ++i)
      if (kMembers[i].dispid == id && kMembers[i].kind == kind && kHandlers[i])
        return {&kMembers[i], kHandlers[i]};
    return {nullptr, nullptr};
  };
  if (flags & com::DISPATCH_PROPERTYPUT) return lookup(MemberKind::PropertyPut);
  Binding b{nullptr, nullptr};
  if (flags & com::DISPATCH_METHOD) b = lookup(MemberKind::Method);
  if (!b.handler && (flags & com::DISPATCH_PROPERTYGET)) b = lookup(MemberKind::PropertyGet);
  return b;
}

// ---------------------------------------------------------------- IUnknown, IDispatch, hosting

com::HRESULT Control::QueryInterface(const com::IID& iid, void** out) {
  // IUnknown and IDispatch give the same pointer; each success adds a reference the caller must
  // release.
  if (!out) return com::E_POINTER;
  if (iid == com::IID_IUnknown || iid == com::IID_IDispatch) {
    *out = static_cast<com::IDispatch*>(this);
  } else if (iid == com::IID_IControlHosting) {
    *out = static_cast<com::IControlHosting*>(this);
  } else {
    *out = nullptr;
    return com::E_NOINTERFACE;
  }
  AddRef();
  return com::S_OK;
}

com::ULONG Control::AddRef() { return refs_.add(); }

com::ULONG Control::Release() { return refs_.release(this); }

com::HRESULT Control::GetTypeInfoCount(std::uint32_t* count) {
  if (!count) return com::E_POINTER;
  *count = 1;
  return com::S_OK;
}

// Only index 0 exists; on every failure except a null out pointer, *info is left null.
com::HRESULT Control::GetTypeInfo(std::uint32_t index, com::LCID, com::ITypeInfo** info) {
  if (!info) return com::E_POINTER;
  *info = nullptr;
  if (index != 0) return com::DISP_E_BADINDEX;
  *info = newTypeInfo();
  return com::S_OK;
}

// Only the member name is resolved. Further names get DISPID_UNKNOWN and make the call return
// DISP_E_UNKNOWNNAME, even when the member itself was found.
com::HRESULT Control::GetIDsOfNames(const com::IID&, const char16_t* const* names,
                                    std::uint32_t count, com::LCID, com::DISPID* ids) {
  if (!names || !ids) return com::E_POINTER;
  if (count == 0) return com::E_INVALIDARG;
  ids[0] = names[0] ? dispidOfName(names[0]) : com::DISPID_UNKNOWN;
  for (std::uint32_t i = 1; i < count; ++i) ids[i] = com::DISPID_UNKNOWN;  // no named parameters
  return ids[0] == com::DISPID_UNKNOWN || count > 1 ? com::DISP_E_UNKNOWNNAME : com::S_OK;
}

com::HRESULT Control::Invoke(com::DISPID member, const com::IID& iid, com::LCID,
                             std::uint16_t flags, com::DISPPARAMS* params, com::VARIANT* result,
                             com::EXCEPINFO*, std::uint32_t* argError) {
  // Only GUID_NULL is accepted as the interface id.
  if (!(iid == com::GUID_NULL)) return com::DISP_E_UNKNOWNINTERFACE;
  const Binding binding = find(member, flags);
  if (!binding.handler) return com::DISP_E_MEMBERNOTFOUND;
  // The result is initialised before any handler runs, because every setResult clears it first; if
  // prepare fails it stays empty.
  if (result) com::VariantInit(result);
  // The Call lives until Invoke returns, so the converted argument copies are freed only after the
  // handler is done with them.
  Call call(*binding.member, params, result);
  com::HRESULT hr = call.prepare(argError);
  if (com::failed(hr)) return hr;
  // Nothing leaves the control as an exception: a failing member is a failing call.
  try {
    return (this->*binding.handler)(call);
  } catch (...) {
    // A half-written result is released, so the host never receives one from a failed call.
    if (result) com::VariantClear(result);
    return com::E_FAIL;
  }
}

// The window handle is taken as the host QWidget. Attaching again detaches first, so there is at
// most one view, and its first refresh does a full layout.
com::HRESULT Control::AttachToWindow(com::HWND window) {
  auto* host = static_cast<QWidget*>(window);
  if (!host) return com::E_POINTER;
  DetachFromWindow();
  host_ = host;
  view_ = new SheetView(this, host);
  view_->refresh(true);
  return com::S_OK;
}

com::HRESULT Control::DetachFromWindow() {
  if (view_ && host_) delete view_;  // the view is a child of the host; gone with it otherwise
  view_ = nullptr;
  host_ = nullptr;
  return com::S_OK;
}

// A layout request is remembered across an update bracket, so the refresh after the bracket still
// lays out if any change inside asked for it; with no view attached, the request is dropped.
void Control::changed(bool layout) {
  pendingLayout_ = pendingLayout_ || layout;
  if (updateDepth_ > 0) return;
  if (view_ && host_) view_->refresh(pendingLayout_);
  pendingLayout_ = false;
}

void Control::userEdit(int col, int row, const QString& text) {
  Page& p = workbook_.active();
  // Typed edits are refused when the view is read-only or the cell lies outside the active page.
  if (workbook_.view.readOnly || !p.inside(col, row)) return;
  storeData(p, col, row, text);
  workbook_.modified = true;
  changed();
}

void Control::selectPage(int index) {
  // An unknown page index is ignored.
  if (!pageFor(index)) return;
  workbook_.activePage = index;
  changed(true);
}

// Applies a format change to one cell, or with row -1 to a whole column: its format for cells
// without one of their own (rows added later take it too) and every cell it has now.
template <typename Change>
void Control::formatCells(int col, int row, Change change) {
  Page& p = workbook_.active();
  if (row == -1 && col >= 0 && col < p.cols) {
    change(p.colFormats[static_cast<size_t>(col)]);
    // Cells without a format of their own follow the column's already.
    for (auto& [key, cell] : p.cells)
      if (Page::colOf(key) == col && cell.hasFormat) change(cell.format);
    changed(true);
    return;
  }
  if (!p.inside(col, row)) return;
  Cell& cell = p.cellForWrite(col, row);
  // A cell's first own format starts as a copy of what it already showed, so changing one field
  // keeps the rest: setting a font size in a bold column leaves the cell bold.
  if (!cell.hasFormat) cell.format = p.formatAt(col, row);
  change(cell.format);
  cell.hasFormat = true;
  changed(true);
}

// Null for any index outside the page list; every page-taking handler checks for it.
Page* Control::pageFor(int index) {
  if (index < 0 || static_cast<size_t>(index) >= workbook_.pages.size()) return nullptr;
  return &workbook_.pages[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------- properties

#define VIEW_FLAG(Name, field, hostSetting)  \
  com::HRESULT Control::get##Name(Call& c) { \
    c.setResult(workbook_.view.field);       \
    return com::S_OK;                        \
  }                                          \
  com::HRESULT Control::put##Name(Call& c) { \
    workbook_.view.field = c.boolean(0);     \
    hostSettings_ |= hostSetting;            \
    changed(true);                           \
    return com::S_OK;                        \
  }
// ReadOnly and ShowGrid record no host bit, so a loaded or reset workbook brings its own values
// for them.
VIEW_FLAG(ReadOnly, readOnly, 0)
VIEW_FLAG(TopLabelVisible, topLabelVisible, HostTopLabel)
VIEW_FLAG(SideLabelVisible, sideLabelVisible, HostSideLabel)
VIEW_FLAG(PageLabelVisible, pageLabelVisible, HostPageLabel)
VIEW_FLAG(HScrollVisible, hScrollVisible, HostHScroll)
VIEW_FLAG(VScrollVisible, vScrollVisible, HostVScroll)
VIEW_FLAG(ShowGrid, showGrid, 0)
#undef VIEW_FLAG

com::HRESULT Control::getRows(Call& c) {
  c.setResult(workbook_.active().rows);
  return com::S_OK;
}
com::HRESULT Control::putRows(Call& c) {
  // resize takes rows first; the column count is passed back unchanged.
  workbook_.active().resize(c.integer(0), workbook_.active().cols);
  changed(true);
  return com::S_OK;
}
com::HRESULT Control::getCols(Call& c) {
  c.setResult(workbook_.active().cols);
  return com::S_OK;
}
com::HRESULT Control::putCols(Call& c) {
  workbook_.active().resize(workbook_.active().rows, c.integer(0));
  changed(true);
  return com::S_OK;
}
com::HRESULT Control::getTopLabelHeight(Call& c) {
  c.setResult(workbook_.view.topLabelHeight);
  return com::S_OK;
}
com::HRESULT Control::putTopLabelHeight(Call& c) {
  // Kept between 1 and 1000, so 0 becomes 1.
  workbook_.view.topLabelHeight = std::clamp(c.integer(0), 1, 1000);
  changed(true);
  return com::S_OK;
}
com::HRESULT Control::getSideLabelWidth(Call& c) {
  c.setResult(workbook_.view.sideLabelWidth);
  return com::S_OK;
}
com::HRESULT Control::putSideLabelWidth(Call& c) {
  workbook_.view.sideLabelWidth = std::clamp(c.integer(0), 1, 1000);
  changed(true);
  return com::S_OK;
}
com::HRESULT Control::getPrintScale(Call& c) {
  c.setResult(workbook_.print.scale);
  return com::S_OK;
}
com::HRESULT Control::putPrintScale(Call& c) {
  // Kept between 10 and 400; no refresh follows.
  workbook_.print.scale = std::clamp(c.integer(0), 10, 400);
  return com::S_OK;
}

// ---------------------------------------------------------------- cells

com::HRESULT Control::setCellString(Call& c) {
  Page& p = workbook_.active();
  // A cell outside the active page is ignored, and the text is stored as a string even when it
  // starts with "=".
  if (!p.inside(c.integer(0), c.integer(1))) return com::S_OK;
  Cell& cell = p.cellForWrite(c.integer(0), c.integer(1));
  cell.isFormula = false;
  cell.content = c.text(2);
  cell.shown.clear();
  workbook_.modified = true;
  changed();
  return com::S_OK;
}

com::HRESULT Control::setCellData(Call& c) {
  Page& p = workbook_.active();
  if (!p.inside(c.integer(0), c.integer(1))) return com::S_OK;
  // Same rules as a typed edit: "=…" becomes a formula unless the cell is formatted as text.
  storeData(p, c.integer(0), c.integer(1), c.text(2));
  workbook_.modified = true;
  changed();
  return com::S_OK;
}

com::HRESULT Control::getCellData(Call& c) {
  c.setResult(dataOf(workbook_.active().cell(c.integer(0), c.integer(1))));
  return com::S_OK;
}

com::HRESULT Control::getPageCellString(Call& c) {
  // Argument 2 picks the page; an unknown page gives an empty string.
  const Page* p = pageFor(c.integer(2));
  c.setResult(p ? dataOf(p->cell(c.integer(0), c.integer(1))) : QString());
  return com::S_OK;
}

// Same result as GetPageCellString: the formula with its "=", or the text.
com::HRESULT Control::getPageCellData(Call& c) { return getPageCellString(c); }

com::HRESULT Control::getPageCellValue(Call& c) {
  const Page* p = pageFor(c.integer(2));
  const Cell* cell = p ? p->cell(c.integer(0), c.integer(1)) : nullptr;
  // shownText gives the value as displayed, not the formula.
  c.setResult(cell ? shownText(*cell) : QString());
  return com::S_OK;
}

com::HRESULT Control::setPageCellData(Call& c) {
  Page* p = pageFor(c.integer(2));
  if (!p || !p->inside(c.integer(0), c.integer(1))) return com::S_OK;
  // Here the text is argument 3, after column, row and page.
  storeData(*p, c.integer(0), c.integer(1), c.text(3));
  workbook_.modified = true;
  changed();
  return com::S_OK;
}

com::HRESULT Control::setFormula(Call& c) {
  Page& p = workbook_.active();
  const QString text = c.text(2);
  // Empty or all-blank formula text leaves the cell unchanged.
  if (!p.inside(c.integer(0), c.integer(1)) || text.trimmed().isEmpty()) return com::S_OK;
  // A text-formatted cell is switched to general first, which also gives the cell a format of its
  // own, so the formula is not treated as text.
  if (p.formatAt(c.integer(0), c.integer(1)).numberFormat == FormatText)
    formatCells(c.integer(0), c.integer(1), [](CellFormat& f) { f.numberFormat = FormatGeneral; });
  Cell& cell = p.cellForWrite(c.integer(0), c.integer(1));
  cell.isFormula = true;
  cell.content = text;
  // Inside an update bracket the value is computed once, at the outermost EndUpdate.
  cell.shown = updateDepth_ > 0 ? QString() : evaluateFormula(text);
  workbook_.modified = true;
  changed();
  return com::S_OK;
}

com::HRESULT Control::getFormula(Call& c) {
  const Cell* cell = workbook_.active().cell(c.integer(0), c.integer(1));
  // A cell that is absent or not a formula gives an empty string.
  c.setResult(cell && cell->isFormula ? QStringLiteral("=") + cell->content : QString());
  return com::S_OK;
}

com::HRESULT Control::isFormulaCell(Call& c) {
  const Cell* cell = workbook_.active().cell(c.integer(0), c.integer(1));
  c.setResult(cell != nullptr && cell->isFormula);
  return com::S_OK;
}

com::HRESULT Control::delFormula(Call& c) {
  Page& p = workbook_.active();
  auto it = p.cells.find(Page::key(c.integer(0), c.integer(1)));
  // Only a formula cell is emptied, and its format stays; a plain string is left alone.
  if (it != p.cells.end() && it->second.isFormula) {
    it->second.isFormula = false;
    it->second.content.clear();
    it->second.shown.clear();
    changed();
  }
  return com::S_OK;
}

com::HRESULT Control::clearCell(Call& c) {
  Page& p = workbook_.active();
  const int col = c.integer(0), row = c.integer(1);
  if (!p.inside(col, row)) return com::S_OK;
  auto it = p.cells.find(Page::key(col, row));
  // Any mode other than 0, 1 or 2 does nothing.
  switch (c.integer(2)) {
    case 0:  // value, formula, formatting and joining
      if (it != p.cells.end()) p.cells.erase(it);
      // Any join covering the cell goes too, so its whole merged range splits.
      std::erase_if(p.joins, [&](const CellRange& r) { return r.contains(col, row); });
      changed(true);
      break;
    case 1:  // value or formula only
      if (it != p.cells.end()) {
        it->second.content.clear();
        it->second.isFormula = false;
        it->second.shown.clear();
      }
      changed();
      break;
    case 2:  // font back to the default font
      if (it != p.cells.end()) {
        CellFormat& f = it->second.format;
        f.fontName.clear();
        // An empty font name and size 0 read back as the workbook's defaults in GetCellFont; the
        // cell keeps its other format fields.
        f.fontSize = 0;
        f.bold = f.italic = f.underline = false;
        it->second.hasFormat = true;
      }
      changed();
      break;
    default:
      break;
  }
  return com::S_OK;
}

com::HRESULT Control::beginUpdate(Call& c) {
  // Returns the new depth, 1 for the outermost bracket.
  c.setResult(++updateDepth_);
  return com::S_OK;
}

com::HRESULT Control::endUpdate(Call& c) {
  // Never goes below zero, so an unmatched EndUpdate still recalculates and refreshes.
  if (updateDepth_ > 0) --updateDepth_;
  if (updateDepth_ == 0) {
    // Fills in every formula's shown value, including those SetFormula left empty inside the
    // bracket.
    workbook_.recalculate();
    changed();
  }
  c.setResult(updateDepth_);
  return com::S_OK;
}

com::HRESULT Control::readFromBuffer(Call& c) {
  const QString text = c.text(0);
  // Base64 is ASCII: any other character means the text is not a saved workbook.
  bool ascii = true;
  // Every character is checked, so toLatin1 below converts without loss.
  for (QChar ch : text) ascii = ascii && ch.unicode() < 128;
  auto loaded = ascii ? readFromBufferText(text.toLatin1()) : std::nullopt;
  if (!loaded) {
    // Rejected text leaves the current workbook untouched and reports false.
    c.setResult(false);
    return com::S_OK;
  }
  replaceWorkbook(std::move(*loaded));
  c.setResult(true);
  return com::S_OK;
}

com::HRESULT Control::saveToBuffer(Call& c) {
  // Returned as a Latin-1 string, the form readFromBuffer accepts.
  c.setResult(QString::fromLatin1(saveToBufferText(workbook_)));
  return com::S_OK;
}

com::HRESULT Control::resetContent(Call&) {
  // A reset still keeps the view and print settings the host set, through replaceWorkbook.
  replaceWorkbook(Workbook::blank());
  return com::S_OK;
}

void Control::replaceWorkbook(Workbook next) {
  // These refer into the old workbook, so they must be read before the move assignment below
  // overwrites it.
  const ViewSettings& view = workbook_.view;
  const PrintSettings& print = workbook_.print;
  if (hostSettings_ & HostTopLabel) next.view.topLabelVisible = view.topLabelVisible;
  if (hostSettings_ & HostSideLabel) next.view.sideLabelVisible = view.sideLabelVisible;
  if (hostSettings_ & HostPageLabel) next.view.pageLabelVisible = view.pageLabelVisible;
  if (hostSettings_ & HostHScroll) next.view.hScrollVisible = view.hScrollVisible;
  if (hostSettings_ & HostVScroll) next.view.vScrollVisible = view.vScrollVisible;
  // Header and footer each copy all three parts.
  if (hostSettings_ & HostHead) std::copy(print.head, print.head + 3, next.print.head);
  if (hostSettings_ & HostFoot) std::copy(print.foot, print.foot + 3, next.print.foot);
  if (hostSettings_ & HostCentring) {
    next.print.centerH = print.centerH;
    next.print.centerV = print.centerV;
  }
  // Everything else, pages, active page and modified flag included, comes from next.
  workbook_ = std::move(next);
  changed(true);
}

// ---------------------------------------------------------------- layout and format

com::HRESULT Control::setColWidth(Call& c) {
  Page& p = workbook_.active();
  const int col = c.integer(0);
  if (col >= 0 && col < p.cols) {
    // Widths are clamped to 0..10000; an unknown column is ignored.
    p.colWidths[static_cast<size_t>(col)] = std::clamp(c.integer(1), 0, 10000);
    changed(true);
  }
  return com::S_OK;
}

com::HRESULT Control::getColWidth(Call& c) {
  const Page& p = workbook_.active();
  // An unknown column gives 0.
  c.setResult(c.integer(0) >= 0 && c.integer(0) < p.cols ? workbook_.colWidth(p, c.integer(0)) : 0);
  return com::S_OK;
}

com::HRESULT Control::setRowHeight(Call& c) {
  Page& p = workbook_.active();
  const int row = c.integer(0);
  if (row >= 0 && row < p.rows) {
    p.rowHeights[static_cast<size_t>(row)] = std::clamp(c.integer(1), 0, 10000);
    changed(true);
  }
  return com::S_OK;
}

com::HRESULT Control::getRowHeight(Call& c) {
  const Page& p = workbook_.active();
  c.setResult(c.integer(0) >= 0 && c.integer(0) < p.rows ? workbook_.rowHeight(p, c.integer(0))
                                                         : 0);
  return com::S_OK;
}

com::HRESULT Control::setDefaultColWidth(Call& c) {
  // Clamped to 0..10000, like single columns and rows.
  workbook_.defaultColWidth = std::clamp(c.integer(0), 0, 10000);
  changed(true);
  return com::S_OK;
}

com::HRESULT Control::setDefaultRowHeight(Call& c) {
  workbook_.defaultRowHeight = std::clamp(c.integer(0), 0, 10000);
  changed(true);
  return com::S_OK;
}

com::HRESULT Control::joinCells(Call& c) {
  Page& p = workbook_.active();
  // Corners are normalised, so arguments (3, 5, 1, 2) give columns 1 to 3 and rows 2 to 5.
  CellRange r{std::min(c.integer(0), c.integer(2)), std::min(c.integer(1), c.integer(3)),
              std::max(c.integer(0), c.integer(2)), std::max(c.integer(1), c.integer(3))};
  if (!p.inside(r.col1, r.row1) || !p.inside(r.col2, r.row2)) return com::S_OK;
  // A single cell is not a join and is ignored.
  if (r.col1 == r.col2 && r.row1 == r.row2) return com::S_OK;
  // A new join replaces the joins it overlaps.
  std::erase_if(p.joins, [&](const CellRange& j) {
    // Two ranges are apart only when one lies wholly left of, right of, above or below the other;
    // columns 1..3 and 4..5 are apart, 1..3 and 3..5 overlap.
    return !(j.col2 < r.col1 || j.col1 > r.col2 || j.row2 < r.row1 || j.row1 > r.row2);
  });
  p.joins.push_back(r);
  changed(true);
  return com::S_OK;
}

com::HRESULT Control::unJoinCells(Call& c) {
  Page& p = workbook_.active();
  // Removes any join covering the given cell; a cell in no join changes nothing, though the view
  // still refreshes.
  std::erase_if(p.joins,
                [&](const CellRange& r) { return r.contains(c.integer(0), c.integer(1)); });
  changed(true);
  return com::S_OK;
}

com::HRESULT Control::getJoinRange(Call& c) {
  // Arguments 2 to 5 are by-reference outputs for the corners, written only when the cell is in a
  // join; the result says whether it is.
  const CellRange* r = workbook_.active().joinAt(c.integer(0), c.integer(1));
  if (r) {
    c.setOut(2, r->col1);
    c.setOut(3, r->row1);
    c.setOut(4, r->col2);
    c.setOut(5, r->row2);
  }
  c.setResult(r != nullptr);
  return com::S_OK;
}

com::HRESULT Control::setCellFont(Call& c) {
  const QString name = c.text(2);
  // Size is kept within 0..400; with row -1 the whole column gets the font.
  const int size = std::clamp(c.integer(3), 0, 400);
  const bool bold = c.boolean(4), italic = c.boolean(5), underline = c.boolean(6);
  formatCells(c.integer(0), c.integer(1), [&](CellFormat& f) {
    f.fontName = name;
    f.fontSize = size;
    f.bold = bold;
    f.italic = italic;
    f.underline = underline;
  });
  return com::S_OK;
}

com::HRESULT Control::getCellFont(Call& c) {
  const CellFormat f = workbook_.active().formatAt(c.integer(0), c.integer(1));
  // An empty name and size 0 stand for the workbook defaults; underline is not written back.
  c.setOut(2, f.fontName.isEmpty() ? workbook_.defaultFontName : f.fontName);
  c.setOut(3, f.fontSize ? f.fontSize : workbook_.defaultFontSize);
  c.setOut(4, f.bold);
  c.setOut(5, f.italic);
  return com::S_OK;
}

com::HRESULT Control::setCellFontSize(Call& c) {
  const int size = std::clamp(c.integer(2), 0, 400);
  formatCells(c.integer(0), c.integer(1), [&](CellFormat& f) { f.fontSize = size; });
  return com::S_OK;
}

com::HRESULT Control::setDefaultFont(Call& c) {
  if (!c.text(0).isEmpty()) workbook_.defaultFontName = c.text(0);
  // A non-empty name and a positive size each replace their default independently; the size is
  // capped at 400.
  if (c.integer(1) > 0) workbook_.defaultFontSize = std::min(c.integer(1), 400);
  changed(true);
  return com::S_OK;
}

com::HRESULT Control::setCellAlignment(Call& c) {
  // Horizontal alignment is kept within 0..3 and vertical within 0..2.
  const auto h = static_cast<std::uint8_t>(std::clamp(c.integer(2), 0, 3));
  const auto v = static_cast<std::uint8_t>(std::clamp(c.integer(3), 0, 2));
  formatCells(c.integer(0), c.integer(1), [&](CellFormat& f) {
    f.hAlign = h;
    f.vAlign = v;
  });
  return com::S_OK;
}

com::HRESULT Control::getCellAlignment(Call& c) {
  const CellFormat f = workbook_.active().formatAt(c.integer(0), c.integer(1));
  c.setOut(2, static_cast<int>(f.hAlign));
  c.setOut(3, static_cast<int>(f.vAlign));
  return com::S_OK;
}

// DoDrawLine(col1, row1, col2, row2, sides, style): sides 1 left, 2 top, 4 right, 8 bottom of the
// range's outline, 16 the inner vertical and 32 the inner horizontal lines; style 0 removes them.
// With both rows -1 the columns' formats get the lines, each row taken as a range of its own.
com::HRESULT Control::drawLine(Call& c) {
  Page& p = workbook_.active();
  const int c1 = std::min(c.integer(0), c.integer(2)), c2 = std::max(c.integer(0), c.integer(2));
  const int r1 = std::min(c.integer(1), c.integer(3)), r2 = std::max(c.integer(1), c.integer(3));
  const int sides = c.integer(4);
  const bool draw = c.integer(5) != 0;
  // top and bottom are the rows of the outline being drawn, so the column mode can pass 0 for both
  // and give each row a whole outline of its own.
  auto bitsFor = [&](int col, int row, int top, int bottom) {
    std::uint8_t bits = 0;
    if ((sides & 1) && col == c1) bits |= BorderLeft;
    if ((sides & 4) && col == c2) bits |= BorderRight;
    if ((sides & 2) && row == top) bits |= BorderTop;
    if ((sides & 8) && row == bottom) bits |= BorderBottom;
    // Inner lines are stored as the right or bottom border of the cell before them: for columns 1
    // to 3 with side 16, columns 1 and 2 get a right border and column 3 none.
    if ((sides & 16) && col < c2) bits |= BorderRight;
    if ((sides & 32) && row < bottom) bits |= BorderBottom;
    return bits;
  };
  auto apply = [&](CellFormat& f, std::uint8_t bits) {
    // Any nonzero style adds the bits and style 0 removes them; other border bits are never
    // touched.
    if (draw)
      f.borders |= bits;
    else
      f.borders &= static_cast<std::uint8_t>(~bits);
  };
  if (r1 == -1 && r2 == -1) {
    // The whole column range must lie on the page, or nothing is drawn.
    if (c1 < 0 || c2 >= p.cols) return com::S_OK;
    for (int col = c1; col <= c2; ++col) {
      // With row 0 as both top and bottom, sides 2 and 8 both apply and side 32 never does.
      const std::uint8_t bits = bitsFor(col, 0, 0, 0);
      formatCells(col, -1, [&](CellFormat& f) { apply(f, bits); });
    }
    return com::S_OK;
  }
  if (!p.inside(c1, r1) || !p.inside(c2, r2)) return com::S_OK;
  for (int row = r1; row <= r2; ++row) {
    for (int col = c1; col <= c2; ++col) {
      const std::uint8_t bits = bitsFor(col, row, r1, r2);
      // Cells that get no bits are skipped, so they do not gain a format of their own.
      if (bits) formatCells(col, row, [&](CellFormat& f) { apply(f, bits); });
    }
  }
  return com::S_OK;
}

com::HRESULT Control::clearLine(Call& c) {
  Page& p = workbook_.active();
  // Only cells already stored lose their borders; column formats keep theirs.
  for (auto& [key, cell] : p.cells) {
    const int col = Page::colOf(key), row = Page::rowOf(key);
    // The bounds are normalised as in drawLine, so the order of the corners does not matter.
    if (col >= std::min(c.integer(0), c.integer(2)) &&
        col <= std::max(c.integer(0), c.integer(2)) &&
        row >= std::min(c.integer(1), c.integer(3)) && row <= std::max(c.integer(1), c.integer(3)))
      cell.format.borders = 0;
  }
  changed();
  return com::S_OK;
}

com::HRESULT Control::setCellTextMode(Call& c) {
  // Mode 1 means text; any other value sets general.
  const auto mode = c.integer(2) == 1 ? FormatText : FormatGeneral;
  formatCells(c.integer(0), c.integer(1), [&](CellFormat& f) { f.numberFormat = mode; });
  return com::S_OK;
}

com::HRESULT Control::getCellTextMode(Call& c) {
  c.setResult(
      static_cast<int>(workbook_.active().formatAt(c.integer(0), c.integer(1)).numberFormat));
  return com::S_OK;
}

// ---------------------------------------------------------------- print settings

com::HRESULT Control::setPrintPara(Call& c) {  // paper id, orientation (0 portrait, 1 landscape)
  // A paper id of 0 or less keeps the current paper; any orientation other than 1 means portrait.
  if (c.integer(0) > 0) workbook_.print.paper = c.integer(0);
  workbook_.print.orientation = c.integer(1) == 1 ? 1 : 0;
  return com::S_OK;
}

com::HRESULT Control::setPrintPageSize(Call& c) {  // width, height in tenths of a millimetre
  // Each side is kept within 0..20000 tenths, that is 0 to 2 m.
  workbook_.print.paperWidthTenthMm = std::clamp(c.integer(0), 0, 20000);
  workbook_.print.paperHeightTenthMm = std::clamp(c.integer(1), 0, 20000);
  return com::S_OK;
}

com::HRESULT Control::setPrintMargin(Call& c) {  // left, top, right, bottom in millimetres
  double* m[] = {&workbook_.print.marginLeft, &workbook_.print.marginTop,
                 &workbook_.print.marginRight, &workbook_.print.marginBottom};
  // Read through real(), so whole-number arguments work too; each margin is kept within 0..500.
  for (int i = 0; i < 4; ++i) *m[i] = std::clamp(c.real(i), 0.0, 500.0);
  return com::S_OK;
}

com::HRESULT Control::setPrintPara2(Call& c) {  // header and footer distance from the edge, mm
  workbook_.print.headMargin = std::clamp(c.real(0), 0.0, 500.0);
  workbook_.print.footMargin = std::clamp(c.real(1), 0.0, 500.0);
  return com::S_OK;
}

com::HRESULT Control::setPrintPara3(Call& c) {
  // Values are truncated to 16 bits; the host bit keeps both of them over a later load or reset.
  workbook_.print.centerH = static_cast<std::int16_t>(c.integer(0));
  workbook_.print.centerV = static_cast<std::int16_t>(c.integer(1));
  hostSettings_ |= HostCentring;
  return com::S_OK;
}

com::HRESULT Control::setPrintHead(Call& c) {
  setFooterOrHeader(workbook_.print.head, c);
  // The host bit keeps this header over later loads and resets.
  hostSettings_ |= HostHead;
  return com::S_OK;
}

com::HRESULT Control::setPrintFoot(Call& c) {
  setFooterOrHeader(workbook_.print.foot, c);
  hostSettings_ |= HostFoot;
  return com::S_OK;
}

void Control::setFooterOrHeader(QString* target, Call& c) {
  // Three texts come from arguments 0 to 2; an argument not given becomes an empty part.
  for (int i = 0; i < 3; ++i) target[i] = withPrintFields(c.text(i));
}

// ---------------------------------------------------------------- pages and the rest

com::HRESULT Control::getTotalPages(Call& c) {
  c.setResult(static_cast<int>(workbook_.pages.size()));
  return com::S_OK;
}

com::HRESULT Control::getCurrentPage(Call& c) {
  c.setResult(workbook_.activePage);
  return com::S_OK;
}

com::HRESULT Control::setCurrentPage(Call& c) {
  if (pageFor(c.integer(0))) {
    workbook_.activePage = c.integer(0);
    changed(true);
  }
  return com::S_OK;
}

com::HRESULT Control::appendPage(Call& c) {
  // With kMaxPages pages already, the call returns -1 and adds nothing.
  if (workbook_.pages.size() >= static_cast<size_t>(kMaxPages)) {
    c.setResult(-1);
    return com::S_OK;
  }
  Page p;
  // Without a label, the page is named after its position: with two pages, the new one is
  // "Sheet3".
  p.label =
      c.text(0).isEmpty() ? QStringLiteral("Sheet%1").arg(workbook_.pages.size() + 1) : c.text(0);
  // resize takes rows first, as in putRows, so a new page has 20 rows and 10 columns.
  p.resize(20, 10);
  workbook_.pages.push_back(std::move(p));
  changed(true);
  // Returns the new page's index; the active page does not change.
  c.setResult(static_cast<int>(workbook_.pages.size()) - 1);
  return com::S_OK;
}

com::HRESULT Control::getPageLabel(Call& c) {
  const Page* p = pageFor(c.integer(0));
  c.setResult(p ? p->label : QString());
  return com::S_OK;
}

com::HRESULT Control::setPageLabel(Call& c) {
  // An unknown index changes nothing, but the view still refreshes.
  if (Page* p = pageFor(c.integer(0))) p->label = c.text(1);
  changed(true);
  return com::S_OK;
}

com::HRESULT Control::pageRowCount(Call& c) {
  const Page* p = pageFor(c.integer(0));
  // An unknown page gives 0.
  c.setResult(p ? p->rows : 0);
  return com::S_OK;
}

com::HRESULT Control::pageColCount(Call& c) {
  const Page* p = pageFor(c.integer(0));
  c.setResult(p ? p->cols : 0);
  return com::S_OK;
}

com::HRESULT Control::calculateAll(Call&) {
  // Recomputes every formula's shown value, then refreshes without a new layout.
  workbook_.recalculate();
  changed();
  return com::S_OK;
}

com::HRESULT Control::exeFormula(Call& c) {
  QString text = c.text(0);
  // One leading "=" is optional; the formula is evaluated without touching any cell.
  if (text.startsWith(u'=')) text.remove(0, 1);
  c.setResult(evaluateFormula(text));
  return com::S_OK;
}

com::HRESULT Control::isModified(Call& c) {
  c.setResult(workbook_.modified);
  return com::S_OK;
}

com::HRESULT Control::setModifiedFlag(Call& c) {
  // Sets the flag from argument 0; any later cell edit sets it to true again.
  workbook_.modified = c.boolean(0);
  return com::S_OK;
}

com::HRESULT Control::redrawAll(Call&) {
  // Forces a full layout refresh, held back inside an update bracket like any other change.
  changed(true);
  return com::S_OK;
}

}  // namespace gscell
