/*
 * Fills a new Excel workbook from a job's query. It writes three bold title lines, then a bordered
 * header row of the grid's visible columns in row 5, then one bordered row per record from row 6
 * on. SetCellValue sets each cell as a number, a formatted date or display text. Run first hides
 * some grid columns, reports progress through the job's hooks, and afterwards closes the workbook,
 * disconnects Excel and lets the job restore the columns. A failure while filling is reported
 * through the job's hooks and not rethrown; a failure to close is rethrown once cleanup is done.
 */
#include "ExcelGridExport.h"

#include <memory>
#include <optional>
#include <variant>

#include "ExportColumns.h"
#include "Exception.h"
#include "ExcelNumberFormat.h"
#include "TField.h"
#include "TADOQuery.h"
#include "TDBGrid.h"
#include "TOpExcel.h"

const std::array<int, 18>& ExcelGridExport::HiddenColumns() {
  // pNotifyName, pDatatype, pPrintProcessor, pParameters, pDriverName, pStatus, Status,
  // Priority, Position, StartTime, UntilTime, Time, dmDeviceName, dmSpecVersion,
  // dmDriverVersion, dmFields, dmTTOption, dmNup.
  static const std::array<int, 18> columns{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 23, 24, 25, 36, 39};
  return columns;
}

namespace {

// Rows between two updates of the progress.
constexpr int kProgressStep = 2000;

bool IsNumberField(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftLargeint || type == ftFloat || type == ftCurrency;
}

}  // namespace

ExcelGridExport::CellFormats ExcelGridExport::CellFormats::OfUser() {
  const QString date = TDateTime::ShortDateFormat();
  // Both formats follow the user's short date format, and the second adds the long time format
  // after a space.
  return {ExcelNumberFormat::FromDateTimeFormat(date),
          ExcelNumberFormat::FromDateTimeFormat(date + u' ' + TDateTime::LongTimeFormat())};
}

void ExcelGridExport::SetCellValue(TOpExcelRange& range, const TField* field, const CellFormats& formats) {
  if (!field) return range.SetSimpleText("");
  const TFieldValue& value = field->Value();
  const TFieldType type = field->DataType();
  const bool numeric = std::holds_alternative<int64_t>(value) || std::holds_alternative<double>(value);
  // Example: an integer field holding 42 becomes the number 42. A number held in a field of
  // another type, other than a date-time, falls through to its display text.
  if (numeric && IsNumberField(type)) return range.SetValue(field->FloatOf(value));
  if (type == ftDateTime && !IsNullValue(value)) {
    std::optional<TDateTime> date;
    // A date-time arrives either as a number or as ISO text. Text that does not parse leaves date
    // empty, and the cell then takes the display text.
    if (numeric)
      date = field->DateTimeOf(value);
    else if (const auto* text = std::get_if<std::string>(&value))
      date = TDateTime::FromIsoText(*text);
    // Before 1 March 1900 Excel's day numbers are not the console's (Excel counts a
    // 29 February 1900): such a date stays its text.
    if (date && date->Value >= 61) {
      range.SetValue(date->Value);
      range.SetNumberFormat(date->HasTimeOfDay() ? formats.DateTime : formats.Date);
      return;
    }
  }
  range.SetSimpleText(field->DisplayTextOf(value));
}

std::string ExcelGridExport::CellAddress(int k, int row) {
  // Only 26 columns, A to Z, have addresses; this exception ends the fill inside Run's try block.
  if (k < 0 || k >= 26) throw Exception("Column " + std::to_string(k + 1) + " has no letter of its own");
  return std::string(1, static_cast<char>('A' + k)) + std::to_string(row);
}

