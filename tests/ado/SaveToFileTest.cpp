// The XML save, read back with an XML parser and checked field by field.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>

#include "AdoTestData.h"
#include "DemoMonthGenerator.h"
#include "Exception.h"
#include "TADOQuery.h"
#include "TestEnv.h"

namespace {

// Namespace URIs that Parse compares with each element's namespaceUri(): kS marks the schema
// elements AttributeType and datatype, kDt holds datatype's type and maxLength attributes, kRs
// holds the rowset attributes and the data element, and kZ marks the row elements.
const QString kS = "uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882";
const QString kDt = "uuid:C2F41010-65B3-11d1-A29F-00AA00C14882";
const QString kRs = "urn:schemas-microsoft-com:rowset";
const QString kZ = "#RowsetSchema";

// One AttributeType read back. attr is the XML attribute name that keys the row maps, while name
// is the column's real name. A missing attribute leaves number and maxLength at 0 and nullable
// false, because toInt() of an empty value gives 0.
struct SavedColumn {
  QString attr, name, type;
  int number = 0;
  bool nullable = false;
  int maxLength = 0;
};

struct Saved {
  std::vector<SavedColumn> columns;
  // A null cell has no key at all, so find() on its attr returns end().
  std::vector<std::map<QString, QString>> rows;  // by attribute name
};

// Streams the file once. Each AttributeType pushes a column, and the datatype element that follows
// fills the most recently pushed column, so the code relies on every datatype coming after its own
// AttributeType. Rows count only inside the data element.
Saved Parse(const std::string& path) {
  QFile f(QString::fromStdString(path));
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from a void function
  // and Parse returns a value.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
  QXmlStreamReader x(&f);
  Saved out;
  bool inData = false;
  while (!x.atEnd()) {
    x.readNext();
    if (!x.isStartElement()) {
      // The flag is cleared on any end element named data, whatever its namespace.
      if (x.isEndElement() && x.name() == u"data") inData = false;
      continue;
    }
    // Elements match by namespace URI and local name, so the prefixes the file uses do not matter.
    if (x.namespaceUri() == kS && x.name() == u"AttributeType") {
      SavedColumn c;
      auto a = x.attributes();
      c.attr = a.value("name").toString();
      // rs:name appears only when the real name differs from the attribute name, as "Doc Name"
      // does in the test below; otherwise the two are the same.
      c.name = a.hasAttribute(kRs, "name") ? a.value(kRs, "name").toString() : c.attr;
      c.number = a.value(kRs, "number").toInt();
      // Only the exact text "true" counts; an absent attribute means not nullable.
      c.nullable = a.value(kRs, "nullable") == u"true";
      out.columns.push_back(c);
    } else if (x.namespaceUri() == kS && x.name() == u"datatype") {
      auto a = x.attributes();
      out.columns.back().type = a.value(kDt, "type").toString();
      out.columns.back().maxLength = a.value(kDt, "maxLength").toInt();
    } else if (x.namespaceUri() == kRs && x.name() == u"data") {
      inData = true;
    } else if (inData && x.namespaceUri() == kZ && x.name() == u"row") {
      std::map<QString, QString> row;
      // Keys are local names, which matches the attr that CheckSaved looks up.
      for (const auto& a : x.attributes()) row[a.name().toString()] = a.value().toString();
      out.rows.push_back(row);
    }
  }
  // A malformed save, such as an unescaped & in a value, shows up here as a reader error.
  EXPECT_FALSE(x.hasError()) << x.errorString().toStdString() << " at line " << x.lineNumber();
  return out;
}

// What the save must hold for a value of a field.
QString Expected(const TField* f, const TFieldValue& v) {
  switch (f->DataType()) {
    // An ISO timestamp with a 'T' separator, e.g. 2024-02-29 23:59:58 becomes
    // "2024-02-29T23:59:58".
    case ftDateTime: return QString::fromStdString(f->DateTimeOf(v).IsoText('T'));
    // Any non-zero value is "True"; only 0 gives "False".
    case ftBoolean: return f->FloatOf(v) != 0 ? "True" : "False";
    default: break;
  }
  return QString::fromStdString(f->StringOf(v));
}

// Checks the schema and then every cell against the open query. Columns are numbered from 1, and
// rows are compared by position, so the save must keep the query's row order.
void CheckSaved(TADOQuery& q, const std::string& path) {
  Saved s = Parse(path);
  ASSERT_EQ(static_cast<int>(s.columns.size()), q.FieldCount());
  for (int i = 0; i < q.FieldCount(); ++i) {
    EXPECT_EQ(s.columns[i].name.toStdString(), q.Fields(i)->FieldName());
    EXPECT_EQ(s.columns[i].number, i + 1);
    EXPECT_FALSE(s.columns[i].type.isEmpty());
    EXPECT_GT(s.columns[i].maxLength, 0);
  }
  ASSERT_EQ(static_cast<int>(s.rows.size()), q.RecordCount());
  for (int r = 0; r < q.RecordCount(); ++r) {
    for (int i = 0; i < q.FieldCount(); ++i) {
      const TField* f = q.Fields(i);
      TFieldValue v = q.ValueAt(r, i);
      auto it = s.rows[r].find(s.columns[i].attr);
      if (IsNullValue(v)) {
        // A null must be left out entirely; an empty attribute fails this check.
        EXPECT_TRUE(it == s.rows[r].end()) << "a null is left out: row " << r << " " << f->FieldName();
        continue;
      }
      ASSERT_TRUE(it != s.rows[r].end()) << "row " << r << " " << f->FieldName();
      // Doubles are compared as numbers, so the text format may vary, but parsing it back must
      // give exactly the same value.
      if (auto* d = std::get_if<double>(&v)) {
        EXPECT_EQ(it->second.toDouble(), *d) << f->FieldName();
      } else {
        EXPECT_EQ(it->second, Expected(f, v)) << "row " << r << " " << f->FieldName();
      }
    }
  }
}

// The cursor is moved to the last record before saving to show that the save leaves it there. An
// older file is written first to show that the save replaces it; otherwise Parse would find no
// columns.
TEST(SaveToFile, EveryFieldAndRowOfAGeneratedMonth) {
  std::string dir = testenv::MakeDir("xml-month");
  DemoMonthOptions o;
  o.year = 2025;
  o.month = 12;
  o.jobs = 400;
  o.blocked = 40;
  o.users = 20;
  o.printers = 5;
  o.seed = 3;
  DemoMonthGenerator::Write(o, dir + "/m.db");
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    TADOQuery q;
    q.SetConnectionString(adotest::ConnectionFor(dir + "/m.db"));
    q.SQL.Add(std::string("SELECT * FROM ") + table + " ORDER BY Submitted ASC");
    q.Open();
    q.Last();
    std::string path = dir + "/" + table + ".xml";
    testenv::WriteFile(path, "an older export that is replaced");
    q.SaveToFile(path);
    EXPECT_EQ(q.RecNo(), q.RecordCount()) << "saving does not move the current record";
    CheckSaved(q, path);
    Saved s = Parse(path);
    // These are positions in the generated tables' column order, and the test expects the same
    // types in both tables.
    EXPECT_EQ(s.columns[0].type, "dateTime");
    EXPECT_EQ(s.columns[48].type, "float");
    EXPECT_EQ(s.columns[3].type, "int");
    EXPECT_EQ(s.columns[42].type, "boolean");
    EXPECT_EQ(s.columns[1].type, "string");
    EXPECT_EQ(s.columns[1].maxLength, 255);
    EXPECT_TRUE(s.columns[1].nullable);
  }
}

