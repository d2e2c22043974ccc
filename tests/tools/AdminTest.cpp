#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/Settings.h"
#include "questionbank/FileCipher.h"
#include "questionbank/KeyDigest.h"
#include "tests/support/DamagedBank.h"
#include "tests/support/Run.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/Unprivileged.h"

using namespace testsupport;
namespace fs = std::filesystem;

namespace {
std::string admin() { return shellQuote(stageFolder() + "/morvia-admin"); }
}  // namespace

TEST(AdminDeriveKey, PrintsTheDerivedKey) {
  RunResult r = run(admin() + " derive-key 'kop@519RRTMzxu#plm'");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "645df27186FF\n");
  EXPECT_EQ(run(admin() + " derive-key ''").out, "7528942B4\n");
  RunResult bad = run(admin() + " derive-key");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("derive-key"), std::string::npos);
  EXPECT_EQ(run(admin() + " derive-key --help").exitCode, 0);
}

TEST(AdminSeal, SealsUnderTheTemplateKeyAndUnsealsBack) {
  ScratchDir dir("seal");
  std::string text = "a workbook text, repeated a few times: " + std::string(500, 'x');
  writeFile(dir / "plain", text);
  RunResult s =
      run(admin() + " seal " + shellQuote(dir / "plain") + " " + shellQuote(dir / "sealed"));
  ASSERT_EQ(s.exitCode, 0) << s.err;
  // The sealed file opens with the library directly, under deriveKey of the template pass phrase.
  std::string sealed = readFile(dir / "sealed");
  questionbank::Bytes plain = questionbank::decryptBytes(
      questionbank::toBytes(sealed), questionbank::deriveKey("#BF5E1A62C9D370t4t7"));
  EXPECT_EQ(std::string(questionbank::asText(plain)), text);

  RunResult u =
      run(admin() + " unseal " + shellQuote(dir / "sealed") + " " + shellQuote(dir / "back"));
  ASSERT_EQ(u.exitCode, 0) << u.err;
  EXPECT_EQ(readFile(dir / "back"), text);

  RunResult o = run(admin() + " seal " + shellQuote(dir / "plain") + " " +
                    shellQuote(dir / "other") + " --passphrase other");
  ASSERT_EQ(o.exitCode, 0);
  RunResult wrong =
      run(admin() + " unseal " + shellQuote(dir / "other") + " " + shellQuote(dir / "x"));
  EXPECT_EQ(wrong.exitCode, 1);
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_EQ(run(admin() + " unseal " + shellQuote(dir / "other") + " " + shellQuote(dir / "y") +
                " --passphrase other")
                .exitCode,
            0);
  EXPECT_EQ(readFile(dir / "y"), text);
}

TEST(AdminSeal, FailuresSayWhyAndLeaveNoOutput) {
  ScratchDir dir("sealfail");
  writeFile(dir / "empty", "");
  writeFile(dir / "junk", std::string(100, 'j'));
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);  // no writer: a blocking open would wait
  struct Case {
    std::string args;
    std::string expect;
  };
  const Case cases[] = {
      {"seal " + shellQuote(dir / "missing") + " " + shellQuote(dir / "out"), "无法读取"},
      {"seal " + shellQuote(dir / "folder") + " " + shellQuote(dir / "out"), "无法读取"},
      {"unseal " + shellQuote(dir / "dangling") + " " + shellQuote(dir / "out"), "无法读取"},
      {"unseal " + shellQuote(dir / "fifo") + " " + shellQuote(dir / "out"), "无法读取"},
      {"seal " + shellQuote(dir / "empty") + " " + shellQuote(dir / "out"), "是空文件"},
      {"unseal " + shellQuote(dir / "junk") + " " + shellQuote(dir / "out"), "无法解密"},
      {"seal " + shellQuote(dir / "junk"), "IN 和 OUT"},
      {"seal " + shellQuote(dir / "junk") + " " + shellQuote(dir / "no/such/dir/out"), "无法写入"},
      {"frobnicate", "没有 “frobnicate” 这个命令"},
  };
  for (const auto& c : cases) {
    RunResult r = run(admin() + " " + c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args;
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
  }
}

