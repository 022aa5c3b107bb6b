// The grid menus' exports of the console, offscreen: a month is loaded from the
// accounting server on 127.0.0.1, the save dialogs are answered by a timer, and the
// files are read back and checked row by row and column by column against the grids.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "AccountingServer.h"
#include "CEnv.h"
#include "CStandAloneConfig.h"
#include "ConsoleHarness.h"
#include "EurekaLog.h"
#include "ExcelGridExport.h"
#include "Exception.h"
#include "JobColumns.h"
#include "MonthFile.h"
#include "SmallDisk.h"
#include "StatdeskGlobals.h"
#include "TADOQuery.h"
#include "TDBGrid.h"
#include "TDateTime.h"
#include "TField.h"
#include "TExportForm.h"
#include "TStatdeskMainForm.h"
#include "TestEnv.h"
#include "TfrmDataModule.h"
#include "TfrmMsgBox.h"
#include "XlsxReader.h"

namespace fs = std::filesystem;

namespace {

struct SeenDialog {
  std::string Folder;
  std::string Name;
  QStringList Filters;
  bool AsksBeforeReplacing = true;
  QString DefaultSuffix;
};

// Answers the modal save dialogs: with the next path of Answers, or cancels when it
// is empty or there is none. Any other modal box (an overwrite question) is refused
// and counted, so that no test waits for a hand that never comes.
class DialogAnswerer : public QObject {
 public:
  DialogAnswerer() {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(5);
  }
  std::vector<std::string> Answers;
  std::vector<SeenDialog> Seen;
  int OtherBoxes = 0;
  std::function<void()> OnDialog;  // called when a save dialog is up, before it is answered

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      ++OtherBoxes;
      box->reject();
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (!dialog || !dialog->isVisible()) return;  // answering hides it at once
    if (OnDialog) OnDialog();
    const QStringList selected = dialog->selectedFiles();
    Seen.push_back({dialog->directory().absolutePath().toStdString(),
                    selected.isEmpty() ? std::string() : fs::path(selected.first().toStdString()).filename().string(),
                    dialog->nameFilters(), !dialog->testOption(QFileDialog::DontConfirmOverwrite),
                    dialog->defaultSuffix()});
    const std::string answer = Answers.empty() ? std::string() : Answers.front();
    if (!Answers.empty()) Answers.erase(Answers.begin());
    if (answer.empty()) {
      dialog->reject();
      return;
    }
    // Typed into the name field, as a user does; the dialog's own accept reads it.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) {
      ADD_FAILURE() << "the save dialog has no name field";
      dialog->reject();
      return;
    }
    name->setText(QString::fromStdString(answer));
    static_cast<QDialog*>(dialog)->accept();
  }
  QTimer timer_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The HTML text of a value as a browser must get it: markup characters as
// references, printable Latin-1 as its bytes, other characters (the C1 controls
// U+0080 to U+009F among them) as numeric references.
std::string PageText(const std::string& utf8, bool escape) {
  std::string out;
  for (char32_t u : QString::fromStdString(utf8).toUcs4()) {
    if (escape && u == '&') out += "&amp;";
    else if (escape && u == '<') out += "&lt;";
    else if (escape && u == '>') out += "&gt;";
    else if (escape && u == '"') out += "&quot;";
    else if (u < 0x80 || (u >= 0xA0 && u < 0x100)) out += static_cast<char>(u);
    else out += "&#" + std::to_string(static_cast<unsigned>(u)) + ";";
  }
  return out;
}

std::vector<int> VisibleColumns(const TDBGrid* grid, const std::set<int>& leaveOut = {}) {
  std::vector<int> columns;
  for (int c = 0; c < grid->ColumnCount(); ++c)
    if (grid->ColumnVisible(c) && !leaveOut.count(c)) columns.push_back(c);
  return columns;
}

const std::set<int> kExcelHidden{8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 23, 24, 25, 36, 39};

class ExportsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ExportForm = new TExportForm(nullptr);
    out_ = testenv::MakeDir("out");
  }
  void TearDown() override {
    dialogs_.reset();
    delete ExportForm;
    ExportForm = nullptr;
    MainWindowTest::TearDown();
  }

  // This month on the server: mixed jobs and a few with texts that formats must
  // carry (a comma, a line break, markup, letters beyond ASCII, a C1 control); then
  // connected.
  void LoadMonth(int printed, int blocked) {
    const SYSTEMTIME now = Now();
    const std::string path = MonthPath(now.wYear, now.wMonth);
    monthfile::Create(path);
    std::vector<TestJob> jobs = monthfile::MixedJobs(now.wYear, now.wMonth, printed, 7);
    if (printed > 0) {
      char day[32];
      std::snprintf(day, sizeof day, "%04d-%02d-01 00:00:01", now.wYear, now.wMonth);
      jobs.push_back({day, "anna", "Budget, final", "Laser-1", 2, 1, false, 0.5});
      jobs.push_back({day, "bob", "two\nlines", "Laser-1", 1, 1, false, 0.1});
      jobs.push_back({day, "carl", "<b>Tom & \"Jerry\"</b>", "Colour-2", 1, 2, true, 1.0});
      jobs.push_back({day, "d\xC3\xB6rte", "\xE6\xBC\xA2 Gr\xC3\xBC\xC3\x9F" "e", "Colour-2", 3, 1, true, 2.0});
      jobs.push_back({day, "emil", "Notes\xC2\x85" "final", "Laser-1", 1, 1, false, 0.2});  // U+0085
    }
    monthfile::AddJobs(path, "PrintedDocuments", jobs);
    monthfile::AddJobs(path, "BlockedDocuments", monthfile::MixedJobs(now.wYear, now.wMonth, blocked, 8));
    StartServer();
    OpenForm();
    Connect();
    ASSERT_EQ(form_->dbgPrintedDocuments->RowCount(), static_cast<int>(jobs.size()));
    ASSERT_EQ(form_->dbgBlockedDocuments->RowCount(), blocked);
    dialogs_ = std::make_unique<DialogAnswerer>();
  }

  // A generated month of this month as the server keeps it (dates in date fields);
  // then connected.
  void LoadGeneratedMonth(int printed, int blocked) {
    const SYSTEMTIME now = Now();
    WriteMonth(now.wYear, now.wMonth, printed, blocked);
    StartServer();
    OpenForm();
    Connect();
    dialogs_ = std::make_unique<DialogAnswerer>();
  }

  // Chooser flags: every item on, then the listed items off; applied to the grids.
  void ChooseColumns(const std::set<int>& off) {
    for (int k = 0; k < JobColumns::ChooserItemCount; ++k) AppConfig->ColumnFlags[k] = !off.count(k);
    form_->ApplyColumnVisibility();
  }

  TDBGrid* Grid(int tag) const { return tag == 0 ? form_->dbgPrintedDocuments : form_->dbgBlockedDocuments; }
  TADOQuery* Query(int tag) const {
    return tag == 0 ? frmDataModule->PrintedADOQuery : frmDataModule->BlockedADOQuery;
  }
  QAction* CsvItem(int tag) const { return tag == 0 ? form_->CSV1 : form_->MenuItem6; }
  QAction* HtmlItem(int tag) const { return tag == 0 ? form_->HTMLFile1 : form_->MenuItem5; }
  QAction* XmlItem(int tag) const { return tag == 0 ? form_->XMLFile1 : form_->MenuItem4; }

  // The grid's texts of its visible columns, a record per row.
  std::vector<std::vector<std::string>> GridRecords(int tag) const {
    const TDBGrid* grid = Grid(tag);
    std::vector<std::vector<std::string>> records;
    for (int r = 0; r < grid->RowCount(); ++r) {
      records.emplace_back();
      for (int c : VisibleColumns(grid)) records.back().push_back(grid->CellText(r, c).toStdString());
    }
    return records;
  }

  // The records of a CSV file as Python's csv module reads them, a reader nobody
  // here wrote.
  std::vector<std::vector<std::string>> CsvRecords(const std::string& path) {
    const std::string script = out_ + "/csv-read.py";
    const std::string json = out_ + "/csv-read.json";
    testenv::WriteFile(script,
                       "import csv, json, sys\n"
                       "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                       "  rows = list(csv.reader(f))\n"
                       "json.dump(rows, open(sys.argv[2], 'w'))\n");
    std::vector<std::vector<std::string>> records;
    if (std::system(("/usr/bin/python3 '" + script + "' '" + path + "' '" + json + "'").c_str()) != 0) {
      ADD_FAILURE() << "python's csv module could not read " << path;
      return records;
    }
    for (const QJsonValue& row : QJsonDocument::fromJson(QByteArray::fromStdString(testenv::ReadFile(json))).array()) {
      records.emplace_back();
      for (const QJsonValue& field : row.toArray()) records.back().push_back(field.toString().toStdString());
    }
    fs::remove(json);
    return records;
  }

  std::vector<std::string> ExpectedHtml(int tag, const std::string& date) const {
    const TDBGrid* grid = Grid(tag);
    std::vector<std::string> l = {
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"",
        "\"http://www.w3.org/TR/html4/loose.dtd\">",
        "<html>",
        "<head>",
        "<title>Tallivex Trel Report</title>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
        "<style type=\"text/css\">",
        "<!--",
        ".style1 {",
        "\tfont-size: large;",
        "\tfont-weight: bold;",
        "}",
        ".style3 {color: #0000FF}",
        ".style4 {color: #FF0000}",
        "-->",
        "</style>",
        "</head>",
        "<body>",
        "<p align=\"center\" class=\"style1\">Tallivex Trel Report</p>",
        tag == 0 ? "<p align=\"center\" class=\"style1\">(Printed documents)</p>"
                 : "<p align=\"center\" class=\"style1\">(Blocked documents)</p>",
        "<p align=\"center\" class=\"style1\">" + PageText(date, false) + "</p>",
        "<table  border=\"1\">",
        "<tr bgcolor=\"#99CCFF\">"};
    for (int c : VisibleColumns(grid))
      l.push_back("<td><div align=\"center\">" + grid->ColumnTitle(c).toStdString() + " </div></td>");
    l.push_back("</tr>");
    for (int r = 0; r < grid->RowCount(); ++r) {
      l.push_back("<tr>");
      for (int c : VisibleColumns(grid))
        l.push_back("<td><div align=\"center\"><span class=\"style3\">" +
                    PageText(grid->CellText(r, c).toStdString(), true) + "</span></div></td>");
      l.push_back("</tr>");
    }
    l.push_back("</table>");
    l.push_back(
        "<p align=\"center\" class=\"style3\">This page created by <a href=\"https://www.movrani.com/\" "
        "target=\"_blank\"><strong>Movra Tallivex Trel</strong></a>.  </p>");
    l.push_back("</body>");
    l.push_back("</html>");
    return l;
  }

  std::string FirstDate(int tag) const {
    TADOQuery* q = Query(tag);
    if (q->RecordCount() == 0) return TDateTime(0).ShortDateText();
    return q->Fields(q->FindField("Submitted")->Index())->DateTimeOf(q->ValueAt(0, q->FindField("Submitted")->Index()))
        .ShortDateText();
  }

  // Whether the grid cell's field holds a number or a date, which the workbook keeps as
  // a number or a date cell.
  bool IsNumberOrDate(int tag, int row, int column) const {
    const TADOQuery* q = Query(tag);
    const TField* field = q->FindField(Grid(tag)->ColumnField(column));
    if (!field) return false;
    const TFieldValue v = q->ValueAt(row, field->Index());
    const bool numeric = std::holds_alternative<int64_t>(v) || std::holds_alternative<double>(v);
    switch (field->DataType()) {
      case ftSmallint: case ftInteger: case ftLargeint: case ftFloat: case ftCurrency: return numeric;
      case ftDateTime: return !IsNullValue(v);
      default: return false;
    }
  }

  // Reads the workbook with openpyxl, a reader nobody here wrote: every data cell of a
  // number field is a number of the field's value, of a date field a date of its value
  // in the grid's format, and every other cell is the grid's text.
  void ExpectCellTypes(int tag, const std::string& path, const std::vector<int>& columns) {
    const std::string script = out_ + "/cells.py";
    testenv::WriteFile(script,
                       "import datetime, json, sys, openpyxl\n"
                       "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                       "out = {}\n"
                       "for row in ws.iter_rows(min_row=6):\n"
                       "  for c in row:\n"
                       "    v = c.value\n"
                       "    if isinstance(v, datetime.datetime):\n"
                       "      v = (v + datetime.timedelta(microseconds=500000)).replace(microsecond=0).isoformat()\n"
                       "      kind = 'date'\n"
                       "    elif isinstance(v, (int, float)): kind = 'number'\n"
                       "    elif v is None: kind = 'empty'\n"
                       "    else: kind = 'text'\n"
                       "    out[c.coordinate] = [kind, v, c.number_format]\n"
                       "json.dump(out, open(sys.argv[2], 'w'))\n");
    const std::string json = out_ + "/cells.json";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + path + "' '" + json + "'").c_str()), 0);
    const QJsonObject cells = QJsonDocument::fromJson(QByteArray::fromStdString(testenv::ReadFile(json))).object();
    const ExcelGridExport::CellFormats formats = ExcelGridExport::CellFormats::OfUser();
    const TADOQuery* q = Query(tag);
    int numbers = 0, dates = 0;
    for (size_t k = 0; k < columns.size(); ++k) {
      const TField* field = q->FindField(Grid(tag)->ColumnField(columns[k]));
      for (int r = 0; r < Grid(tag)->RowCount(); ++r) {
        const std::string address = std::string(1, static_cast<char>('A' + k)) + std::to_string(r + 6);
        const QJsonArray cell = cells.value(QString::fromStdString(address)).toArray();
        const std::string kind = cell.at(0).toString().toStdString();
        const std::string text = Grid(tag)->CellText(r, columns[k]).toStdString();
        if (!IsNumberOrDate(tag, r, columns[k])) {
          EXPECT_EQ(kind, text.empty() ? "empty" : "text") << address;
          if (!text.empty()) {
            EXPECT_EQ(cell.at(1).toString().toStdString(), text) << address;
          }
          continue;
        }
        const TFieldValue v = q->ValueAt(r, field->Index());
        if (field->DataType() == ftDateTime) {
          ++dates;
          const TDateTime date = field->DateTimeOf(v);
          EXPECT_EQ(kind, "date") << address;
          EXPECT_EQ(cell.at(1).toString().toStdString(), date.IsoText('T')) << address;
          EXPECT_EQ(cell.at(2).toString().toStdString(), date.HasTimeOfDay() ? formats.DateTime : formats.Date)
              << address;
        } else {
          ++numbers;
          EXPECT_EQ(kind, "number") << address << " " << text;
          EXPECT_DOUBLE_EQ(cell.at(1).toDouble(), field->FloatOf(v)) << address;
        }
      }
    }
    EXPECT_GT(numbers, 0);
    EXPECT_GT(dates, 0) << testenv::ReadFile(json).substr(0, 600);
  }

  std::string out_;
  std::unique_ptr<DialogAnswerer> dialogs_;
};

