/*
 * Turns a Workbook into a versioned binary stream and back, and wraps that stream in base64 for
 * the buffer text form. Writer appends fixed-width values in host byte order, and writes strings
 * as a 32-bit length followed by UTF-16 units. Reader reads the same layout and, rather than
 * stopping, latches a failure flag on any short read or out-of-range value, after which every read
 * yields zero. decodeWorkbook reads fields in exactly the order encodeWorkbook writes them, so the
 * two must change together. It accepts a stream only if nothing failed and every byte was
 * consumed.
 */
#include "gscell/WorkbookStream.h"

#include <cmath>
#include <cstring>

namespace gscell {
namespace {

constexpr char kMagic[4] = {'G', 'S', 'C', 'W'};
constexpr std::uint16_t kVersion = 1;
// 1 << 20 is 1,048,576 UTF-16 units, so one string can claim at most 2 MiB of stream.
constexpr std::uint32_t kMaxTextChars = 1u << 20;

class Writer {
 public:
  void u8(std::uint8_t v) { out_.append(static_cast<char>(v)); }
  void boolean(bool v) { u8(v ? 1 : 0); }
  void u16(std::uint16_t v) { raw(&v, 2); }
  void i16(std::int16_t v) { raw(&v, 2); }
  void i32(std::int32_t v) { raw(&v, 4); }
  void i64(std::int64_t v) { raw(&v, 8); }
  void f64(double v) { raw(&v, 8); }
  // The length counts UTF-16 units, not characters, so a surrogate pair costs two units and four
  // bytes. An empty string writes only the four-byte zero length.
  void text(const QString& s) {
    i32(static_cast<std::int32_t>(s.size()));
    for (QChar c : s) u16(c.unicode());
  }
  void format(const CellFormat& f) {
    text(f.fontName);
    i32(f.fontSize);
    // Three flags share one byte as bits 1, 2 and 4, and Reader::format rejects a byte above 7.
    u8(static_cast<std::uint8_t>((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0)));
    u8(f.hAlign);
    u8(f.vAlign);
    u8(f.borders);
    u8(f.numberFormat);
  }
  QByteArray take() { return std::move(out_); }

 private:
  // Little-endian on every platform this control is built for (x86-64, AArch64).
  void raw(const void* p, int n) { out_.append(static_cast<const char*>(p), n); }
  QByteArray out_;
};

// Keeps a reference to the input, so the QByteArray must outlive the Reader.
class Reader {
 public:
  explicit Reader(const QByteArray& in) : in_(in) {}
  bool ok() const { return ok_; }
  bool atEnd() const { return pos_ == in_.size(); }
  qsizetype remaining() const { return in_.size() - pos_; }

  std::uint8_t u8() {
    std::uint8_t v = 0;
    raw(&v, 1);
    return v;
  }
  bool boolean() {
    std::uint8_t v = u8();
    // Only 0 and 1 are accepted; any other byte marks the stream bad but still yields false.
    if (v > 1) ok_ = false;
    return v == 1;
  }
  std::uint16_t u16() {
    std::uint16_t v = 0;
    raw(&v, 2);
    return v;
  }
  std::int16_t i16() {
    std::int16_t v = 0;
    raw(&v, 2);
    return v;
  }
  std::int32_t i32() {
    std::int32_t v = 0;
    raw(&v, 4);
    return v;
  }
  std::int64_t i64() {
    std::int64_t v = 0;
    raw(&v, 8);
    return v;
  }
  double f64() {
    double v = 0;
    raw(&v, 8);
    // NaN and infinities are refused, so later range checks such as the margins' 0 to 500 compare
    // only finite values.
    if (!std::isfinite(v)) ok_ = false;
    return v;
  }
  // A count that must lie in [0, max] and fit in what is left at `unit` bytes an element.
  std::int32_t count(std::int32_t max, qsizetype unit) {
    std::int32_t n = i32();
    // Example: count(kMaxPages, 12) with 100 bytes left after the count accepts at most 8, since 9
    // pages would need 108 bytes. A unit of 0 skips the size check.
    if (n < 0 || n > max || (unit > 0 && static_cast<qsizetype>(n) * unit > remaining())) {
      ok_ = false;
      return 0;
    }
    return n;
  }
  QString text() {
    std::int32_t n = count(static_cast<std::int32_t>(kMaxTextChars), 2);
    QString s;
    // On a bad count no characters are read, so the result is empty and the stream stays failed.
    if (!ok_) return s;
    s.resize(n);
    for (std::int32_t i = 0; i < n; ++i) s[i] = QChar(u16());
    return s;
  }
  CellFormat format() {
    CellFormat f;
    f.fontName = text();
    f.fontSize = i32();
    std::uint8_t style = u8();
    f.bold = style & 1;
    f.italic = style & 2;
    f.underline = style & 4;
    f.hAlign = u8();
    f.vAlign = u8();
    f.borders = u8();
    f.numberFormat = u8();
    // All fields are read before checking, so a bad value still consumes its bytes. A font size of
    // 0 passes as the default size.
    if (style > 7 || f.hAlign > AlignRight || f.vAlign > AlignBottom || f.borders > 15 ||
        f.numberFormat > FormatText || f.fontSize < 0 || f.fontSize > 400)
      ok_ = false;
    return f;
  }
  void fail() { ok_ = false; }

