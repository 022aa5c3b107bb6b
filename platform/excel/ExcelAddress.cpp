/*
 * Parse reads the letters as a bijective base-26 number (A=1, Z=26, AA=27) and the digits as the
 * row, then makes both 0-based. ColumnLetters reverses this, so Text(Parse(a)) gives a in upper
 * case, without "$" and without leading zeros.
 */
#include "ExcelAddress.h"

#include "Exception.h"

ExcelCellRef ExcelAddress::Parse(const std::string& address) {
  const auto bad = [&] { return Exception("\"" + address + "\" is not a cell address"); };
  size_t i = 0;
  if (i < address.size() && address[i] == '$') ++i;
  long column = 0;
  size_t letters = 0;
  while (i < address.size()) {
    char c = address[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + (c - 'A' + 1);
    // Three letters and seven digits at most keep both sums small; XFD is 24*676 + 6*26 + 4 =
    // 16384, the last column.
    if (++letters > 3) throw bad();
    ++i;
  }
  if (letters == 0 || column > MaxColumns) throw bad();
  if (i < address.size() && address[i] == '$') ++i;
  long row = 0;
  size_t digits = 0;
  while (i < address.size() && address[i] >= '0' && address[i] <= '9') {
    row = row * 10 + (address[i] - '0');
    if (++digits > 7) throw bad();
    ++i;
  }
  if (digits == 0 || i != address.size() || row < 1 || row > MaxRows) throw bad();
  // For example, "$ab$12" gives column 1*26+2 = 28 and row 12, returned as {11, 27}.
  return {static_cast<int>(row - 1), static_cast<int>(column - 1)};
}

std::string ExcelAddress::ColumnLetters(int column) {
  std::string letters;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), char('A' + (n - 1) % 26));
  return letters;
}

std::string ExcelAddress::Text(int row, int column) { return ColumnLetters(column) + std::to_string(row + 1); }
