/*
 * Forwards sheet operations to the hosted control through IDispatch::Invoke. call looks the name
 * up in gscell::kMembers. Identifier rows go through forward, which takes parameter types from the
 * row's descriptor. By-name rows go through forwardByName, which reads them from the control's
 * type information. Both paths build an Arguments set, invoke, copy by-reference values back into
 * the caller's variables through Arg::receive, and turn the returned variant into a Result. Narrow
 * text crosses as GBK converted to and from UTF-16 BSTRs. Until CreateControl has taken its
 * references, every call returns an empty Result.
 */
#include "sheethost/SheetControl.h"

#include <cstring>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "questionbank/FileCipher.h"
#include "questionbank/KeyDigest.h"

namespace sheethost {
namespace {

using gscell::MemberInfo;
using gscell::MemberKind;

// The length is passed explicitly, so the BSTR is sized by the converted text rather than by a
// terminating zero.
com::BSTR narrowToBstr(const std::string& gbk) {
  std::u16string u = platform::gbkToUtf16(gbk);
  return com::SysAllocStringLen(u.data(), static_cast<std::uint32_t>(u.size()));
}

std::string bstrToNarrow(com::BSTR s) { return platform::utf16ToGbk(com::bstrView(s)); }

// The caller's value as a variant of its own kind (owning what it holds).
com::VARIANT sourceVariant(const Arg& arg) {
  // An omitted argument never gets here, because both forwarding paths test omitted() first.
  com::VARIANT v;
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::int64_t>) {
          v.vt = com::VT_I8;
          v.llVal = x;
        } else if constexpr (std::is_same_v<T, double>) {
          v.vt = com::VT_R8;
          v.dblVal = x;
        } else if constexpr (std::is_same_v<T, bool>) {
          v.vt = com::VT_BOOL;
          v.boolVal = x ? com::VARIANT_TRUE : com::VARIANT_FALSE;
        } else if constexpr (std::is_same_v<T, std::string>) {
          v.vt = com::VT_BSTR;
          v.bstrVal = narrowToBstr(x);
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          v.vt = com::VT_ARRAY | com::VT_UI1;
          v.parray = com::SafeArrayCreateBytes(x.data(), static_cast<std::uint32_t>(x.size()));
        } else if constexpr (std::is_same_v<T, com::IDispatch*>) {
          v.vt = com::VT_DISPATCH;
          v.pdispVal = x;
          // The added reference matches the one that VariantClear on this variant will later
          // release.
          if (x) x->AddRef();
        } else if constexpr (std::is_same_v<T, com::VARIANT>) {
          com::VariantCopy(&v, &x);
        }
      },
      arg.value());
  return v;
}

// `arg` converted to `type` into `out`; false when it cannot be.
bool convert(const Arg& arg, com::VARTYPE type, com::VARIANT& out) {
  // For example, Arg(5) is a VT_I8 source; a VT_I4 parameter goes through VariantChangeType and
  // becomes VT_I4 5. A text that does not convert, such as "abc" for VT_I4, returns false and
  // stops the call.
  com::VARIANT source = sourceVariant(arg);
  com::HRESULT hr;
  if (type == com::VT_VARIANT || type == source.vt) {
    hr = com::VariantCopy(&out, &source);
  } else if (type == (com::VT_ARRAY | com::VT_UI1) || type == com::VT_DISPATCH) {
    // The caller's array or object is accepted only when the parameter is VT_VARIANT or has
    // exactly the source's type, both handled above.
    hr = com::DISP_E_TYPEMISMATCH;  // only the caller's own array or object fits
  } else {
    hr = com::VariantChangeType(&out, &source, type);
  }
  // The source is cleared on every branch; out holds its own copy or converted value.
  com::VariantClear(&source);
  return com::succeeded(hr);
}

com::VARIANT missingArgument() {
  com::VARIANT v;
  v.vt = com::VT_ERROR;
  // A VT_ERROR holding DISP_E_PARAMNOTFOUND is the automation marker for an omitted optional
  // parameter.
  v.scode = com::DISP_E_PARAMNOTFOUND;
  return v;
}

