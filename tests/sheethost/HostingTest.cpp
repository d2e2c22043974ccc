/*
 * Checks how SheetControl loads a spreadsheet control from the program folder, hosts it in a
 * window and forwards each member call to it through IDispatch. Most tests point the program
 * folder at a recording double, which keeps a log of every invoke (member id, flags, named
 * arguments, argument types and values, locale) and counts attaches and live instances; the tests
 * reach that log through dlsym. The other tests cover ControlHost's failure paths, the real
 * control's window and its replacement, the zero results when there is no control, loading a
 * sealed template, and the member table's rows.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <filesystem>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "questionbank/FileCipher.h"
#include "questionbank/KeyDigest.h"
#include "sheethost/SheetControl.h"
#include "tests/sheethost/RecordingControl.h"
#include "tests/support/App.h"
#include "tests/support/Run.h"

using namespace sheethost;
namespace fs = std::filesystem;
using K = gscell::MemberKind;

namespace {

// Tests without the fixture call this before building any QWidget, so that a QApplication exists
// first.
QApplication& app() { return testsupport::application(); }

// A program folder whose gscellpro.ocx is the given library.
class ProgramFolder {
 public:
  // Links gscellpro.ocx to the given library and the two support libraries beside it, then saves
  // the current program folder and switches to the scratch one.
  explicit ProgramFolder(const std::string& control) : dir_("hostfolder") {
    fs::create_symlink(control, dir_.path() / "gscellpro.ocx");
    // read_symlink takes the targets of the bin folder's links, so the new links point at the real
    // files and not at other links. Each of these entries must itself be a link, or read_symlink
    // throws.
    for (const char* lib : {"data.dll", "liblz4.dll"})
      fs::create_symlink(fs::read_symlink(fs::path(MORVIA_TEST_BIN_DIR) / lib), dir_.path() / lib);
    previous_ = platform::programFolder();
    platform::setProgramFolder(dir_.path().string());
  }
  // This body runs before dir_ is destroyed, so the program folder is restored before the scratch
  // folder goes away.
  ~ProgramFolder() { platform::setProgramFolder(previous_); }

 private:
  testsupport::ScratchDir dir_;
  std::string previous_;
};

// RTLD_NOLOAD finds the library only if it is already mapped, so this gives null until a control
// has loaded it. The dlclose drops only the reference this dlopen added; the host's own reference
// keeps the library, and so the log, in place.
recording::Log* recordingLog() {
  void* handle = dlopen(RECORDING_LIB, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return nullptr;
  auto fn = reinterpret_cast<recording::LogFn>(dlsym(handle, "RecordingLog"));
  dlclose(handle);
  return fn ? fn() : nullptr;
}

// Probes with RTLD_NOLOAD and at once closes the reference the probe added, so it never keeps a
// library loaded itself.
bool isLoaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

class RecordingTest : public testing::Test {
 protected:
  QApplication& application = app();
  // Members are built in declaration order, so the folder points at the double before SetUp calls
  // CreateControl. They are destroyed in reverse order, so the sheet is gone before the folder is
  // restored.
  ProgramFolder folder{RECORDING_LIB};
  QWidget parent;
  std::unique_ptr<SheetControl> sheet = std::make_unique<SheetControl>();
  recording::Log* log = nullptr;
  // The double's library stays loaded once a test of this process has loaded it, and its log
  // with it: counts are taken from where this test started.
  int attachesBefore = 0;
  int instancesBefore = 0;

  // The counts are read before CreateControl, because an earlier test may have left the library
  // loaded. The log is looked up again afterwards, since the first lookup is null when this test
  // makes the first load. Clearing the calls lets last() see only this test's invokes.
  void SetUp() override {
    if (const recording::Log* earlier = recordingLog()) {
      attachesBefore = earlier->attaches;
      instancesBefore = earlier->liveInstances;
    }
    ASSERT_NE(sheet->CreateControl(&parent), nullptr);
    log = recordingLog();
    ASSERT_NE(log, nullptr);
    log->calls.clear();
  }
  // This needs at least one recorded call, because back() on an empty vector is undefined.
  const recording::Call& last() { return log->calls.back(); }
};

}  // namespace

// 229 is ReadOnly's id in the member table below. A property put carries DISPID_PROPERTYPUT as its
// one named argument, as IDispatch requires. True arrives as VT_BOOL -1 and false as 0.
TEST_F(RecordingTest, PropertyWritesSendOneArgumentNamedPropertyPutAndTrueAsMinusOne) {
  sheet->setReadOnly(true);
  EXPECT_EQ(last().id, 229);
  EXPECT_EQ(last().flags, com::DISPATCH_PROPERTYPUT);
  EXPECT_EQ(last().named, std::vector<com::DISPID>{com::DISPID_PROPERTYPUT});
  ASSERT_EQ(last().args.size(), 1u);
  EXPECT_EQ(last().args[0].vt, com::VT_BOOL);
  EXPECT_EQ(last().args[0].number, -1);
  sheet->setTopLabelVisible(false);
  EXPECT_EQ(last().id, 203);
  EXPECT_EQ(last().args[0].number, 0);
  sheet->setRows(36);
  EXPECT_EQ(last().id, 231);
  EXPECT_EQ(last().args[0].vt, com::VT_I4);
  EXPECT_EQ(last().args[0].number, 36);
}

// IDispatch passes arguments in reverse order, so args[0] is the text, args[1] the row 2 and
// args[2] the column 1, matching the descriptor 0I0I0T.
TEST_F(RecordingTest, MethodArgumentsArriveLastFirstWithTheirDeclaredTypes) {
  sheet->DoSetCellString(1, 2, "");
  ASSERT_EQ(last().args.size(), 3u);
  EXPECT_EQ(last().id, 303);
  EXPECT_EQ(last().flags, com::DISPATCH_METHOD);
  EXPECT_TRUE(last().named.empty());
  EXPECT_EQ(last().args[0].vt, com::VT_BSTR);
  EXPECT_FALSE(last().args[0].nullBstr);  // an empty text is an empty BSTR
  EXPECT_EQ(last().args[0].text, u"");
  EXPECT_EQ(last().args[1].number, 2);
  EXPECT_EQ(last().args[2].number, 1);

  // The text is given in GBK and reaches the control as UTF-16.
  sheet->DoSetCellString(0, 0, platform::gbk("口算 12×3="));
  EXPECT_EQ(last().args[0].text, u"口算 12×3=");

  // The descriptor 0S0S makes both arguments VT_I2.
  sheet->DoSetPrintPara3(1, 0);
  EXPECT_EQ(last().args[0].vt, com::VT_I2);
  EXPECT_EQ(last().args[1].vt, com::VT_I2);
  EXPECT_EQ(last().args[1].number, 1);

  sheet->DoClearCell(3, 4, 1);
  EXPECT_EQ(last().id, 314);
  EXPECT_EQ(last().args[0].vt, com::VT_I2);
}

// An omitted optional argument goes as VT_ERROR holding DISP_E_PARAMNOTFOUND, which is the COM
// convention.
TEST_F(RecordingTest, OmittedOptionalsAndByReferenceValues) {
  sheet->call("DoPrint", K::Method, {});
  ASSERT_EQ(last().args.size(), 1u);
  EXPECT_EQ(last().args[0].vt, com::VT_ERROR);
  EXPECT_EQ(last().args[0].number, com::DISP_E_PARAMNOTFOUND);

  int c1 = 1, r1 = 2, c2 = 3, r2 = 4;
  sheet->call("DoGetSelectRange", K::Method,
              {Arg::ref(&c1), Arg::ref(&r1), Arg::ref(&c2), Arg::ref(&r2)});
  ASSERT_EQ(last().args.size(), 4u);
  EXPECT_EQ(last().args[3].vt, com::VT_BYREF | com::VT_I4);
  // c1 and r2 start at 1 and 4 and read 42 afterwards, so the double's writes through the VT_BYREF
  // pointers reach the caller's ints.
  EXPECT_EQ(c1, 42);
  EXPECT_EQ(r2, 42);

  // By name: looked up in the type information, every argument by reference, user locale.
  EXPECT_TRUE(sheet->DoReadFromBuffer("QUJD"));
  EXPECT_EQ(last().id, 320);
  EXPECT_EQ(last().lcid, com::LOCALE_USER_DEFAULT);
  ASSERT_EQ(last().args.size(), 1u);
  EXPECT_EQ(last().args[0].vt, com::VT_BYREF | com::VT_BSTR);
  EXPECT_EQ(last().args[0].text, u"QUJD");
  // A by-reference text is converted back after the call: the double writes "back" into it.
  std::string text = "abc";
  sheet->forwardByName("DoReadFromBuffer", {Arg::ref(&text)});
  EXPECT_EQ(text, "back");
}

// The double answers 7 and "cell text". With failInvoke set, each result falls back to its zero
// value: 0, an empty text or false. The flag is reset at the end because the log outlives the
// test.
TEST_F(RecordingTest, AFailingInvokeGivesTheZeroResult) {
  EXPECT_EQ(sheet->BeginUpdate(), 7);
  EXPECT_EQ(sheet->DoGetPageCellString(1, 2, 0), "cell text");
  log->failInvoke = true;
  EXPECT_EQ(sheet->BeginUpdate(), 0);
  EXPECT_EQ(sheet->DoGetPageCellString(1, 2, 0), "");
  EXPECT_FALSE(sheet->DoReadFromBuffer("QUJD"));
  log->failInvoke = false;
}

TEST_F(RecordingTest, TeardownReleasesEveryReference) {
  EXPECT_EQ(log->liveInstances, instancesBefore + 1);
  EXPECT_EQ(log->attaches, attachesBefore + 1);
  sheet.reset();
  EXPECT_EQ(log->liveInstances, instancesBefore);
}

// A second CreateControl replaces the first: one host window in the parent and the old instance
// released.
TEST_F(RecordingTest, ASecondCreateControlLeavesOneHostWindowAndReleasesTheOldInstance) {
  QPointer<QWidget> first = sheet->window();
  // A reload starts a fresh log with attaches counting from zero, so the +1000 mark tells the two
  // cases apart. For example, 1 becomes 1001 after the mark; it is 1002 if the same mapping
  // stayed, and 1 after a reload.
  log->attaches += 1000;  // marks this load of the library
  const int lives = log->liveInstances, attaches = log->attaches;
  QWidget* second = sheet->CreateControl(&parent);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(parent.findChildren<QWidget*>(QStringLiteral("AtlAxWin"), Qt::FindDirectChildrenOnly),
            QList<QWidget*>{second});
  // After a reload the log lives at a new address, so it must be looked up again.
  log = recordingLog();
  ASSERT_NE(log, nullptr);
  int expectedLives = lives;
  if (log->attaches >= 1000) {
    // The library stayed mapped (unique symbols of the compiler can pin it): counts go on.
    EXPECT_EQ(log->attaches, attaches + 1);
  } else {
    // Unloaded and loaded afresh, which it only is once nothing holds the old instance.
    EXPECT_EQ(log->attaches, 1);
    expectedLives = 1;
  }
  EXPECT_EQ(log->liveInstances, expectedLives);
  sheet->setRows(9);
  EXPECT_EQ(last().id, 231);
  sheet.reset();
  EXPECT_EQ(log->liveInstances, expectedLives - 1);
}

// Each block uses its own ControlHost, so its destructor runs before the next case starts.
TEST(ControlHostFailures, EachFailureLeavesNoInstanceAndFreesTheLibraryWhereItShould) {
  app();
  QWidget parent;
  {
    ControlHost host;  // no library at that path
    EXPECT_FALSE(host.Instantiate(recording::kRecording, "/nonexistent/gscellpro.ocx"));
    EXPECT_FALSE(host.libraryLoaded());
  }
  {
    ControlHost host;  // a library without DllGetClassObject is unloaded again
    EXPECT_FALSE(host.Instantiate(recording::kRecording, NOEXPORT_LIB));
    EXPECT_FALSE(host.libraryLoaded());
    EXPECT_FALSE(isLoaded(NOEXPORT_LIB));
  }
  // A well-formed but unknown class id and a text that is no class id both end in
  // CLASS_E_CLASSNOTAVAILABLE, and in both cases the library is unloaded again.
  for (const char* refused : {"{AAAAAAAA-0000-0000-0000-000000000009}", "not a class identifier"}) {
    ControlHost host;  // the factory refuses: lastResult holds its result
    EXPECT_FALSE(host.Instantiate(refused, RECORDING_LIB));
    EXPECT_EQ(host.lastResult(), com::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(host.libraryLoaded());
    EXPECT_EQ(host.GetInstance(), nullptr);
  }
  {
    ControlHost host;  // CreateInstance fails: its result kept, the library stays loaded
    EXPECT_FALSE(host.Instantiate(recording::kCreateFails, RECORDING_LIB));
    EXPECT_EQ(host.lastResult(), com::E_OUTOFMEMORY);
    EXPECT_EQ(host.GetInstance(), nullptr);
    EXPECT_TRUE(host.libraryLoaded());
  }
  // After a failed attach nothing is left: no child window in the parent, and a live-instance
  // count of 0 in the double's log.
  for (const char* id : {recording::kNoHosting, recording::kHostingFails}) {
    ControlHost host;  // cannot be attached: no window left behind, no instance held
    EXPECT_EQ(host.CreateHostWindow(&parent, id, 0, 0, 50, 50, 0, RECORDING_LIB), nullptr);
    EXPECT_NE(host.lastResult(), com::S_OK);
    EXPECT_EQ(host.HostWindow(), nullptr);
    EXPECT_EQ(host.GetInstance(), nullptr);
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
    recording::Log* log = recordingLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->liveInstances, 0);
  }
}

TEST(RealControl, CreateControlGivesTheHostWindowSizedAsAsked) {
  app();
  QWidget parent;
  parent.resize(800, 600);
  SheetControl sheet;
  QWidget* window = sheet.CreateControl(&parent);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window, sheet.host().HostWindow());
  EXPECT_EQ(window, sheet.window());
  // CreateControl without a geometry gives 0, 0, 100 by 100.
  EXPECT_EQ(window->geometry(), QRect(0, 0, 100, 100));
  EXPECT_EQ(window->parentWidget(), &parent);
  SheetControl framed;
  QWidget* w2 = framed.CreateControl(&parent, 10, 20, 737, 520, 1);
  ASSERT_NE(w2, nullptr);
  EXPECT_EQ(w2->geometry(), QRect(10, 20, 737, 520));
  framed.setRows(36);
  EXPECT_EQ(framed.rows(), 36);
}

TEST(RealControl, ASecondCreateControlReplacesTheFirst) {
  app();
  QWidget parent;
  parent.resize(800, 600);
  SheetControl sheet;
  ASSERT_NE(sheet.CreateControl(&parent), nullptr);
  sheet.DoSetCellString(1, 1, "old");
  QPointer<QWidget> first = sheet.window();
  QWidget* second = sheet.CreateControl(&parent, 0, 0, 737, 520, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(parent.findChildren<QWidget*>(QStringLiteral("AtlAxWin"), Qt::FindDirectChildrenOnly),
            QList<QWidget*>{second});
  // The new host window holds exactly one view, and the old cell text is gone with the old
  // instance.
  EXPECT_EQ(second->findChildren<QWidget*>(QStringLiteral("GSCellView")).size(), 1);
  EXPECT_EQ(sheet.DoGetPageCellString(1, 1, 0), "");  // a new instance
  sheet.setRows(7);
  sheet.DoSetCellString(1, 1, "new");
  EXPECT_EQ(sheet.rows(), 7);
  EXPECT_EQ(sheet.DoGetPageCellString(1, 1, 0), "new");
}

// This test never calls app(), since it creates no widget. Without CreateControl, each call does
// nothing and returns its zero value: 0, an empty text, false or null.
TEST(RealControl, WithoutAControlEveryOperationIsAHarmlessZero) {
  SheetControl sheet;
  EXPECT_FALSE(sheet.hasControl());
  sheet.PrintPreview();
  sheet.setReadOnly(true);
  sheet.setRows(36);
  sheet.DoSetCellString(1, 1, "x");
  sheet.DoSetFormula(1, 1, "1+1");
  sheet.DoClearCell(1, 1, 1);
  sheet.DoSetPrintFoot("a", "b", "c");
  EXPECT_EQ(sheet.BeginUpdate(), 0);
  EXPECT_EQ(sheet.EndUpdate(), 0);
  EXPECT_EQ(sheet.DoGetPageCellString(1, 1, 0), "");
  EXPECT_FALSE(sheet.DoReadFromBuffer("QUJD"));
  EXPECT_FALSE(sheet.LoadSheetFile(testsupport::stageFolder() + "/muban.qtm"));
  EXPECT_EQ(sheet.rows(), 0);
  EXPECT_EQ(sheet.window(), nullptr);
}

TEST(LoadSheetFile, LoadsTheStagedTemplateAndRefusesDamagedFiles) {
  app();
  QWidget parent;
  SheetControl sheet;
  ASSERT_NE(sheet.CreateControl(&parent), nullptr);
  const std::string muban = testsupport::stageFolder() + "/muban.qtm";
  ASSERT_TRUE(sheet.LoadSheetFile(muban));
  const std::string first = sheet.DoSaveToBuffer();
  EXPECT_EQ(sheet.rows(), 36);
  EXPECT_EQ(sheet.cols(), 9);
  sheet.DoSetCellString(1, 5, "12+7=");
  ASSERT_TRUE(sheet.LoadSheetFile(muban));
  // The buffers match, so the second load replaced the whole content and not just the cells it
  // names.
  EXPECT_EQ(sheet.DoSaveToBuffer(), first);  // the second load replaces everything
  EXPECT_EQ(sheet.DoGetPageCellString(1, 5, 0), "");

  testsupport::ScratchDir dir("sheetfile");
  const std::string sealed = testsupport::readFile(muban);
  // The template is sealed with this key. Deciphering with it gives the plain text that the
  // damaged files below are built from.
  const std::string key = questionbank::deriveKey("#BF5E1A62C9D370t4t7");
  const std::string text(
      questionbank::asText(questionbank::decryptBytes(questionbank::toBytes(sealed), key)));
  auto seal = [&](const std::string& plain, const std::string& k) {
    return std::string(
        questionbank::asText(questionbank::encryptBytes(questionbank::toBytes(plain), k)));
  };
  testsupport::writeFile(dir / "wrongkey.qtm", seal(text, questionbank::deriveKey("other")));
  testsupport::writeFile(dir / "truncated.qtm", sealed.substr(0, sealed.size() - 20));
  testsupport::writeFile(dir / "empty.qtm", "");
  testsupport::writeFile(dir / "plain.qtm", text);
  // Each damaged or missing file is refused and leaves the sheet untouched, so "kept" survives
  // every attempt.
  for (const char* bad :
       {"wrongkey.qtm", "truncated.qtm", "empty.qtm", "plain.qtm", "missing.qtm"}) {
    sheet.DoSetCellString(1, 5, "kept");
    EXPECT_FALSE(sheet.LoadSheetFile(dir / bad)) << bad;
    EXPECT_EQ(sheet.DoGetPageCellString(1, 5, 0), "kept") << bad;
  }
  // A zero byte ends the text: what follows it never reaches the control.
  testsupport::writeFile(dir / "zero.qtm", seal(text + std::string("\0junk", 5), key));
  EXPECT_TRUE(sheet.LoadSheetFile(dir / "zero.qtm"));
  EXPECT_EQ(sheet.DoSaveToBuffer(), first);
}

TEST(MemberTable, HoldsTheForwardingOperationsWithTheSeventeenRowsExact) {
  ASSERT_EQ(gscell::kMemberCount, 250);
  EXPECT_STREQ(gscell::kMembers[0].name, "PixelsPerInch");
  EXPECT_STREQ(gscell::kMembers[249].name, "AutoRowHeight");
  struct Row {
    const char* name;
    K kind;
    int id;
    const char* descriptor;
    char result;
  };
  const Row rows[] = {
      {"PrintPreview", K::Method, 217, "", '-'},
      {"ReadOnly", K::PropertyPut, 229, "0b", '-'},
      {"Rows", K::PropertyPut, 231, "0I", '-'},
      {"Cols", K::PropertyPut, 232, "0I", '-'},
      {"DoSetPrintPara3", K::Method, 276, "0S0S", '-'},
      {"DoSetPrintFoot", K::Method, 278, "0T0T0T", '-'},
      {"DoSetCellString", K::Method, 303, "0I0I0T", '-'},
      {"DoClearCell", K::Method, 314, "0I0I0S", '-'},
      {"DoGetPageCellString", K::Method, 322, "0I0I0I", 'T'},
      {"TopLabelVisible", K::PropertyPut, 203, "0b", '-'},
      {"SideLabelVisible", K::PropertyPut, 205, "0b", '-'},
      {"PageLabelVisible", K::PropertyPut, 329, "0b", '-'},
      {"HScrollVisible", K::PropertyPut, 330, "0b", '-'},
      {"BeginUpdate", K::Method, 350, "", 'I'},
      {"EndUpdate", K::Method, 351, "", 'I'},
      {"DoSetFormula", K::Method, 353, "0I0I0T", '-'},
  };
  for (const auto& r : rows) {
    const gscell::MemberInfo* m = SheetControl::member(r.name, r.kind);
    ASSERT_NE(m, nullptr) << r.name;
    EXPECT_EQ(m->dispid, r.id) << r.name;
    EXPECT_STREQ(m->descriptor, r.descriptor) << r.name;
    EXPECT_EQ(m->result, r.result) << r.name;
  }
  // The third argument true selects the by-name row, looked up in the type information. Exactly
  // seven rows of the table are marked byName.
  const gscell::MemberInfo* read = SheetControl::member("DoReadFromBuffer", K::Method, true);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->dispid, 320);
  EXPECT_STREQ(read->descriptor, "1T");
  int byName = 0;
  for (const auto& m : gscell::kMembers) byName += m.byName ? 1 : 0;
  EXPECT_EQ(byName, 7);
}
