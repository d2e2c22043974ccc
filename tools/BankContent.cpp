#include "tools/BankContent.h"

#include "platform/CodePage.h"

namespace admin {

std::vector<std::string> questionsFor(int operation, int range) {
  static const std::string kTimes = platform::gbk("×");
  static const std::string kDivide = platform::gbk("÷");
  std::vector<std::string> q;
  auto add = [&](int a, const std::string& op, int b) {
    q.push_back(std::to_string(a) + op + std::to_string(b));
  };
  for (int a = 1; a <= range; ++a) {
    switch (operation) {
      case 0:  // a+b with a, b >= 1 and a+b <= R
        for (int b = 1; a + b <= range; ++b) add(a, "+", b);
        break;
      case 1:  // a-b with R >= a > b >= 1
        for (int b = 1; b < a; ++b) add(a, "-", b);
        break;
      case 2:  // a×b with a, b >= 1 and a×b <= R
        for (int b = 1; a * b <= range; ++b) add(a, kTimes, b);
        break;
      default:  // a÷b with a = b×c <= R, b, c >= 1
        for (int b = 1; b <= a; ++b)
          if (a % b == 0) add(a, kDivide, b);
        break;
    }
  }
  return q;
}

std::vector<BankTable> bankContent() {
  static const char* kStems[] = {"datajia", "datajian", "datacheng", "datachu"};
  std::vector<BankTable> tables;
  for (int op = 0; op < 4; ++op)
    for (int range : {20, 50, 100, 500})
      tables.push_back({kStems[op] + std::to_string(range), questionsFor(op, range)});
  return tables;
}

}  // namespace admin
