#pragma once
// The program's one wrapper around the hosted sheet control. Every sheet operation is a row of
// the member table (the control's type library) forwarded through one generic path: by dispatch
// identifier, or by member name through the control's type information. Without a control every
// operation does nothing and gives the zero result.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "com/Com.h"
#include "gscell/TypeLibrary.h"
#include "sheethost/ControlHost.h"

class QWidget;

namespace sheethost {

// One argument of a forwarded call: a value, a caller's variable (by reference), or omitted.
class Arg {
 public:
  using Value = std::variant<std::monostate, std::int64_t, double, bool, std::string,
                             std::vector<std::uint8_t>, com::IDispatch*, com::VARIANT>;
  Arg() = default;  // omitted
  Arg(int v) : value_(std::int64_t{v}) {}
  Arg(std::int64_t v) : value_(v) {}
  Arg(double v) : value_(v) {}
  Arg(bool v) : value_(v) {}
  Arg(const char* v) : value_(std::string(v)) {}
  Arg(std::string v) : value_(std::move(v)) {}
  Arg(std::vector<std::uint8_t> v) : value_(std::move(v)) {}
  Arg(com::IDispatch* v) : value_(v) {}
  // A variant the caller made; it stays the caller's (the call sends a copy).
  explicit Arg(const com::VARIANT& v) : value_(v) {}
  static Arg ref(int* p) {
    Arg a(*p);
    a.intOut_ = p;
    return a;
  }
  static Arg ref(bool* p) {
    Arg a(*p);
    a.boolOut_ = p;
    return a;
  }
  static Arg ref(std::string* p) {
    Arg a(*p);
    a.textOut_ = p;
    return a;
  }
  static Arg ref(double* p) {
    Arg a(*p);
    a.realOut_ = p;
    return a;
  }

  bool omitted() const { return std::holds_alternative<std::monostate>(value_); }
  const Value& value() const { return value_; }
  // Takes back what the control left in a by-reference argument.
  void receive(const com::VARIANT& v) const;

 private:
  Value value_;
  int* intOut_ = nullptr;
  bool* boolOut_ = nullptr;
  std::string* textOut_ = nullptr;
  double* realOut_ = nullptr;
};

// A forwarded call's result, converted by its variant type.
struct Result {
  std::variant<std::monostate, std::int64_t, double, bool, std::string> value;
  std::int32_t integer() const;
  bool boolean() const;
  std::string text() const;
};

class SheetControl {
 public:
  SheetControl() = default;
  ~SheetControl();
  SheetControl(const SheetControl&) = delete;
  SheetControl& operator=(const SheetControl&) = delete;

  // Creates the control in a host window of `parent`; the host window, or null.
  QWidget* CreateControl(QWidget* parent, std::optional<int> x = {}, std::optional<int> y = {},
                         std::optional<int> width = {}, std::optional<int> height = {},
                         int border = 0);
  bool LoadSheetFile(const std::string& path);

  // The generic paths: a member-table row by dispatch identifier, or a member by name.
  Result forward(const gscell::MemberInfo& member, const std::vector<Arg>& args);
  Result forwardByName(const std::string& name, const std::vector<Arg>& args);
  // The member-table row of a name and kind (by-name rows are found by name with byName).
  static const gscell::MemberInfo* member(const char* name, gscell::MemberKind kind,
                                          bool byName = false);
  // Forwards the member of that name and kind, by identifier or by name as its row says.
  Result call(const char* name, gscell::MemberKind kind, const std::vector<Arg>& args = {});

  // The members the program calls.
  void PrintPreview();
  void setReadOnly(bool value);
  void setRows(int value);
  void setCols(int value);
  void DoSetPrintPara3(int center, int vcenter);
  void DoSetPrintFoot(const std::string& left, const std::string& mid, const std::string& right);
  void DoSetCellString(int col, int row, const std::string& text);
  void DoClearCell(int col, int row, int type);
  std::string DoGetPageCellString(int col, int row, int page);
  void setTopLabelVisible(bool value);
  void setSideLabelVisible(bool value);
  void setPageLabelVisible(bool value);
  void setHScrollVisible(bool value);
  int BeginUpdate();
  int EndUpdate();
  void DoSetFormula(int col, int row, const std::string& text);
  bool DoReadFromBuffer(const std::string& data);
  // A few more that the tools and tests read.
  std::string DoSaveToBuffer();
  std::string DoGetPageCellValue(int col, int row, int page);
  // `pdfPath` is a GBK text, as every narrow text the control receives.
  bool DoPrintEx(const std::string& pdfPath);
  // `pdfPath` is a file-system path (UTF-8 bytes): it reaches the control as UTF-16 converted
  // straight from UTF-8, never through GBK, which cannot hold every name a folder may have.
  bool DoPrintEx(const std::filesystem::path& pdfPath);
  int rows();
  int cols();
  bool readOnly();

  QWidget* window() const { return window_; }
  bool hasControl() const { return byIdRef_ != nullptr; }
  ControlHost& host() { return host_; }

 private:
  ControlHost host_;
  QWidget* window_ = nullptr;
  com::IDispatch* byIdRef_ = nullptr;
  com::IDispatch* byNameRef_ = nullptr;
};

// The library file and class of the control.
constexpr char kControlLibrary[] = "gscellpro.ocx";
constexpr char kControlClassId[] = "{1EAB7671-2630-408A-865C-DC967AB2FBF8}";

}  // namespace sheethost
