// morvia.ini: the pass phrases it sets, read as Qt's INI settings read them, and a file that is
// there yet cannot be read (a FIFO among them, which must never be waited for).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSettings>
#include <filesystem>
#include <string>

#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"
#include "tests/support/Run.h"

namespace fs = std::filesystem;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

const char kBankDefault[] = "kop@519RRTMzxu#plm";
const char kTemplateDefault[] = "#BF5E1A62C9D370t4t7";

// Makes `folder` the program folder for the object's life.
class ProgramFolderAt {
 public:
  explicit ProgramFolderAt(const fs::path& folder) : previous_(platform::programFolder()) {
    platform::setProgramFolder(folder.string());
  }
  ~ProgramFolderAt() { platform::setProgramFolder(previous_); }

 private:
  std::string previous_;
};

}  // namespace

TEST(Settings, PassPhrasesComeFromMorviaIniOrTheProgramsOwnValues) {
  ScratchDir dir("settings");
  const ProgramFolderAt program(dir.path());
  EXPECT_EQ(platform::bankPassPhrase(), kBankDefault);
  EXPECT_EQ(platform::templatePassPhrase(), kTemplateDefault);
  EXPECT_EQ(platform::settingsProblem(), "");
  writeFile(dir / "morvia.ini", "[passphrases]\nbank=\"a#b;c\"\ntemplate=口算\n");
  EXPECT_EQ(platform::bankPassPhrase(), "a#b;c");
  EXPECT_EQ(platform::templatePassPhrase(), platform::gbk("口算"));
  EXPECT_EQ(platform::settingsProblem(), "");
  writeFile(dir / "morvia.ini", "[other]\nx=1\n");
  EXPECT_EQ(platform::bankPassPhrase(), kBankDefault);
}

// How many backups to keep: a whole number from 1 as [backups] keep=N gives it; 0, a number that
// is no whole number or too large for one, and no setting at all mean the program's own 30.
TEST(Settings, BackupsToKeepComeFromMorviaIniOrAreThirty) {
  ScratchDir dir("settings-keep");
  const ProgramFolderAt program(dir.path());
  EXPECT_EQ(platform::backupsToKeep(), 30);
  const std::pair<const char*, int> cases[] = {
      {"[backups]\nkeep=5\n", 5},       {"[backups]\nkeep = 1 ; the least\n", 1},
      {"[backups]\nkeep=\"12\"\n", 12}, {"[backups]\nkeep=100000\n", 100000},
      {"[backups]\nkeep=0\n", 30},      {"[backups]\nkeep=-4\n", 30},
      {"[backups]\nkeep=+4\n", 30},     {"[backups]\nkeep=4.5\n", 30},
      {"[backups]\nkeep=five\n", 30},   {"[backups]\nkeep=12x\n", 30},
      {"[backups]\nkeep=\n", 30},       {"[backups]\nkeep=99999999999999999999\n", 30},
      {"[passphrases]\nkeep=5\n", 30},  {"[backups]\nkeep=5\nkeep=7\n", 7},
  };
  for (const auto& [text, keep] : cases) {
    writeFile(dir / "morvia.ini", text);
    EXPECT_EQ(platform::backupsToKeep(), keep) << text;
  }
}

// Every file a teacher may have written for Qt's reader means the same pass phrase now: each text
// is read by QSettings and by the program, and the two must agree. (Left out: a backslash that
// continues a line, a quote left open, and Qt's "@Type(...)" values, none of which a pass phrase
// written by hand uses.)
TEST(Settings, MorviaIniReadsAsQtsIniSettingsReadIt) {
  const char* const values[] = {
      "abc",
      " abc def  ",
      "a;b",
      "a#b",
      "\"a;b\" x",
      "\"a,b\"",
      "a,b",
      "\"a,b\",c",
      "\"a\\\"b\"",
      "",
      "#BF5E1A62C9D370t4t7",
      "kop@519RRTMzxu#plm",
      "口算 练习",
      "\\x53e3",
      "a=b",
      "a\\;b",
      "ab\\cd",
      "ab\\\\cd",
      "ab\\101",
      "\"a\" \"b\"",
      "a  \"b\"  c",
      "a;\"b\"",
      "\"a\"b",
      "\"  x  \"",
      "\t x\t",
      "\"x\\\\\"",
      "\\n",
      "a\\tb",
      "\xFF\xFE",
      "a\"b\"c",
      "a b ; note",
      "=x",
  };
  const char* const files[] = {
      "[passphrases]\nbank=%s\n",
      "[passphrases]\r\nbank=%s\r\n",
      "[passphrases]\rbank=%s\r",
      "\xEF\xBB\xBF[passphrases]\n  bank\t =%s\n",
      "; comment\n# comment\n[ passphrases ] ; c\n;bank=x\n#bank=y\nbank=%s\n",
      "[passphrases]\nbank=first\n[other]\nbank=no\n[passphrases]\nbank=%s\n",
      "[%%70assphrases]\nb%%61nk=%s\n",
      "[passphrases]x\nbank=%s\n",
      "[passphrases\nbank=%s\n",
      "[PassPhrases]\nbank=%s\n",
      "[passphrases]\nBank=%s\n",
      "[passphrases]\nbank\n%s\n",
  };
  for (const char* file : files) {
    for (const char* v : values) {
      char text[256];
      std::snprintf(text, sizeof text, file, v);
      SCOPED_TRACE(text);
      ScratchDir dir("settings-qt");  // a new path each time: QSettings keeps files it has read
      const ProgramFolderAt program(dir.path());
      writeFile(dir / "morvia.ini", text);
      const QVariant qt =
          QSettings(QString::fromStdString(dir / "morvia.ini"), QSettings::IniFormat)
              .value(QStringLiteral("passphrases/bank"));
      EXPECT_EQ(platform::bankPassPhrase(),
                qt.isValid() ? platform::qStringToGbk(qt.toString()) : kBankDefault);
    }
  }
}

// morvia.ini there but not a readable regular file: the program's own values, and words that say
// so. A FIFO without a writer is refused at once (waiting for one would hang every program). A
// file the user may not read is a case of HostileStartup, which runs it as nobody.
TEST(Settings, AMorviaIniThatCannotBeReadIsReportedAndNeverWaitedFor) {
  ScratchDir dir("settings-hostile-jürgen-straße-한");  // a path GBK cannot hold, too
  const ProgramFolderAt program(dir.path());
  const std::string ini = dir / "morvia.ini";
  struct Case {
    const char* name;
    void (*make)(const std::string& ini);
  };
  const Case cases[] = {
      {"FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
      {"folder", [](const std::string& p) { fs::create_directory(p); }},
      {"dangling link", [](const std::string& p) { fs::create_symlink(p + ".gone", p); }},
      {"link to a device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
      {"too large",
       [](const std::string& p) {
         writeFile(p, "[passphrases]\nbank=x\n" + std::string(1 << 20, ';'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(ini);
    c.make(ini);
    EXPECT_EQ(platform::bankPassPhrase(), kBankDefault);
    EXPECT_EQ(platform::templatePassPhrase(), kTemplateDefault);
    EXPECT_EQ(platform::backupsToKeep(), 30);
    const std::string problem = platform::settingsProblem();
    EXPECT_NE(problem.find("设置文件 " + ini + " 读不出来"), std::string::npos) << problem;
  }
  fs::remove_all(ini);
  writeFile(ini, "[passphrases]\nbank=x\n");
  EXPECT_EQ(platform::settingsProblem(), "");
  EXPECT_EQ(platform::bankPassPhrase(), "x");
}
