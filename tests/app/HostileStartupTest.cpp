// Start-up in program folders that real machines make: a bank or template that is a folder, a
// dangling link or unreadable, a control library that is a folder, and a folder whose path holds
// characters GBK lacks. Each folder is a copy of the staged one with one thing changed. Then a
// user's own bank beside an installed folder, whole or spoiled in the same ways.
#include <sys/stat.h>

#include <QCheckBox>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "questionbank/Database.h"
#include "questionbank/KeyDigest.h"
#include "sheethost/SheetControl.h"
#include "tests/app/AppFixture.h"
#include "tests/support/DamagedBank.h"
#include "tests/support/Unprivileged.h"

namespace fs = std::filesystem;

namespace {

enum class Outcome {
  BankFails,      // "题目数据库连接失败！": control hosted, bank closed
  SettingsFail,   // morvia.ini cannot be read, which the message names: control hosted, bank closed
  ControlFails,   // "打印表格创建失败！": no control, bank closed
  TemplateFails,  // no message: everything set up, but the sheet is the control's own, 36 × 9
  Full,           // no message: everything set up from the template
};

struct HostileCase {
  const char* name;
  bool needsModes;        // means something only where file modes bind
  const char* subfolder;  // where the program folder goes inside the scratch folder
  std::function<void(const fs::path& program)> spoil;
  Outcome outcome;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Copies the staged program folder to `to`: the control, the template and the bank as files of
// their own, the two system libraries as the links the build makes.
void copyProgramFolder(const fs::path& to) {
  const fs::path stage = testsupport::stageFolder();
  fs::create_directories(to / "data");
  for (const char* file : {"gscellpro.ocx", "muban.qtm", "data/data.db"})
    fs::copy_file(stage / file, to / file);
  for (const char* file : {"data.dll", "liblz4.dll"})
    fs::create_symlink(fs::read_symlink(stage / file), to / file);
}

void replaceWithFolder(const fs::path& p) {
  fs::remove(p);
  fs::create_directory(p);
}
void replaceWithDanglingLink(const fs::path& p) {
  fs::remove(p);
  fs::create_symlink(p.string() + ".gone", p);
}
void makeUnreadable(const fs::path& p) { fs::permissions(p, fs::perms::none); }

// The files of the mapped control libraries (from /proc/self/maps).
std::set<std::string> mappedControlLibraries() {
  std::set<std::string> files;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string file = line.substr(slash);
    if (file.size() >= 14 && file.compare(file.size() - 14, 14, "/gscellpro.ocx") == 0)
      files.insert(file);
  }
  return files;
}

const char kNoGbk[] = "jürgen-straße-한";  // ß and 한 have no GBK form
const char kCutNoGbk[] = "jürgen-stra";    // what a GBK conversion leaves of it

}  // namespace

class HostileStartup : public AppTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileStartup, ReportsWhatFailsAndRunsOn) {
  const HostileCase& c = GetParam();
  if (c.needsModes) {
    MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  }
  const fs::path program = folder.path() / c.subfolder;
  copyProgramFolder(program);
  c.spoil(program);
  application.start(program.string());
  QApplication::processEvents();

