// Missing, damaged and foreign files, and bad statements, raise a clear Exception.
#include <gtest/gtest.h>

#include <dirent.h>

#include "AdoTestData.h"
#include "Exception.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TestEnv.h"

namespace {

// Opens a query over path and returns the exception text, first checking that the failed open left
// the query inactive. A successful open returns "(opened)", which holds no path or reason, so
// every caller's find() checks fail.
std::string MessageOfOpen(const std::string& path, const std::string& sql = "SELECT * FROM PrintedDocuments") {
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(path));
  q.SQL.Add(sql);
  try {
    q.Open();
  } catch (const Exception& e) {
    EXPECT_FALSE(q.Active());
    return e.Message();
  }
  return "(opened)";
}

TEST(Failures, FilesThatAreNoDatabase) {
  std::string dir = testenv::MakeDir("bad-files");
  testenv::WriteFile(dir + "/text.mdb", "this is not a database at all, just some text");
  testenv::WriteFile(dir + "/empty.mdb", "");
  // A zero-filled 4096-byte page with a header text written from offset 4, so the file claims the
  // other format but holds nothing usable. Its case expects the reason to name that format.
  std::string fakeJet(4096, '\0');
  fakeJet.replace(4, 15, "Standard Jet DB");
  testenv::WriteFile(dir + "/fakejet.mdb", fakeJet);
  // Starts with the SQLite header text but is only filler after it. Its case expects "damaged"
  // rather than the not-a-database reason.
  std::string fakeSqlite = std::string("SQLite format 3") + '\0' + std::string(4000, 'x');
  testenv::WriteFile(dir + "/fakesqlite.db", fakeSqlite);

  struct Case {
    std::string file;
    std::string reason;
  };
  const Case cases[] = {
      {"missing.mdb", "does not exist"},
      {"text.mdb", "not a SQLite or Microsoft Access database"},
      {"empty.mdb", "not a SQLite or Microsoft Access database"},
      {"fakejet.mdb", "Access"},
      {"fakesqlite.db", "damaged"},
      {"", "folder"},
  };
  for (const auto& c : cases) {
    // An empty file name opens the directory itself, which must be reported as a folder.
    std::string path = c.file.empty() ? dir : dir + "/" + c.file;
    std::string msg = MessageOfOpen(path);
    EXPECT_NE(msg.find(path), std::string::npos) << "names the file: " << msg;
    EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
  }
}

TEST(Failures, DamagedAccessFilesRaiseInsteadOfHanging) {
  SKIP_WITHOUT_FIXTURES();
  std::string dir = testenv::MakeDir("bad-access");
  std::string whole = adotest::Bytes(testenv::FixturesDir() + "/nwind.mdb");
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;
  };
  // 1500000 bytes is not a multiple of 2048: it ends 864 bytes into the 733rd 2048-byte page. 100
  // * 2048 = 204800 ends exactly on a page edge, so the two cases expect different reasons.
  const Case cases[] = {
      {"cut.mdb", whole.substr(0, 1500000), "truncated"},         // cut inside a page
      {"cut-at-page.mdb", whole.substr(0, 100 * 2048), "cannot be read"},  // cut at a page boundary
  };
  for (const auto& c : cases) {
    testenv::WriteFile(dir + "/" + c.name, c.bytes);
    std::string msg = MessageOfOpen(dir + "/" + c.name, "SELECT * FROM Orders");
    EXPECT_NE(msg.find(dir + "/" + c.name), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.reason), std::string::npos) << msg;
  }
}

TEST(Failures, BadStatementsNameTheStatement) {
  std::string dir = testenv::MakeDir("bad-sql");
  adotest::MakeSqlite(dir + "/m.db", {"CREATE TABLE PrintedDocuments (Submitted DATETIME, Pages INTEGER)"});
  std::string msg = MessageOfOpen(dir + "/m.db", "SELECT * FROM NoSuchTable ORDER BY Submitted ASC");
  EXPECT_NE(msg.find("NoSuchTable"), std::string::npos) << msg;
  EXPECT_NE(msg.find("no such table"), std::string::npos) << msg;
  msg = MessageOfOpen(dir + "/m.db", "SELECT Sum(Cost) AS s_cost FROM PrintedDocuments");
  EXPECT_NE(msg.find("Cost"), std::string::npos) << msg;

  // Each missing piece must throw on Open: no SQL text, no connection string, and a connection
  // string without Data Source.
  TADOQuery q;
  q.SetConnectionString(adotest::ConnectionFor(dir + "/m.db"));
  EXPECT_THROW(q.Open(), Exception) << "no SQL text";
  TADOQuery r;
  r.SQL.Add("SELECT 1");
  EXPECT_THROW(r.Open(), Exception) << "no connection string";
  r.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Mode=Read");
  EXPECT_THROW(r.Open(), Exception) << "no Data Source";
}