// A by-reference argument pointing at `store`.
com::VARIANT referenceTo(com::VARIANT& store, com::VARTYPE type) {
  com::VARIANT v;
  v.vt = type | com::VT_BYREF;
  switch (type) {
    case com::VT_VARIANT:
      v.pvarVal = &store;
      break;
    case com::VT_BSTR:
      v.pbstrVal = &store.bstrVal;
      break;
    case com::VT_DISPATCH:
      v.ppdispVal = &store.pdispVal;
      break;
    case com::VT_ARRAY | com::VT_UI1:
      v.pparray = &store.parray;
      break;
    default:
      v.pllVal = &store.llVal;
      break;  // every numeric member starts at the same address
  }
  return v;
}

// Only the listed types are kept. Empty, object and array results stay monostate, so integer()
// gives 0 and text() gives an empty string. VT_DATE is kept as its double.
Result resultOf(const com::VARIANT& v) {
  Result r;
  switch (v.vt) {
    case com::VT_BSTR:
      r.value = bstrToNarrow(v.bstrVal);
      break;
    case com::VT_BOOL:
      r.value = v.boolVal != 0;
      break;
    case com::VT_UI1:
      r.value = std::int64_t{v.bVal};
      break;
    case com::VT_I2:
      r.value = std::int64_t{v.iVal};
      break;
    case com::VT_I4:
      r.value = std::int64_t{v.lVal};
      break;
    case com::VT_I8:
      r.value = v.llVal;
      break;
    case com::VT_R4:
      r.value = double{v.fltVal};
      break;
    case com::VT_R8:
    case com::VT_DATE:
      r.value = v.dblVal;
      break;
    default:
      break;
  }
  return r;
}

// The arguments of one Invoke, with the storage of by-reference values, freed on destruction.
struct Arguments {
  std::vector<com::VARIANT> args;    // last parameter first, as Invoke expects
  std::vector<com::VARIANT> stores;  // by-reference storage, in parameter order
  std::vector<int> storeOf;          // parameter index -> store index, or -1

  // Every vector gets one slot per declared parameter, so store indices equal parameter indices.
  explicit Arguments(size_t count) : args(count), stores(count), storeOf(count, -1) {}
  ~Arguments() {
    // By-reference entries point into stores and own nothing, so only by-value entries are
    // cleared; each store is cleared once below.
    for (auto& v : args)
      if (!(v.vt & com::VT_BYREF)) com::VariantClear(&v);
    for (auto& v : stores) com::VariantClear(&v);
  }
  // Parameters are stored reversed: with 3 parameters, parameter 0 is args[2] and parameter 2 is
  // args[0].
  com::VARIANT& at(size_t param) { return args[args.size() - 1 - param]; }
  // Sets parameter `param` as a reference to a new store holding `value` of `type`.
  void byReference(size_t param, com::VARIANT value, com::VARTYPE type) {
    // The store takes ownership of the converted value; the argument only points at it.
    stores[param] = value;
    storeOf[param] = static_cast<int>(param);
    at(param) = referenceTo(stores[param], type);
  }
  void writeBack(const std::vector<Arg>& callerArgs) {
    // Only parameters that got a store are written back, and only for arguments the caller
    // actually supplied.
    for (size_t i = 0; i < callerArgs.size() && i < storeOf.size(); ++i)
      if (storeOf[i] >= 0) callerArgs[i].receive(stores[i]);
  }
};

}  // namespace

void Arg::receive(const com::VARIANT& v) const {
  // Each output pointer the caller set gets its own conversion; a conversion that fails leaves
  // that variable as it was. For example, text "7" written back to an int reference becomes 7.
  if (textOut_) {
    com::VARIANT t;
    if (com::succeeded(com::VariantChangeType(&t, &v, com::VT_BSTR)))
      *textOut_ = bstrToNarrow(t.bstrVal);
    com::VariantClear(&t);
  }
  com::VARIANT n;
  if (intOut_ && com::succeeded(com::VariantChangeType(&n, &v, com::VT_I4))) *intOut_ = n.lVal;
  if (boolOut_ && com::succeeded(com::VariantChangeType(&n, &v, com::VT_BOOL)))
    *boolOut_ = n.boolVal != 0;
  if (realOut_ && com::succeeded(com::VariantChangeType(&n, &v, com::VT_R8))) *realOut_ = n.dblVal;
}

