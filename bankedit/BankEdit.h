#pragma once
// Shaping the question bank: which questions its sixteen tables hold (rules a teacher chooses),
// rebuilding it, a teacher's own questions in and out, its tables and counts, and its backups.
//
// Everything here works on a bank file through the program's own Database and Recordset. Texts
// (questions, messages) and paths are UTF-8; messages are Chinese sentences meant for the user.
// No function throws or shows anything. They run on the caller's thread; a rebuild reports its
// progress through a callback, where a window may let its events through.
//
// Nothing is lost: every change of an existing bank first writes a backup with Database's
// `backup` into the bank's backup folder (Bank::backups; a timestamp name, keyed like the
// bank; only the newest backups stay there, see platform::backupsToKeep), then makes the change on
// a new file beside the bank and renames it over the bank only when it is whole and opens with the
// bank's key. On any failure the bank stays exactly as it was. A damaged bank, which no backup can
// copy, is kept as its file was before a rebuild or a restore replaces it. A program that has the
// bank open keeps reading the file it opened; it sees the new questions when it is started again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DataFolder.h"
#include "questionbank/BankRules.h"
#include "questionbank/Tables.h"

namespace bankedit {

// ---- The sixteen tables -------------------------------------------------------------------

// The tables themselves (operations, ranges, names, a teacher's words) are questionbank's.
using questionbank::Operation;
using questionbank::Table;
using questionbank::tableFromName;
using questionbank::tableName;
// The sixteen in their fixed order: questionbank::kTables.
inline const std::array<Table, questionbank::kTableCount>& sixteenTables() {
  return questionbank::kTables;
}

// ---- Rules -----------------------------------------------------------------------------------

// The rules and the bank's record of them are questionbank's: the draw reads them too.
using questionbank::BankRecord;
using questionbank::Choice;
using questionbank::parseChoice;
using questionbank::Rules;

// Every question of a table under the rules, as the pupil sees it without "=" ("12+7", "6×3",
// "18÷3"), each once, ordered by the first number, then the second.
std::vector<std::string> questions(const Table& table, const Rules& rules);
// The number of questions(table, rules), without making them.
int questionCount(const Table& table, const Rules& rules);

struct TablePreview {
  Table table;
  int rows = 0;                      // questions the table would hold
  std::vector<std::string> samples;  // a few of them, spread over the table
};
struct Preview {
  std::vector<TablePreview> tables;  // the sixteen, in their fixed order
  std::string problem;  // empty when every table has questions; otherwise why a rebuild refuses
};
// What a rebuild with these rules would write: nothing is read or written.
Preview preview(const Rules& rules, int samplesPerTable = 5);

// ---- A bank file -------------------------------------------------------------------------------

// The pass-phrase key the program opens its bank with: deriveKey of the settings' bank pass phrase
// (morvia.ini beside the program, or the program's own value).
std::string programBankKey();

struct Bank {
  std::string path;                    // the bank file
  std::string key = programBankKey();  // the key text given to Database::open
  // How long a change waits for a bank that another writer holds: changes queued behind each
  // other take a second or so each (a backup a second), so a few of them, on a busy machine too,
  // are well inside it.
  int waitMs = 20000;
  // The folder a change backs the bank up into; empty: the Backup folder under the current
  // directory.
  std::string backups{};
  // `backups`, or the Backup folder under the current directory when it is empty.
  std::string backupsFolder() const;
  // When the bank is missing, the bank its first change starts from (an installed program
  // folder's, for a user's own bank). That change makes the bank's missing folders, for their
  // owner alone, and never replaces a bank that another change made meanwhile.
  std::string seed{};
};

// The bank a change writes where the bank and its backups are `place` (an installed folder's
// first change makes the user's own from the folder's); its path is empty when she has none.
Bank changedBank(const platform::BankPlace& place);

// What an operation did, as data, and said in words for the user. Every operation that can fail
// gives one.
struct [[nodiscard]] Outcome {
  bool ok = false;
  std::string what;            // what it did, or why not, in a sentence
  bool bankUnchanged = false;  // a change that left an existing bank exactly as it was
  std::string backup;          // the backup made before a change (kept after a failure too)
  bool bankDamaged = false;    // the bank opens with its key, yet some of its pages do not read or
                               // it fails SQLite's integrity check; `backup` is then its copy,
                               // byte for byte as it was
  bool restartNeeded = false;  // the bank file was replaced: a running Morvia reads the old one
  std::string message;         // all of the above in words (see words), and any bad lines