// The first row holds XML metacharacters, CR/LF and tab, a blob and a leap-day time. The second
// row holds non-ASCII text and three nulls.
TEST(SaveToFile, SpecialTextsAndAnEmptyResult) {
  std::string dir = testenv::MakeDir("xml-special");
  adotest::MakeSqlite(dir + "/s.db", {
      "CREATE TABLE T (Id INTEGER NOT NULL, [Doc Name] VARCHAR(80), Memo LONGTEXT, Data BLOB, At DATETIME)",
      "INSERT INTO T VALUES (1, 'Q&A <draft> \"1\" ''x''', 'line 1\r\nline 2\ttab', x'00ff10', '2024-02-29 23:59:58')",
      "INSERT INTO T VALUES (2, 'Übersicht März ✓', NULL, NULL, NULL)",
  });
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(dir + "/s.db"));
  q.SQL.Add("SELECT * FROM T ORDER BY Id");
  q.Open();
  q.SaveToFile(dir + "/s.xml");
  Saved s = Parse(dir + "/s.xml");
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.columns[1].name, "Doc Name") << "a name that is no XML name keeps its real name in rs:name";
  EXPECT_FALSE(s.columns[0].nullable);
  EXPECT_EQ(s.columns[1].maxLength, 80);
  // The SQL '' becomes one quote; &, <, > and " must come back unchanged after XML unescaping.
  EXPECT_EQ(s.rows[0][s.columns[1].attr], "Q&A <draft> \"1\" 'x'");
  EXPECT_EQ(s.rows[0]["Memo"], "line 1\r\nline 2\ttab");
  // The blob bytes 00 ff 10 are saved as lowercase hex.
  EXPECT_EQ(s.rows[0]["Data"], "00ff10");
  EXPECT_EQ(s.rows[0]["At"], "2024-02-29T23:59:58");
  EXPECT_EQ(s.rows[1][s.columns[1].attr], QString::fromUtf8("Übersicht März ✓"));
  EXPECT_EQ(s.rows[1].count("Memo"), 0u);

  q.Close();
  q.SQL.Clear();
  // No Id is above 5, so the result has columns but no rows.
  q.SQL.Add("SELECT * FROM T WHERE Id > 5");
  q.Open();
  q.SaveToFile(dir + "/empty");  // no extension: still XML
  Saved e = Parse(dir + "/empty");
  // All five columns of T are still described.
  EXPECT_EQ(e.columns.size(), 5u);
  EXPECT_TRUE(e.rows.empty());
}