// A 64-bit value is cut to 32 bits, a double is truncated toward zero (2.9 gives 2), and true
// gives -1, the automation value of true. Text or no value gives 0.
std::int32_t Result::integer() const {
  if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<std::int32_t>(*i);
  if (auto* d = std::get_if<double>(&value)) return static_cast<std::int32_t>(*d);
  if (auto* b = std::get_if<bool>(&value)) return *b ? -1 : 0;
  return 0;
}

// A non-bool result goes through integer(), so a text result "1" reads false.
bool Result::boolean() const {
  if (auto* b = std::get_if<bool>(&value)) return *b;
  return integer() != 0;
}

// Only a text result gives text; numbers are not formatted.
std::string Result::text() const {
  if (auto* s = std::get_if<std::string>(&value)) return *s;
  return {};
}

SheetControl::~SheetControl() {
  // Teardown order: the host (which releases its instance), then the two call references.
  host_.ReleaseInstance();
  if (byIdRef_) byIdRef_->Release();
  if (byNameRef_) byNameRef_->Release();
  byIdRef_ = byNameRef_ = nullptr;
}

QWidget* SheetControl::CreateControl(QWidget* parent, std::optional<int> x, std::optional<int> y,
                                     std::optional<int> width, std::optional<int> height,
                                     int border) {
  // A second creation replaces the first: the call references to the old instance go here, its
  // host window and the host's own reference in CreateHostWindow, so that the library is freed
  // (when nothing else holds the control) before it is loaded again.
  window_ = nullptr;
  for (com::IDispatch** ref : {&byIdRef_, &byNameRef_}) {
    if (*ref) (*ref)->Release();
    *ref = nullptr;
  }
  // A file-system path: the program folder's own bytes, never cut by a text conversion.
  const std::string library = platform::programFolder() + "/" + kControlLibrary;
  // A position or size left unset defaults to (0, 0) and 100 by 100.
  window_ = host_.CreateHostWindow(parent, kControlClassId, x.value_or(0), y.value_or(0),
                                   width.value_or(100), height.value_or(100), border, library);
  // Both call references are taken even after a failure (an instance may still be held).
  for (com::IDispatch** ref : {&byIdRef_, &byNameRef_}) {
    // Each GetInstance adds one reference, so after success the instance is held by the host and
    // by both call references. After a failure with no instance, both become null and hasControl()
    // is false.
    com::IDispatch* fresh = host_.GetInstance();
    if (*ref) (*ref)->Release();
    *ref = fresh;
  }
  return window_;
}

const gscell::MemberInfo* SheetControl::member(const char* name, MemberKind kind, bool byName) {
  // The first row whose kind, by-name flag and exact name all match is returned, found by a linear
  // scan of the table.
  for (const MemberInfo& m : gscell::kMembers)
    if (m.kind == kind && m.byName == byName && std::strcmp(m.name, name) == 0) return &m;
  return nullptr;
}

Result SheetControl::call(const char* name, MemberKind kind, const std::vector<Arg>& args) {
  // Identifier rows are tried first. A name with neither kind of row returns an empty Result
  // without touching the control.
  if (const MemberInfo* m = member(name, kind)) return forward(*m, args);
  if (member(name, kind, true)) return forwardByName(name, args);
  return {};
}

