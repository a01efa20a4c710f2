#pragma once

// The settings file reader. The file has [Section] lines and key=value lines; section and key
// names match without regard to ASCII letter case; blanks (space, tab, CR, VT, FF) around
// names and values are dropped. Lines that are empty, start with ';' or '#', or hold no '='
// are skipped, and so are keys before the first section. For a key given twice in a section
// (also across repeated [Section] lines) the first one counts. A value keeps at most
// kMaxValueLength characters. A UTF-8 byte order mark at the start is skipped; lines end in
// LF or CR LF. There is no quoting and no comment after a value: the rest of the line is the
// value.
//
// The reader also keeps each line it took or passed over, with its number, so that the
// settings can name a line they do not know.
//
// Only a regular file is read, and only one of at most kMaxFileBytes: a FIFO, a device or a
// directory in the file's place is never read from (nor waited on), and a file larger than
// any real settings file is refused before its content is read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What became of the file a reader was made from.
enum class TIniFileStatus {
  Read,
  Missing,       // no file of that name (also: a directory on the way is missing)
  NotAFile,      // a directory, a FIFO, a device or a socket
  TooLarge,      // more than TIniFile::kMaxFileBytes
  Unreadable,    // it could not be opened or read (see Problem)
  NotFromAFile,  // a reader over text in memory
};

// A line of the file that is neither blank nor a comment.
struct TIniLine {
  enum class TKind {
    Section,           // [Section]
    Key,               // key=value, the first of its name in its section: it counts
    Repeated,          // key=value whose key came before in its section: passed over
    BeforeAnySection,  // key=value before the first [Section] line: passed over
    NoKey,             // neither of the above (no '=', or no name before it): passed over
  };
  TKind Kind = TKind::NoKey;
  std::size_t Number = 0;       // from 1
  std::string Section;          // as written on its [Section] line; empty before the first
  std::string Key;              // as written
  std::string Value;            // as the reader keeps it (trimmed and cut)
  std::size_t FirstNumber = 0;  // Repeated: the line of the key that counts
  std::string Text;             // NoKey: the line, trimmed
};

class TIniFile {
 public:
  static constexpr std::size_t kMaxValueLength = 2047;
  static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

  // Reads the file; one that cannot be read gives an empty reader. Floats are read with the
  // user's decimal separator unless one is given.
  explicit TIniFile(const std::filesystem::path& path);
  TIniFile(const std::filesystem::path& path, std::string decimalSeparator);

  // A reader over text in memory.
  static TIniFile FromText(std::string_view text, std::string decimalSeparator);

  // True when the file was read.
  bool FileRead() const { return status_ == TIniFileStatus::Read; }
  TIniFileStatus Status() const { return status_; }
  // Why a file that is there was not read, for a message ("it is not a regular file");
  // empty when it was read or is missing.
  const std::string& Problem() const { return problem_; }
  const std::string& DecimalSeparator() const { return decimalSeparator_; }

  // The value as written (trimmed and cut), or none for a missing key.
  std::optional<std::string> ReadString(std::string_view section, std::string_view key) const;
  // A missing key, an empty value or a text that does not convert gives the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t defaultValue) const;
  float ReadFloat(std::string_view section, std::string_view key, float defaultValue) const;
  // An integer; any non-zero value is true.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Every line that is neither blank nor a comment, in file order.
  const std::vector<TIniLine>& Lines() const { return lines_; }

 private:
  explicit TIniFile(std::string decimalSeparator);
  void ReadFile(const std::filesystem::path& path);
  void Parse(std::string_view text);

  struct TValue {
    std::string Text;
    std::size_t Line = 0;
  };
  using Keys = std::map<std::string, TValue, std::less<>>;
  std::map<std::string, Keys, std::less<>> sections_;  // names folded to lower case
  std::string decimalSeparator_;
  TIniFileStatus status_ = TIniFileStatus::NotFromAFile;
  std::string problem_;
  std::vector<TIniLine> lines_;
};

// The conversions behind ReadInteger and ReadFloat; the whole text must convert.
// Integer: decimal with optional sign in the 32-bit signed range, or hexadecimal after "0x",
// "0X" or "$" up to 0xFFFFFFFF, taken as the 32-bit pattern (0xFFFFFFFF is -1).
bool ParseIniInteger(std::string_view text, std::int32_t& value);
// Float: optional sign, digits with an optional fraction after the separator, optional
// exponent (e or E, optional sign, digits); at least one mantissa digit. The result is the
// nearest double rounded to float; a value beyond the float range does not convert, one too
// small for it becomes zero.
bool ParseIniFloat(std::string_view text, std::string_view decimalSeparator, float& value);

// The decimal separator of the locale the environment selects (LC_ALL, LC_NUMERIC, LANG);
// "." when that locale is not available.
std::string UserDecimalSeparator();
