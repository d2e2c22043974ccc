// A teacher's question lines: tidying, the checks, and the value the sheet gives them.
//
// A question is checked in two steps: first the characters a question may hold (digits,
// + - × ÷, brackets) and its length, then the sheet's own formula grammar (gscell/Formula.h),
// which reads it as the answer key gives it to the sheet (× as *, ÷ as /) and says where and why
// it fails. So a question accepted here is one the sheet computes, and to the same value.
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_set>

#include "bankedit/BankEdit.h"
#include "gscell/Formula.h"

namespace bankedit {
namespace {

constexpr char32_t kTimes = U'×';
constexpr char32_t kDivide = U'÷';
constexpr char32_t kBad = 0xFFFD;

QByteArrayView bytes(std::string_view s) { return {s.data(), static_cast<qsizetype>(s.size())}; }

bool isUtf8(std::string_view s) { return bytes(s).isValidUtf8(); }

// UTF-8 → code points; a malformed sequence (one cut short at the end too) becomes U+FFFD. A
// byte-order mark is kept as the character it is (tidying drops it as a space).
std::u32string codePoints(std::string_view s) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
  return QString(decoder(bytes(s))).toStdU32String();
}

// Code points → UTF-8, each one as it is (QString::fromUcs4 would drop a leading U+FEFF).
std::string utf8(std::u32string_view s) {
  QString out;
  for (char32_t c : s) out.append(QStringView(QChar::fromUcs4(c)));
  return out.toStdString();
}

bool isSpace(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x3000 || c == 0xA0 || c == U'\r' || c == 0xFEFF;
}

// Tidies one line; `blank` tells whether it held nothing but spaces.
std::u32string tidy(std::u32string_view line, bool& blank) {
  std::u32string out;
  for (char32_t c : line) {
    if (isSpace(c)) continue;
    if (c >= U'０' && c <= U'９') c = U'0' + (c - U'０');
    switch (c) {
      case U'＋':
        c = U'+';
        break;
      case U'－':
        c = U'-';
        break;
      case U'＝':
        c = U'=';
        break;
      case U'（':
        c = U'(';
        break;
      case U'）':
        c = U')';
        break;
      case U'*':
      case U'x':
      case U'X':
      case U'＊':
        c = kTimes;
        break;
      case U'/':
      case U'／':
        c = kDivide;
        break;
      default:
        break;
    }
    out.push_back(c);
  }
  blank = out.empty();
  if (!out.empty() && out.back() == U'=') out.pop_back();
  return out;
}

// A code point as a message may show it: control characters (which would act on the terminal or
// cut the text at a NUL) and the marks that reorder or break text are written as escapes.
std::string visible(char32_t c) {
  char escape[16];
  if (c < 0x20 || c == 0x7F) {
    std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned>(c));
    return escape;
  }
  if ((c >= 0x80 && c < 0xA0) || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
      (c >= 0x2066 && c <= 0x2069)) {
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
    return escape;
  }
  return utf8(std::u32string(1, c));
}

std::string quoted(char32_t c) { return "“" + visible(c) + "”"; }

bool allowed(char32_t c) {
  return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == kTimes || c == kDivide ||
         c == U'(' || c == U')';
}

// What the sheet's grammar says of a question that holds only allowed characters. Each of them
// is one UTF-16 unit, so a position in the formula is the same character's in the question.
std::string grammarProblem(std::u32string_view q, const gscell::Evaluation& e) {
  using gscell::FormulaFault;
  switch (e.fault) {
    case FormulaFault::None:
      return {};
    case FormulaFault::Incomplete:
      return "算式不完整";
    case FormulaFault::Misplaced:
      return quoted(q[static_cast<size_t>(e.position)]) + "的位置不对";
    case FormulaFault::Unclosed:
      return "括号不配对：缺少“)”";
    case FormulaFault::Unopened:
      return "括号不配对：多了“)”";
    case FormulaFault::DivisionByZero:
      return "除数是 0，无法计算";
    case FormulaFault::NotFinite:
      return "算不出有限的结果";
    case FormulaFault::NumberRange:
    case FormulaFault::TooDeep:
      break;
  }
  return "算式有误";
}

// The problem of a tidied question (code points), and its value when there is none.
std::string examine(std::u32string_view q, std::optional<double>* value) {
  if (q.empty()) return "没有算式";
  QString formula;
  for (char32_t c : q) {
    if (c == U'=') return "“=”只能写在末尾，且只写一个";
    if (!allowed(c)) return c == kBad ? "含有无法识别的字符" : "含有不能用的字符" + quoted(c);
    formula += c == kTimes ? u'*' : c == kDivide ? u'/' : static_cast<char16_t>(c);
  }
  if (q.size() > static_cast<size_t>(kMaxQuestionLength))
    return "超过 " + std::to_string(kMaxQuestionLength) + " 个字符（有 " +
           std::to_string(q.size()) + " 个）";
  const gscell::Evaluation e = gscell::evaluate(formula);
  if (std::string problem = grammarProblem(q, e); !problem.empty()) return problem;
  if (value) *value = e.value;
  return {};
}