// CSV and HTML of both grids, with the first column and two others hidden: every row
// and every visible column in grid order, the dialog set up per format and grid.
TEST_F(ExportsTest, CsvAndHtmlHoldEveryRowAndVisibleColumnOfBothGrids) {
  LoadMonth(40, 9);
  ChooseColumns({0, 5, 26});  // "Job Submitted", "Job Id", "Job Blocked Reason" (blocked grid)
  for (int tag : {0, 1}) {
    SCOPED_TRACE(tag);
    const std::string stem = tag == 0 ? "printed" : "blocked";
    const std::string csv = out_ + "/" + stem + "-export.csv";
    const std::string html = out_ + "/" + stem + "-export.html";
    dialogs_->Answers = {csv, html};
    dialogs_->Seen.clear();
    CsvItem(tag)->trigger();
    EXPECT_EQ(Query(tag)->CurrentRow(), Query(tag)->RecordCount() - 1);  // left on the last record
    HtmlItem(tag)->trigger();
    EXPECT_EQ(Query(tag)->CurrentRow(), Query(tag)->RecordCount() - 1);

    ASSERT_EQ(dialogs_->Seen.size(), 2u);
    for (const SeenDialog& d : dialogs_->Seen) {
      EXPECT_EQ(fs::canonical(d.Folder), fs::canonical(AppEnv->ExportFolder));
      EXPECT_FALSE(d.AsksBeforeReplacing);
      EXPECT_TRUE(d.DefaultSuffix.isEmpty());
    }
    EXPECT_EQ(dialogs_->Seen[0].Name, stem + ".csv");
    EXPECT_EQ(dialogs_->Seen[0].Filters, QStringList{"Comma separated values files (*.csv)"});
    EXPECT_EQ(dialogs_->Seen[1].Name, stem + ".html");
    EXPECT_EQ(dialogs_->Seen[1].Filters, QStringList{"Hypertext documents files (*.html)"});

    const std::string csvText = testenv::ReadFile(csv);
    EXPECT_EQ(CsvRecords(csv), GridRecords(tag));
    EXPECT_NE(csvText.substr(0, 1), ",");
    EXPECT_EQ(csvText.substr(csvText.size() - 2), "\r\n");
    EXPECT_EQ(Lines(testenv::ReadFile(html)), ExpectedHtml(tag, FirstDate(tag)));
  }
  // The printed grid still shows "Job Blocked Reason"; the blocked one does not.
  EXPECT_NE(testenv::ReadFile(out_ + "/printed-export.html").find("Job Blocked Reason"), std::string::npos);
  EXPECT_EQ(testenv::ReadFile(out_ + "/blocked-export.html").find("Job Blocked Reason"), std::string::npos);
  EXPECT_EQ(dialogs_->OtherBoxes, 0);
}

