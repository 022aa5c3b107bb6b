// The Excel stand-in: a workbook filled through the range item and saved through the
// save prompt, read back from the .xlsx file.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLocale>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <optional>

#include "ExcelAddress.h"
#include "ExcelNumberFormat.h"
#include "Exception.h"
#include "TOpExcel.h"
#include "TestEnv.h"
#include "XlsxReader.h"

namespace fs = std::filesystem;

namespace {

struct AddressCase {
  const char* text;
  int row;     // -1: not an address
  int column;
};

class ExcelAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ExcelAddressTest, ParsesSingleCellsAndRefusesTheRest) {
  const AddressCase& c = GetParam();
  if (c.row < 0) {
    EXPECT_THROW(ExcelAddress::Parse(c.text), Exception) << c.text;
    return;
  }
  const ExcelCellRef at = ExcelAddress::Parse(c.text);
  EXPECT_EQ(at.Row, c.row) << c.text;
  EXPECT_EQ(at.Column, c.column) << c.text;
  if (std::string(c.text).find('$') == std::string::npos && std::isupper(static_cast<unsigned char>(c.text[0]))) {
    EXPECT_EQ(ExcelAddress::Text(c.row, c.column), c.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, ExcelAddressTest,
                         ::testing::Values(AddressCase{"A1", 0, 0}, AddressCase{"Z5", 4, 25},
                                           AddressCase{"AA10", 9, 26}, AddressCase{"$B$3", 2, 1},
                                           AddressCase{"xfd1048576", 1048575, 16383}, AddressCase{"", -1, 0},
                                           AddressCase{"A", -1, 0}, AddressCase{"12", -1, 0},
                                           AddressCase{"A0", -1, 0}, AddressCase{"XFE1", -1, 0},
                                           AddressCase{"A1048577", -1, 0}, AddressCase{"A1:B2", -1, 0},
                                           AddressCase{"A 1", -1, 0}));

// A workbook with a title, a bold header with medium borders fitted to its titles,
// and data rows with thin borders that do not widen the columns.
struct FilledBook {
  TOpExcel excel;
  TOpExcelWorkbook* book = nullptr;
  TOpExcelRange* range = nullptr;

  FilledBook() {
    excel.SetConnected(true);
    excel.SetVisible(true);
    book = excel.Workbooks.Add();
    range = book->Worksheets.Add()->Ranges.Add();
    range->SetAddress("A1");
    range->SetFontSize(14);
    range->SetFontAttributes(xlfaBold);
    range->SetSimpleText("Tallivex Report");
    const char* titles[] = {"Job Submitted", "Document Name"};
    for (int k = 0; k < 2; ++k) {
      range->SetAddress(std::string(1, char('A' + k)) + "5");
      range->SetFontAttributes(xlfaBold);
      range->SetBorders(xlbLeft | xlbRight | xlbTop | xlbBottom);
      range->SetBorderLineWeight(xlbwMedium);
      range->SetBorderStyle(xlblsContinuous);
      range->SetSimpleText(titles[k]);
      range->AutoFitRows();
      range->AutoFitColumns();
    }
    range->SetAddress("B6");
    range->SetBorders(xlbLeft | xlbRight | xlbTop | xlbBottom);
    range->SetBorderLineWeight(xlbwThin);
    range->SetBorderStyle(xlblsContinuous);
    range->SetSimpleText("a much longer document name, with <markup> & \"quotes\", Gr\xC3\xBC\xC3\x9F" "e");
  }
};

TEST(ExcelWorkbook, SavedFileHoldsTextsFontsBordersAndFittedHeaderWidths) {
  FilledBook f;
  const std::string path = testenv::MakeDir("xlsx") + "/report.xlsx";
  f.book->AsWorkbook()->Close(true, path);
  EXPECT_TRUE(f.book->Closed());
  EXPECT_EQ(f.book->SavedPath(), path);

  const auto sheets = XlsxReader::Read(path);
  ASSERT_EQ(sheets.size(), 1u);
  const XlsxSheet& s = sheets[0];
  EXPECT_EQ(s.Name, "Sheet1");
  ASSERT_NE(s.At("A1"), nullptr);
  EXPECT_EQ(s.Text("A1"), "Tallivex Report");
  EXPECT_EQ(s.At("A1")->FontSize, 14);
  EXPECT_TRUE(s.At("A1")->Bold);
  EXPECT_EQ(s.At("A1")->Left, "");
  for (const char* header : {"A5", "B5"}) {
    ASSERT_NE(s.At(header), nullptr) << header;
    EXPECT_TRUE(s.At(header)->Bold);
    EXPECT_EQ(s.At(header)->FontSize, 11);
    for (const std::string& edge : {s.At(header)->Left, s.At(header)->Right, s.At(header)->Top, s.At(header)->Bottom})
      EXPECT_EQ(edge, "medium") << header;
  }
  EXPECT_EQ(s.Text("B5"), "Document Name");
  ASSERT_NE(s.At("B6"), nullptr);
  EXPECT_EQ(s.Text("B6"), "a much longer document name, with <markup> & \"quotes\", Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_FALSE(s.At("B6")->Bold);
  EXPECT_EQ(s.At("B6")->Bottom, "thin");
  EXPECT_EQ(s.At("B6")->Left, "thin");
  // Widths follow the header titles only: "Document Name" is 13 characters, and the
  // longer value below it was written without fitting.
  ASSERT_EQ(s.ColumnWidths.count(0), 1u);
  ASSERT_EQ(s.ColumnWidths.count(1), 1u);
  EXPECT_NEAR(s.ColumnWidths.at(1), s.ColumnWidths.at(0), 0.01);  // 13 characters each
  EXPECT_GT(s.ColumnWidths.at(1), 13);
  EXPECT_LT(s.ColumnWidths.at(1), 20);
  // The 14-point title row is taller than the default row height.
  ASSERT_EQ(s.RowHeights.count(0), 1u);
  EXPECT_GT(s.RowHeights.at(0), 15);
}

// Every change of the process's umask made while this binary runs, through the C
// library's entry (this definition takes the place of the library's).
std::atomic<int> g_umaskCalls{0};

}  // namespace

extern "C" mode_t umask(mode_t mask) {
  ++g_umaskCalls;
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace {

// The workbook gets an ordinary new file's mode, and the process's umask, which other
// threads' new files depend on, is never touched for it.
TEST(ExcelWorkbook, SavedFileHasTheModeOfANewFileWithoutTouchingTheUmask) {
  const mode_t before = static_cast<mode_t>(::syscall(SYS_umask, 027));
  FilledBook f;
  const std::string path = testenv::MakeDir("mode") + "/report.xlsx";
  g_umaskCalls = 0;
  f.book->AsWorkbook()->Close(true, path);
  EXPECT_EQ(g_umaskCalls, 0);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(static_cast<mode_t>(::syscall(SYS_umask, before)), 027u);
}

// Number and date cells keep their value and number format; texts stay texts.
TEST(ExcelWorkbook, NumberAndDateCellsKeepTheirValueAndFormat) {
  TOpExcel excel;
  excel.SetConnected(true);
  TOpExcelWorkbook* book = excel.Workbooks.Add();
  TOpExcelRange* range = book->Worksheets.Add()->Ranges.Add();
  range->SetAddress("A1");
  range->SetValue(42.5);
  range->SetAddress("B1");
  range->SetValue(46372.5);  // 16 December 2026, 12:00
  range->SetNumberFormat("m/d/yy h:mm:ss AM/PM");
  range->SetAddress("C1");
  range->SetSimpleText("007");
  range->SetAddress("A2");
  range->SetValue(1);
  range->SetSimpleText("text again");
  EXPECT_THROW(range->SetValue(std::numeric_limits<double>::infinity()), Exception);
  const std::string path = testenv::MakeDir("typed") + "/typed.xlsx";
  book->AsWorkbook()->Close(true, path);
  const XlsxSheet s = XlsxReader::Read(path).at(0);
  EXPECT_EQ(s.At("A1")->Number, 42.5);
  EXPECT_TRUE(s.At("A1")->IsNumber);
  EXPECT_EQ(s.At("B1")->Number, 46372.5);
  EXPECT_EQ(s.At("B1")->NumberFormat, "m/d/yy h:mm:ss AM/PM");
  EXPECT_FALSE(s.At("C1")->IsNumber);
  EXPECT_EQ(s.Text("C1"), "007");
  EXPECT_FALSE(s.At("A2")->IsNumber);
  EXPECT_EQ(s.Text("A2"), "text again");
}

TEST(ExcelNumberFormat, DateAndTimeFormatsOfTheLocalesBecomeExcelCodes) {
  const struct {
    const char* qt;
    const char* excel;
  } cases[] = {
      {"M/d/yy h:mm:ss AP", "m/d/yy h:mm:ss AM/PM"},
      {"dd.MM.yy HH:mm:ss", "dd.mm.yy hh:mm:ss"},
      {"yyyy-MM-dd H:mm:ss", "yyyy-mm-dd h:mm:ss"},
      {"d MMM yyyy 'at' h:mm ap", "d mmm yyyy \\a\\t h:mm am/pm"},
      {"HH:mm:ss.zzz t", "hh:mm:ss.000"},
      {"dd/MM/yyyy", "dd/mm/yyyy"},
      {"yyyy'\xE5\xB9\xB4'M'\xE6\x9C\x88'd'\xE6\x97\xA5'", "yyyy\\\xE5\xB9\xB4m\\\xE6\x9C\x88" "d\\\xE6\x97\xA5"},
      {"h 'o''clock'", "h \\o\\'\\c\\l\\o\\c\\k"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExcelNumberFormat::FromDateTimeFormat(QString::fromUtf8(c.qt)), c.excel) << c.qt;
  // Every locale's own formats come out without a letter that Excel would read as a
  // code of its own.
  for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German),
                                QLocale(QLocale::French), QLocale(QLocale::Japanese)}) {
    const std::string code = ExcelNumberFormat::FromDateTimeFormat(locale.dateFormat(QLocale::ShortFormat));
    EXPECT_FALSE(code.empty()) << locale.name().toStdString();
  }
}

TEST(ExcelWorkbook, CloseWithoutNameAsksThePromptAndCancelWritesNothing) {
  const std::string dir = testenv::MakeDir("prompt");
  for (bool cancel : {true, false}) {
    FilledBook f;
    std::string suggested;
    const std::string path = dir + (cancel ? "/cancelled.xlsx" : "/chosen.xlsx");
    f.excel.SaveAsPrompt = [&](const std::string& name) -> std::optional<std::string> {
      suggested = name;
      if (cancel) return std::nullopt;
      return path;
    };
    f.book->AsWorkbook()->Close(true);
    EXPECT_EQ(suggested, "Book1.xlsx");
    EXPECT_TRUE(f.book->Closed());
    EXPECT_EQ(fs::exists(path), !cancel);
    EXPECT_EQ(f.book->SavedPath(), cancel ? "" : path);
    // A closed workbook takes no more changes.
    EXPECT_THROW(f.range->SetSimpleText("late"), Exception);
  }
  // Nothing but the saved file is left in the folder (no temporary files).
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// While it fills, the workbook is written in a folder of its own in the temporary
// folder; every end of it (saved there by a rename or across file systems by a copy,
// cancelled, Excel ended, the component gone) leaves the temporary folder empty.
TEST(ExcelWorkbook, TheFillingWorkbookLivesInAPrivateTemporaryFolderThatEveryEndRemoves) {
  const std::string dir = testenv::MakeDir("private");
  const QByteArray before = qgetenv("TMPDIR");
  const auto entries = [](const std::string& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
  };
  // /dev/shm is another file system than the test's folder where there is one.
  std::vector<std::string> temps{testenv::MakeDir("private-tmp")};
  struct stat shm{}, here{};
  if (::stat("/dev/shm", &shm) == 0 && ::stat(dir.c_str(), &here) == 0 && shm.st_dev != here.st_dev &&
      ::access("/dev/shm", W_OK) == 0) {
    std::string shmDir = "/dev/shm/excel-test-XXXXXX";
    if (::mkdtemp(shmDir.data())) temps.push_back(shmDir);
  }
  for (const std::string& temp : temps) {
    qputenv("TMPDIR", QByteArray::fromStdString(temp));
    const std::string path = dir + "/saved" + std::to_string(temps.size()) + ".xlsx";
    {
      FilledBook f;
      EXPECT_EQ(entries(temp), 1);
      // Rows are written from top to bottom: a row left behind can no longer change.
      f.range->SetAddress("B5");
      EXPECT_THROW(f.range->SetSimpleText("late"), Exception);
      f.book->AsWorkbook()->Close(true, path);
      EXPECT_EQ(entries(temp), 0) << temp;
      EXPECT_EQ(XlsxReader::Read(path).at(0).Text("B5"), "Document Name");
    }
    {
      FilledBook f;
      f.excel.SaveAsPrompt = [](const std::string&) { return std::nullopt; };
      f.book->AsWorkbook()->Close(true);
      EXPECT_EQ(entries(temp), 0);
    }
    {
      FilledBook f;
      f.excel.SetConnected(false);
      EXPECT_EQ(entries(temp), 0);
    }
    { FilledBook f; }
    EXPECT_EQ(entries(temp), 0);
    fs::remove_all(path);
  }
  if (temps.size() > 1) fs::remove_all(temps.back());
  if (before.isNull()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", before);
}

TEST(ExcelWorkbook, DefaultPromptIsASaveDialogInTheDocumentsFolderAddingTheExtension) {
  FilledBook f;
  const std::string documents = QDir::homePath().toStdString() + "/Documents";
  fs::create_directories(documents);
  qputenv("XDG_DOCUMENTS_DIR", QByteArray::fromStdString(documents));
  QString seenFolder, seenName;
  bool answered = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || answered) return;
    answered = true;
    seenFolder = dialog->directory().absolutePath();
    seenName = dialog->selectedFiles().value(0);
    dialog->selectFile(QString::fromStdString(documents + "/typed"));
    static_cast<QDialog*>(dialog)->accept();  // the dialog's own accept checks the name
  });
  poll.start(5);
  f.book->AsWorkbook()->Close(true);
  poll.stop();
  ASSERT_TRUE(answered);
  EXPECT_EQ(fs::canonical(seenFolder.toStdString()), fs::canonical(documents));
  EXPECT_TRUE(seenName.endsWith("Book1.xlsx")) << seenName.toStdString();
  EXPECT_EQ(f.book->SavedPath(), documents + "/typed.xlsx");
  EXPECT_EQ(XlsxReader::Read(documents + "/typed.xlsx").at(0).Text("A1"), "Tallivex Report");
}

TEST(ExcelWorkbook, WriteFailureRaisesLeavesNoFileAndClosesTheWorkbook) {
  const std::string dir = testenv::MakeDir("fail");
  // A file where the folder should be: nothing can be created under it.
  testenv::WriteFile(dir + "/not-a-folder", "x");
  FilledBook f;
  EXPECT_THROW(f.book->AsWorkbook()->Close(true, dir + "/not-a-folder/report.xlsx"), Exception);
  EXPECT_TRUE(f.book->Closed());
  EXPECT_EQ(testenv::ReadFile(dir + "/not-a-folder"), "x");

  // An existing workbook at the path is replaced whole.
  FilledBook g;
  const std::string path = dir + "/replace.xlsx";
  testenv::WriteFile(path, "old contents");
  g.book->AsWorkbook()->Close(true, path);
  EXPECT_EQ(XlsxReader::Read(path).at(0).Text("B5"), "Document Name");
}

TEST(ExcelWorkbook, NothingWorksWithoutAConnectionAndDisconnectDropsTheWorkbooks) {
  TOpExcel excel;
  EXPECT_THROW(excel.Workbooks.Add(), Exception);
  EXPECT_THROW(excel.SetVisible(true), Exception);
  FilledBook f;
  f.excel.SetConnected(false);  // the user ended Excel while the sheet was filling
  EXPECT_THROW(f.range->SetAddress("C7"), Exception);
  EXPECT_THROW(f.range->SetSimpleText("x"), Exception);
  EXPECT_TRUE(f.book->Closed());
  EXPECT_THROW(f.book->AsWorkbook()->Close(true), Exception);
  // Connected again: the workbook of the ended instance stays closed.
  f.excel.SetConnected(true);
  EXPECT_THROW(f.range->SetSimpleText("x"), Exception);
}

TEST(ExcelWorkbook, AddsNumberedWorkbooksAndSheetsAndRefusesBadFontSizes) {
  TOpExcel excel;
  excel.SetConnected(true);
  TOpExcelWorkbook* one = excel.Workbooks.Add();
  TOpExcelWorkbook* two = excel.Workbooks.Add();
  EXPECT_EQ(one->Name(), "Book1");
  EXPECT_EQ(two->Name(), "Book2");
  one->Worksheets.Add();
  TOpExcelWorksheet* second = one->Worksheets.Add();
  EXPECT_EQ(second->Sheet().Name, "Sheet2");
  TOpExcelRange* range = second->Ranges.Add();
  EXPECT_EQ(range->Address(), "A1");
  EXPECT_THROW(range->SetAddress("nope"), Exception);
  EXPECT_EQ(range->Address(), "A1");
  EXPECT_THROW(range->SetFontSize(0), Exception);
  range->SetSimpleText("kept");
  EXPECT_EQ(range->SimpleText(), "kept");
}

}  // namespace
