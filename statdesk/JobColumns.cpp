/*
 * Holds the fixed table of the 49 job columns and the 27 column-chooser items, with lookups by
 * column number, field name and item. Each row gives the column number, field name, printed and
 * blocked titles, a flag, and the chooser item that controls the column (or -1). It then gives the
 * cell alignment, the title alignment and whether the title is navy. The lookups by number throw
 * std::out_of_range outside their table, and the field lookup answers -1 when nothing matches.
 */
#include "JobColumns.h"

#include <stdexcept>
#include <strings.h>

namespace {

// Short names keep each row of the table on one line.
constexpr ColumnAlignment C = ColumnAlignment::Center;
constexpr ColumnAlignment L = ColumnAlignment::Left;

// Cells and titles are centred, titles navy; "pDocument" and "pPrinterName" keep their
// cells left; "Costs" has a left, plain title.
constexpr std::array<JobColumn, JobColumns::ColumnCount> kColumns = {{
    {0, "Submitted", "Job Submitted", "Job Submitted", true, 0, C, C, true},
    {1, "pUserName", "Job Owner", "Job Owner", true, 1, C, C, true},
    {2, "pDocument", "Document Name", "Document Name", true, 2, L, C, true},
    {3, "TotalPages", "Total Pages", "Total Pages", true, 3, C, C, true},
    {4, "dmCopies", "Copies", "Copies", true, 4, C, C, true},
    {5, "JobId", "Job Id", "Job Id", true, 5, C, C, true},
    {6, "pPrinterName", "Printer Name", "Printer Name", true, 6, L, C, true},
    {7, "pMachineName", "Machine Name", "Machine Name", true, 7, C, C, true},
    {8, "pNotifyName", "Notify Name", "Notify Name", true, 8, C, C, true},
    {9, "pDatatype", "Spool Datatype", "Spool Datatype", true, 9, C, C, true},
    {10, "pPrintProcessor", "Print Processor", "Print Processor", true, 10, C, C, true},
    {11, "pParameters", "Parameters", "Parameters", false, -1, C, C, true},
    {12, "pDriverName", "Driver Name", "Driver Name", true, 11, C, C, true},
    {13, "pStatus", "Job Status", "Job Status", false, -1, C, C, true},
    {14, "Status", "", "", false, -1, C, C, true},
    {15, "Priority", "Job Priority", "Job Priority", false, -1, C, C, true},
    {16, "Position", "Job Position", "Job Position", false, -1, C, C, true},
    {17, "StartTime", "Start Time", "Start Time", false, -1, C, C, true},
    {18, "UntilTime", "Until Time", "Until Time", false, -1, C, C, true},
    {19, "Size", "Job Size", "Job Size", true, 12, C, C, true},
    {20, "Time", "", "", false, -1, C, C, true},
    {21, "PagesPrinted", "Pages Printed", "Pages Printed", false, -1, C, C, true},
    {22, "dmDeviceName", "Device Name", "Device Name", false, -1, C, C, true},
    {23, "dmSpecVersion", "Spec Version", "", false, -1, C, C, true},
    {24, "dmDriverVersion", "Driver Version", "", false, -1, C, C, true},
    {25, "dmFields", "Fields", "", false, -1, C, C, true},
    {26, "dmOrientation", "Page Orientation", "Page Orientation", true, 13, C, C, true},
    {27, "dmPaperSize", "Paper Size", "Paper Size", true, 14, C, C, true},
    {28, "dmPaperLength", "Paper Length", "Paper Length", true, 15, C, C, true},
    {29, "dmPaperWidth", "Paper Width", "Paper Width", true, 16, C, C, true},
    {30, "dmScale", "Page Scale", "Page Scale", true, 17, C, C, true},
    {31, "dmDefaultSource", "Paper Source", "Paper Source", true, 18, C, C, true},
    {32, "dmPrintQuality", "Print Quality", "Print Quality", true, 19, C, C, true},
    {33, "dmColor", "Color", "Color", true, 20, C, C, true},
    {34, "dmDuplex", "Duplex", "Duplex", true, 21, C, C, true},
    {35, "dmYResolution", "Vertical Resolution", "Vertical Resolution", true, 22, C, C, true},
    {36, "dmTTOption", "TrueType Option", "", false, -1, C, C, true},
    {37, "dmCollate", "Collate Copies", "Collate Copies", true, 23, C, C, true},
    {38, "dmFormName", "Form Name", "", false, -1, C, C, true},
    {39, "dmNup", "Nup", "", false, -1, C, C, true},
    {40, "dmMediaType", "Media Type", "Media Type", true, 24, C, C, true},
    {41, "dmDitherType", "Dither Type", "Dither Type", true, 25, C, C, true},
    {42, "JobBlocked", "Job Blocked", "Job Blocked", false, -1, C, C, true},
    {43, "JobBlockedReason", "Job Blocked Reason", "Job Blocked Reason", true, 26, C, C, true},
    {44, "QuotaPages", "Quota Pages", "Quota Pages", false, -1, C, C, true},
    {45, "QuotaKBytes", "Quota KBytes", "Quota KBytes", false, -1, C, C, true},
    {46, "QuotaPagesUsed", "Quota Pages Used", "Quota Pages Used", false, -1, C, C, true},
    {47, "QuotaKBytesUsed", "Quota KBytes Used", "Quota KBytes Used", false, -1, C, C, true},
    {48, "Cost", "Costs", "Costs", true, -1, C, L, false},
}};

// Item texts in chooser order; each matches the printed title of the column kItemColumn gives for
// it, for example item 12 "Job Size" is column 19.
constexpr std::array<const char*, JobColumns::ChooserItemCount> kItems = {
    "Job Submitted", "Job Owner",      "Document Name",       "Total Pages",    "Copies",
    "Job Id",        "Printer Name",   "Machine Name",        "Notify Name",    "Spool Datatype",
    "Print Processor", "Driver Name",  "Job Size",            "Page Orientation", "Paper Size",
    "Paper Length",  "Paper Width",    "Page Scale",          "Paper Source",   "Print Quality",
    "Color",         "Duplex",         "Vertical Resolution", "Collate Copies", "Media Type",
    "Dither Type",   "Job Blocked Reason"};

// Item k controls column kItemColumn[k].
constexpr std::array<int, JobColumns::ChooserItemCount> kItemColumn = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12, 19, 26,
    27, 28, 29, 30, 31, 32, 33, 34, 35, 37, 40, 41, 43};

}  // namespace

