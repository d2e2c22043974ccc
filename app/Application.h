#pragma once
// Process start and exit, the start-up handler, and the three commands of the main window.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "sheetgen/PracticeSheet.h"

namespace questionbank {
class AesCipher;
class Database;
class Recordset;
}  // namespace questionbank
namespace sheethost {
class SheetControl;
}

namespace app {

class MainWindow;

// The global objects, made once at start in this order and destroyed at exit in the same order.
struct Globals {
  std::unique_ptr<sheethost::SheetControl> sheetControl;
  std::unique_ptr<questionbank::Database> questionBank;
  std::array<std::unique_ptr<questionbank::Recordset>, 4> recordsets;
  std::unique_ptr<questionbank::AesCipher> cipher;
};

class Application {
 public:
  Application();
  ~Application();

  // Records the program folder and makes it current, makes the globals, creates the main window
  // hidden and centred on the screen under the mouse, runs OnMainWindowCreated before it is first
  // shown, then shows it.
  void start(const std::string& programFolder);
  // The event loop, until the main window is closed.
  int run();
  // Destroys the globals: the sheet control first (releasing the hosted control), then the rest.
  void exitRoutine();

  void OnMainWindowCreated();
  void GenerateSheet();
  void PrintSheet();
  void ToggleAnswerKey();

  sheetgen::PracticeOptions options() const;
  MainWindow* window() const { return window_.get(); }
  Globals& globals() { return globals_; }
  sheetgen::RandomSource& random() { return random_; }
  const sheetgen::AnswerKey& answerKey() const { return answerKey_; }

 private:
  Globals globals_;
  std::unique_ptr<MainWindow> window_;
  sheetgen::RandomSource random_;
  std::optional<questionbank::Rules> bankRules_;  // as the bank recorded them when it was opened
  sheetgen::AnswerKey answerKey_;
};

}  // namespace app