  // An outcome of `what` alone, said in words.
  static Outcome done(std::string what = {});
  static Outcome failed(std::string what);
};
// The words of an outcome: `what`, that the bank is unchanged, where its backup is (or, for a
// damaged bank, its copy as it was), and that a running Morvia sees the new questions once it is
// started again, each when it applies.
std::string words(const Outcome& outcome);

// Whether a backup can be written into `folder` (default: the Backup folder under the current
// directory), made when missing; when not, `what` says why.
Outcome backupProblem(const std::string& folder = {});

// Whether changes of this bank can be made from here, before anything is tried: its folder must
// take a new file (or, when it is missing, be one that can be made in a folder that is there), an
// existing bank must be writable, and its backup folder (Bank::backups) must take a backup. A
// missing bank with a seed may be made with every missing folder above it. When not, `what` says
// why.
Outcome changeProblem(const Bank& bank);

// Progress of a rebuild: rows written so far and in all; returning false stops the rebuild, which
// then leaves the bank as it was.
using Progress = std::function<bool(int done, int total)>;

// Writes the sixteen tables under the rules into a new file and puts it in place of `bank.path`
// (made when missing, with its folder when that is missing too, but not a folder above it; an
// existing file must open as a bank with the key). A rule that leaves a
// table empty is refused, naming the table, before anything is written. A damaged bank is
// replaced too, once its file is kept as it was in the Backup folder (see restore).
Outcome rebuild(const Bank& bank, const Rules& rules, const Progress& progress = {});

// ---- A teacher's own questions -----------------------------------------------------------------

inline constexpr int kMaxQuestionLength = 20;  // characters a question cell holds

// A question line tidied the way a teacher types: spaces dropped; full-width digits and
// ＋ － ＝ （ ）(also ＊ ／) made ASCII; * x X become ×, / becomes ÷; one trailing "=" dropped.
std::string tidyQuestion(std::string_view line);
// Why a tidied question cannot be used, or the empty text when it can: only digits,
// + - × ÷ and brackets, at most kMaxQuestionLength characters, an expression the sheet
// evaluates to a finite value.
std::string questionProblem(std::string_view tidied);
// Its value as the sheet computes it; nothing when questionProblem is not empty.
std::optional<double> questionValue(std::string_view tidied);

struct LineProblem {
  int line = 0;        // counted from 1
  std::string text;    // the line as it was in the file
  std::string reason;  // why it is refused
};
// Bad lines a check lists; the rest are only counted, so a huge file of bad lines costs no more
// than a short one to report.
inline constexpr int kListedProblems = 100;

struct CheckedLines {
  std::vector<std::string> questions;  // tidied, each once, in file order
  std::vector<LineProblem> problems;   // the first kListedProblems bad lines, in file order
  int moreProblems = 0;                // bad lines after those
  int emptyLines = 0;
  int repeated = 0;  // lines dropped because the same question came earlier
  // Set when the text as a whole cannot be read (UTF-16: a byte-order mark, or NULs as the high
  // bytes of text that reads as UTF-16); there are then no lines.
  std::string fileProblem;
};
// Tidies and checks every line of a UTF-8 text (a BOM is fine; lines end in LF, CR LF or CR). A bad
// line is quoted with its control characters and non-UTF-8 bytes written as escapes (\x1b, \xb3).
CheckedLines checkLines(std::string_view text);
// A text from a file or a bank as a message or a terminal may show it, quoted the way bad lines
// are: at most 40 characters, control characters and stray bytes as escapes (\x1b, \xb3).
std::string shownText(std::string_view text);

// The fewest questions a sheet has, all drawn from one table when it has one operation: a table
// with fewer gives a sheet on which questions repeat.
inline constexpr int kSheetQuestions = 100;
// That a table of `rows` questions is too small for a sheet, in a sentence ("加法 20以内 只有 8
// 道题，……"); the empty text when it holds enough.
std::string tooFewWords(const Table& table, int rows);
// The same of several tables at once, in one sentence naming each with its count ("这些表的题目少于
// 一张练习的 100 道，……：加法 20以内（1 道）、…"); the empty text when every one holds enough.
// Counts below 0 (a table that does not read) are left out.
std::string tooFewWords(const std::vector<std::pair<Table, int>>& tables);

struct [[nodiscard]] ImportOutcome : Outcome {
  std::vector<LineProblem> problems;  // the bad lines when the file was refused for them (the
                                      // first kListedProblems)
  int moreProblems = 0;               // bad lines after those, only counted
  int added = 0;                      // questions written into the table
  bool tooFewForASheet = false;       // the table holds fewer than kSheetQuestions after it
};
// A refused file's bad lines in words, each on a line of its own after a line end: at most `shown`
// of them, then how many more were only counted. An import's `message` is its words followed by
// all of them.
std::string lineWords(const std::vector<LineProblem>& problems, std::size_t shown = SIZE_MAX,
                      int moreProblems = 0);
// The questions of `file` replace the rows of `table` (one of the sixteen), or with `append` are
// added to them (a question the table already holds is not added again). One bad line refuses
// the whole file and the bank is not touched; so is a file without questions, and a damaged bank
// (the import would carry its damage on): it must be rebuilt or restored first.
ImportOutcome importQuestions(const Bank& bank, const std::string& table, const std::string& file,
                              bool append);

// Writes a table's questions to `file`, one a line, UTF-8: what importQuestions reads back.
Outcome exportQuestions(const Bank& bank, const std::string& table, const std::string& file);

// ---- Looking at a bank, and its backups ---------------------------------------------------------

struct TableInfo {
  std::string name;
  int rows = -1;         // -1 when the table is missing or cannot be read
  bool present = false;  // the bank has the table (with rows -1: its pages do not read)
  bool ofTheSixteen = false;
};
// A bank's tables; when it cannot be read, `what` says why.
struct [[nodiscard]] BankInfo : Outcome {
  std::vector<TableInfo> tables;  // the sixteen in their order (missing ones with rows -1), then
                                  // any other tables found, in the bank's order
  BankRecord record;  // its rules (unknown in an older bank) and which tables hold own questions
};
BankInfo info(const Bank& bank);
// Which tables hold a teacher's own questions, in a line: "自己的题目：加法 20以内、除法 50以内",
// "自己的题目：没有" or, for a bank that keeps no record, "自己的题目：未知".
std::string ownQuestionWords(const BankRecord& record);

// What a backup was made for: the change that followed it. Kept beside the backup in a small
// file of its own ("20261212104002Z.db.note") that names the backup's first sixteen bytes (a
// keyed file's random salt) and size: a note read for any other file, or one whose backup was
// replaced, is no note at all. Reading it costs two small reads, so a list stays quick.
struct BackupNote {
  enum class Change {
    Unknown,  // no note (an earlier version's backup), or one that is not this file's
    Rebuild,  // a rebuild with `rules`
    Import,   // a teacher's questions into `table` (its name)
    Restore,  // putting the backup `from` (its path) back
    Reset,    // going back to the program folder's bank (恢复默认题库)
    Copy,     // a copy asked for by itself (morvia-admin backup), no change after it
  };
  Change change = Change::Unknown;
  Rules rules;
  std::string table;
  std::string from;
  bool operator==(const BackupNote&) const = default;

