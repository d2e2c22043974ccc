/*
 * Describes every dispatch member of IGSCell as one constant row of kMembers. Each row holds the
 * name, dispatch identifier, invoke kind, whether hosts reach the member by name, a packed
 * parameter descriptor and a one-character result code. variantTypeOf turns each type code found
 * in a descriptor or result into the COM variant type a type-information builder needs. A property
 * is written as separate get and put rows that share one identifier, and some properties have only
 * one of the two, such as EditorActive (get only) or Palette (put only). Everything is constexpr,
 * so both the table and the mapping can be used in constant expressions.
 */
#pragma once
// The sheet control's type library (coclass GSCell, dispatch interface IGSCell): every member of
// IGSCell that a host forwards to, in the host's table order, with dispatch identifier, invoke
// kind, parameter descriptor and result type. Hosts import it as they would a control's type
// library; it is constant data, so the control checks its own member list against it at compile
// time. DoPrintEx(FileName) prints the whole sheet to a PDF file without a dialog
// (WorkbookStream.md).
#include <cstdint>

#include "com/Com.h"

namespace gscell {

// Class identifier of the coclass GSCell.
constexpr char16_t kClassIdText[] = u"{1EAB7671-2630-408A-865C-DC967AB2FBF8}";

// Which invoke kind a row describes. Get and put rows of one property carry the same dispid, for
// example Rows at 231 twice, and differ in this field and in their descriptor and result.
enum class MemberKind : std::uint8_t { Method, PropertyGet, PropertyPut };

// One table row. Every member is a scalar or a pointer to a string literal, which keeps the struct
// a literal type, so kMembers can be a single inline constexpr array shared by all translation
// units.
struct MemberInfo {
  // The spelling hosts use. The rows of one property repeat it, and DoSetCellAlignment also
  // appears on two Method rows that differ only in byName.
  const char* name;
  // Most rows use identifiers from 1000 upward, while some members keep lower ones, such as
  // PrintPreview at 217, ReadOnly at 229 and BeginUpdate at 350.
  com::DISPID dispid;
  // Read together with dispid when a caller asks for the member of one identifier and one invoke
  // kind.
  MemberKind kind;
  // Set on only a few rows, for example DoGetCellData, DoSaveToBuffer, DoReadFromBuffer and
  // DoSetCellFormatID. DoSetCellAlignment has one row with it set and one without, both at 1050.
  bool byName;             // the host reaches it by member name rather than by identifier
  const char* descriptor;  // two characters a parameter: passing (0-3) and type code
  // Property puts and methods without a value carry '-', which is not a case of variantTypeOf and
  // so maps to VT_EMPTY there. For example, DoGetCellData returns 'T', which maps to VT_BSTR.
  char result;             // '-' for none, else a type code
};

// The declared bound of kMembers. More initializers than this fail to compile, while fewer would
// leave trailing rows value-initialized with a null name and a null descriptor, so the count and
// the rows must change together.
constexpr int kMemberCount = 250;

// name, dispatch identifier, kind, called by name, parameter descriptor, result type code
// ('-' none; otherwise the descriptor type codes: I S B D F L T V Z b d C).
inline constexpr MemberInfo kMembers[kMemberCount] = {
    {"PixelsPerInch", 1000, MemberKind::PropertyGet, false, "", 'I'},
    {"PixelsPerInch", 1000, MemberKind::PropertyPut, false, "0I", '-'},
    {"PrintScale", 1001, MemberKind::PropertyGet, false, "", 'I'},
    {"PrintScale", 1001, MemberKind::PropertyPut, false, "0I", '-'},
    {"Scaled", 1002, MemberKind::PropertyGet, false, "", 'b'},
    {"Scaled", 1002, MemberKind::PropertyPut, false, "0b", '-'},
    {"AboutBox", 1003, MemberKind::Method, false, "", '-'},
    {"PrintPreview", 217, MemberKind::Method, false, "", '-'},
    {"AddSheetPage", 1004, MemberKind::Method, false, "0T", 'I'},
    {"LoadExcelFile", 1005, MemberKind::Method, false, "0T", 'b'},
    {"FormatCells", 1006, MemberKind::Method, false, "", '-'},
    {"MergeCell", 1007, MemberKind::Method, false, "", '-'},
    {"SetCellFontSize", 1008, MemberKind::Method, false, "0I0I0I", '-'},
    {"Border", 1009, MemberKind::PropertyGet, false, "", 'I'},
    {"Border", 1009, MemberKind::PropertyPut, false, "0I", '-'},
    {"CalcManaually", 1010, MemberKind::PropertyGet, false, "", 'b'},
    {"CalcManaually", 1010, MemberKind::PropertyPut, false, "0b", '-'},
    {"SaveToExcelFile", 1011, MemberKind::Method, false, "0T", 'b'},
    {"StrCellColor", 1012, MemberKind::PropertyGet, false, "", 'I'},
    {"StrCellColor", 1012, MemberKind::PropertyPut, false, "0I", '-'},
    {"WndBkCellColor", 1013, MemberKind::PropertyGet, false, "", 'I'},
    {"WndBkCellColor", 1013, MemberKind::PropertyPut, false, "0I", '-'},
    {"ReadOnly", 229, MemberKind::PropertyGet, false, "", 'b'},
    {"ReadOnly", 229, MemberKind::PropertyPut, false, "0b", '-'},
    {"DoGetCellData", 1014, MemberKind::Method, true, "0I0I", 'T'},
    {"Rows", 231, MemberKind::PropertyGet, false, "", 'I'},
    {"Rows", 231, MemberKind::PropertyPut, false, "0I", '-'},
    {"Cols", 232, MemberKind::PropertyGet, false, "", 'I'},
    {"Cols", 232, MemberKind::PropertyPut, false, "0I", '-'},
    {"DoSetCellData", 1015, MemberKind::Method, false, "0I0I0T", '-'},
    {"SendCtrlC", 1016, MemberKind::Method, false, "", '-'},
    {"DoGetColWidth", 1017, MemberKind::Method, false, "0I", 'I'},
    {"DoSetColWidth", 1018, MemberKind::Method, false, "0I0I", '-'},
    {"DoGetRowHeight", 1019, MemberKind::Method, false, "0I", 'I'},
    {"DoSetRowHeight", 1020, MemberKind::Method, false, "0I0I", '-'},
    {"DoGetCurrentCol", 1021, MemberKind::Method, false, "", 'I'},
    {"DoGetCurrentRow", 1022, MemberKind::Method, false, "", 'I'},
    {"DoSelectRange", 1023, MemberKind::Method, false, "0I0I0I0I", '-'},
    {"DoGetSelectRange", 1024, MemberKind::Method, false, "1I1I1I1I", '-'},
    {"Tag", 1025, MemberKind::PropertyGet, false, "", 'T'},
    {"Tag", 1025, MemberKind::PropertyPut, false, "0T", '-'},
    {"DoJoinCells", 1026, MemberKind::Method, false, "0I0I0I0I", '-'},
    {"DoPrintPage", 1027, MemberKind::Method, false, "0I", '-'},
    {"DoCopySelected", 1028, MemberKind::Method, false, "", '-'},
    {"DoExportExcelFile", 1029, MemberKind::Method, false, "0T", 'b'},
    {"DoSaveHtmlFile", 1030, MemberKind::Method, false, "0T", 'b'},
    {"DoGetCurrentPage", 1031, MemberKind::Method, false, "", 'I'},
    {"DoRedrawCell", 1032, MemberKind::Method, false, "0I0I", '-'},
    {"DoRedrawAll", 1033, MemberKind::Method, false, "", '-'},
    {"DoGetPageLabel", 1034, MemberKind::Method, false, "0I", 'T'},
    {"DoSetPageLabel", 1035, MemberKind::Method, false, "0I0T", '-'},
    {"DoAppendPage", 1036, MemberKind::Method, false, "0T", 'I'},
    {"AllowSizeCell", 1037, MemberKind::PropertyGet, false, "", 'b'},
    {"AllowSizeCell", 1037, MemberKind::PropertyPut, false, "0b", '-'},
    {"GridReadOnly", 1038, MemberKind::PropertyGet, false, "", 'b'},
    {"GridReadOnly", 1038, MemberKind::PropertyPut, false, "0b", '-'},
    {"DoDeletePage", 1039, MemberKind::Method, false, "0I", '-'},
    {"DoSetCanDragDrop", 1040, MemberKind::Method, false, "0b", '-'},
    {"DoSelectCell", 1041, MemberKind::Method, false, "0I0I", '-'},
    {"DoGetTotalPages", 1042, MemberKind::Method, false, "", 'I'},
    {"DoSetCellShowZero", 1043, MemberKind::Method, false, "0I0I0b", '-'},
    {"DoRedrawPageLabel", 1044, MemberKind::Method, false, "", '-'},
    {"DoPrint", 1045, MemberKind::Method, false, "2b", '-'},
    {"PrintSingleColor", 1046, MemberKind::PropertyGet, false, "", 'b'},
    {"PrintSingleColor", 1046, MemberKind::PropertyPut, false, "0b", '-'},
    {"DoGetCellFont", 1047, MemberKind::Method, false, "0I0I1T1I1b1b", '-'},
    {"DoSetCellFont", 1048, MemberKind::Method, false, "0I0I0T0I0b0b2b", '-'},
    {"DoGetCellAlignment", 1049, MemberKind::Method, false, "0I0I1I1I", '-'},
    {"DoSetCellAlignment", 1050, MemberKind::Method, false, "0I0I0I0I", '-'},
    {"DoSetCellAlignment", 1050, MemberKind::Method, true, "0I0I0I0I", '-'},
    {"DoSetPrintTitle", 1051, MemberKind::Method, false, "0I0I", '-'},
    {"DoSetPrintPara", 1052, MemberKind::Method, false, "0I0I", '-'},
    {"DoSetPrintMargin", 1053, MemberKind::Method, false, "0D0D0D0D", '-'},
    {"DoSetPrintPara2", 1054, MemberKind::Method, false, "0D0D", '-'},
    {"DoSetPrintPara3", 276, MemberKind::Method, false, "0S0S", '-'},
    {"DoSetPrintHead", 1055, MemberKind::Method, false, "0T0T0T", '-'},
    {"DoSetPrintFoot", 278, MemberKind::Method, false, "0T0T0T", '-'},
    {"DoGetCellNumberStyle", 1056, MemberKind::Method, false, "0I0I", 'I'},
    {"DoSetPrintRange", 1057, MemberKind::Method, false, "0I0I0I0I", '-'},
    {"DoSetUnScrollCol", 1058, MemberKind::Method, false, "0I", '-'},
    {"DoPrintPreviewPage", 1059, MemberKind::Method, false, "0I", '-'},
    {"DoInsertCol", 1060, MemberKind::Method, false, "0I0I", '-'},
    {"DoInsertRow", 1061, MemberKind::Method, false, "0I0I", '-'},
    {"DoGetCellColor", 1062, MemberKind::Method, false, "0I0I", 'I'},
    {"DoSetCellColor", 1063, MemberKind::Method, false, "0I0I0I", '-'},
    {"DoSetCellReadOnly", 1064, MemberKind::Method, false, "0I0I0b", '-'},
    {"DoDeleteRow", 1065, MemberKind::Method, false, "0I0I", '-'},
    {"DoDeleteCol", 1066, MemberKind::Method, false, "0I0I", '-'},
    {"DoGetRowBestHeight", 1067, MemberKind::Method, false, "0I", 'I'},
    {"DoGetColBestWidth", 1068, MemberKind::Method, false, "0I", 'I'},
    {"DoSetTotalPages", 1069, MemberKind::Method, false, "0I", '-'},
    {"DoSetSkipReadOnlyCell", 1070, MemberKind::Method, false, "0b", '-'},
    {"DoSetCurrentPage", 1071, MemberKind::Method, false, "0I", '-'},
    {"DoSetCellNote", 1072, MemberKind::Method, false, "0I0I0T", '-'},
    {"DoDrawLine", 1073, MemberKind::Method, false, "0I0I0I0I0I0I", '-'},
    {"DoGetCellNote", 1074, MemberKind::Method, false, "0I0I", 'T'},
    {"DoSetCellTextMode", 1075, MemberKind::Method, false, "0I0I0I", '-'},
    {"DoSetCellValue", 1076, MemberKind::Method, false, "0I0I0D", '-'},
    {"DoSetCellInputOnlyValue", 1077, MemberKind::Method, true, "0I0I0T", '-'},
    {"SetFocusEx", 1078, MemberKind::Method, false, "", '-'},
    {"DoSetCellString", 303, MemberKind::Method, false, "0I0I0T", '-'},
    {"DoGetJoinRange", 1079, MemberKind::Method, false, "0I0I1I1I1I1I", 'b'},
    {"DoUnJoinCells", 1080, MemberKind::Method, false, "0I0I", '-'},
    {"DoGetCellDataType", 1081, MemberKind::Method, false, "0I0I", 'I'},
    {"DoSetCellTextStyle", 1082, MemberKind::Method, false, "0I0I0I", '-'},
    {"DoGetCellTextStyle", 1083, MemberKind::Method, false, "0I0I", 'I'},
    {"IsSelectedCell", 1084, MemberKind::Method, false, "0I0I", 'b'},
    {"DoClearSelection", 1085, MemberKind::Method, false, "", '-'},
    {"DoGetCellTextMode", 1086, MemberKind::Method, false, "0I0I", 'I'},
    {"DoClearCell", 314, MemberKind::Method, false, "0I0I0S", '-'},
    {"DoClearLine", 1087, MemberKind::Method, false, "0I0I0I0I", '-'},
    {"DoDrawHLine", 1088, MemberKind::Method, false, "0I0I0I0I", '-'},
    {"DoDrawVLine", 1089, MemberKind::Method, false, "0I0I0I0I", '-'},
    {"JoinCellPrintMode", 1090, MemberKind::PropertyGet, false, "", 'I'},
    {"JoinCellPrintMode", 1090, MemberKind::PropertyPut, false, "0I", '-'},
    {"DoSaveToBuffer", 1091, MemberKind::Method, true, "", 'T'},
    {"DoReadFromBuffer", 320, MemberKind::Method, true, "1T", 'b'},
    {"DoMoveToCell", 1092, MemberKind::Method, false, "0I0I", '-'},
    {"DoGetPageCellString", 322, MemberKind::Method, false, "0I0I0I", 'T'},
    {"PopupColorBox", 1093, MemberKind::Method, false, "", 'I'},
    {"DoSetCellPicture", 1094, MemberKind::Method, false, "0I0I0T", '-'},
    {"DoPrintPreview", 1095, MemberKind::Method, false, "", '-'},
    {"DoSetRadioCell", 1096, MemberKind::Method, false, "0I0I0T", '-'},
    {"IsReadOnlyCell", 1097, MemberKind::Method, false, "0I0I", 'b'},
    {"DoSetUnScrollRow", 1098, MemberKind::Method, false, "0I", '-'},
    {"DoSetPageCellData", 1099, MemberKind::Method, true, "0I0I0I0T", '-'},
    {"TopLabelVisible", 203, MemberKind::PropertyGet, false, "", 'b'},
    {"TopLabelVisible", 203, MemberKind::PropertyPut, false, "0b", '-'},
    {"SideLabelVisible", 205, MemberKind::PropertyGet, false, "", 'b'},
    {"SideLabelVisible", 205, MemberKind::PropertyPut, false, "0b", '-'},
    {"PageLabelVisible", 329, MemberKind::PropertyGet, false, "", 'b'},
    {"PageLabelVisible", 329, MemberKind::PropertyPut, false, "0b", '-'},
    {"HScrollVisible", 330, MemberKind::PropertyGet, false, "", 'b'},
    {"HScrollVisible", 330, MemberKind::PropertyPut, false, "0b", '-'},
    {"VScrollVisible", 1100, MemberKind::PropertyGet, false, "", 'b'},
    {"VScrollVisible", 1100, MemberKind::PropertyPut, false, "0b", '-'},
    {"MultiSelectionMode", 1101, MemberKind::PropertyGet, false, "", 'b'},
    {"MultiSelectionMode", 1101, MemberKind::PropertyPut, false, "0b", '-'},
    {"DynamicEditArea", 1102, MemberKind::PropertyGet, false, "", 'b'},
    {"DynamicEditArea", 1102, MemberKind::PropertyPut, false, "0b", '-'},
    {"AllowColSizeInGrid", 1103, MemberKind::PropertyGet, false, "", 'b'},
    {"AllowColSizeInGrid", 1103, MemberKind::PropertyPut, false, "0b", '-'},
    {"AllowRowSizeInGrid", 1104, MemberKind::PropertyGet, false, "", 'b'},
    {"AllowRowSizeInGrid", 1104, MemberKind::PropertyPut, false, "0b", '-'},
    {"TopLabelHeight", 1105, MemberKind::PropertyGet, false, "", 'I'},
    {"TopLabelHeight", 1105, MemberKind::PropertyPut, false, "0I", '-'},
    {"SideLabelWidth", 1106, MemberKind::PropertyGet, false, "", 'I'},
    {"SideLabelWidth", 1106, MemberKind::PropertyPut, false, "0I", '-'},
    {"EnablePopMenu", 1107, MemberKind::PropertyGet, false, "", 'b'},
    {"EnablePopMenu", 1107, MemberKind::PropertyPut, false, "0b", '-'},
    {"RowSelectedMode", 1108, MemberKind::PropertyGet, false, "", 'b'},
    {"RowSelectedMode", 1108, MemberKind::PropertyPut, false, "0b", '-'},
    {"DoResetContent", 1109, MemberKind::Method, false, "", '-'},
    {"DoGetPageCellData", 1110, MemberKind::Method, false, "0I0I0I", 'T'},
    {"DoSetDroplistCell", 1111, MemberKind::Method, false, "0I0I0T", '-'},
    {"DoInsertPage", 1112, MemberKind::Method, false, "0I0T", '-'},
    {"DoGetNextSelectedCell", 1113, MemberKind::Method, false, "1I1I", 'b'},
    {"DoEnableMoveOffset", 1114, MemberKind::Method, false, "0b", '-'},
    {"DoSetBackGround", 1115, MemberKind::Method, false, "0T", '-'},
    {"ShowGrid", 1116, MemberKind::PropertyGet, false, "", 'b'},
    {"ShowGrid", 1116, MemberKind::PropertyPut, false, "0b", '-'},
    {"BeginUpdate", 350, MemberKind::Method, false, "", 'I'},
    {"EndUpdate", 351, MemberKind::Method, false, "", 'I'},
    {"DoSetModifiedFlag", 1117, MemberKind::Method, false, "0b", '-'},
    {"DoSetFormula", 353, MemberKind::Method, false, "0I0I0T", '-'},
    {"DoGetFormula", 1118, MemberKind::Method, false, "0I0I", 'T'},
    {"IsFormulaCell", 1119, MemberKind::Method, false, "0I0I", 'b'},
    {"DoCalculateAll", 1120, MemberKind::Method, false, "", '-'},
    {"DoCalculatePage", 1121, MemberKind::Method, false, "0I", '-'},
    {"DoSetNormalCell", 1122, MemberKind::Method, false, "0I0I", '-'},
    {"DoUnDo", 1123, MemberKind::Method, false, "", '-'},
    {"DoCopyArea", 1124, MemberKind::Method, false, "0I0I0I0I", '-'},
    {"DoCutArea", 1125, MemberKind::Method, false, "0I0I0I0I", '-'},
    {"DoPaste", 1126, MemberKind::Method, false, "0I0I", '-'},
    {"DoSetDefaultFont", 1127, MemberKind::Method, false, "0T0I", '-'},
    {"DoSetDefaultColWidth", 1128, MemberKind::Method, false, "0I", '-'},
    {"DoSetDefaultRowHeight", 1129, MemberKind::Method, false, "0I", '-'},
    {"DoSetCell3DState", 1130, MemberKind::Method, false, "0I0I0I", '-'},
    {"IsModified", 1131, MemberKind::Method, false, "", 'b'},
    {"DoPrintPageSetup", 1132, MemberKind::Method, false, "", '-'},
    {"DoDelVLine", 1133, MemberKind::Method, false, "0I0I0I", '-'},
    {"DoDelHLine", 1134, MemberKind::Method, false, "0I0I0I", '-'},
    {"DoAppendRow", 1135, MemberKind::Method, false, "0I", '-'},
    {"DoAppendCol", 1136, MemberKind::Method, false, "0I", '-'},
    {"SpreadSheetMode", 1137, MemberKind::PropertyGet, false, "", 'b'},
    {"SpreadSheetMode", 1137, MemberKind::PropertyPut, false, "0b", '-'},
    {"AutoRedraw", 1138, MemberKind::PropertyGet, false, "", 'b'},
    {"AutoRedraw", 1138, MemberKind::PropertyPut, false, "0b", '-'},
    {"ShowZeroResult", 1139, MemberKind::PropertyGet, false, "", 'b'},
    {"ShowZeroResult", 1139, MemberKind::PropertyPut, false, "0b", '-'},
    {"DoGetPageCellValue", 1140, MemberKind::Method, false, "0I0I0I", 'T'},
    {"HideSelection", 1141, MemberKind::PropertyGet, false, "", 'b'},
    {"HideSelection", 1141, MemberKind::PropertyPut, false, "0b", '-'},
    {"DoSetPrintPageSize", 1142, MemberKind::Method, false, "0I0I", '-'},
    {"DoSetPrintScaleEx", 1143, MemberKind::Method, false, "0I", '-'},
    {"DoEditFinished", 1144, MemberKind::Method, false, "", '-'},
    {"DoSetCellImageIndex", 1145, MemberKind::Method, false, "0I0I0I", '-'},
    {"GridColor", 1146, MemberKind::PropertyGet, false, "", 'I'},
    {"GridColor", 1146, MemberKind::PropertyPut, false, "0I", '-'},
    {"DoGetTopRow", 1147, MemberKind::Method, false, "", 'I'},
    {"DoGetLeftCol", 1148, MemberKind::Method, false, "", 'I'},
    {"TextExtended", 1149, MemberKind::PropertyGet, false, "", 'b'},
    {"TextExtended", 1149, MemberKind::PropertyPut, false, "0b", '-'},
    {"ExeFormula", 1150, MemberKind::Method, false, "0T", 'T'},
    {"EditorActive", 1151, MemberKind::PropertyGet, false, "", 'b'},
    {"SetPallette", 1152, MemberKind::Method, false, "0I0I", '-'},
    {"GetPalletteColor", 1153, MemberKind::Method, false, "0I", 'I'},
    {"DoSaveFile", 1154, MemberKind::Method, false, "0T", 'b'},
    {"DoOpenFile", 1155, MemberKind::Method, false, "0T", 'b'},
    {"DoPrintEx", 1156, MemberKind::Method, false, "0T", 'b'},
    {"SheetCaptionLock", 1157, MemberKind::PropertyGet, false, "", 'b'},
    {"SheetCaptionLock", 1157, MemberKind::PropertyPut, false, "0b", '-'},
    {"DoDelFormula", 1158, MemberKind::Method, false, "0I0I", '-'},
    {"Palette", 1159, MemberKind::PropertyPut, false, "0I", '-'},
    {"CellForeColor", 1160, MemberKind::PropertyPut, false, "0I", '-'},
    {"CellBackColor", 1161, MemberKind::PropertyPut, false, "0I", '-'},
    {"PageColCount", 1162, MemberKind::Method, false, "0I", 'I'},
    {"PageRowCount", 1163, MemberKind::Method, false, "0I", 'I'},
    {"PrintTitleMode", 1164, MemberKind::PropertyGet, false, "", 'I'},
    {"PrintTitleMode", 1164, MemberKind::PropertyPut, false, "0I", '-'},
    {"PrintTitleString", 1165, MemberKind::PropertyPut, false, "0T", '-'},
    {"DoGetCellStyle", 1166, MemberKind::Method, false, "0I0I", 'I'},
    {"DoChartWizard", 1167, MemberKind::Method, false, "", '-'},
    {"HideErrorResult", 1168, MemberKind::Method, false, "0b", '-'},
    {"PopColorBoxEx", 1169, MemberKind::Method, false, "0I", 'I'},
    {"AutoCellHeight", 1170, MemberKind::PropertyPut, false, "0b", '-'},
    {"DoSetXYParseRange", 1171, MemberKind::Method, false, "0I0I", '-'},
    {"AutoColWidth", 1172, MemberKind::Method, false, "0I", '-'},
    {"DoCopyAreaPlain", 1173, MemberKind::Method, false, "0I0I0I0I", '-'},
    {"DoSetPrinter", 1174, MemberKind::Method, false, "0T", 'b'},
    {"DoSelectPrintPage", 1175, MemberKind::Method, false, "0I0I", '-'},
    {"DoFind", 1176, MemberKind::Method, false, "0T", 'b'},
    {"DoReplace", 1177, MemberKind::Method, false, "0T0T", 'I'},
    {"CheckPaper", 1178, MemberKind::Method, false, "0I", 'b'},
    {"Duplex", 1179, MemberKind::PropertyGet, false, "", 'I'},
    {"Duplex", 1179, MemberKind::PropertyPut, false, "0I", '-'},
    {"PaperWatermark", 1180, MemberKind::PropertyPut, false, "0T", '-'},
    {"Printers", 1181, MemberKind::PropertyGet, false, "", 'T'},
    {"PrinterIndex", 1182, MemberKind::PropertyGet, false, "", 'I'},
    {"PrinterIndex", 1182, MemberKind::PropertyPut, false, "0I", '-'},
    {"DoCopyAreaEx", 1183, MemberKind::Method, false, "0I0I0I0I0I", '-'},
    {"OnlyCopyInnerMergedCell", 1184, MemberKind::PropertyPut, false, "0b", '-'},
    {"AutoFixMargin", 1185, MemberKind::PropertyPut, false, "0b", '-'},
    {"DoPrintPageEx", 1186, MemberKind::Method, false, "0I0I", '-'},
    {"DoSetCellFormatString", 1187, MemberKind::Method, false, "0I0I0T", '-'},
    {"DoSetCellFormatID", 1188, MemberKind::Method, true, "0I0I0I", '-'},
    {"DoExportExcelFileEx", 1189, MemberKind::Method, false, "0T0I", 'b'},
    {"WndBkSpaceColor", 1190, MemberKind::PropertyPut, false, "0I", '-'},
    {"NoteVisible", 1191, MemberKind::PropertyPut, false, "0b", '-'},
    {"AutoRowHeight", 1192, MemberKind::Method, false, "0I", '-'},
};

// The variant type of a descriptor or result type code (0 for an unknown code).
constexpr com::VARTYPE variantTypeOf(char code) {
  // Type codes are case-sensitive: uppercase 'B' is an unsigned byte and lowercase 'b' a boolean,
  // just as 'D' is a double and 'd' a date, so letters must not be folded before this switch. Any
  // other character, including the '-' result marker and the passing digits of a descriptor,
  // reaches the default case.
  switch (code) {
    case 'B':
      return com::VT_UI1;
    case 'C':
      return com::VT_DISPATCH;
    case 'D':
      return com::VT_R8;
    case 'F':
      return com::VT_R4;
    // VT_I4 is 32-bit signed, the code the table uses for row and column indexes, sizes, colours
    // and counts.
    case 'I':
      return com::VT_I4;
    case 'L':
      return com::VT_I8;
    // Only DoSetPrintPara3 and DoClearCell use this 16-bit code in the table.
    case 'S':
      return com::VT_I2;
    // Strings travel as BSTR, the code used for file names, cell text and formulas, for example by
    // LoadExcelFile and DoSetFormula.
    case 'T':
      return com::VT_BSTR;
    case 'V':
      return com::VT_VARIANT;
    // The one code here that yields a combined type: the array flag OR'd with VT_UI1 describes a
    // SAFEARRAY of bytes rather than a single byte.
    case 'Z':
      return com::VT_ARRAY | com::VT_UI1;
    // VT_BOOL carries true as -1, not 1. The table uses 'b' for flag properties such as ReadOnly
    // and ShowGrid and for success results such as LoadExcelFile.
    case 'b':
      return com::VT_BOOL;
    // VT_DATE is itself an eight-byte double, so 'd' and 'D' differ only in how the host
    // interprets the value.
    case 'd':
      return com::VT_DATE;
    default:
      return com::VT_EMPTY;
  }
}

}  // namespace gscell