// Values that the formats must carry: in the CSV a value with a comma, a quote or a
// line break is quoted (RFC 4180), so that a CSV reader gets every record whole with
// one field per visible column, and every other value stands as it is; the HTML shows
// markup as text and a C1 control as a reference, never as a Windows-1252 letter.
TEST_F(ExportsTest, SpecialValuesAreQuotedInCsvAndShownAsTextInHtml) {
  LoadMonth(5, 0);
  ChooseColumns({});
  const size_t visible = VisibleColumns(form_->dbgPrintedDocuments).size();
  dialogs_->Answers = {out_ + "/p.csv", out_ + "/p.html"};
  form_->CSV1->trigger();
  form_->HTMLFile1->trigger();
  const std::string csv = testenv::ReadFile(out_ + "/p.csv");
  const std::vector<std::vector<std::string>> records = CsvRecords(out_ + "/p.csv");
  EXPECT_EQ(records, GridRecords(0));
  ASSERT_EQ(records.size(), 10u);
  for (const auto& record : records) EXPECT_EQ(record.size(), visible);
  EXPECT_NE(csv.find(",anna,\"Budget, final\",2,"), std::string::npos) << "a comma: quoted; the rest bare";
  EXPECT_NE(csv.find(",\"two\nlines\","), std::string::npos);
  EXPECT_NE(csv.find(",\"<b>Tom & \"\"Jerry\"\"</b>\","), std::string::npos);
  EXPECT_NE(csv.find(",Notes\xC2\x85" "final,"), std::string::npos) << "nothing to quote";

  const std::string html = testenv::ReadFile(out_ + "/p.html");
  EXPECT_EQ(html.find("<b>Tom"), std::string::npos);
  EXPECT_NE(html.find("&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(html.find("&#28450; Gr\xFC\xDF" "e"), std::string::npos);
  EXPECT_NE(html.find("Notes&#133;final"), std::string::npos);
  EXPECT_EQ(std::count_if(html.begin(), html.end(),
                          [](char c) { return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0; }),
            0) << "no byte that iso-8859-1 leaves to Windows-1252";
  EXPECT_EQ(html.substr(html.size() - 9), "</html>\r\n");
}

// XML: every field of the query (hidden columns too) and every record; a name typed
// without extension is used as typed; an existing file is replaced without a question.
TEST_F(ExportsTest, XmlHoldsAllFieldsAndRecordsUnderTheTypedName) {
  LoadMonth(12, 3);
  ChooseColumns({0, 1, 2, 3});
  for (int tag : {0, 1}) {
    SCOPED_TRACE(tag);
    const std::string path = out_ + "/typed-" + std::to_string(tag);
    testenv::WriteFile(path, "an older file");
    dialogs_->Answers = {path};
    dialogs_->Seen.clear();
    XmlItem(tag)->trigger();
    ASSERT_EQ(dialogs_->Seen.size(), 1u);
    EXPECT_EQ(dialogs_->Seen[0].Name, tag == 0 ? "printed.xml" : "blocked.xml");
    EXPECT_EQ(dialogs_->Seen[0].Filters, QStringList{"XML Files (*.xml)"});
    EXPECT_FALSE(dialogs_->Seen[0].AsksBeforeReplacing);
    ASSERT_TRUE(fs::exists(path));

    QXmlStreamReader xml(QByteArray::fromStdString(testenv::ReadFile(path)));
    std::set<std::string> fields;
    int rows = 0;
    std::set<std::string> documents;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      if (xml.qualifiedName() == u"s:AttributeType") {
        const auto a = xml.attributes();
        fields.insert((a.hasAttribute("rs:name") ? a.value("rs:name") : a.value("name")).toString().toStdString());
      }
      if (xml.qualifiedName() == u"z:row") {
        ++rows;
        documents.insert(xml.attributes().value("pDocument").toString().toStdString());
      }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(static_cast<int>(fields.size()), JobColumns::ColumnCount);
    for (const char* hidden : {"Submitted", "pParameters", "Status", "dmNup", "QuotaKBytesUsed"})
      EXPECT_TRUE(fields.count(hidden)) << hidden;
    EXPECT_EQ(rows, Query(tag)->RecordCount());
    if (tag == 0) {
      EXPECT_TRUE(documents.count("<b>Tom & \"Jerry\"</b>"));
    }
  }
  EXPECT_EQ(dialogs_->OtherBoxes, 0);
}

// Cancelling any of the dialogs writes nothing and leaves a file of that name alone;
// a Tag that is neither grid's opens no dialog.
TEST_F(ExportsTest, CancelAndUnknownTagWriteNothing) {
  LoadMonth(3, 1);
  const std::string kept = AppEnv->ExportFolder + "/printed.csv";
  testenv::WriteFile(kept, "mine");
  for (QAction* item : {form_->XMLFile1, form_->CSV1, form_->HTMLFile1, form_->MenuItem4, form_->MenuItem6,
                        form_->MenuItem5}) {
    dialogs_->Answers = {""};
    item->trigger();
  }
  EXPECT_EQ(dialogs_->Seen.size(), 6u);
  EXPECT_EQ(testenv::ReadFile(kept), "mine");
  for (const char* name : {"printed.xml", "printed.html", "blocked.xml", "blocked.csv", "blocked.html"})
    EXPECT_FALSE(fs::exists(AppEnv->ExportFolder + "/" + name)) << name;

  QAction stray;
  stray.setData(7);
  dialogs_->Seen.clear();
  form_->OnExportAsCSV(&stray);
  EXPECT_TRUE(dialogs_->Seen.empty());
  EXPECT_EQ(form_->ExportDialog->nameFilters(), QStringList{"Comma separated values files (*.csv)"});
}

// A month without jobs: an empty CSV, a complete page without data rows that is
// dated 30 December 1899, an XML file without records.
TEST_F(ExportsTest, EmptyMonthGivesEmptyCsvAndACompletePage) {
  LoadMonth(0, 0);
  ChooseColumns({});
  dialogs_->Answers = {out_ + "/e.csv", out_ + "/e.html", out_ + "/e.xml"};
  form_->CSV1->trigger();
  form_->HTMLFile1->trigger();
  form_->XMLFile1->trigger();
  ASSERT_TRUE(fs::exists(out_ + "/e.csv"));
  EXPECT_EQ(fs::file_size(out_ + "/e.csv"), 0u);
  const auto page = Lines(testenv::ReadFile(out_ + "/e.html"));
  EXPECT_EQ(page, ExpectedHtml(0, TDateTime(0).ShortDateText()));
  EXPECT_EQ(page[20], "<p align=\"center\" class=\"style1\">" + TDateTime(0).ShortDateText() + "</p>");
  const std::string xml = testenv::ReadFile(out_ + "/e.xml");
  EXPECT_EQ(xml.find("<z:row"), std::string::npos);
  EXPECT_NE(xml.find("pDocument"), std::string::npos);
}

// Before a month is loaded the exports fail with the closed data set's error, which
// they pass on; nothing is left at the chosen path, and an older file there stays.
// A path that cannot be written fails the same way.
TEST_F(ExportsTest, FailuresRaiseAndLeaveNoFileBehind) {
  OpenForm();
  dialogs_ = std::make_unique<DialogAnswerer>();
  const std::string older = out_ + "/older.csv";
  testenv::WriteFile(older, "older");
  struct Case {
    void (TStatdeskMainForm::*handler)(QObject*);
    QAction* item;
    std::string path;
  };
  const std::vector<Case> cases = {{&TStatdeskMainForm::OnExportAsCSV, form_->CSV1, older},
                                   {&TStatdeskMainForm::OnExportToHTML, form_->MenuItem5, out_ + "/b.html"},
                                   {&TStatdeskMainForm::XMLFile1Click, form_->XMLFile1, out_ + "/p.xml"}};
  for (const Case& c : cases) {
    dialogs_->Answers = {c.path};
    try {
      (form_->*c.handler)(c.item);
      ADD_FAILURE() << c.path << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Cannot perform this operation on a closed dataset") << c.path;
    }
  }
  EXPECT_EQ(testenv::ReadFile(older), "older");
  EXPECT_FALSE(fs::exists(out_ + "/b.html"));
  EXPECT_FALSE(fs::exists(out_ + "/p.xml"));
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);
}

// A CSV or HTML file that cannot be created ends the export at once: no message, no
// error for the application's exception handling (the crash reporter), one debug-log
// line with the path and the system's reason. The XML save still raises.
TEST_F(ExportsTest, UnwritablePathEndsQuietlyWithALogLine) {
  LoadMonth(4, 0);
  TEurekaModuleOptions* crash = CurrentEurekaLogOptions();
  crash->SetOutputPath(out_);
  crash->SetExceptionDialogOptions(0);
  testenv::WriteFile(out_ + "/plain", "x");
  const std::string closed = out_ + "/closed";
  fs::create_directories(closed);
  ::chmod(closed.c_str(), 0555);
  struct Case {
    void (TStatdeskMainForm::*handler)(QObject*);
    QAction* item;
    std::string path;
    std::string line;  // the expected log line; empty: the export raises
  };
  std::vector<Case> cases = {
      {&TStatdeskMainForm::OnExportAsCSV, form_->CSV1, out_ + "/no-such-folder/p.csv",
       "TStatdeskMainForm::OnExportAsCSV failed. Message = Cannot write the file \"" + out_ +
           "/no-such-folder/p.csv\": No such file or directory"},
      {&TStatdeskMainForm::OnExportToHTML, form_->HTMLFile1, out_ + "/plain/p.html",
       "TStatdeskMainForm::OnExportToHTML failed. Message = Cannot write the file \"" + out_ +
           "/plain/p.html\": Not a directory"},
      {&TStatdeskMainForm::XMLFile1Click, form_->XMLFile1, out_ + "/no-such-folder/p.xml", ""}};
  // Permission bits stop no one running as root.
  if (::geteuid() != 0)
    cases.push_back({&TStatdeskMainForm::OnExportAsCSV, form_->CSV1, closed + "/p.csv",
                     "TStatdeskMainForm::OnExportAsCSV failed. Message = Cannot write the file \"" + closed +
                         "/p.csv\": Permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    dialogs_->Answers = {c.path};
    const size_t logLines = NewLogLines().size();
    bool raised = false;
    try {
      (form_->*c.handler)(c.item);
    } catch (...) {
      raised = true;
      HandleApplicationException(std::current_exception());  // as the event dispatch does
    }
    EXPECT_EQ(raised, c.line.empty());
    EXPECT_FALSE(fs::exists(c.path));
    const std::vector<std::string> lines = NewLogLines();
    if (!c.line.empty()) {
      ASSERT_EQ(lines.size(), logLines + 1);
      EXPECT_EQ(lines.back(), c.line);
    }
  }
  EXPECT_EQ(dialogs_->OtherBoxes, 0);
  EXPECT_TRUE(boxes_->Seen.empty());
  std::vector<std::string> crashFiles;
  for (const auto& e : fs::directory_iterator(out_))
    if (e.path().extension() == ".elf") crashFiles.push_back(e.path().filename().string());
  EXPECT_EQ(crashFiles.size(), 1u) << "only the XML save reaches the crash reporter";
  ::chmod(closed.c_str(), 0755);
  crash->SetExceptionDialogOptions(1);
  crash->SetOutputPath("");
}

// A file-size limit on this process for one scope, with SIGXFSZ ignored meanwhile, so
// that a write beyond it fails with EFBIG as a full disk fails with ENOSPC.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// An XML save that fails while writing, after its first MiB: the error reaches the
// application's handling of exceptions once, as every error of the XML save does, no
// file is left at the path or beside it, and the console goes on: the same export
// afterwards writes the file.
TEST_F(ExportsTest, AnXmlWriteErrorReachesTheHandlerOnceAndLeavesNoFile) {
  LoadGeneratedMonth(3000, 10);
  const std::string crashDir = testenv::MakeDir("xml-crash");
  TEurekaModuleOptions* crash = CurrentEurekaLogOptions();
  crash->SetOutputPath(crashDir);
  crash->SetExceptionDialogOptions(0);
  const std::string folder = out_ + "/xml";
  fs::create_directories(folder);
  const std::string path = folder + "/printed.xml";
  dialogs_->Answers = {path};
  int raised = 0;
  std::exception_ptr error;
  {
    FileSizeLimit limit(3 << 19);  // 1.5 MiB
    try {
      form_->XMLFile1Click(form_->XMLFile1);
    } catch (...) {
      ++raised;
      error = std::current_exception();
    }
  }
  ASSERT_EQ(raised, 1);
  HandleApplicationException(error);  // as the event dispatch does
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), path + ": the XML file cannot be written (File too large)");
  }
  EXPECT_TRUE(fs::is_empty(folder)) << "neither the file nor a partial one is left";
  std::string log;
  for (const auto& e : fs::directory_iterator(crashDir))
    if (e.path().extension() == ".elf") log += testenv::ReadFile(e.path().string());
  EXPECT_EQ(Occurrences(log, "File too large"), 1) << log.substr(0, 2000);

  EXPECT_TRUE(form_->isVisible());
  dialogs_->Answers = {path};
  form_->XMLFile1->trigger();
  EXPECT_GT(fs::file_size(path), size_t{3} << 19);
  crash->SetExceptionDialogOptions(1);
  crash->SetOutputPath("");
}

