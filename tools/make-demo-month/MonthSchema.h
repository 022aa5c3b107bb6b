// The month database: the file that the accounting server keeps for one month and
// serves, and that the console downloads and shows. A SQLite 3 file (journal mode
// DELETE, never WAL, so that a read-only open creates no side files) with two tables of
// the same 49 columns in the same order:
//
//   PrintedDocuments   the jobs that were printed
//   BlockedDocuments   the jobs that the server blocked
//
// Rows are in the order the jobs were submitted. Every text column is declared
// COLLATE NOCASE, so that =, LIKE (ASCII letters in the sqlite3 shell; all letters in
// this project's data-access layer), DISTINCT and ORDER BY ignore case as Access does.
//
//  #  column            declared type        values
//  0  Submitted         DATETIME             ISO text "YYYY-MM-DD HH:MM:SS", local time
//  1  pUserName         VARCHAR(255)         job owner, e.g. "j.smith", "O'Brien"; null when unknown
//  2  pDocument         VARCHAR(255)         document name as the spooler shows it
//  3  TotalPages        INTEGER              pages of one copy
//  4  dmCopies          INTEGER              copies (pages of a job = TotalPages * dmCopies)
//  5  JobId             INTEGER              spooler job id
//  6  pPrinterName      VARCHAR(255)         e.g. "HP LaserJet 4050 (2nd floor)"; null when unknown
//  7  pMachineName      VARCHAR(255)         "\\WS-017"
//  8  pNotifyName       VARCHAR(255)         usually the owner
//  9  pDatatype         VARCHAR(255)         "RAW", "NT EMF 1.008", "TEXT"
// 10  pPrintProcessor   VARCHAR(255)         "WinPrint"
// 11  pParameters       VARCHAR(255)         "" (spooler parameters)
// 12  pDriverName       VARCHAR(255)         driver of the printer
// 13  pStatus           VARCHAR(255)         status text, "" when none
// 14  Status            INTEGER              JOB_STATUS_* bits (128 printed, 4 deleting ...)
// 15  Priority          INTEGER              1..99
// 16  Position          INTEGER              position in the queue
// 17  StartTime         INTEGER              minutes after midnight the printer is available from
// 18  UntilTime         INTEGER              minutes after midnight it is available until
// 19  Size              INTEGER              bytes spooled
// 20  Time              INTEGER              milliseconds spent printing
// 21  PagesPrinted      INTEGER              pages printed so far
// 22  dmDeviceName      VARCHAR(32)          device name (first 31 characters of the printer's)
// 23  dmSpecVersion     INTEGER              1025 (0x0401)
// 24  dmDriverVersion   INTEGER              driver's version number
// 25  dmFields          INTEGER              DM_* bits of the fields that are set
// 26  dmOrientation     VARCHAR(255)         "PORTRAIT", "LANDSCAPE"
// 27  dmPaperSize       VARCHAR(255)         "A4", "A3", "LETTER", "LEGAL"
// 28  dmPaperLength     INTEGER              tenths of a millimetre
// 29  dmPaperWidth      INTEGER              tenths of a millimetre
// 30  dmScale           INTEGER              percent
// 31  dmDefaultSource   VARCHAR(255)         "AUTO", "UPPER", "LOWER", "MANUAL"
// 32  dmPrintQuality    VARCHAR(255)         "600 dpi", "1200 dpi", "HIGH", "DRAFT"
// 33  dmColor           VARCHAR(255)         "COLOR" or "MONOCHROME"
// 34  dmDuplex          VARCHAR(255)         "SIMPLEX", "VERTICAL", "HORIZONTAL"
// 35  dmYResolution     INTEGER              dots per inch
// 36  dmTTOption        VARCHAR(255)         "BITMAP", "DOWNLOAD", "SUBDEV"
// 37  dmCollate         VARCHAR(255)         "TRUE", "FALSE"
// 38  dmFormName        VARCHAR(255)         form name, e.g. "A4", "Letter"
// 39  dmNup             VARCHAR(255)         "SYSTEM", "ONEUP"
// 40  dmMediaType       VARCHAR(255)         "STANDARD", "TRANSPARENCY", "GLOSSY"
// 41  dmDitherType      VARCHAR(255)         "NONE", "COARSE", "FINE", "LINEART", "GRAYSCALE"
// 42  JobBlocked        BOOLEAN              0 printed, 1 blocked
// 43  JobBlockedReason  VARCHAR(255)         "" for printed jobs; the reason for blocked ones
// 44  QuotaPages        INTEGER              the owner's page quota (0: none)
// 45  QuotaKBytes       INTEGER              the owner's quota in KiB (0: none)
// 46  QuotaPagesUsed    INTEGER              pages used with this job
// 47  QuotaKBytesUsed   INTEGER              KiB used with this job
// 48  Cost              REAL                 cost of the job (of the blocked job: what it would have cost)
#pragma once

#include <array>
#include <string>

struct MonthColumn {
  const char* name;
  const char* declaredType;
};

class MonthSchema {
 public:
  static constexpr int kColumnCount = 49;
  static const std::array<MonthColumn, kColumnCount>& Columns();
  // "CREATE TABLE <table> (...)" for either job table.
  static std::string CreateTableSql(const std::string& table);
};