 private:
  void raw(void* p, qsizetype n) {
    // Once failed, nothing more is read and pos_ stops moving, so the callers' zero-initialized
    // values come back unchanged.
    if (!ok_ || remaining() < n) {
      ok_ = false;
      return;
    }
    std::memcpy(p, in_.constData() + pos_, static_cast<size_t>(n));
    pos_ += n;
  }
  const QByteArray& in_;
  qsizetype pos_ = 0;
  bool ok_ = true;
};

// -1 stands for the default size, as in Page::colWidths. Other values must lie in 0 to 10000
// pixels.
bool validSize(std::int32_t v) { return v >= -1 && v <= 10000; }

}  // namespace

// Page vectors are written without their own counts, because decodeWorkbook derives them from rows
// and cols. So colWidths, rowHeights and colFormats must hold exactly cols, rows and cols entries,
// as Page::resize keeps them.
QByteArray encodeWorkbook(const Workbook& w) {
  Writer out;
  for (char c : kMagic) out.u8(static_cast<std::uint8_t>(c));
  out.u16(kVersion);
  out.i32(w.defaultColWidth);
  out.i32(w.defaultRowHeight);
  out.text(w.defaultFontName);
  out.i32(w.defaultFontSize);

  const PrintSettings& p = w.print;
  out.i32(p.paper);
  out.i32(p.orientation);
  out.i32(p.paperWidthTenthMm);
  out.i32(p.paperHeightTenthMm);
  for (double m :
       {p.marginLeft, p.marginTop, p.marginRight, p.marginBottom, p.headMargin, p.footMargin})
    out.f64(m);
  for (const auto& t : p.head) out.text(t);
  for (const auto& t : p.foot) out.text(t);
  out.i16(p.centerH);
  out.i16(p.centerV);
  out.i32(p.scale);

  const ViewSettings& v = w.view;
  for (bool b : {v.readOnly, v.topLabelVisible, v.sideLabelVisible, v.pageLabelVisible,
                 v.hScrollVisible, v.vScrollVisible, v.showGrid})
    out.boolean(b);
  out.i32(v.topLabelHeight);
  out.i32(v.sideLabelWidth);

  out.i32(static_cast<std::int32_t>(w.pages.size()));
  out.i32(w.activePage);
  for (const Page& page : w.pages) {
    out.text(page.label);
    out.i32(page.rows);
    out.i32(page.cols);
    for (auto width : page.colWidths) out.i32(width);
    for (auto height : page.rowHeights) out.i32(height);
    for (const auto& f : page.colFormats) out.format(f);
    out.i32(static_cast<std::int32_t>(page.cells.size()));
    // Map order is ascending key, that is row-major, which is the order decodeWorkbook demands.
    for (const auto& [key, cell] : page.cells) {
      out.i32(Page::colOf(key));
      out.i32(Page::rowOf(key));
      out.boolean(cell.isFormula);
      out.text(cell.content);
      out.boolean(cell.hasFormat);
      if (cell.hasFormat) out.format(cell.format);
    }
    out.i32(static_cast<std::int32_t>(page.joins.size()));
    for (const auto& r : page.joins) {
      out.i32(r.col1);
      out.i32(r.row1);
      out.i32(r.col2);
      out.i32(r.row2);
    }
  }
  return out.take();
}

std::optional<Workbook> decodeWorkbook(const QByteArray& stream) {
  Reader in(stream);
  for (char c : kMagic)
    if (in.u8() != static_cast<std::uint8_t>(c)) return std::nullopt;
  if (in.u16() != kVersion) return std::nullopt;
  Workbook w;
  w.defaultColWidth = in.i32();
  w.defaultRowHeight = in.i32();
  w.defaultFontName = in.text();
  w.defaultFontSize = in.i32();
  // These checks may see zeros from a failed read; the final ok() test still rejects such a
  // stream.
  if (w.defaultColWidth < 0 || w.defaultColWidth > 10000 || w.defaultRowHeight < 0 ||
      w.defaultRowHeight > 10000 || w.defaultFontSize < 1 || w.defaultFontSize > 400)
    return std::nullopt;

  PrintSettings& p = w.print;
  p.paper = in.i32();
  p.orientation = in.i32();
  p.paperWidthTenthMm = in.i32();
  p.paperHeightTenthMm = in.i32();
  for (double* m : {&p.marginLeft, &p.marginTop, &p.marginRight, &p.marginBottom, &p.headMargin,
                    &p.footMargin}) {
    *m = in.f64();
    if (*m < 0 || *m > 500) in.fail();
  }
  for (auto& t : p.head) t = in.text();
  for (auto& t : p.foot) t = in.text();
  p.centerH = in.i16();
  p.centerV = in.i16();
  p.scale = in.i32();
  if (p.orientation < 0 || p.orientation > 1 || p.scale < 10 || p.scale > 400 ||
      p.paperWidthTenthMm < 0 || p.paperWidthTenthMm > 20000 || p.paperHeightTenthMm < 0 ||
      p.paperHeightTenthMm > 20000)
    return std::nullopt;

  ViewSettings& v = w.view;
  for (bool* b : {&v.readOnly, &v.topLabelVisible, &v.sideLabelVisible, &v.pageLabelVisible,
                  &v.hScrollVisible, &v.vScrollVisible, &v.showGrid})
    *b = in.boolean();
  v.topLabelHeight = in.i32();
  v.sideLabelWidth = in.i32();
  if (v.topLabelHeight < 1 || v.topLabelHeight > 1000 || v.sideLabelWidth < 1 ||
      v.sideLabelWidth > 1000)
    return std::nullopt;

  // Each page needs at least 12 bytes: the label length, rows and cols.
  const std::int32_t pageCount = in.count(kMaxPages, 12);
  w.activePage = in.i32();
  // A stream must hold at least one page and name an existing active page, so Workbook::active()
  // indexes a real page.
  if (!in.ok() || pageCount < 1 || w.activePage < 0 || w.activePage >= pageCount)
    return std::nullopt;
  for (std::int32_t pi = 0; pi < pageCount && in.ok(); ++pi) {
    Page page;
    page.label = in.text();
    page.rows = in.count(kMaxRows, 4);
    page.cols = in.count(kMaxCols, 4);
    // Checked before resizing, so large rows or cols cannot allocate more than the stream could
    // fill at 4 bytes per width or height.
    if (!in.ok() || static_cast<qsizetype>(page.rows + page.cols) * 4 > in.remaining())
      return std::nullopt;
    page.colWidths.resize(static_cast<size_t>(page.cols));
    for (auto& width : page.colWidths)
      if (!validSize(width = in.i32())) in.fail();
    page.rowHeights.resize(static_cast<size_t>(page.rows));
    for (auto& height : page.rowHeights)
      if (!validSize(height = in.i32())) in.fail();
    if (!in.ok() || static_cast<qsizetype>(page.cols) * 9 > in.remaining()) return std::nullopt;
    page.colFormats.resize(static_cast<size_t>(page.cols));
    for (auto& f : page.colFormats) f = in.format();
    const std::int32_t cellCount = in.count(
        std::min<std::int64_t>(static_cast<std::int64_t>(page.rows) * page.cols, INT32_MAX), 14);
    std::int64_t lastKey = -1;
    for (std::int32_t i = 0; i < cellCount && in.ok(); ++i) {
      std::int32_t col = in.i32(), row = in.i32();
      if (!page.inside(col, row)) return std::nullopt;
      // Example: column 3 of row 2 gives key 2 << 20 | 3 = 2097155, which must come before column
      // 0 of row 3 at 3145728.
      std::int64_t key = Page::key(col, row);
      if (key <= lastKey) return std::nullopt;  // cells come in key order, each once
      lastKey = key;
      Cell cell;
      cell.isFormula = in.boolean();
      cell.content = in.text();
      cell.hasFormat = in.boolean();
      if (cell.hasFormat)
        cell.format = in.format();
      else if (static_cast<size_t>(col) < page.colFormats.size())
        cell.format = page.colFormats[static_cast<size_t>(col)];
      page.cells.emplace_hint(page.cells.end(), key, std::move(cell));
    }
    const std::int32_t joinCount = in.count(65536, 16);
    for (std::int32_t i = 0; i < joinCount && in.ok(); ++i) {
      CellRange r{in.i32(), in.i32(), in.i32(), in.i32()};
      // Both corners must lie inside the page and be ordered, so CellRange::contains works on a
      // normalized range.
      if (!page.inside(r.col1, r.row1) || !page.inside(r.col2, r.row2) || r.col1 > r.col2 ||
          r.row1 > r.row2)
        return std::nullopt;
      page.joins.push_back(r);
    }
    w.pages.push_back(std::move(page));
  }
  // Trailing bytes are as fatal as a short read.
  if (!in.ok() || !in.atEnd()) return std::nullopt;
  // shown is never stored, so every formula is evaluated again after loading.
  w.recalculate();
  return w;
}

QByteArray saveToBufferText(const Workbook& workbook) {
  return encodeWorkbook(workbook).toBase64();
}

std::optional<Workbook> readFromBufferText(const QByteArray& text) {
  // Malformed base64 aborts decoding, and empty decoded data is also refused before the binary
  // check.
  auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.isEmpty()) return std::nullopt;
  return decodeWorkbook(decoded.decoded);
}

}  // namespace gscell
