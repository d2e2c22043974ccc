// The real control library, loaded the way a host loads it: dlopen, DllGetClassObject, the class
// factory, IDispatch; driven by dispatch identifier and by name through its type information.
#include <gtest/gtest.h>

#include <cstring>

#include "gscell/TypeLibrary.h"
#include "platform/DynamicLibrary.h"
#include "platform/ProgramFolder.h"
#include "tests/gscell/Wire.h"

using namespace wire;
using com::DISPATCH_METHOD;
using com::DISPATCH_PROPERTYGET;
using com::DISPATCH_PROPERTYPUT;

namespace {

// Each test gets a fresh control, made the way a host makes one: the library is loaded from the
// program folder, its class factory comes from DllGetClassObject, and one instance is created as
// IDispatch. TearDown expects d's release to bring the count to 0, so a test that leaves an extra
// reference fails there.
class ControlTest : public testing::Test {
 protected:
  // TearDown runs before the fixture's members are destroyed, so the library is still loaded when
  // d is released.
  platform::DynamicLibrary lib;
  com::IDispatch* d = nullptr;

  void SetUp() override {
    ASSERT_TRUE(lib.load(platform::programFolder() + "/gscellpro.ocx"));
    auto get = reinterpret_cast<com::DllGetClassObjectFn>(lib.symbol("DllGetClassObject"));
    ASSERT_NE(get, nullptr);
    com::CLSID clsid;
    ASSERT_EQ(com::CLSIDFromString(gscell::kClassIdText, clsid), com::S_OK);
    com::IClassFactory* factory = nullptr;
    ASSERT_EQ(get(clsid, com::IID_IClassFactory, reinterpret_cast<void**>(&factory)), com::S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, com::IID_IDispatch, reinterpret_cast<void**>(&d)),
              com::S_OK);
    // The test expects the factory to be freed here, so the created instance must not keep it
    // alive.
    EXPECT_EQ(factory->Release(), 0u);
  }
  void TearDown() override {
    if (d) {
      EXPECT_EQ(d->Release(), 0u);
    }
  }

  // By dispatch identifier, for the members with the table's identifiers.
  com::HRESULT put(com::DISPID id, com::VARIANT v) {
    Outcome o;
    invoke(d, id, DISPATCH_PROPERTYPUT, {v}, o);
    return o.hr;
  }
  int getInt(com::DISPID id) {
    Outcome o;
    invoke(d, id, DISPATCH_PROPERTYGET, {}, o);
    return o.integer();
  }
  bool getBool(com::DISPID id) {
    Outcome o;
    invoke(d, id, DISPATCH_PROPERTYGET, {}, o);
    return o.boolean();
  }
  com::HRESULT call(com::DISPID id, std::vector<com::VARIANT> args) {
    Outcome o;
    invoke(d, id, DISPATCH_METHOD, std::move(args), o);
    return o.hr;
  }
  // 322 is DoGetPageCellString, taking column, row and page; page defaults to the first.
  QString cellString(int col, int row, int page = 0) {
    Outcome o;
    invoke(d, 322, DISPATCH_METHOD, {I(col), I(row), I(page)}, o);
    return o.text();
  }
  // By name: the dispatch identifier comes from GetIDsOfNames.
  com::DISPID idOf(const char16_t* name) {
    com::DISPID id = 0;
    const char16_t* names[] = {name};
    EXPECT_EQ(d->GetIDsOfNames(com::GUID_NULL, names, 1, 0, &id), com::S_OK)
        << QString::fromUtf16(name).toStdString();
    return id;
  }
  void named(const char16_t* name, std::vector<com::VARIANT> args, Outcome& o) {
    invoke(d, idOf(name), DISPATCH_METHOD, std::move(args), o);
  }
  QString shownValue(int col, int row) {
    Outcome o;
    named(u"DoGetPageCellValue", {I(col), I(row), I(0)}, o);
    return o.text();
  }
  QString saveToBuffer() {
    Outcome o;
    named(u"DoSaveToBuffer", {}, o);
    return o.text();
  }
  // DoReadFromBuffer (320) takes its text by reference, so the call is built by hand as a
  // VT_BYREF|VT_BSTR pointing at a local BSTR, which the test frees itself after the call.
  bool readFromBuffer(const QString& text) {
    // text.size() counts UTF-16 units, the length SysAllocStringLen takes, so non-ASCII text keeps
    // its full length.
    com::BSTR data = com::SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<std::uint32_t>(text.size()));
    com::VARIANT ref;
    ref.vt = com::VT_BYREF | com::VT_BSTR;
    ref.pbstrVal = &data;
    Outcome o;
    com::DISPPARAMS p;
    p.rgvarg = &ref;
    p.cArgs = 1;
    o.hr = d->Invoke(320, com::GUID_NULL, 0, DISPATCH_METHOD, &p, &o.result, nullptr, nullptr);
    com::SysFreeString(data);
    EXPECT_EQ(o.hr, com::S_OK);
    return o.boolean();
  }
};

}  // namespace