// A full disk: every export tells the system's reason ("No space left on device"), the
// CSV and HTML exports in their log line, the XML and Excel saves in the error they
// raise; nothing is left on the disk.
TEST_F(ExportsTest, AFullDiskIsToldWithTheSystemsReason) {
  SmallDisk disk(256 << 10);
  if (disk.Path().empty()) GTEST_SKIP() << disk.Why();
  LoadGeneratedMonth(3000, 10);
  ChooseColumns({});
  const std::string reason = "No space left on device";
  for (const auto& [item, name] : {std::pair{form_->CSV1, "p.csv"}, std::pair{form_->HTMLFile1, "p.html"}}) {
    const std::string path = disk.Path() + "/" + name;
    dialogs_->Answers = {path};
    item->trigger();
    const std::vector<std::string> lines = NewLogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Cannot write the file \"" + path + "\": " + reason), std::string::npos)
        << lines.back();
  }
  for (const auto& [export_, name] :
       {std::pair<std::function<void()>, const char*>{[this] { form_->XMLFile1Click(form_->XMLFile1); }, "p.xml"},
        std::pair<std::function<void()>, const char*>{[] { ExportForm->ExportPrintedToExcel(); }, "p.xlsx"}}) {
    const std::string path = disk.Path() + "/" + name;
    dialogs_->Answers = {path};
    try {
      export_();
      ADD_FAILURE() << name << " was written";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(reason), std::string::npos) << e.Message();
    }
  }
  EXPECT_TRUE(fs::is_empty(disk.Path()));
  EXPECT_TRUE(boxes_->Seen.empty());
}

