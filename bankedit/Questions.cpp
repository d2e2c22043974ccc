// A teacher's question lines: tidying, the checks, and the value the sheet gives them.
//
// The sheet evaluates an answer formula with its own grammar: numbers, + - * /, brackets and
// unary signs, usual precedence, left to right, in double precision; a division by zero or a
// value that is not finite cannot be evaluated. The checker below accepts only the characters a
// question may hold (digits, + - × ÷, brackets), reads them with that same grammar and evaluates
// them the same way, so a question it accepts is one the sheet computes, and to the same value.
// The tests compare its verdicts and values with the sheet control's own over many texts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "bankedit/BankEdit.h"

namespace bankedit {
namespace {

constexpr char32_t kTimes = U'×';
constexpr char32_t kDivide = U'÷';
constexpr char32_t kBad = 0xFFFD;

// The code point of the well-formed UTF-8 sequence at `i`, and its length; length 0 when the byte
// at `i` does not start one.
char32_t decodeOne(std::string_view s, size_t i, size_t& length) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  bool good = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
  for (int k = 1; good && k <= extra; ++k) {
    const unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((cc & 0xC0) != 0x80)
      good = false;
    else
      cp = (cp << 6) | (cc & 0x3F);
  }
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  if (good && ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
               (extra == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
    good = false;
  length = good ? static_cast<size_t>(extra) + 1 : 0;
  return good ? cp : kBad;
}

// UTF-8 → code points; false when the bytes are not well-formed UTF-8 (bad bytes become U+FFFD).
bool decode(std::string_view s, std::u32string& out) {
  bool ok = true;
  out.clear();
  for (size_t i = 0; i < s.size();) {
    size_t length = 0;
    out.push_back(decodeOne(s, i, length));
    if (length == 0) ok = false;
    i += length == 0 ? 1 : length;
  }
  return ok;
}

std::string encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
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
  return encode(std::u32string(1, c));
}

std::string quoted(char32_t c) { return "“" + visible(c) + "”"; }

// The sheet's grammar over the question characters, evaluated as the sheet does.
class Reader {
 public:
  explicit Reader(std::u32string_view s) : s_(s) {}

  // The value, or nothing with `problem` saying why.
  std::optional<double> read(std::string& problem) {
    auto v = expr();
    if (v && pos_ != s_.size()) {
      fail(s_[pos_] == U')' ? "括号不配对：多了“)”" : quoted(s_[pos_]) + "的位置不对");
      v.reset();
    }
    if (v && !std::isfinite(*v)) {
      fail("算不出有限的结果");
      v.reset();
    }
    problem = problem_;
    return v;
  }