  static BackupNote of(Change change) {
    BackupNote note;
    note.change = change;
    return note;
  }
  static BackupNote rebuild(const Rules& rules) {
    BackupNote note = of(Change::Rebuild);
    note.rules = rules;
    return note;
  }
  static BackupNote import(std::string table) {
    BackupNote note = of(Change::Import);
    note.table = std::move(table);
    return note;
  }
  static BackupNote restore(std::string from) {
    BackupNote note = of(Change::Restore);
    note.from = std::move(from);
    return note;
  }
};
// Notes beside the backup `backupFile` what it was made for, giving the note the backup's owner
// and mode. A backup whose note cannot be written is still a backup: it lists as one without.
Outcome noteBackup(const std::string& backupFile, const BackupNote& note);
// The note of `backupFile`; Unknown when there is none that belongs to this file.
BackupNote readBackupNote(const std::string& backupFile);
// The note in a teacher's words: "重建题库前（新规则：…）", "向 加法 20以内 导入题目前", …
std::string noteWords(const BackupNote& note);

struct BackupFile {
  std::string path;  // the file
  std::string name;  // "20261212104002Z.db" (UTC), or an earlier version's "20261212184002.db"
  std::string when;  // "2026-12-12 18:40:02": the moment the name gives, in local time
  long long bytes = 0;
  BackupNote note;  // what it was made for
};
// The timestamped backups in `folder` (default: the Backup folder under the current directory),
// newest first by the moment each name gives (see questionbank/BackupName.h), each with its note.
// Plain copies ("…Z-plain.db") are not among them: they are copies an administrator asked for,
// which restore takes by their path.
std::vector<BackupFile> backups(const std::string& folder = {});
// The Backup folder under the current directory, where changes put their backups unless the bank
// names another (Bank::backups).
std::string backupFolder();

// Puts `backupFile` in place of the bank. The backup must open with the bank's key (or be a plain
// copy without any key, which is keyed with the bank's key as it is put back), hold the sixteen
// tables and pass SQLite's integrity check; the bank as it was (when it exists) is first
// backed up itself. A damaged bank cannot be backed up: its file is copied byte for byte into the
// Backup folder instead, named by the second like a backup with "-damaged" added
// ("20261212184002-damaged.db"), which the backup list leaves out.
Outcome restore(const Bank& bank, const std::string& backupFile);

// Backs the bank up into its backup folder, then removes it: a user who goes back to her
// installed program folder's bank. A damaged bank's file is kept as it was instead.
Outcome removeBank(const Bank& bank);

}  // namespace bankedit