TEST(SaveToFile, AccessDatesAndMemosSurviveTheRoundTrip) {
  // Runs only when the database fixtures are present.
  SKIP_WITHOUT_FIXTURES();
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(testenv::FixturesDir() + "/DateTestDatabase.mdb"));
  q.SQL.Add("SELECT * FROM DateTest ORDER BY IDCol");
  q.Open();
  std::string path = testenv::MakeDir("xml-access") + "/dates.xml";
  q.SaveToFile(path);
  CheckSaved(q, path);
}

TEST(SaveToFile, AccessCurrencyAndYesNoAsADOWritesThem) {
  SKIP_WITHOUT_FIXTURES();
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(testenv::FixturesDir() + "/nwind.mdb"));
  q.SQL.Add("SELECT ProductID, ProductName, UnitPrice, Discontinued FROM Products ORDER BY ProductID");
  q.Open();
  std::string path = testenv::MakeDir("xml-products") + "/products.xml";
  q.SaveToFile(path);
  CheckSaved(q, path);
  Saved s = Parse(path);
  // The currency column UnitPrice is saved with type "number", unlike the "float" of a double
  // column.
  EXPECT_EQ(s.columns[2].type, "number");
  EXPECT_EQ(s.columns[3].type, "boolean");
  std::set<QString> flags;
  for (auto& row : s.rows) flags.insert(row["Discontinued"]);
  // Both flag texts occur, so the boolean mapping is exercised in each direction.
  EXPECT_EQ(flags, (std::set<QString>{"False", "True"}));
}

TEST(SaveToFile, AFailedSaveLeavesNoFile) {
  std::string dir = testenv::MakeDir("xml-fail");
  adotest::MakeSqlite(dir + "/s.db", {"CREATE TABLE T (a INTEGER)", "INSERT INTO T VALUES (1)"});
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(dir + "/s.db"));
  q.SQL.Add("SELECT * FROM T");
  q.Open();
  try {
    q.SaveToFile(dir + "/no/such/folder/x.xml");
    FAIL() << "saving into a missing folder must fail";
  } catch (const Exception& e) {
    // The message names the file that could not be written.
    EXPECT_NE(e.Message().find("x.xml"), std::string::npos) << e.Message();
  }
  EXPECT_THROW(q.SaveToFile(dir), Exception) << "a folder is no file";
}

// A write that fails after the first MiB (a file-size limit, as on a full disk): the
// save raises one Exception with the system's reason, leaves nothing at the path or
// beside it, and the process goes on. Run in a child process, whose file-size limit
// and ignored SIGXFSZ stay its own.
TEST(SaveToFile, AWriteErrorAfterTheFirstMegabyteRaisesOnceAndLeavesNoFile) {
  const std::string dir = testenv::MakeDir("xml-limit");
  DemoMonthOptions o;
  o.year = 2025;
  o.month = 11;
  o.jobs = 4000;
  o.blocked = 10;
  o.seed = 5;
  DemoMonthGenerator::Write(o, dir + "/m.db");
  const std::string path = dir + "/out/printed.xml";
  std::filesystem::create_directories(dir + "/out");
  testenv::WriteFile(path, "an older export");

  // The file-size limit and the ignored signal apply only to the forked child, so the test process
  // keeps its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 1: no error raised, 2: the wrong reason, 3: a file left behind.
    int code = 1;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    // The soft limit is 3 << 19 = 1,572,864 bytes; the hard limit stays unlimited.
    const rlimit limit{3 << 19, RLIM_INFINITY};  // 1.5 MiB
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TADOQuery q;
    q.SetConnectionString(adotest::ConnectionFor(dir + "/m.db"));
    q.SQL.Add("SELECT * FROM PrintedDocuments ORDER BY Submitted ASC");
    q.Open();
    try {
      q.SaveToFile(path);
    } catch (const Exception& e) {
      // "File too large" is the system's text for EFBIG, so the message must carry it in this
      // exact form.
      code = e.Message() == path + ": the XML file cannot be written (File too large)" ? 0 : 2;
    }
    // The folder must be empty: the older export is gone and nothing else is left beside it.
    if (code == 0 && std::distance(std::filesystem::directory_iterator(dir + "/out"),
                                   std::filesystem::directory_iterator()) != 0)
      code = 3;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child ended by a signal, such as SIGXFSZ, gives no exit code to check.
  ASSERT_TRUE(WIFEXITED(status)) << "the saving process ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: another message, 3: a file left in the folder";
}

}  // namespace