// ---------------------------------------------------------------------------------------
// Excel

// With every chooser item ticked: the report head, a header row of 24 columns A to X
// without the columns that never go to a workbook, and every row of the grid; the
// grids show the user's columns again afterwards.
TEST_F(ExportsTest, ExcelWorkbookHoldsTheHeadTheHeaderAndEveryRow) {
  LoadMonth(30, 6);
  ChooseColumns({});
  for (int tag : {0, 1}) {
    SCOPED_TRACE(tag);
    const std::string path = out_ + "/book-" + std::to_string(tag) + ".xlsx";
    const std::vector<int> columns = VisibleColumns(Grid(tag), kExcelHidden);
    ASSERT_EQ(columns.size(), 24u);
    dialogs_->Answers = {path};
    dialogs_->Seen.clear();
    (tag == 0 ? form_->MicrosoftExcelPrinted : form_->MicrosoftExcelBlocked)->trigger();
    ASSERT_EQ(dialogs_->Seen.size(), 1u);
    EXPECT_EQ(dialogs_->Seen[0].Name, "Book1.xlsx");
    EXPECT_TRUE(boxes_->Seen.empty());
    EXPECT_EQ(Query(tag)->CurrentRow(), Query(tag)->RecordCount() - 1);
    // The four chooser columns that the export hid are back.
    for (int c : {8, 9, 10, 12}) EXPECT_TRUE(Grid(tag)->ColumnVisible(c)) << c;
    for (int c : {11, 13, 14, 36}) EXPECT_FALSE(Grid(tag)->ColumnVisible(c)) << c;

    const auto sheets = XlsxReader::Read(path);
    ASSERT_EQ(sheets.size(), 1u);
    const XlsxSheet& s = sheets[0];
    EXPECT_EQ(s.Text("A1"), AppEnv->SoftwareName + " Report");
    EXPECT_EQ(s.At("A1")->FontSize, 14);
    EXPECT_TRUE(s.At("A1")->Bold);
    EXPECT_EQ(s.Text("A2"), tag == 0 ? "(Printed documents)" : "(Blocked documents)");
    EXPECT_EQ(s.At("A2")->FontSize, 12);
    EXPECT_EQ(s.Text("A3"), "(" + FirstDate(tag) + ")");
    EXPECT_EQ(s.Text("A4"), "");
    EXPECT_EQ(s.Columns, 24);
    EXPECT_EQ(s.Rows, 5 + Grid(tag)->RowCount());
    for (size_t k = 0; k < columns.size(); ++k) {
      const std::string letter(1, static_cast<char>('A' + k));
      const XlsxCell* title = s.At(letter + "5");
      ASSERT_NE(title, nullptr) << letter;
      EXPECT_EQ(title->Text, Grid(tag)->ColumnTitle(columns[k]).toStdString());
      EXPECT_TRUE(title->Bold);
      EXPECT_EQ(title->Left + title->Right + title->Top + title->Bottom, "mediummediummediummedium");
      // Fitted to the title (9 to 19 characters), not to the data below it.
      ASSERT_EQ(s.ColumnWidths.count(static_cast<int>(k)), 1u);
      EXPECT_LT(s.ColumnWidths.at(static_cast<int>(k)), title->Text.size() * 1.2 + 2) << title->Text;
      for (int r = 0; r < Grid(tag)->RowCount(); ++r) {
        const std::string address = letter + std::to_string(r + 6);
        const std::string expected = Grid(tag)->CellText(r, columns[k]).toStdString();
        const XlsxCell* cell = s.At(address);
        if (!cell) {
          ADD_FAILURE() << address << " missing";
          continue;
        }
        if (!IsNumberOrDate(tag, r, columns[k])) {
          EXPECT_EQ(cell->Text, expected) << address;
        }
        EXPECT_EQ(cell->Bottom, "thin") << address;
      }
    }
    for (const char* gone : {"Notify Name", "Spool Datatype", "Print Processor", "Driver Name"})
      for (const auto& [address, cell] : s.Cells) EXPECT_NE(cell.Text, std::string(gone)) << address;
  }
}