// out is preset to a non-null value to show that a refused class identifier writes null to it;
// GUID_NULL is refused the same way.
TEST(ControlLibrary, RefusesOtherClassIdentifiers) {
  platform::DynamicLibrary lib;
  ASSERT_TRUE(lib.load(platform::programFolder() + "/gscellpro.ocx"));
  auto get = reinterpret_cast<com::DllGetClassObjectFn>(lib.symbol("DllGetClassObject"));
  com::CLSID other;
  com::CLSIDFromString(u"{00000000-0000-0000-0000-000000000001}", other);
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(get(other, com::IID_IClassFactory, &out), com::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(get(com::GUID_NULL, com::IID_IClassFactory, &out), com::CLASS_E_CLASSNOTAVAILABLE);
}

// Each successful QueryInterface adds a reference to the one object: d's own plus these two make
// three, so the releases count down 2 then 1, leaving d for TearDown's release to 0.
TEST_F(ControlTest, AnswersItsInterfacesAndCountsReferences) {
  com::IUnknown* unknown = nullptr;
  ASSERT_EQ(d->QueryInterface(com::IID_IUnknown, reinterpret_cast<void**>(&unknown)), com::S_OK);
  com::IControlHosting* hosting = nullptr;
  ASSERT_EQ(d->QueryInterface(com::IID_IControlHosting, reinterpret_cast<void**>(&hosting)),
            com::S_OK);
  void* none = nullptr;
  // A refused interface writes null and adds no reference, which keeps the counts below right.
  EXPECT_EQ(d->QueryInterface(com::IID_IClassFactory, &none), com::E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(hosting->Release(), 2u);
  EXPECT_EQ(unknown->Release(), 1u);
}

TEST_F(ControlTest, TypeInformationDescribesTheSeventeenMembersExactly) {
  com::ITypeInfo* info = nullptr;
  ASSERT_EQ(d->GetTypeInfo(0, 0, &info), com::S_OK);
  // Each row pins one member the program uses by identifier: name, invoke kind, identifier,
  // parameter types in order and result type.
  struct Row {
    const char16_t* name;
    com::INVOKEKIND kind;
    com::DISPID id;
    std::vector<com::VARTYPE> params;
    com::VARTYPE result;
  };
  using namespace com;
  const Row rows[] = {
      {u"PrintPreview", INVOKE_FUNC, 217, {}, VT_EMPTY},
      {u"ReadOnly", INVOKE_PROPERTYPUT, 229, {VT_BOOL}, VT_EMPTY},
      {u"Rows", INVOKE_PROPERTYPUT, 231, {VT_I4}, VT_EMPTY},
      {u"Cols", INVOKE_PROPERTYPUT, 232, {VT_I4}, VT_EMPTY},
      {u"DoSetPrintPara3", INVOKE_FUNC, 276, {VT_I2, VT_I2}, VT_EMPTY},
      {u"DoSetPrintFoot", INVOKE_FUNC, 278, {VT_BSTR, VT_BSTR, VT_BSTR}, VT_EMPTY},
      {u"DoSetCellString", INVOKE_FUNC, 303, {VT_I4, VT_I4, VT_BSTR}, VT_EMPTY},
      {u"DoClearCell", INVOKE_FUNC, 314, {VT_I4, VT_I4, VT_I2}, VT_EMPTY},
      {u"DoGetPageCellString", INVOKE_FUNC, 322, {VT_I4, VT_I4, VT_I4}, VT_BSTR},
      {u"TopLabelVisible", INVOKE_PROPERTYPUT, 203, {VT_BOOL}, VT_EMPTY},
      {u"SideLabelVisible", INVOKE_PROPERTYPUT, 205, {VT_BOOL}, VT_EMPTY},
      {u"PageLabelVisible", INVOKE_PROPERTYPUT, 329, {VT_BOOL}, VT_EMPTY},
      {u"HScrollVisible", INVOKE_PROPERTYPUT, 330, {VT_BOOL}, VT_EMPTY},
      {u"BeginUpdate", INVOKE_FUNC, 350, {}, VT_I4},
      {u"EndUpdate", INVOKE_FUNC, 351, {}, VT_I4},
      {u"DoSetFormula", INVOKE_FUNC, 353, {VT_I4, VT_I4, VT_BSTR}, VT_EMPTY},
      {u"DoReadFromBuffer", INVOKE_FUNC, 320, {VT_BSTR | VT_BYREF}, VT_BOOL},
  };
  for (const auto& r : rows) {
    const com::FUNCDESC* desc = nullptr;
    ASSERT_EQ(info->FindMember(r.name, r.kind, &desc), com::S_OK)
        << QString::fromUtf16(r.name).toStdString();
    EXPECT_EQ(desc->memid, r.id);
    // The count is asserted, not just expected, so the loop below never reads past desc->params.
    ASSERT_EQ(desc->cParams, r.params.size());
    for (size_t i = 0; i < r.params.size(); ++i) EXPECT_EQ(desc->params[i].vt, r.params[i]);
    EXPECT_EQ(desc->resultType, r.result);
  }
  std::uint32_t count = 0;
  ASSERT_EQ(info->GetFuncCount(&count), com::S_OK);
  EXPECT_GE(count, 200u);  // every member of the host's table, read and write kinds apart
  const com::FUNCDESC* none = nullptr;
  EXPECT_EQ(info->FindMember(u"NoSuchMember", com::INVOKE_FUNC, &none), com::DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(info->Release(), 0u);
}

// Each flag starts at its default, is written to the opposite value and must read back; ReadOnly
// (229) starts false, the four visibility flags (203, 205, 329, 330) start true.
TEST_F(ControlTest, PropertiesTheProgramWritesReadBack) {
  struct Flag {
    com::DISPID id;
    bool initial;
  };
  for (const Flag& f :
       {Flag{229, false}, Flag{203, true}, Flag{205, true}, Flag{329, true}, Flag{330, true}}) {
    EXPECT_EQ(getBool(f.id), f.initial) << f.id;
    EXPECT_EQ(put(f.id, B(!f.initial)), com::S_OK);
    EXPECT_EQ(getBool(f.id), !f.initial) << f.id;
  }
  // 231 is Rows and 232 is Cols, both integer properties.
  EXPECT_EQ(put(231, I(36)), com::S_OK);
  EXPECT_EQ(put(232, I(9)), com::S_OK);
  EXPECT_EQ(getInt(231), 36);
  EXPECT_EQ(getInt(232), 9);
  // A property write must name its argument DISPID_PROPERTYPUT.
  Outcome o;
  com::VARIANT v = I(5);
  com::DISPPARAMS p;
  p.rgvarg = &v;
  p.cArgs = 1;
  // Without the named argument the write is refused with DISP_E_PARAMNOTFOUND, and Rows keeps 36.
  EXPECT_EQ(
      d->Invoke(231, com::GUID_NULL, 0, DISPATCH_PROPERTYPUT, &p, &o.result, nullptr, nullptr),
      com::DISP_E_PARAMNOTFOUND);
  EXPECT_EQ(getInt(231), 36);
}

TEST_F(ControlTest, CellsAreWrittenAndReadOnTheActivePageOnly) {
  put(229, B(true));  // read-only does not stop the program's own writes
  // 303 is DoSetCellString: the text is stored as written, not computed, even though it looks like
  // a sum.
  EXPECT_EQ(call(303, {I(1), I(2), T(QStringLiteral("12+7="))}), com::S_OK);
  EXPECT_EQ(cellString(1, 2), "12+7=");
  EXPECT_EQ(cellString(1, 2, 1), "");                                      // no such page
  EXPECT_EQ(call(303, {I(99), I(2), T(QStringLiteral("x"))}), com::S_OK);  // outside: nothing
  EXPECT_EQ(cellString(99, 2), "");
  // Cell (0,0) is a valid cell and keeps non-ASCII text unchanged.
  EXPECT_EQ(call(303, {I(0), I(0), T(QStringLiteral("口算"))}), com::S_OK);
  EXPECT_EQ(cellString(0, 0), QStringLiteral("口算"));
}

TEST_F(ControlTest, FormulasShowTheirValueAndBlankTextsChangeNothing) {
  // 353 is DoSetFormula; the stored formula gains a leading = and is computed with the usual
  // precedence, 15+6*4 = 15+24 = 39.
  EXPECT_EQ(call(353, {I(2), I(2), T(QStringLiteral("15+6*4"))}), com::S_OK);
  EXPECT_EQ(shownValue(2, 2), "39");
  Outcome f;
  named(u"DoGetFormula", {I(2), I(2)}, f);
  EXPECT_EQ(f.text(), "=15+6*4");
  Outcome isF;
  named(u"IsFormulaCell", {I(2), I(2)}, isF);
  EXPECT_TRUE(isF.boolean());
  // A text of only spaces and a null text are both ignored, so the formula and its value 39 stay.
  call(353, {I(2), I(2), T(QStringLiteral("   "))});
  call(353, {I(2), I(2), T(QString())});
  EXPECT_EQ(shownValue(2, 2), "39");
  // Division by zero shows the error text instead of a number.
  call(353, {I(3), I(3), T(QStringLiteral("1/0"))});
  EXPECT_EQ(shownValue(3, 3), "#DIV/0!");
  // A cell formatted as text becomes general when it gets a formula.
  Outcome mode;
  named(u"DoSetCellTextMode", {I(4), I(4), I(1)}, mode);
  // 2*3 is computed to 6 once the text mode has been dropped.
  call(353, {I(4), I(4), T(QStringLiteral("2*3"))});
  Outcome after;
  named(u"DoGetCellTextMode", {I(4), I(4)}, after);
  EXPECT_EQ(after.integer(), 0);
  EXPECT_EQ(shownValue(4, 4), "6");
}

// BeginUpdate (350) returns the new depth, 1 then 2; EndUpdate (351) returns the depth left, 1
// then 0, and only on reaching 0 is the 2+2 computed to 4.
TEST_F(ControlTest, UpdateBracketsNestAndRecalculateOnceAtTheOutermostEnd) {
  Outcome b1, b2, e1, e2, e3;
  invoke(d, 350, DISPATCH_METHOD, {}, b1);
  invoke(d, 350, DISPATCH_METHOD, {}, b2);
  EXPECT_EQ(b1.integer(), 1);
  EXPECT_EQ(b2.integer(), 2);
  call(353, {I(0), I(0), T(QStringLiteral("2+2"))});
  EXPECT_EQ(shownValue(0, 0), "");  // not computed while a bracket is open
  invoke(d, 351, DISPATCH_METHOD, {}, e1);
  EXPECT_EQ(e1.integer(), 1);
  EXPECT_EQ(shownValue(0, 0), "");
  invoke(d, 351, DISPATCH_METHOD, {}, e2);
  EXPECT_EQ(e2.integer(), 0);
  EXPECT_EQ(shownValue(0, 0), "4");
  invoke(d, 351, DISPATCH_METHOD, {}, e3);  // an unmatched end stays at 0
  EXPECT_EQ(e3.integer(), 0);
}

TEST_F(ControlTest, ClearCellKinds) {
  // Each block rebuilds the same cell, with text, a 20-point Serif bold font and a join over
  // columns 1 to 2, then clears it with DoClearCell (314) kind 1, 2 or 0.
  auto setup = [&] {
    call(303, {I(1), I(1), T(QStringLiteral("text"))});
    Outcome o;
    named(u"DoSetCellFont", {I(1), I(1), T(QStringLiteral("Serif")), I(20), B(true), B(false)}, o);
    ASSERT_EQ(o.hr, com::S_OK);
    named(u"DoJoinCells", {I(1), I(1), I(2), I(1)}, o);
  };
  // DoGetCellFont answers through four by-reference arguments; the name comes back as a BSTR that
  // this lambda frees after copying it into name.
  auto font = [&](QString& name, int& size) {
    com::BSTR n = nullptr;
    std::int32_t sz = 0;
    com::VARIANT_BOOL bold = 0, italic = 0;
    std::vector<com::VARIANT> args = {I(1),           I(1),           com::VARIANT{},
                                      com::VARIANT{}, com::VARIANT{}, com::VARIANT{}};
    args[2].vt = com::VT_BYREF | com::VT_BSTR;
    args[2].pbstrVal = &n;
    args[3].vt = com::VT_BYREF | com::VT_I4;
    args[3].plVal = &sz;
    args[4].vt = com::VT_BYREF | com::VT_BOOL;
    args[4].pboolVal = &bold;
    args[5].vt = com::VT_BYREF | com::VT_BOOL;
    args[5].pboolVal = &italic;
    Outcome o;
    named(u"DoGetCellFont", args, o);
    ASSERT_EQ(o.hr, com::S_OK);
    auto view = com::bstrView(n);
    name = QString::fromUtf16(view.data(), static_cast<qsizetype>(view.size()));
    size = sz;
    com::SysFreeString(n);
  };
  // The four by-reference outputs start at -1 so that an output left unwritten fails the check;
  // only the columns are compared.
  auto joined = [&] {
    Outcome o;
    std::int32_t c1 = -1, r1 = -1, c2 = -1, r2 = -1;
    std::vector<com::VARIANT> args = {I(1), I(1)};
    for (std::int32_t* p : {&c1, &r1, &c2, &r2}) {
      com::VARIANT v;
      v.vt = com::VT_BYREF | com::VT_I4;
      v.plVal = p;
      args.push_back(v);
    }
    named(u"DoGetJoinRange", args, o);
    return o.boolean() && c1 == 1 && c2 == 2;
  };
  QString name;
  int size = 0;

  setup();
  call(314, {I(1), I(1), S(1)});  // value only
  EXPECT_EQ(cellString(1, 1), "");
  font(name, size);
  EXPECT_EQ(name, "Serif");
  EXPECT_EQ(size, 20);
  EXPECT_TRUE(joined());

  setup();
  call(314, {I(1), I(1), S(2)});  // font back to the default
  // Kind 2 leaves the text in place, and the default size is 10.
  EXPECT_EQ(cellString(1, 1), "text");
  font(name, size);
  EXPECT_NE(name, "Serif");
  EXPECT_EQ(size, 10);

  setup();
  call(314, {I(1), I(1), S(0)});  // value, format and joining
  EXPECT_EQ(cellString(1, 1), "");
  font(name, size);
  EXPECT_NE(name, "Serif");
  EXPECT_FALSE(joined());
}

// Builds a workbook of 36 rows and 9 columns, with a text cell, a formula and a print footer, and
// saves it to a text buffer.
TEST_F(ControlTest, BufferRoundTripAndARejectedBufferLeavesTheWorkbook) {
  put(231, I(36));
  put(232, I(9));
  call(303, {I(1), I(0), T(QStringLiteral("口算练习"))});
  call(353, {I(2), I(5), T(QStringLiteral("3*4"))});
  // 278 is DoSetPrintFoot with three texts; only the middle one is set here.
  call(278, {T(QString()), T(QStringLiteral("第&P页，共&s页")), T(QString())});
  const QString saved = saveToBuffer();
  ASSERT_FALSE(saved.isEmpty());

  call(303, {I(1), I(0), T(QStringLiteral("changed"))});
  // Four loads must fail: unrelated text, the first half of a valid save, an empty text, and a
  // valid save with one extra character.
  EXPECT_FALSE(readFromBuffer(QStringLiteral("garbage")));
  EXPECT_FALSE(readFromBuffer(saved.left(saved.size() / 2)));
  EXPECT_FALSE(readFromBuffer(QString()));
  EXPECT_FALSE(readFromBuffer(saved + QStringLiteral("口")));
  EXPECT_EQ(cellString(1, 0), "changed");  // unchanged by the rejected loads

  // The full save loads: the text, the formula's value 3*4 = 12 and Rows 36 all come back.
  EXPECT_TRUE(readFromBuffer(saved));
  EXPECT_EQ(cellString(1, 0), QStringLiteral("口算练习"));
  EXPECT_EQ(shownValue(2, 5), "12");
  EXPECT_EQ(getInt(231), 36);
  EXPECT_EQ(saveToBuffer(), saved);  // save -> load -> save is identical

  Outcome reset;
  // DoResetContent empties the cells and sets Rows to something other than the 36 set above.
  named(u"DoResetContent", {}, reset);
  EXPECT_EQ(cellString(1, 0), "");
  EXPECT_NE(getInt(231), 36);
}

TEST_F(ControlTest, WrongCallsAreRefusedWithTheirCodes) {
  Outcome o;
  // A member of the table that this control does not implement.
  invoke(d, idOf(u"AboutBox"), DISPATCH_METHOD, {}, o);
  EXPECT_EQ(o.hr, com::DISP_E_MEMBERNOTFOUND);
  // 4242 is no member identifier at all and gets the same code as a member the control does not
  // implement.
  invoke(d, 4242, DISPATCH_METHOD, {}, o);
  EXPECT_EQ(o.hr, com::DISP_E_MEMBERNOTFOUND);
  const char16_t* names[] = {u"NoSuchMember"};
  com::DISPID id = 0;
  EXPECT_EQ(d->GetIDsOfNames(com::GUID_NULL, names, 1, 0, &id), com::DISP_E_UNKNOWNNAME);
  // 303 takes three arguments, so passing two gives DISP_E_BADPARAMCOUNT.
  invoke(d, 303, DISPATCH_METHOD, {I(1), I(1)}, o);
  EXPECT_EQ(o.hr, com::DISP_E_BADPARAMCOUNT);
  // A column given as text that is not a number gives DISP_E_TYPEMISMATCH.
  invoke(d, 303, DISPATCH_METHOD, {T(QStringLiteral("x")), I(1), T(QStringLiteral("y"))}, o);
  EXPECT_EQ(o.hr, com::DISP_E_TYPEMISMATCH);
  // A missing argument in the row position gives DISP_E_PARAMNOTFOUND.
  invoke(d, 303, DISPATCH_METHOD, {I(1), Missing(), T(QStringLiteral("y"))}, o);
  EXPECT_EQ(o.hr, com::DISP_E_PARAMNOTFOUND);
  // Numbers in text convert to the declared type, as automation does.
  invoke(d, 303, DISPATCH_METHOD, {T(QStringLiteral("2")), I(3), T(QStringLiteral("ok"))}, o);
  EXPECT_EQ(o.hr, com::S_OK);
  EXPECT_EQ(cellString(2, 3), "ok");
}