 private:
  void fail(std::string why) {
    if (problem_.empty()) problem_ = std::move(why);
  }
  bool take(char32_t c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  std::optional<double> expr() {
    auto v = term();
    while (v) {
      if (take(U'+')) {
        auto r = term();
        if (!r) return std::nullopt;
        *v += *r;
      } else if (take(U'-')) {
        auto r = term();
        if (!r) return std::nullopt;
        *v -= *r;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> term() {
    auto v = factor();
    while (v) {
      if (take(kTimes)) {
        auto r = factor();
        if (!r) return std::nullopt;
        *v *= *r;
      } else if (take(kDivide)) {
        auto r = factor();
        if (!r) return std::nullopt;
        if (*r == 0) {
          fail("除数是 0，无法计算");
          return std::nullopt;
        }
        *v /= *r;
      } else {
        break;
      }
    }
    return v;
  }

  std::optional<double> factor() {
    if (take(U'-')) {
      auto v = factor();
      if (v) *v = -*v;
      return v;
    }
    if (take(U'+')) return factor();
    if (take(U'(')) {
      auto v = expr();
      if (!v) return std::nullopt;
      if (!take(U')')) {
        fail(pos_ >= s_.size() ? "括号不配对：缺少“)”" : quoted(s_[pos_]) + "的位置不对");
        return std::nullopt;
      }
      return v;
    }
    return number();
  }

  std::optional<double> number() {
    const size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] >= U'0' && s_[pos_] <= U'9') ++pos_;
    if (start == pos_) {
      fail(pos_ >= s_.size() ? "算式不完整" : quoted(s_[pos_]) + "的位置不对");
      return std::nullopt;
    }
    std::string digits;
    for (size_t i = start; i < pos_; ++i) digits.push_back(static_cast<char>(s_[i]));
    return std::strtod(digits.c_str(), nullptr);
  }

  std::u32string_view s_;
  size_t pos_ = 0;
  std::string problem_;
};

bool allowed(char32_t c) {
  return (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == kTimes || c == kDivide ||
         c == U'(' || c == U')';
}

// The problem of a tidied question (code points), and its value when there is none.
std::string examine(std::u32string_view q, std::optional<double>* value) {
  if (q.empty()) return "没有算式";
  for (char32_t c : q) {
    if (c == U'=') return "“=”只能写在末尾，且只写一个";
    if (!allowed(c)) return c == kBad ? "含有无法识别的字符" : "含有不能用的字符" + quoted(c);
  }
  if (q.size() > static_cast<size_t>(kMaxQuestionLength))
    return "超过 " + std::to_string(kMaxQuestionLength) + " 个字符（有 " +
           std::to_string(q.size()) + " 个）";
  std::string problem;
  auto v = Reader(q).read(problem);
  if (!v) return problem.empty() ? "算式有误" : problem;
  if (value) *value = v;
  return {};
}

// A line as it may be shown in a message: at most 40 characters, well-formed UTF-8 without control
// characters; a byte that is not UTF-8 is shown as \xNN and a control character as an escape.
std::string shown(std::string_view line) {
  std::string out;
  size_t count = 0;
  for (size_t i = 0; i < line.size(); ++count) {
    if (count == 40) return out + "…";
    size_t length = 0;
    const char32_t c = decodeOne(line, i, length);
    if (length == 0) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(line[i]));
      out += escape;
      ++i;
    } else {
      out += visible(c);
      i += length;
    }
  }
  return out;
}

// A text in UTF-16 (a byte-order mark, or the NULs of its high bytes) cannot be read line by line.
bool looksLikeUtf16(std::string_view text) {
  if (text.size() < 2) return false;
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return true;
  const auto nuls = static_cast<size_t>(std::count(text.begin(), text.end(), '\0'));
  return nuls * 4 >= text.size();
}

}  // namespace

std::string tidyQuestion(std::string_view line) {
  std::u32string cps;
  decode(line, cps);
  bool blank = false;
  return encode(tidy(cps, blank));
}

std::string questionProblem(std::string_view tidied) {
  std::u32string cps;
  if (!decode(tidied, cps)) return "不是 UTF-8 文字";
  return examine(cps, nullptr);
}

std::optional<double> questionValue(std::string_view tidied) {
  std::u32string cps;
  if (!decode(tidied, cps)) return std::nullopt;
  std::optional<double> v;
  if (!examine(cps, &v).empty()) return std::nullopt;
  return v;
}

CheckedLines checkLines(std::string_view text) {
  CheckedLines out;
  if (looksLikeUtf16(text)) {
    out.fileProblem = "是 UTF-16 编码，请把文件存成 UTF-8 编码";
    return out;
  }
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::set<std::string> seen;
  int number = 0;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::u32string cps;
    if (!decode(line, cps)) {
      out.problems.push_back({number, shown(line), "不是 UTF-8 文字（请把文件存成 UTF-8 编码）"});
      continue;
    }
    bool blank = false;
    const std::u32string q = tidy(cps, blank);
    if (blank) {
      ++out.emptyLines;
      continue;
    }
    const std::string problem = examine(q, nullptr);
    if (!problem.empty()) {
      out.problems.push_back({number, shown(line), problem});
      continue;
    }
    std::string question = encode(q);
    if (!seen.insert(question).second) {
      ++out.repeated;
      continue;
    }
    out.questions.push_back(std::move(question));
  }
  return out;
}

}  // namespace bankedit