TEST(Failures, AReadOnlyOpenChangesNothingBesideTheFile) {
  std::string dir = testenv::MakeDir("untouched");
  adotest::MakeSqlite(dir + "/m.db", {"CREATE TABLE T (a INTEGER, b TEXT)", "INSERT INTO T VALUES (1, 'x')"});
  // The bytes are taken before the block, and the connection and queries are destroyed at its end,
  // so the comparison after it sees the file as they leave it.
  std::string before = adotest::Bytes(dir + "/m.db");
  {
    TADOConnection c;
    c.SetConnectionString(adotest::ConnectionFor(dir + "/m.db"));
    c.Open();
    EXPECT_TRUE(c.Connected());
    TADOQuery q;
    q.SetConnection(&c);
    q.SQL.Add("SELECT * FROM T ORDER BY b");
    q.Open();
    q.Last();
    TADOQuery w;
    w.SetConnection(&c);
    w.SQL.Add("DELETE FROM T");
    // The connection string asks for Mode=Read, so a DELETE through it must throw.
    EXPECT_THROW(w.Open(), Exception) << "nothing writes to a month database";
  }
  EXPECT_EQ(adotest::Bytes(dir + "/m.db"), before);
  // Counts directory entries whose names do not start with a dot, which skips "." and "..".
  // Exactly one means only the database is there.
  int entries = 0;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++entries;
  closedir(d);
  EXPECT_EQ(entries, 1) << "no journal or index file beside the database";
}

TEST(Failures, AFileInWriteAheadLogModeGetsNoSideFiles) {
  // The directory name holds a space and the file name holds ?, # and %, characters with meaning
  // in URI file names, so the path must reach the open unchanged.
  std::string dir = testenv::MakeDir("wal file");
  // WAL mode is recorded in the file itself, so an open could create -wal and -shm files. The test
  // expects none while the query is open, and unchanged bytes afterwards.
  adotest::MakeSqlite(dir + "/m?#%.db", {"PRAGMA journal_mode=WAL", "CREATE TABLE T (a INTEGER)",
                                         "INSERT INTO T VALUES (3)"});
  std::string before = adotest::Bytes(dir + "/m?#%.db");
  {
    TADOQuery q;
    q.SetConnectionString(adotest::ConnectionFor(dir + "/m?#%.db"));
    q.SQL.Add("SELECT * FROM T");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 3);
    int entries = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++entries;
    closedir(d);
    EXPECT_EQ(entries, 1) << "no -wal or -shm file while it is open";
  }
  EXPECT_EQ(adotest::Bytes(dir + "/m?#%.db"), before);
}

TEST(Failures, ConnectionStringKeysAreCaseInsensitiveAndValuesMayBeQuoted) {
  // The directory name holds a semicolon, the connection string's separator, so the Data Source
  // values are quoted. The two strings also vary key case, quote style, extra keys, and whether
  // Provider is present.
  std::string dir = testenv::MakeDir("conn;string");
  adotest::MakeSqlite(dir + "/m.db", {"CREATE TABLE T (a INTEGER)", "INSERT INTO T VALUES (7)"});
  for (std::string cs : {"provider=Microsoft.Jet.OLEDB.4.0;DATA SOURCE=\"" + dir + "/m.db\";mode=Read",
                         "Data Source='" + dir + "/m.db';Jet OLEDB:Database Password=;Mode=Share Deny None"}) {
    TADOQuery q;
    q.SetConnectionString(cs);
    q.SQL.Add("SELECT a FROM T");
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 7) << cs;
  }
}

}  // namespace