// Recorded texts of the progress box each time it paints its message, and whether a
// file dialog was still on the screen when it painted the save's text.
class PaintedTexts : public QObject {
 public:
  PaintedTexts() { frmMsgBox->lblMessage->installEventFilter(this); }
  ~PaintedTexts() override { frmMsgBox->lblMessage->removeEventFilter(this); }
  std::vector<std::string> Texts;
  bool DialogBesideSaving = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && frmMsgBox->isVisible() &&
        frmMsgBox->lblCaption->text() == TExportForm::kProgressCaption) {
      Texts.push_back(frmMsgBox->lblMessage->text().toStdString());
      if (Texts.back() == TExportForm::kSavingText)
        for (QWidget* w : QApplication::topLevelWidgets())
          DialogBesideSaving = DialogBesideSaving || (qobject_cast<QFileDialog*>(w) && w->isVisible());
    }
    return false;
  }
};

// A month as the server keeps it (dates in date fields): numbers of number fields are
// number cells, dates are date cells in the grid's format, the rest stays text, as a
// spreadsheet program reads it. The progress box paints the row count while the sheet
// fills and is gone when the save prompt comes.
TEST_F(ExportsTest, ExcelCellsAreNumbersAndDatesAsTheGridShowsThem) {
  LoadGeneratedMonth(2500, 30);
  ChooseColumns({});
  bool boxUpAtPrompt = true;
  dialogs_->OnDialog = [&] { boxUpAtPrompt = frmMsgBox->isVisible(); };
  for (int tag : {0, 1}) {
    SCOPED_TRACE(tag);
    const std::string path = out_ + "/typed-" + std::to_string(tag) + ".xlsx";
    const std::vector<int> columns = VisibleColumns(Grid(tag), kExcelHidden);
    dialogs_->Answers = {path};
    PaintedTexts painted;
    (tag == 0 ? form_->MicrosoftExcelPrinted : form_->MicrosoftExcelBlocked)->trigger();
    EXPECT_TRUE(boxes_->Seen.empty());
    EXPECT_FALSE(boxUpAtPrompt);
    const int rows = Grid(tag)->RowCount();
    ASSERT_FALSE(painted.Texts.empty());
    EXPECT_EQ(painted.Texts.front(), TExportForm::ProgressText(0, rows));
    if (tag == 0) {
      EXPECT_NE(std::find(painted.Texts.begin(), painted.Texts.end(), TExportForm::ProgressText(2000, rows)),
                painted.Texts.end());
    }
    // The Save As prompt is gone and the box says that the workbook is being saved.
    ASSERT_GE(painted.Texts.size(), 2u);
    EXPECT_EQ(painted.Texts[painted.Texts.size() - 2], TExportForm::ProgressText(rows, rows));
    EXPECT_EQ(painted.Texts.back(), TExportForm::kSavingText);
    EXPECT_FALSE(painted.DialogBesideSaving);
    EXPECT_FALSE(frmMsgBox->isVisible());
    ExpectCellTypes(tag, path, columns);
  }
}