TEST(AdminExportSheet, WritesTheSheetAndItsAnswerKey) {
  ScratchDir dir("export");
  RunResult r =
      run(admin() + " export-sheet --count 100 --operands 2 --range 20 --ops + --answers --pdf " +
          shellQuote(dir / "s.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(pdfPages(dir / "s.pdf"), 2);
  // Every question on the sheet page is a sum within 20 with "="; the answer page shows results.
  const std::string sheet = pdfText(dir / "s.pdf", 1, 1);
  int questions = 0;
  for (size_t at = sheet.find('='); at != std::string::npos; at = sheet.find('=', at + 1))
    ++questions;
  EXPECT_EQ(questions, 100);
  const std::string key = pdfText(dir / "s.pdf", 2, 2);
  // On the key page each question is followed by its result: find "a+b=" then the number after it.
  int checked = 0;
  for (size_t at = key.find('='); at != std::string::npos; at = key.find('=', at + 1)) {
    size_t start = at;
    while (start > 0 &&
           (std::isdigit(static_cast<unsigned char>(key[start - 1])) || key[start - 1] == '+'))
      --start;
    const std::string q = key.substr(start, at - start);
    const auto plus = q.find('+');
    if (plus == std::string::npos || plus == 0) continue;
    const int expected = std::stoi(q.substr(0, plus)) + std::stoi(q.substr(plus + 1));
    size_t next = key.find_first_not_of(' ', at + 1);
    ASSERT_NE(next, std::string::npos);
    EXPECT_EQ(std::stoi(key.substr(next)), expected) << q;
    ++checked;
  }
  EXPECT_EQ(checked, 100);
}

TEST(AdminExportSheet, AThousandQuestionsAreTenPagesAndCopiesDiffer) {
  ScratchDir dir("export1000");
  RunResult r =
      run(admin() + " export-sheet --count 1000 --operands 4 --range 500 --ops 加减乘除 --pdf " +
          shellQuote(dir / "big.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(pdfPages(dir / "big.pdf"), 10);
  EXPECT_NE(pdfText(dir / "big.pdf", 10, 10).find("第10页，共10页"), std::string::npos);
  RunResult c =
      run(admin() + " export-sheet --copies 2 --ops x/ --pdf " + shellQuote(dir / "two.pdf"));
  ASSERT_EQ(c.exitCode, 0) << c.err;
  ASSERT_EQ(pdfPages(dir / "two.pdf"), 2);
  EXPECT_NE(pdfText(dir / "two.pdf", 1, 1), pdfText(dir / "two.pdf", 2, 2));
}

// The parts are printed into a temporary folder under TMPDIR: a name there that GBK cannot hold
// is a path like any other, never cut at that character (which would write outside the folder).
TEST(AdminExportSheet, ATemporaryFolderGbkCannotHoldIsUsedWhole) {
  ScratchDir dir("exporttmp");
  const fs::path tmp = dir.path() / "tmp-straße-한";  // ß and 한 have no GBK form
  fs::create_directory(tmp);
  RunResult r = run("TMPDIR=" + shellQuote(tmp.string()) + " " + admin() +
                    " export-sheet --count 100 --answers --pdf " + shellQuote(dir / "gbk.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(pdfPages(dir / "gbk.pdf"), 2);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"gbk.pdf", "tmp-straße-한"}));
  // No part is left in the temporary folder either (Qt may keep its runtime folder there).
  for (const auto& e : fs::recursive_directory_iterator(tmp))
    EXPECT_NE(e.path().extension(), ".pdf") << e.path();
}

// Onto a full disk: pdfunite exits 0 though it wrote only part of the joined file; the tool
// must see that, say so and leave no file.
TEST(AdminExportSheet, AFullDiskFailsAndLeavesNoFile) {
  ScratchDir dir("exportfull");
  SmallDisk disk(dir.path() / "disk", 24);  // less than one sheet of 1000 questions
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  // Six parts joined, and one part copied.
  for (const std::string extra : {" --answers --copies 3", ""}) {
    RunResult r = run(admin() + " export-sheet --count 1000" + extra + " --pdf " +
                      shellQuote((disk.path() / "x.pdf").string()));
    EXPECT_EQ(r.exitCode, 1) << extra << ": " << r.err;
    EXPECT_NE(r.err.find("无法写入"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(fs::is_empty(disk.path())) << extra;
  }
}

// A program folder whose bank has an addition table that does not read: sheets of addition and
// subtraction would come out with subtraction alone, so none is made, and the tool says why.
TEST(AdminExportSheet, ADamagedBankFailsAndWritesNothing) {
  ScratchDir dir("exportdamaged");
  const fs::path program = dir.path() / "program";
  fs::create_directories(program / "data");
  for (const char* name :
       {"morvia-admin", "gscellpro.ocx", "data.dll", "liblz4.dll", "muban.qtm", "data/data.db"})
    fs::copy(fs::path(stageFolder()) / name, program / name, fs::copy_options::copy_symlinks);
  ASSERT_TRUE(zeroTablePage(program / "data/data.db", "datajia20",
                            questionbank::deriveKey(platform::bankPassPhrase()), true));
  RunResult r = run(shellQuote((program / "morvia-admin").string()) +
                    " export-sheet --ops 加减 --pdf " + shellQuote(dir / "s.pdf"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("已损坏"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("datajia20"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "s.pdf"));
}

TEST(AdminExportSheet, InvalidOptionsNameTheOptionAndWriteNothing) {
  ScratchDir dir("exportbad");
  const std::string out = " --pdf " + shellQuote(dir / "x.pdf");
  struct Case {
    std::string args;
    std::string names;
  };
  const Case cases[] = {
      {"--count 150" + out, "--count 只能是 100"},
      {"--count abc" + out, "--count"},
      {"--operands 5" + out, "--operands 只能是 2、3 或 4"},
      {"--range 30" + out, "--range 只能是 20、50、100 或 500"},
      {"--ops q" + out, "--ops 只能由"},
      {"--ops ''" + out, "--ops"},
      {"--copies 0" + out, "--copies 只能是 1 到 100"},
      {"--count 100", "要用 --pdf OUT"},
      {"--pdf", "--pdf 后面要跟一个值"},
      {"--colour red" + out, "不认识参数 “--colour”"},
      {"--pdf " + shellQuote(dir / "no/folder/x.pdf"), "文件夹不存在"},
  };
  for (const auto& c : cases) {
    RunResult r = run(admin() + " export-sheet " + c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(dir / "x.pdf"));
  }
}

// A backup that cannot be made, whatever the reason, is one line on standard error and status 1,
// never a crash, and leaves the working folder as it was.
TEST(AdminBackup, FailuresSayWhyInOneLineAndLeaveNothing) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  ScratchDir dir("adminbackup");
  const std::string bank = dir / "bank.db";
  fs::copy_file(stageFolder() + "/data/data.db", bank);
  struct Case {
    const char* name;
    bool needsModes;  // means something only where file modes bind
    std::function<std::string(const fs::path& work)> make;  // gives the BANK argument
    const char* expect;
  };
  const Case cases[] = {
      {"BackupIsAFile", false,
       [&](const fs::path& w) {
         writeFile((w / "Backup").string(), "keep");
         return bank;
       },
       "Backup 不是文件夹"},
      {"BackupIsADanglingLink", false,
       [&](const fs::path& w) {
         fs::create_symlink(w / "gone", w / "Backup");
         return bank;
       },
       "指向不存在文件夹的链接"},
      {"BackupIsReadOnly", true,
       [&](const fs::path& w) {
         fs::create_directory(w / "Backup");
         fs::permissions(w / "Backup", fs::perms::owner_read | fs::perms::owner_exec);
         return bank;
       },
       "没有权限写入"},
      {"CurrentFolderIsReadOnly", true,
       [&](const fs::path& w) {
         fs::permissions(w, fs::perms::owner_read | fs::perms::owner_exec);
         return bank;
       },
       "没有权限在"},
      {"SourceIsUnreadable", true,
       [&](const fs::path& w) {
         fs::copy_file(bank, w / "locked.db");
         fs::permissions(w / "locked.db", fs::perms::none);
         return (w / "locked.db").string();
       },
       "没有权限读取题库"},
      {"SourceIsNoBank", false,
       [&](const fs::path& w) {
         writeFile((w / "garbage.db").string(), std::string(4096, 'x'));
         return (w / "garbage.db").string();
       },
       "不能用题库的密钥打开"},
      {"SourceIsAFolder", false,
       [&](const fs::path& w) {
         fs::create_directory(w / "folder.db");
         return (w / "folder.db").string();
       },
       "是文件夹，不是题库"},
      {"SourceIsADanglingLink", false,
       [&](const fs::path& w) {
         fs::create_symlink(w / "nowhere.db", w / "link.db");
         return (w / "link.db").string();
       },
       "指向不存在文件的链接"},
      {"NoCurrentFolder", false, [&](const fs::path&) { return bank; }, "无法确定当前文件夹"},
  };
  for (const auto& c : cases) {
    if (c.needsModes && !testsupport::fileModesBind()) continue;
    const fs::path work = dir.path() / c.name;
    fs::create_directory(work);
    const std::string source = c.make(work);
    std::string enter = "cd " + shellQuote(work.string());
    if (std::string(c.name) == "NoCurrentFolder") enter += " && rmdir \"$PWD\"";
    RunResult r = run(enter + " && " + admin() + " backup " + shellQuote(source));
    EXPECT_EQ(r.exitCode, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    std::error_code unread;  // nothing in Backup: no copy, no working copy
    EXPECT_TRUE(!fs::is_directory(work / "Backup") || fs::is_empty(work / "Backup", unread))
        << c.name;
    std::error_code gone;  // NoCurrentFolder's folder is no more
    fs::permissions(work, fs::perms::owner_all, gone);
  }
  // The help says what a copy without re-key is.
  RunResult help = run(admin() + " backup --help");
  EXPECT_NE(help.out.find("Without --rekey the copy is NOT"), std::string::npos) << help.out;
}

// Onto a full disk: the reason is said, and nothing is left in Backup (no working copy, no
// journal).
TEST(AdminBackup, AFullDiskSaysSoAndLeavesNothing) {
  ScratchDir dir("adminbackupfull");
  SmallDisk disk(dir.path() / "disk", 256);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  RunResult r = run("cd " + shellQuote(disk.path().string()) + " && " + admin() + " backup " +
                    shellQuote(stageFolder() + "/data/data.db"));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("磁盘已满"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  ASSERT_TRUE(fs::is_directory(disk.path() / "Backup"));
  EXPECT_TRUE(fs::is_empty(disk.path() / "Backup"));
}

// Every command that writes a file, onto each thing it must never write over: the bank and the
// template of its own program folder, a FIFO, a device node, a folder, a link to nothing. Each is
// refused in one line, and each thing is as it was. The program folder is a copy, so that a
// failure here can never spoil the staged one.
namespace {

struct Target {
  const char* name;
  std::string path;
};

// What a target is now, byte for byte where it is a file.
std::string stateOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "missing";
  if (S_ISLNK(st.st_mode)) return "link to " + fs::read_symlink(path).string();
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISCHR(st.st_mode)) return "device " + std::to_string(st.st_rdev);
  if (S_ISDIR(st.st_mode))
    return "folder of " + std::to_string(std::distance(fs::directory_iterator(path), {}));
  return "file " + readFile(path);
}

void checkNoOutputLandsOnTheWrongThing() {
  ScratchDir dir("outputs");
  const fs::path program = dir.path() / "program";
  fs::create_directories(program / "data");
  for (const char* name :
       {"morvia-admin", "morvia-practice", "gscellpro.ocx", "data.dll", "liblz4.dll", "muban.qtm"})
    fs::copy(fs::path(stageFolder()) / name, program / name, fs::copy_options::copy_symlinks);
  // The user's own practice records, and the file SQLite keeps beside them.
  const fs::path records = dir.path() / "data-home/morvia/practice.db";
  fs::create_directories(records.parent_path());
  writeFile(records.string(), "the records");
  writeFile(records.string() + "-wal", "their log");
  const std::string tool = "XDG_DATA_HOME=" + shellQuote((dir.path() / "data-home").string()) +
                           " " + shellQuote((program / "morvia-admin").string());
  const std::string bank = program / "data/data.db", muban = program / "muban.qtm";
  // A small bank (whole tens): it is read whole before and after every case.
  ASSERT_EQ(run("cd " + shellQuote(dir.path().string()) + " && " + tool + " build-bank " +
                shellQuote(bank) + " --tens --trivial")
                .exitCode,
            0);
  writeFile(dir / "in.txt", "some text");
  fs::create_directory(dir / "hostile");
  const fs::path h = dir.path() / "hostile";
  ASSERT_EQ(::mkfifo((h / "fifo").c_str(), 0644), 0);
  // A device node of our own where we may make one (root), else the system's null device.
  std::string device = (h / "null").string();
  if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) device = "/dev/null";
  fs::create_directory(h / "folder");
  fs::create_symlink(h / "nowhere", h / "dangling");
  const Target targets[] = {{"practice records", records},
                            {"practice records' log", records.string() + "-wal"},
                            {"practice program", program / "morvia-practice"},
                            {"bank", bank},
                            {"template", muban},
                            {"fifo", h / "fifo"},
                            {"device", device},
                            {"folder", h / "folder"},
                            {"dangling link", h / "dangling"}};
  struct Command {
    const char* name;
    std::function<std::string(const std::string&)> args;
  };
  const Command commands[] = {
      {"bank-export",
       [&](const std::string& out) {
         return "bank-export " + shellQuote(bank) + " datajia20 " + shellQuote(out);
       }},
      {"export-sheet",
       [&](const std::string& out) { return "export-sheet --pdf " + shellQuote(out); }},
      {"seal",
       [&](const std::string& out) {
         return "seal " + shellQuote(dir / "in.txt") + " " + shellQuote(out);
       }},
      {"unseal",
       [&](const std::string& out) {
         return "unseal " + shellQuote(muban) + " " + shellQuote(out);
       }},
      {"build-template",
       [&](const std::string& out) { return "build-template " + shellQuote(out); }},
      {"write-icon", [&](const std::string& out) { return "write-icon " + shellQuote(out); }},
  };
  for (const Target& t : targets) {
    for (const Command& c : commands) {
      // Making the program folder's own template is build-template's job.
      if (std::string(c.name) == "build-template" && std::string(t.name) == "template") continue;
      SCOPED_TRACE(std::string(c.name) + " onto the " + t.name);
      const std::string before = stateOf(t.path), bankBefore = stateOf(bank),
                        mubanBefore = stateOf(muban);
      const RunResult r =
          run("cd " + shellQuote(dir.path().string()) + " && " + tool + " " + c.args(t.path));
      EXPECT_EQ(r.exitCode, 1) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_NE(r.err.find(t.path), std::string::npos) << r.err;  // it names the file
      EXPECT_EQ(stateOf(t.path), before);
      EXPECT_EQ(stateOf(bank), bankBefore);
      EXPECT_EQ(stateOf(muban), mubanBefore);
    }
    // backup writes Backup/newdata.db under the current folder: that name is the target.
    SCOPED_TRACE(std::string("backup onto the ") + t.name);
    const fs::path work = dir.path() / "backup-here";
    fs::remove_all(work);
    fs::create_directories(work / "Backup");
    fs::create_symlink(t.path, work / "Backup/newdata.db");
    const std::string before = stateOf(t.path), bankBefore = stateOf(bank);
    const RunResult r =
        run("cd " + shellQuote(work.string()) + " && " + tool + " backup " + shellQuote(bank));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(stateOf(t.path), before);
    EXPECT_EQ(stateOf(bank), bankBefore);
  }
  // A teacher's own export beside the programs is hers to write again.
  for (int i = 0; i < 2; ++i) {
    const RunResult again = run("cd " + shellQuote(program.string()) + " && " + tool +
                                " bank-export data/data.db datachu20 division.txt");
    EXPECT_EQ(again.exitCode, 0) << again.err;
  }
  // An output that is the command's own input, outside the program folder.
  writeFile(dir / "sealed", "");
  const RunResult sealed =
      run(tool + " seal " + shellQuote(dir / "in.txt") + " " + shellQuote(dir / "sealed"));
  ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
  const std::string bytes = readFile(dir / "sealed");
  const RunResult self =
      run(tool + " unseal " + shellQuote(dir / "sealed") + " " + shellQuote(dir / "sealed"));
  EXPECT_EQ(self.exitCode, 1);
  EXPECT_NE(self.err.find("就是要读取的文件"), std::string::npos) << self.err;
  EXPECT_EQ(readFile(dir / "sealed"), bytes);
}

}  // namespace

TEST(AdminOutputs, NoCommandWritesOverTheProgramsFilesOrWhatIsNotAFile) {
  checkNoOutputLandsOnTheWrongThing();
}

TEST(AdminOutputs, NorDoesItAsAnOrdinaryUser) {
  MORVIA_RUN_AS_NOBODY_WHEN_ROOT();
  checkNoOutputLandsOnTheWrongThing();
}
