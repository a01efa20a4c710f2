/*
 * Turns the text of a settings file into a map of sections and keys, and converts the values only
 * when they are asked for. The constructors fix the decimal separator first, then ReadFile loads
 * the bytes and hands them to Parse, which fills both the lookup map and the list of lines.
 * Lookups go through ReadString; the typed readers pass its text to the strict converters and fall
 * back to the caller's default when those refuse it.
 */
#include "detect/IniFile.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/win/FileReader.h"

namespace {

// CR counts as a blank, so trimming also removes the CR of a CR LF line end; LF is absent because
// Parse splits at it.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && IsBlank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) {
    text.remove_prefix(1);
  }
  return TrimRight(text);
}

// Names compare in ASCII lower case; other bytes compare as they are.
std::string Fold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return folded;
}

int HexDigit(char c) {
  if (IsDigit(c)) {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// A separator the number syntax could confuse with its own characters is not usable.
bool UsableSeparator(std::string_view separator) {
  // An empty separator would match at every position in ParseIniFloat.
  if (separator.empty()) {
    return false;
  }
  for (char c : separator) {
    if (IsDigit(c) || IsBlank(c) || c == '+' || c == '-' || c == 'e' || c == 'E') {
      return false;
    }
  }
  return true;
}

// Made on first use and kept for the life of the process; it is null when newlocale fails, which
// the caller has to check.
locale_t CLocale() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

std::size_t SkipDigits(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsDigit(text[pos])) {
    ++pos;
  }
  return pos;
}

}  // namespace

// The check only views the string and runs before the move, so an accepted separator is still
// intact when it is moved.
TIniFile::TIniFile(std::string decimalSeparator)
    : decimalSeparator_(UsableSeparator(decimalSeparator) ? std::move(decimalSeparator) : ".") {}

TIniFile::TIniFile(const std::filesystem::path& path) : TIniFile(path, UserDecimalSeparator()) {}

TIniFile::TIniFile(const std::filesystem::path& path, std::string decimalSeparator)
    : TIniFile(std::move(decimalSeparator)) {
  ReadFile(path);
}

void TIniFile::ReadFile(const std::filesystem::path& path) {
  using ardentis::platform::FileReadError;
  // Only a regular file is opened (a device or a FIFO could block or do something), and no
  // more than the limit is ever held.
  std::string text;
  try {
    text = ardentis::platform::FileReader::Open(path.string()).ReadAll(kMaxFileBytes);
  } catch (const FileReadError& error) {
    problem_ = error.Reason();
    switch (error.ErrorKind()) {
      case FileReadError::Kind::System: {
        const bool missing = error.SystemError() == ENOENT || error.SystemError() == ENOTDIR;
        status_ = missing ? TIniFileStatus::Missing : TIniFileStatus::Unreadable;
        if (missing) {
          problem_.clear();
        }
        break;
      }
      case FileReadError::Kind::Directory:
      case FileReadError::Kind::NotRegular:
        status_ = TIniFileStatus::NotAFile;
        problem_ = "it is not a regular file";
        break;
      case FileReadError::Kind::TooLarge:
        status_ = TIniFileStatus::TooLarge;
        break;
      default:
        status_ = TIniFileStatus::Unreadable;
    }
    // The maps stay empty here, so ReadString finds nothing and the typed readers give their
    // defaults.
    return;
  }
  status_ = TIniFileStatus::Read;
  Parse(text);
}

// Parse leaves the status alone, so FileRead is false for such a reader although its keys can be
// read.
TIniFile TIniFile::FromText(std::string_view text, std::string decimalSeparator) {
  TIniFile ini(std::move(decimalSeparator));
  ini.Parse(text);
  return ini;
}

void TIniFile::Parse(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // Left in place, the mark would hide a '[' at the start of the first line, and that section line
  // would be taken as one without a key.
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  // Points into sections_; a std::map does not move its elements, so the pointer stays good while
  // other sections are added.
  Keys* section = nullptr;  // none before the first [Section] line
  std::string sectionName;
  std::size_t number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // The last line may lack a line feed: end + 1 would then wrap to 0, remove nothing and loop
    // forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Counted before blank lines and comments are skipped, so the number matches the line in the
    // file.
    ++number;

    if (line.empty() || line.front() == ';' || line.front() == '#') {
      continue;
    }
    TIniLine taken;
    taken.Number = number;
    taken.Section = sectionName;
    if (line.front() == '[') {
      // The name ends at the first ']' or, without one, at the end of the line.
      std::string_view name = line.substr(1);
      name = Trim(name.substr(0, name.find(']')));
      // A section named again, in whatever letter case, gets its existing keys back: after
      // [Video], a later [VIDEO] adds to the same map.
      section = &sections_[Fold(name)];
      sectionName = name;
      taken.Kind = TIniLine::TKind::Section;
      taken.Section = sectionName;
      lines_.push_back(std::move(taken));
      continue;
    }
    std::size_t equals = line.find('=');
    std::string_view key =
        equals == std::string_view::npos ? std::string_view() : TrimRight(line.substr(0, equals));
    // Catches both a line without '=' and one such as "=5", where nothing stands before it.
    if (key.empty()) {
      taken.Kind = TIniLine::TKind::NoKey;
      taken.Text = line;
      lines_.push_back(std::move(taken));
      continue;
    }
    // Only the first '=' divides the line: "a=b=c" gives the key "a" and the value "b=c".
    std::string_view value = Trim(line.substr(equals + 1));
    if (value.size() > kMaxValueLength) {
      // The cut counts bytes and can leave a blank at the new end, hence the second trim.
      value = TrimRight(value.substr(0, kMaxValueLength));
    }
    taken.Key = key;
    taken.Value = value;
    if (section == nullptr) {
      taken.Kind = TIniLine::TKind::BeforeAnySection;
    } else {
      const auto [at, first] = section->try_emplace(Fold(key), TValue{std::string(value), number});
      taken.Kind = first ? TIniLine::TKind::Key : TIniLine::TKind::Repeated;
      taken.FirstNumber = at->second.Line;
    }
    lines_.push_back(std::move(taken));
  }
}