Result SheetControl::forward(const MemberInfo& m, const std::vector<Arg>& callerArgs) {
  if (!byIdRef_) return {};
  com::IDispatch* dispatch = nullptr;
  // The queried reference is held for the whole call and released at the end, on every path past
  // this check.
  if (byIdRef_->QueryInterface(com::IID_IDispatch, reinterpret_cast<void**>(&dispatch)) !=
          com::S_OK ||
      !dispatch)
    return {};
  // The descriptor holds two characters per parameter, a passing mode and a type code, so six
  // characters mean three parameters; modes '1' and '3' pass by reference.
  const size_t count = std::strlen(m.descriptor) / 2;
  Arguments a(count);
  // Supplying more arguments than parameters fails the whole call. Supplying fewer fills the rest
  // with the missing-argument marker.
  bool ok = callerArgs.size() <= count;
  for (size_t i = 0; ok && i < count; ++i) {
    const char passing = m.descriptor[2 * i];
    const com::VARTYPE type = gscell::variantTypeOf(m.descriptor[2 * i + 1]);
    const bool byRef = passing == '1' || passing == '3';
    if (i >= callerArgs.size() || callerArgs[i].omitted()) {
      a.at(i) = missingArgument();
      continue;
    }
    com::VARIANT value;
    // One argument that cannot be converted stops the call before Invoke; values already converted
    // are freed by the Arguments destructor.
    if (!convert(callerArgs[i], type, value)) {
      ok = false;
      break;
    }
    if (byRef)
      a.byReference(i, value, type);
    else
      a.at(i) = value;
  }
  Result result;
  if (ok) {
    // Automation requires a property put to name its value argument DISPID_PROPERTYPUT.
    com::DISPID putName = com::DISPID_PROPERTYPUT;
    com::DISPPARAMS params;
    params.rgvarg = a.args.empty() ? nullptr : a.args.data();
    params.cArgs = static_cast<std::uint32_t>(a.args.size());
    const bool put = m.kind == MemberKind::PropertyPut;
    if (put) {
      params.rgdispidNamedArgs = &putName;
      params.cNamedArgs = 1;
    }
    const std::uint16_t flags = put                                 ? com::DISPATCH_PROPERTYPUT
                                : m.kind == MemberKind::PropertyGet ? com::DISPATCH_PROPERTYGET
                                                                    : com::DISPATCH_METHOD;
    com::VARIANT out;
    com::HRESULT hr =
        dispatch->Invoke(m.dispid, com::GUID_NULL, 0, flags, &params, &out, nullptr, nullptr);
    // After a failed Invoke, the caller's by-reference variables are left as they were and the
    // Result stays empty.
    if (com::succeeded(hr)) {
      a.writeBack(callerArgs);
      result = resultOf(out);
    }
    com::VariantClear(&out);
  }
  dispatch->Release();
  return result;
}

Result SheetControl::forwardByName(const std::string& name, const std::vector<Arg>& callerArgs) {
  if (!byNameRef_) return {};
  com::ITypeInfo* info = nullptr;
  if (byNameRef_->GetTypeInfo(0, com::LOCALE_USER_DEFAULT, &info) != com::S_OK || !info) return {};
  std::u16string wide = platform::gbkToUtf16(name);
  const com::FUNCDESC* desc = nullptr;
  // A method is looked up first, then a property get. If neither is found, desc stays null and the
  // Result is empty.
  if (info->FindMember(wide.c_str(), com::INVOKE_FUNC, &desc) != com::S_OK)
    info->FindMember(wide.c_str(), com::INVOKE_PROPERTYGET, &desc);
  Result result;
  if (desc && callerArgs.size() <= desc->cParams) {
    Arguments a(desc->cParams);
    bool ok = true;
    for (size_t i = 0; ok && i < desc->cParams; ++i) {
      // The by-reference bit is dropped so convert works on the base type. Every supplied argument
      // is then passed by reference to its own store, so the control can write any of them back.
      const com::VARTYPE type = desc->params[i].vt & ~com::VT_BYREF;
      if (i >= callerArgs.size() || callerArgs[i].omitted()) {
        a.at(i) = missingArgument();
        continue;
      }
      com::VARIANT value;
      ok = convert(callerArgs[i], type, value);
      if (ok) a.byReference(i, value, type);
    }
    if (ok) {
      com::DISPPARAMS params;
      params.rgvarg = a.args.empty() ? nullptr : a.args.data();
      params.cArgs = static_cast<std::uint32_t>(a.args.size());
      com::VARIANT out;
      // No named arguments are passed, so this path serves the methods and property gets found
      // above.
      com::HRESULT hr = byNameRef_->Invoke(desc->memid, com::GUID_NULL, com::LOCALE_USER_DEFAULT,
                                           static_cast<std::uint16_t>(desc->invkind), &params, &out,
                                           nullptr, nullptr);
      if (com::succeeded(hr)) {
        a.writeBack(callerArgs);
        result = resultOf(out);
      }
      com::VariantClear(&out);
    }
  }
  info->Release();
  return result;
}

// ---------------------------------------------------------------- typed operations

namespace {
constexpr auto M = MemberKind::Method;
constexpr auto Put = MemberKind::PropertyPut;
constexpr auto Get = MemberKind::PropertyGet;
}  // namespace