// A line as it may be shown in a message: at most 40 characters, well-formed UTF-8 without control
// characters; a byte that is not UTF-8 is shown as \xNN and a control character as an escape.
std::string shown(std::string_view line) {
  std::string out;
  size_t count = 0;
  for (size_t i = 0; i < line.size(); ++count) {
    if (count == 40) return out + "…";
    // The shortest well-formed run of bytes here is one character; none means a stray byte.
    size_t n = 1;
    while (n <= 4 && i + n <= line.size() && !isUtf8(line.substr(i, n))) ++n;
    if (n > 4 || i + n > line.size()) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(line[i]));
      out += escape;
      ++i;
    } else {
      out += visible(codePoints(line.substr(i, n)).front());
      i += n;
    }
  }
  return out;
}

// Whether `text` is text in UTF-16 of this byte order: whole code units, no lone surrogate, no
// noncharacter, and no control character but tab, LF and CR (so no NUL).
bool readsAsUtf16(std::string_view text, QStringConverter::Encoding order) {
  if (text.size() % 2 != 0) return false;
  QStringDecoder decoder(order, QStringConverter::Flag::Stateless);
  const QString decoded = decoder(bytes(text));
  if (decoder.hasError() || !decoded.isValidUtf16()) return false;
  return std::none_of(decoded.begin(), decoded.end(), [](QChar c) {
    return (c.category() == QChar::Other_Control && c != u'\t' && c != u'\n' && c != u'\r') ||
           c.isNonCharacter();
  });
}

// A text in UTF-16 cannot be read line by line. It is one when it starts with a byte-order mark,
// or when at least a quarter of its bytes are NUL (the high bytes of ASCII characters) and it
// reads as UTF-16 text in either byte order. A UTF-8 text with runs of NULs does not: its lines
// are checked, and the NULs named.
bool isUtf16(std::string_view text) {
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return true;
  const auto nuls = static_cast<size_t>(std::count(text.begin(), text.end(), '\0'));
  return !text.empty() && nuls * 4 >= text.size() &&
         (readsAsUtf16(text, QStringConverter::Utf16LE) ||
          readsAsUtf16(text, QStringConverter::Utf16BE));
}

// The next line of `text`, which then starts after the line's end: LF, CR LF or a lone CR (as
// old Mac editors save), so every editor's file gives the same lines.
std::string_view nextLine(std::string_view& text) {
  const size_t end = text.find_first_of("\r\n");
  const std::string_view line = text.substr(0, end);
  if (end == std::string_view::npos) {
    text = {};
  } else {
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crlf ? 2 : 1));
  }
  return line;
}

// The questions kept so far, each once, told apart by their text: the set holds only their
// indexes, so a file of many questions is not held twice.
class Distinct {
 public:
  explicit Distinct(std::vector<std::string>& kept)
      : kept_(kept), seen_(0, Hash{kept}, Same{kept}) {}
  // Keeps `question` unless it is kept already; false then.
  bool keep(std::string question) {
    kept_.push_back(std::move(question));
    if (seen_.insert(kept_.size() - 1).second) return true;
    kept_.pop_back();
    return false;
  }

 private:
  struct Hash {
    const std::vector<std::string>& kept;
    size_t operator()(size_t i) const { return std::hash<std::string>{}(kept[i]); }
  };
  struct Same {
    const std::vector<std::string>& kept;
    bool operator()(size_t a, size_t b) const { return kept[a] == kept[b]; }
  };
  std::vector<std::string>& kept_;
  std::unordered_set<size_t, Hash, Same> seen_;
};

// Lists a bad line among the first kListedProblems, or counts it.
void refuse(CheckedLines& out, int line, std::string_view text, std::string reason) {
  if (out.problems.size() < static_cast<size_t>(kListedProblems))
    out.problems.push_back({line, shown(text), std::move(reason)});
  else
    ++out.moreProblems;
}

}  // namespace

std::string tidyQuestion(std::string_view line) {
  bool blank = false;
  return utf8(tidy(codePoints(line), blank));
}

std::string questionProblem(std::string_view tidied) {
  if (!isUtf8(tidied)) return "不是 UTF-8 文字";
  return examine(codePoints(tidied), nullptr);
}

std::optional<double> questionValue(std::string_view tidied) {
  if (!isUtf8(tidied)) return std::nullopt;
  std::optional<double> v;
  if (!examine(codePoints(tidied), &v).empty()) return std::nullopt;
  return v;
}

CheckedLines checkLines(std::string_view text) {
  CheckedLines out;
  if (isUtf16(text)) {
    out.fileProblem = "是 UTF-16 编码，请把文件存成 UTF-8 编码";
    return out;
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Distinct distinct(out.questions);
  int number = 0;
  while (!text.empty()) {
    const std::string_view line = nextLine(text);
    ++number;
    if (!isUtf8(line)) {
      refuse(out, number, line, "不是 UTF-8 文字（请把文件存成 UTF-8 编码）");
      continue;
    }
    bool blank = false;
    const std::u32string q = tidy(codePoints(line), blank);
    if (blank) {
      ++out.emptyLines;
      continue;
    }
    if (std::string problem = examine(q, nullptr); !problem.empty()) {
      refuse(out, number, line, std::move(problem));
      continue;
    }
    if (!distinct.keep(utf8(q))) ++out.repeated;
  }
  return out;
}

}  // namespace bankedit
