/*
 * Tests the com layer's GUID parsing, BSTR allocation and VARIANT conversion, copy and clear
 * functions directly, with no control loaded. Each test pairs every allocation with its free or
 * clear, so the checks also show who owns what: a by-reference VARIANT owns nothing, and a copied
 * array is a separate array.
 */
#include <gtest/gtest.h>

#include "com/Com.h"

using namespace com;

TEST(Guid, ParsesTheBracedTextFormOnly) {
  GUID g;
  ASSERT_EQ(CLSIDFromString(u"{1EAB7671-2630-408A-865C-DC967AB2FBF8}", g), S_OK);
  EXPECT_EQ(g.data1, 0x1EAB7671u);
  EXPECT_EQ(g.data2, 0x2630);
  EXPECT_EQ(g.data3, 0x408A);
  EXPECT_EQ(g.data4[0], 0x86);
  EXPECT_EQ(g.data4[7], 0xF8);
  // Lower-case hex digits parse too, and this text must equal the library's IID_IDispatch
  // constant.
  ASSERT_EQ(CLSIDFromString(u"{00020400-0000-0000-c000-000000000046}", g), S_OK);
  EXPECT_EQ(g, IID_IDispatch);
  // The refused texts, in order: empty, no braces, one hex digit short, a non-hex digit, and a
  // wrong separator.
  for (const char16_t* bad :
       {u"", u"1EAB7671-2630-408A-865C-DC967AB2FBF8", u"{1EAB7671-2630-408A-865C-DC967AB2FBF}",
        u"{1EAB7671-2630-408A-865C-DC967AB2FBFG}", u"{1EAB7671+2630-408A-865C-DC967AB2FBF8}"}) {
    // Preloading a nonzero value shows that a failed parse writes GUID_NULL rather than leaving g
    // as it was.
    g = IID_IDispatch;
    EXPECT_EQ(CLSIDFromString(bad, g), E_INVALIDARG);
    EXPECT_EQ(g, GUID_NULL);
  }
}

TEST(Bstr, IsLengthPrefixedAndZeroTerminated) {
  BSTR s = SysAllocStringLen(u"ab\0cd", 5);  // an embedded zero counts in the length
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(s[5], u'\0');
  SysFreeString(s);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);  // an empty text is an empty BSTR, not a null one
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
  // A null BSTR reads as length 0 and may be freed, so callers need no null check first.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(Variant, ChangesTypeAsCallByNameNeeds) {
  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u" 42 ");
  VARIANT out;
  ASSERT_EQ(VariantChangeType(&out, &text, VT_I4), S_OK);
  EXPECT_EQ(out.vt, VT_I4);
  EXPECT_EQ(out.lVal, 42);
  ASSERT_EQ(VariantChangeType(&out, &text, VT_I2), S_OK);
  EXPECT_EQ(out.iVal, 42);
  ASSERT_EQ(VariantChangeType(&out, &text, VT_BOOL), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);  // true is -1

  VARIANT number;
  number.vt = VT_R8;
  number.dblVal = 2.5;
  ASSERT_EQ(VariantChangeType(&out, &number, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(bstrView(out.bstrVal)), u"2.5");
  VariantClear(&out);
  EXPECT_EQ(out.vt, VT_EMPTY);

  VARIANT big;
  big.vt = VT_I4;
  big.lVal = 70000;
  // 70000 is outside the 16-bit range of VT_I2, so the narrowing is refused rather than truncated;
  // text that is not a number gets the same code below.
  EXPECT_EQ(VariantChangeType(&out, &big, VT_I2), DISP_E_TYPEMISMATCH);
  VARIANT word;
  word.vt = VT_BSTR;
  word.bstrVal = SysAllocString(u"abc");
  EXPECT_EQ(VariantChangeType(&out, &word, VT_I4), DISP_E_TYPEMISMATCH);

  // By reference: the value pointed at is converted; the reference owns nothing.
  std::int32_t held = 7;
  VARIANT ref;
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &held;
  ASSERT_EQ(VariantChangeType(&out, &ref, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(bstrView(out.bstrVal)), u"7");
  VariantClear(&out);
  VariantClear(&ref);
  EXPECT_EQ(held, 7);

  VARIANT bytes;
  bytes.vt = VT_ARRAY | VT_UI1;
  const std::uint8_t data[] = {1, 2, 3};
  bytes.parray = SafeArrayCreateBytes(data, 3);
  VARIANT copy;
  ASSERT_EQ(VariantCopy(&copy, &bytes), S_OK);
  // The copy gets its own array with the same bytes, which is why both VARIANTs are cleared
  // separately at the end.
  EXPECT_NE(copy.parray, bytes.parray);
  EXPECT_EQ(copy.parray->data[2], 3);
  VariantClear(&copy);
  VariantClear(&bytes);
  // text and word still hold the BSTRs allocated above after being converted from, so they are
  // cleared here.
  VariantClear(&text);
  VariantClear(&word);
}