void SheetControl::PrintPreview() { call("PrintPreview", M); }
// Each typed member forwards one table row; setters ignore the Result, getters read it with
// integer, boolean or text, which give 0, false or "" without a control.
void SheetControl::setReadOnly(bool v) { call("ReadOnly", Put, {v}); }
void SheetControl::setRows(int v) { call("Rows", Put, {v}); }
void SheetControl::setCols(int v) { call("Cols", Put, {v}); }
void SheetControl::DoSetPrintPara3(int center, int vcenter) {
  call("DoSetPrintPara3", M, {center, vcenter});
}
void SheetControl::DoSetPrintFoot(const std::string& left, const std::string& mid,
                                  const std::string& right) {
  call("DoSetPrintFoot", M, {left, mid, right});
}
void SheetControl::DoSetCellString(int col, int row, const std::string& text) {
  call("DoSetCellString", M, {col, row, text});
}
void SheetControl::DoClearCell(int col, int row, int type) {
  call("DoClearCell", M, {col, row, type});
}
std::string SheetControl::DoGetPageCellString(int col, int row, int page) {
  return call("DoGetPageCellString", M, {col, row, page}).text();
}
void SheetControl::setTopLabelVisible(bool v) { call("TopLabelVisible", Put, {v}); }
void SheetControl::setSideLabelVisible(bool v) { call("SideLabelVisible", Put, {v}); }
void SheetControl::setPageLabelVisible(bool v) { call("PageLabelVisible", Put, {v}); }
void SheetControl::setHScrollVisible(bool v) { call("HScrollVisible", Put, {v}); }
int SheetControl::BeginUpdate() { return call("BeginUpdate", M).integer(); }
int SheetControl::EndUpdate() { return call("EndUpdate", M).integer(); }
void SheetControl::DoSetFormula(int col, int row, const std::string& text) {
  call("DoSetFormula", M, {col, row, text});
}
bool SheetControl::DoReadFromBuffer(const std::string& data) {
  // The copy gives the by-reference argument a writable variable; anything the control writes back
  // into it is discarded.
  std::string text = data;
  return forwardByName("DoReadFromBuffer", {Arg::ref(&text)}).boolean();
}
std::string SheetControl::DoSaveToBuffer() { return forwardByName("DoSaveToBuffer", {}).text(); }
std::string SheetControl::DoGetPageCellValue(int col, int row, int page) {
  return call("DoGetPageCellValue", M, {col, row, page}).text();
}
bool SheetControl::DoPrintEx(const std::string& pdfPath) {
  return call("DoPrintEx", M, {pdfPath}).boolean();
}
bool SheetControl::DoPrintEx(const std::filesystem::path& pdfPath) {
  // Wrapping the path in a ready-made VARIANT keeps it away from the GBK text conversion; the Arg
  // holds a copy, so this one is cleared here.
  const std::u16string u = platform::utf8ToUtf16(pdfPath.native());
  com::VARIANT path;
  path.vt = com::VT_BSTR;
  path.bstrVal = com::SysAllocStringLen(u.data(), static_cast<std::uint32_t>(u.size()));
  const bool ok = call("DoPrintEx", M, {Arg(path)}).boolean();
  com::VariantClear(&path);
  return ok;
}
int SheetControl::rows() { return call("Rows", Get).integer(); }
int SheetControl::cols() { return call("Cols", Get).integer(); }
bool SheetControl::readOnly() { return call("ReadOnly", Get).boolean(); }

bool SheetControl::LoadSheetFile(const std::string& path) {
  if (!byNameRef_) return false;
  // A file that cannot be read (a folder, a dangling link, no permission) unseals to nothing,
  // which the control refuses: a failed load, never an exception.
  questionbank::Bytes file;
  platform::readFileBytes(path, file);
  // The key comes from the template pass phrase each time a file is loaded.
  const std::string key = questionbank::deriveKey(platform::templatePassPhrase());
  questionbank::Bytes plain = questionbank::decryptBytes(file, key, 128);
  std::string text(questionbank::asText(plain));
  // The text ends at the first zero byte, so nothing after it reaches the control.
  if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
  return DoReadFromBuffer(text);
}

}  // namespace sheethost