  const char* message = c.outcome == Outcome::BankFails      ? "题目数据库连接失败！"
                        : c.outcome == Outcome::ControlFails ? "打印表格创建失败！"
                                                             : nullptr;
  if (message) {
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].text, QString::fromUtf8(message));
  } else if (c.outcome == Outcome::SettingsFail) {
    ASSERT_EQ(watcher.seen.size(), 1u);
    const QString ini = QString::fromStdString((fs::canonical(program) / "morvia.ini").string());
    EXPECT_TRUE(watcher.seen[0].text.startsWith(QStringLiteral("设置文件 ") + ini + " 读不出来"))
        << watcher.seen[0].text.toStdString();
  } else {
    EXPECT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  }
  EXPECT_TRUE(application.window()->isVisible());
  EXPECT_EQ(platform::programFolder(), fs::canonical(program).string());
  EXPECT_EQ(sheet().hasControl(), c.outcome != Outcome::ControlFails);
  const bool bankOpen = c.outcome == Outcome::TemplateFails || c.outcome == Outcome::Full;
  EXPECT_EQ(application.globals().questionBank->connection() != nullptr, bankOpen);
  if (!bankOpen) return;

  // The sheet is set up; the template's title shows only when the template loaded.
  EXPECT_EQ(sheet().rows(), 36);
  EXPECT_EQ(sheet().cols(), 9);
  EXPECT_TRUE(sheet().readOnly());
  EXPECT_EQ(sheet().DoGetPageCellString(0, 0, 0),
            c.outcome == Outcome::Full ? platform::gbk("口算练习") : "");
  // A generation reloads the template as well, and fills the sheet.
  application.window()->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
  QApplication::processEvents();
  EXPECT_TRUE(watcher.seen.empty());
  EXPECT_EQ(sheet().rows(), 36);
  EXPECT_FALSE(sheet().DoGetPageCellString(1, 2, 0).empty());

  // The control in use is the folder's own copy, never one outside it.
  if (c.outcome == Outcome::Full) {
    const auto mapped = mappedControlLibraries();
    EXPECT_EQ(mapped.count(fs::canonical(program / "gscellpro.ocx").string()), 1u);
    for (const auto& file : mapped)
      EXPECT_EQ(file.find(folder.path().string() + "/" + kCutNoGbk + "/"), std::string::npos)
          << file;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, HostileStartup,
    testing::Values(
        HostileCase{"BankIsAFolder", false, "p",
                    [](const fs::path& p) { replaceWithFolder(p / "data/data.db"); },
                    Outcome::BankFails},
        HostileCase{"BankIsADanglingLink", false, "p",
                    [](const fs::path& p) { replaceWithDanglingLink(p / "data/data.db"); },
                    Outcome::BankFails},
        HostileCase{"BankIsUnreadable", true, "p",
                    [](const fs::path& p) { makeUnreadable(p / "data/data.db"); },
                    Outcome::BankFails},
        HostileCase{"TemplateIsAFolder", false, "p",
                    [](const fs::path& p) { replaceWithFolder(p / "muban.qtm"); },
                    Outcome::TemplateFails},
        HostileCase{"TemplateIsADanglingLink", false, "p",
                    [](const fs::path& p) { replaceWithDanglingLink(p / "muban.qtm"); },
                    Outcome::TemplateFails},
        HostileCase{"TemplateIsAFifo", false, "p",
                    [](const fs::path& p) {
                      fs::remove(p / "muban.qtm");
                      ASSERT_EQ(mkfifo((p / "muban.qtm").c_str(), 0644), 0);
                    },
                    Outcome::TemplateFails},
        HostileCase{"TemplateIsUnreadable", true, "p",
                    [](const fs::path& p) { makeUnreadable(p / "muban.qtm"); },
                    Outcome::TemplateFails},
        // A FIFO without a writer: waiting for one would hang the program before its window.
        HostileCase{
            "SettingsAreAFifo", false, "p",
            [](const fs::path& p) { ASSERT_EQ(mkfifo((p / "morvia.ini").c_str(), 0644), 0); },
            Outcome::SettingsFail},
        HostileCase{"SettingsAreUnreadable", true, kNoGbk,
                    [](const fs::path& p) {
                      testsupport::writeFile((p / "morvia.ini").string(), "[passphrases]\n");
                      makeUnreadable(p / "morvia.ini");
                    },
                    Outcome::SettingsFail},
        HostileCase{"ControlIsAFolder", false, "p",
                    [](const fs::path& p) { replaceWithFolder(p / "gscellpro.ocx"); },
                    Outcome::ControlFails},
        // A complete folder under a name GBK cannot hold, with a decoy control where a GBK
        // conversion would cut that name: the folder's own control must be the one loaded.
        HostileCase{"UnderAPathGbkCannotHold", false, kNoGbk,
                    [](const fs::path& p) {
                      const fs::path cut = p.parent_path() / kCutNoGbk;
                      fs::create_directory(cut);
                      fs::copy_file(p / "gscellpro.ocx", cut / "gscellpro.ocx");
                    },
                    Outcome::Full}),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// A bank that opens but one of whose tables does not read: the program starts as usual, and a
// generation that needs that table says the bank is damaged in its error box instead of making a
// sheet of what is left.
TEST_F(AppTest, AGenerationFromADamagedTableSaysSoAndMakesNoSheet) {
  const fs::path program = folder.path() / "p";
  copyProgramFolder(program);
  ASSERT_TRUE(testsupport::zeroTablePage((program / "data/data.db").string(), "datajia20",
                                         questionbank::deriveKey(platform::bankPassPhrase()),
                                         true));
  application.start(program.string());
  QApplication::processEvents();
  ASSERT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  application.window()->operation(1)->setChecked(true);  // 减, whose table reads
  application.window()->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
  QApplication::processEvents();
  ASSERT_EQ(watcher.seen.size(), 1u);
  EXPECT_EQ(watcher.seen[0].title, QStringLiteral("错误信息"));
  EXPECT_EQ(watcher.seen[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(watcher.seen[0].text.contains(QStringLiteral("已损坏")))
      << watcher.seen[0].text.toStdString();
  EXPECT_TRUE(watcher.seen[0].text.contains(QStringLiteral("datajia20")));
  EXPECT_EQ(sheet().DoGetPageCellString(1, 2, 0), "");
  EXPECT_TRUE(application.window()->isVisible());
}

namespace {

// A user's own bank for an installed program folder, as a real machine may hold it.
struct OwnBankCase {
  const char* name;
  bool needsModes;
  bool installed;  // the folder carries the package's marker naming it; otherwise it is portable
  std::function<void(const fs::path& own)> spoil;
  Outcome outcome;
};
void PrintTo(const OwnBankCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class UsersOwnBank : public AppTest, public testing::WithParamInterface<OwnBankCase> {
 protected:
  void TearDown() override {
    if (old_)
      ::setenv("XDG_DATA_HOME", old_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    AppTest::TearDown();
  }
  std::optional<std::string> old_ = std::getenv("XDG_DATA_HOME")
                                        ? std::optional<std::string>(std::getenv("XDG_DATA_HOME"))
                                        : std::nullopt;
};

// Her bank holds one sum within 20, so that a sheet drawn from it shows which bank was opened.
TEST_P(UsersOwnBank, IsTheBankInUseAndIsCheckedAsTheFoldersWouldBe) {
  const OwnBankCase& c = GetParam();
  if (c.needsModes) {
    MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  }
  const fs::path program = folder.path() / "p", xdg = folder.path() / kNoGbk;
  copyProgramFolder(program);
  if (c.installed)
    testsupport::writeFile((program / "installed-by-package").string(),
                           fs::canonical(program).string() + "\n");
  ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  const fs::path own = xdg / "morvia/data/data.db";
  fs::create_directories(own.parent_path());
  fs::copy_file(program / "data/data.db", own);
  {
    questionbank::Database db;
    ASSERT_TRUE(db.open(own.string(), questionbank::deriveKey(platform::bankPassPhrase()), true));
    ASSERT_TRUE(db.execute("delete from datajia20 where data <> '10+10';"));
    db.close();
  }
  c.spoil(own);
  application.start(program.string());
  QApplication::processEvents();
  if (c.outcome == Outcome::BankFails) {
    ASSERT_EQ(watcher.seen.size(), 1u);
    EXPECT_EQ(watcher.seen[0].text, QStringLiteral("题目数据库连接失败！"));
    EXPECT_EQ(application.globals().questionBank->connection(), nullptr);
    return;
  }
  ASSERT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  application.window()->findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
  QApplication::processEvents();
  ASSERT_TRUE(watcher.seen.empty()) << watcher.seen[0].text.toStdString();
  // Installed: every question is her one sum; portable: the folder's own bank, hers unread.
  int hers = 0;
  for (int row = 1; row <= 20; ++row)
    for (int column = 0; column < 9; ++column)
      if (sheet().DoGetPageCellString(row, column, 0).starts_with("10+10")) ++hers;
  if (c.installed)
    EXPECT_GE(hers, 20);
  else
    EXPECT_LT(hers, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Installed, UsersOwnBank,
    testing::Values(OwnBankCase{"Whole", false, true, [](const fs::path&) {}, Outcome::Full},
                    OwnBankCase{"AFolder", false, true, replaceWithFolder, Outcome::BankFails},
                    OwnBankCase{"ADanglingLink", false, true, replaceWithDanglingLink,
                                Outcome::BankFails},
                    OwnBankCase{"Unreadable", true, true, makeUnreadable, Outcome::BankFails},
                    OwnBankCase{"AFifo", false, true,
                                [](const fs::path& p) {
                                  fs::remove(p);
                                  ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
                                },
                                Outcome::BankFails},
                    // A portable folder reads nothing of her data folder, whatever is there.
                    OwnBankCase{"IgnoredByAPortableFolder", false, false, [](const fs::path&) {},
                                Outcome::Full},
                    OwnBankCase{"AFolderIgnoredByAPortableFolder", false, false, replaceWithFolder,
                                Outcome::Full}),
    [](const testing::TestParamInfo<OwnBankCase>& info) { return std::string(info.param.name); });