// The text LibreOffice shows of a workbook, through its rendering as PDF; "" with a
// message in *why when soffice or pdftotext is not installed or fails.
std::string LibreOfficeText(const std::string& book, const std::string& work, std::string* why) {
  for (const char* tool : {"/usr/bin/soffice", "/usr/bin/pdftotext"})
    if (::access(tool, X_OK) != 0) {
      *why = std::string(tool) + " is not installed (scripts/setup installs it)";
      return "";
    }
  const std::string profile = work + "/lo-profile";
  const std::string command = "cd '" + work + "' && timeout 120 /usr/bin/soffice -env:UserInstallation=file://" +
                              profile + " --headless --norestore --convert-to pdf --outdir '" + work + "' '" + book +
                              "' >/dev/null 2>&1";
  const std::string pdf = work + "/" + fs::path(book).stem().string() + ".pdf";
  if (std::system(command.c_str()) != 0 || !fs::exists(pdf)) {
    *why = "soffice did not convert " + book;
    return "";
  }
  const std::string text = work + "/book.txt";
  if (std::system(("/usr/bin/pdftotext -layout '" + pdf + "' '" + text + "'").c_str()) != 0) {
    *why = "pdftotext did not read " + pdf;
    return "";
  }
  return testenv::ReadFile(text);
}

// A date column ("Job Submitted") is as wide as its dates need, not only as its title:
// every date shows in LibreOffice, no "###". The other columns keep their title's width.
TEST_F(ExportsTest, ExcelDateColumnsAreWideEnoughForTheirDates) {
  LoadGeneratedMonth(40, 5);
  ChooseColumns({});
  const std::string path = out_ + "/dates.xlsx";
  dialogs_->Answers = {path};
  form_->MicrosoftExcelPrinted->trigger();
  ASSERT_TRUE(fs::exists(path));
  const auto sheets = XlsxReader::Read(path);
  ASSERT_EQ(sheets.size(), 1u);
  const XlsxSheet& s = sheets[0];
  ASSERT_EQ(s.Text("A5"), "Job Submitted");
  ASSERT_TRUE(IsNumberOrDate(0, 0, 0)) << "the month keeps dates in a date field";
  size_t longest = 0;
  for (int r = 0; r < Grid(0)->RowCount(); ++r)
    longest = std::max<size_t>(longest, Grid(0)->CellText(r, 0).size());
  ASSERT_EQ(s.ColumnWidths.count(0), 1u);
  EXPECT_GE(s.ColumnWidths.at(0), static_cast<double>(longest) + 1) << Grid(0)->CellText(0, 0).toStdString();
  ASSERT_EQ(s.Text("B5"), "Job Owner");
  EXPECT_LT(s.ColumnWidths.at(1), 9 * 1.2 + 2) << "a text column keeps its title's width";

  std::string why;
  const std::string shown = LibreOfficeText(path, testenv::MakeDir("libreoffice"), &why);
  if (shown.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(shown.find("###"), std::string::npos) << shown.substr(0, 3000);
  EXPECT_NE(shown.find(Grid(0)->CellText(0, 0).toStdString()), std::string::npos) << shown.substr(0, 3000);
}

// Without a loaded month the fill fails: the "OLE Error!" box, no save prompt, and
// the grids keep the user's columns. A month without jobs gives the head and the
// header, dated 30 December 1899; cancelling the prompt writes nothing.
TEST_F(ExportsTest, ExcelFailureShowsTheBoxAndEmptyMonthGivesHeadAndHeader) {
  OpenForm();
  dialogs_ = std::make_unique<DialogAnswerer>();
  ChooseColumns({9});
  // The item is disabled without a month: the handler itself.
  form_->MicrosoftExcelPrintedClick(form_->MicrosoftExcelPrinted);
  ASSERT_EQ(boxes_->Seen.size(), 1u);
  EXPECT_EQ(boxes_->Seen[0].Caption, "OLE Error!");
  EXPECT_EQ(boxes_->Seen[0].Message, "Error connecting to Microsoft Excel!");
  EXPECT_TRUE(dialogs_->Seen.empty());
  EXPECT_TRUE(form_->dbgPrintedDocuments->ColumnVisible(8));
  EXPECT_FALSE(form_->dbgPrintedDocuments->ColumnVisible(9));
  EXPECT_TRUE(form_->dbgPrintedDocuments->ColumnVisible(10));
  CloseForm();

  boxes_->Seen.clear();
  LoadMonth(0, 0);
  ChooseColumns({});
  const std::string path = out_ + "/empty.xlsx";
  dialogs_->Answers = {path, ""};
  form_->MicrosoftExcelBlocked->trigger();
  EXPECT_TRUE(boxes_->Seen.empty());
  const auto sheets = XlsxReader::Read(path);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].Text("A3"), "(" + TDateTime(0).ShortDateText() + ")");
  EXPECT_EQ(sheets[0].Text("X5"), "Costs");
  EXPECT_EQ(sheets[0].Rows, 5);

  form_->MicrosoftExcelPrinted->trigger();  // answered with a cancel
  EXPECT_EQ(dialogs_->Seen.size(), 2u);
  EXPECT_TRUE(boxes_->Seen.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);
}

}  // namespace
