// Larger Access files for timing, made from small ones: the data pages of one table are
// appended again and again, as if the table had that many more rows.
//
// The copies are byte copies of the table's data pages (each names the table as its
// owner). The table's usage map, the row of page references through which readers find
// its data pages, is rewritten as a map of bitmap pages (type 1) appended to the file,
// marking the old and the new pages; its row count is multiplied by the same factor.
// Memo and OLE values of the copied rows point to the same long-value pages as the
// originals, so every copy reads the same values.
#pragma once

#include <cstdint>
#include <string>

struct GrownAccessFile {
  std::string table;
  int64_t rows = 0;  // rows of the grown table
  int64_t bytes = 0;
};

// Writes the grown copy of from to to: table (or, when empty, the table with the most
// rows) gets about targetRows rows. Exception when the file's layout is not understood.
GrownAccessFile GrowAccessFile(const std::string& from, const std::string& to, const std::string& table,
                               int64_t targetRows);