void ExcelGridExport::Run(const ExcelGridExportJob& job) {
  // Excel, with the job's hooks.
  auto excel = std::make_unique<TOpExcel>();
  // The hook holds job by reference, which stays valid because excel is destroyed before Run
  // returns.
  if (job.Saving) excel->BeforeSave = [&job](const std::string&) { job.Saving(); };
  if (job.PrepareExcel) job.PrepareExcel(*excel);
  TOpExcelWorkbook* workbook = nullptr;
  // The titles, the header row and one row per record.
  try {
    excel->SetConnected(true);
    excel->SetVisible(true);
    TADOQuery& query = *job.Query;
    query.First();
    // The date in the title comes from field 1 of the first record.
    const TDateTime submitted = query.FieldByNumber(1)->AsDateTime();
    workbook = excel->Workbooks.Add();
    TOpExcelWorksheet* sheet = workbook->Worksheets.Add();
    TOpExcelRange* range = sheet->Ranges.Add();

    range->SetAddress("A1");
    range->SetFontSize(14);
    range->SetFontAttributes(xlfaBold);
    range->SetSimpleText(job.SoftwareName + " Report");
    range->SetAddress("A2");
    range->SetFontSize(12);
    range->SetFontAttributes(xlfaBold);
    range->SetSimpleText(job.KindText);
    range->SetAddress("A3");
    range->SetFontSize(12);
    range->SetFontAttributes(xlfaBold);
    range->SetSimpleText("(" + submitted.ShortDateText() + ")");
    range->SetAddress("A4");
    range->SetSimpleText("");

    for (int column : HiddenColumns())
      if (column < job.Grid->ColumnCount()) job.Grid->SetColumnVisible(column, false);

    const std::vector<ExportColumn> columns = ExportColumns::VisibleOf(*job.Grid);
    for (size_t k = 0; k < columns.size(); ++k) {
      range->SetAddress(CellAddress(static_cast<int>(k), 5));
      range->SetFontAttributes(xlfaBold);
      range->SetBorders(xlbLeft | xlbRight | xlbTop | xlbBottom);
      range->SetBorderLineWeight(xlbwMedium);
      range->SetBorderStyle(xlblsContinuous);
      range->SetSimpleText(columns[k].Title);
      range->AutoFitRows();
      range->AutoFitColumns();
    }

    const std::vector<const TField*> fields = ExportColumns::FieldsOf(query, columns);
    const CellFormats formats = CellFormats::OfUser();
    const TADOQuery::SequentialRead walk(query);
    const int records = query.RecordCount();
    for (int i = 0; i < records; ++i) {
      // Example: 4500 records report progress at 0, 2000 and 4000, then 4500 of 4500 after the
      // loop.
      if (job.Progress && i % kProgressStep == 0) job.Progress(i, records);
      for (size_t k = 0; k < fields.size(); ++k) {
        range->SetAddress(CellAddress(static_cast<int>(k), i + 6));
        range->SetBorders(xlbLeft | xlbRight | xlbTop | xlbBottom);
        range->SetBorderLineWeight(xlbwThin);
        range->SetBorderStyle(xlblsContinuous);
        SetCellValue(*range, fields[k], formats);
      }
      query.Next();
    }
    if (job.Progress) job.Progress(records, records);
  } catch (const std::exception&) {
    // Every failure of the fill is reported alike.
    if (job.EndProgress) job.EndProgress();
    if (job.ShowError) job.ShowError();
  }
  // The workbook closes, Excel goes and the hidden columns come back.
  if (job.EndProgress) job.EndProgress();
  // The close error is kept instead of thrown, so disconnecting Excel and restoring the columns
  // still happen before it surfaces.
  std::exception_ptr closeError;
  if (workbook && !workbook->Closed()) {
    try {
      workbook->AsWorkbook()->Close(true);
    } catch (...) {
      closeError = std::current_exception();
    }
    if (job.EndProgress) job.EndProgress();
  }
  excel->SetConnected(false);
  excel.reset();
  if (job.RestoreColumns) job.RestoreColumns();
  // A failed close is reported last.
  if (closeError) std::rethrow_exception(closeError);
}