// Each row's first value equals its position, so All()[i] and At(i) both give column i.
const std::array<JobColumn, JobColumns::ColumnCount>& JobColumns::All() { return kColumns; }

const JobColumn& JobColumns::At(int column) {
  // Negative or past-the-end column numbers throw instead of reading outside the array.
  if (column < 0 || column >= ColumnCount)
    throw std::out_of_range("job column " + std::to_string(column) + " out of range");
  return kColumns[static_cast<size_t>(column)];
}

// Compares names case-insensitively and only at equal length, so "submitted" gives 0 while
// "Submit" gives -1; the first match in table order wins.
int JobColumns::IndexOfField(std::string_view field) {
  for (const JobColumn& c : kColumns) {
    // strncasecmp is bounded by the length, so the view need not end in a null character.
    std::string_view name(c.Field);
    if (name.size() == field.size() &&
        strncasecmp(name.data(), field.data(), field.size()) == 0)
      return c.Index;
  }
  return -1;
}

// Blocked grids use the second title; several columns, such as 23 "dmSpecVersion", have an empty
// blocked title.
const char* JobColumns::Title(int column, bool blocked) {
  const JobColumn& c = At(column);
  return blocked ? c.BlockedTitle : c.PrintedTitle;
}

const std::array<const char*, JobColumns::ChooserItemCount>& JobColumns::ChooserItems() {
  return kItems;
}

// Translates a chooser position into a column number: item 11 gives column 12, skipping column 11,
// which has no item.
int JobColumns::ColumnOfItem(int item) {
  if (item < 0 || item >= ChooserItemCount)
    throw std::out_of_range("chooser item " + std::to_string(item) + " out of range");
  return kItemColumn[static_cast<size_t>(item)];
}

// Answers true for every item except BlockedOnlyItem.
bool JobColumns::ItemActsOnPrinted(int item) { return item != BlockedOnlyItem; }

// 9 per byte of the title plus 20: "Copies" has 6 bytes and gives 74, and a multi-byte UTF-8
// character counts each of its bytes.
int JobColumns::WidthForTitle(const std::string& title) {
  return 9 * static_cast<int>(title.size()) + 20;
}