std::optional<std::string> TIniFile::ReadString(std::string_view section,
                                                std::string_view key) const {
  // Keys are stored folded, so the names asked for must be folded too; they are not trimmed.
  auto s = sections_.find(Fold(section));
  if (s == sections_.end()) {
    return std::nullopt;
  }
  auto k = s->second.find(Fold(key));
  if (k == s->second.end()) {
    return std::nullopt;
  }
  return k->second.Text;
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t defaultValue) const {
  std::optional<std::string> text = ReadString(section, key);
  std::int32_t value = 0;
  if (text && ParseIniInteger(*text, value)) {
    return value;
  }
  return defaultValue;
}

float TIniFile::ReadFloat(std::string_view section, std::string_view key,
                          float defaultValue) const {
  std::optional<std::string> text = ReadString(section, key);
  float value = 0.0f;
  if (text && ParseIniFloat(*text, decimalSeparator_, value)) {
    return value;
  }
  return defaultValue;
}

// Words are not understood: "true" or "yes" does not convert as an integer and gives the default.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ParseIniInteger(std::string_view text, std::int32_t& value) {
  std::size_t pos = 0;
  bool hex = false;
  // The prefix is looked for before any sign, so "-0x10" goes to the decimal branch and fails at
  // the 'x'.
  if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") {
    hex = true;
    pos = 2;
  } else if (text.substr(0, 1) == "$") {
    hex = true;
    pos = 1;
  }
  if (hex) {
    if (pos == text.size()) {
      return false;
    }
    std::uint64_t bits = 0;
    for (; pos < text.size(); ++pos) {
      int digit = HexDigit(text[pos]);
      if (digit < 0) {
        return false;
      }
      bits = bits * 16 + static_cast<std::uint64_t>(digit);
      // Tested after each digit, so bits cannot overflow however long the text is, while leading
      // zeros do no harm.
      if (bits > 0xFFFFFFFFu) {
        return false;
      }
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
    return true;
  }

  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    pos = 1;
  }
  if (pos == text.size()) {
    return false;
  }
  // The negative range reaches one further: "-2147483648" converts, "2147483648" does not. The
  // 64-bit magnitude has room for the digit that passes the limit.
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos])) {
      return false;
    }
    magnitude = magnitude * 10 + (text[pos] - '0');
    if (magnitude > limit) {
      return false;
    }
  }
  value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
  return true;
}

// With "," as separator, "-1,5e3" is rewritten to "-1.5e3" and gives -1500, while "1.5" stops at
// the point and is refused. value is written only on success.
bool ParseIniFloat(std::string_view text, std::string_view decimalSeparator, float& value) {
  if (!UsableSeparator(decimalSeparator)) {
    decimalSeparator = ".";
  }
  // Checks the syntax and rewrites the number with '.' for the C locale's conversion, so the
  // process locale plays no part and no other spelling (hex, inf, nan, blanks) gets through.
  std::string plain;
  plain.reserve(text.size() + 1);
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    plain += text[pos++];
  }
  std::size_t start = pos;
  pos = SkipDigits(text, pos);
  std::size_t mantissaDigits = pos - start;
  plain.append(text.substr(start, pos - start));
  if (text.substr(pos, decimalSeparator.size()) == decimalSeparator) {
    pos += decimalSeparator.size();
    start = pos;
    pos = SkipDigits(text, pos);
    mantissaDigits += pos - start;
    plain += '.';
    plain.append(text.substr(start, pos - start));
  }
  // Digits on either side of the separator are enough: "5." and ".5" pass with a point, "." alone
  // does not.
  if (mantissaDigits == 0) {
    return false;
  }
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    plain += text[pos++];
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      plain += text[pos++];
    }
    start = pos;
    pos = SkipDigits(text, pos);
    // An exponent mark needs digits after it, so "1e" and "1e+" are refused.
    if (pos == start) {
      return false;
    }
    plain.append(text.substr(start, pos - start));
  }
  if (pos != text.size()) {
    return false;
  }

  locale_t c = CLocale();
  if (c == static_cast<locale_t>(nullptr)) {
    return false;
  }
  char* end = nullptr;
  double number = strtod_l(plain.c_str(), &end, c);
  if (end != plain.c_str() + plain.size()) {
    return false;
  }
  // Overflow gives HUGE_VAL; underflow gives a tiny or zero value that is kept. Above the
  // largest float, only what still rounds to it is taken.
  const double roundsToMax = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
  // The bound is 2^128 - 2^103, halfway between FLT_MAX and 2^128. The bound itself is refused,
  // and the negated comparison would turn away a NaN as well.
  if (!(std::fabs(number) < roundsToMax)) {
    return false;
  }
  // A double in this narrow band lies outside float's range, so it is set to the limit instead of
  // being cast.
  if (std::fabs(number) > FLT_MAX) {
    value = std::signbit(number) ? -FLT_MAX : FLT_MAX;
  } else {
    value = static_cast<float>(number);
  }
  return true;
}

std::string UserDecimalSeparator() {
  // Builds a separate locale object from the environment; the locale of the process is neither
  // used nor changed.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) {
    return ".";
  }
  // Copied into a string before freelocale, because the returned pointer may not outlive the
  // locale object.
  std::string separator = nl_langinfo_l(RADIXCHAR, user);
  freelocale(user);
  return UsableSeparator(separator) ? separator : ".";
}
