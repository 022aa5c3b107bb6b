// The Fetchkit client against the stand-in accounting server on 127.0.0.1, and against
// a scripted server that misbehaves.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>

#include "AccountingServer.h"
#include "CEnv.h"
#include "CRemoteAccess.h"
#include "Exception.h"
#include "TADOConnection.h"
#include "TADOReader.h"
#include "FetchkitFrame.h"
#include "ScriptedServer.h"
#include "TIdTCPClient.h"
#include "TestEnv.h"
#include "TestMonthDb.h"

namespace fs = std::filesystem;

namespace {

// Builds a request date from year, month and day. The day defaults to 15, and other tests pass 0,
// 3 or 4 to show that the day does not choose the month file.
SYSTEMTIME Month(int year, int month, int day = 15) {
  SYSTEMTIME t;
  t.wYear = static_cast<uint16_t>(year);
  t.wMonth = static_cast<uint16_t>(month);
  t.wDay = static_cast<uint16_t>(day);
  return t;
}

// Lists only the names directly inside the folder, without recursing. They are sorted so tests can
// compare them with a fixed vector whatever order the directory returns.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a CRemoteAccess over a CEnv, a fresh server data folder and one client. Ask needs
// StartServer first, while scripted-server tests point client_ at their own port instead.
class FetchkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = std::make_unique<CEnv>("Movra Tallivex Server", true, nullptr);
    access_ = std::make_unique<CRemoteAccess>(env_.get(), nullptr);
    // Each test starts with an empty download folder.
    fs::remove_all(access_->ClientTempFolder);
    // Recreated at once, because downloads and file writes into ClientTempFolder expect the
    // directory to exist.
    fs::create_directories(access_->ClientTempFolder);
    // Server-side folder holding the month files that AccountingServer answers from.
    data_ = testenv::MakeDir("months");
  }
  void TearDown() override {
    // server_ is set only by StartServer, so tests that use only a scripted server skip this.
    if (server_) server_->Stop();
  }

  // denied maps a client address to the reason it is refused with. Port 0 lets the system pick a
  // free port, which is read back through Port() into the client.
  void StartServer(std::map<std::string, std::string> denied = {}) {
    ServerOptions options;
    options.dataFolder = data_;
    options.listenPort = 0;
    options.denied = std::move(denied);
    server_ = std::make_unique<AccountingServer>(options, 5000);
    server_->Start();
    client_.Host = "127.0.0.1";
    client_.Port = server_->Port();
  }

  // One exchange as the console makes it: connect, request, reply, disconnect.
  MESSAGE_BLOCK Ask(FETCHKIT_COMMAND command, SYSTEMTIME date = {}) {
    // Starts from an all-zero block, so only RequestDate comes from the caller.
    MESSAGE_BLOCK block{};
    block.RequestDate = date;
    client_.Connect();
    // The size query has its own entry point and every other command goes through SendCommand.
    // Both are followed by the same ReadMessageBlock.
    if (command == FETCHKIT_DB_FILES_SIZE)
      access_->GetDBFilesSize(&client_, &block);
    else
      access_->SendCommand(command, &client_, &block);
    access_->ReadMessageBlock(&client_, &block);
    client_.Disconnect();
    return block;
  }

  std::unique_ptr<CEnv> env_;
  std::unique_ptr<CRemoteAccess> access_;
  std::unique_ptr<AccountingServer> server_;
  TIdTCPClient client_;
  std::string data_;
};

// The download folder must sit directly inside env's TempFolder. lstat rather than stat makes a
// symlink to a directory fail the S_ISDIR check.
TEST_F(FetchkitTest, ClientTempFolderIsAPrivateFolderInsideTheTemporaryFolder) {
  EXPECT_EQ(fs::path(access_->ClientTempFolder).parent_path().string(), env_->TempFolder);
  struct stat st {};
  ASSERT_EQ(lstat(access_->ClientTempFolder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// The record goes out whole behind a big-endian header, its numbers little-endian at
// the offsets of the layout, Fetchkit's own bytes zero whatever the caller left there.
TEST_F(FetchkitTest, RequestFrameCarriesTheRecordAtItsOffsets) {
  // An all-zero reply lets the exchange finish, so the request bytes the scripted server captured
  // can be inspected.
  MESSAGE_BLOCK reply{};
  ScriptedServer scripted(ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, reply));
  client_.Host = "127.0.0.1";
  client_.Port = scripted.Port();
  MESSAGE_BLOCK block;
  // Every byte is set to 0xAB, so any reserved byte the client passes through unchanged shows up
  // as nonzero below.
  std::memset(static_cast<void*>(&block), 0xAB, sizeof block);
  block.RequestDate = Month(2026, 12, 3);
  client_.Connect();
  access_->GetDBFilesSize(&client_, &block);
  access_->ReadMessageBlock(&client_, &block);
  client_.Disconnect();

  std::string wire = scripted.Request();
  // The request is a 12-byte header (four magic bytes, then command and record length) followed by
  // the 2068-byte record.
  ASSERT_EQ(wire.size(), 12u + 2068u);
  const auto* b = reinterpret_cast<const uint8_t*>(wire.data());
  EXPECT_EQ(std::string(wire, 0, 4), "TVKF");
  // Command and length are read big-endian from bytes 4 to 11.
  EXPECT_EQ((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7], FETCHKIT_DB_FILES_SIZE);
  EXPECT_EQ((b[8] << 24) | (b[9] << 16) | (b[10] << 8) | b[11], 2068);
  const uint8_t* rec = b + 12;
  EXPECT_EQ(rec[1512], 2026 & 0xFF);  // wYear, little-endian
  EXPECT_EQ(rec[1513], 2026 >> 8);
  EXPECT_EQ(rec[1514], 12);           // wMonth
  EXPECT_EQ(rec[1518], 3);            // wDay
  // These two ranges must read zero despite the 0xAB fill.
  for (size_t i = 0; i < 1509; ++i) ASSERT_EQ(rec[i], 0) << "reserved byte " << i;
  for (size_t i = 1796; i < 1804; ++i) ASSERT_EQ(rec[i], 0) << "reserved byte " << i;
}

// A server with no denials must answer status 0 with an empty reason.
TEST_F(FetchkitTest, AccessIsGrantedWithStatusZero) {
  StartServer();
  MESSAGE_BLOCK block = Ask(FETCHKIT_ACCESS_REQUEST);
  EXPECT_EQ(block.Status, 0);
  EXPECT_STREQ(block.DenialReason, "");
}

TEST_F(FetchkitTest, DeniedAccessCarriesTheReasonAsGiven) {
  // Runs once with a reason and once with an empty one, so an empty reason must also come back
  // exactly as given.
  for (std::string reason : {std::string("Not on the operators' list. "), std::string()}) {
    SCOPED_TRACE("reason \"" + reason + "\"");
    StartServer({{"127.0.0.1", reason}});
    MESSAGE_BLOCK block = Ask(FETCHKIT_ACCESS_REQUEST);
    // 8 is the status these tests expect for a denied client.
    EXPECT_EQ(block.Status, 8);
    EXPECT_EQ(std::string(block.DenialReason), reason);
    // Each pass stops its own server before StartServer replaces server_ with a new one.
    server_->Stop();
  }
}

// A denial blocks the size answer as well as the file. The reply carries no name and size 0, and
// GetDBFile throws "access denied".
TEST_F(FetchkitTest, DeniedClientGetsNoFile) {
  testdb::MakeMonthDb(data_ + "/Tallivex-2026-12.db", 3, 1);
  StartServer({{"127.0.0.1", "No."}});
  MESSAGE_BLOCK size = Ask(FETCHKIT_DB_FILES_SIZE, Month(2026, 12));
  EXPECT_EQ(size.Status, 8);
  EXPECT_STREQ(size.DBFileName, "");
  EXPECT_EQ(size.DBFileSize, 0u);

  std::string path = access_->ClientTempFolder + "/copy.1";
  client_.Connect();
  try {
    access_->GetDBFile(&client_, FETCHKIT_DB_FILE, path, 0, Month(2026, 12));
    FAIL() << "a denied download succeeded";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("access denied"), std::string::npos) << e.Message();
  }
  client_.Disconnect();
  // An empty folder shows that the denied download created neither a partial file nor a final one.
  EXPECT_TRUE(FolderEntries(access_->ClientTempFolder).empty());
}

// RecordCount is the sum of MakeMonthDb's two counts: 7 + 2 gives 9, and 4 + 0 gives 4.
TEST_F(FetchkitTest, SizeRequestAnswersNameSizesAndRecordCountOfTheMonth) {
  testdb::MakeMonthDb(data_ + "/Tallivex-2026-12.db", 7, 2);
  testdb::MakeMonthDb(data_ + "/Tallivex-2026-11.db", 4, 0);
  StartServer();
  struct Case {
    SYSTEMTIME date;
    std::string name;
    int records;
  } cases[] = {
      {Month(2026, 12), "Tallivex-2026-12.db", 9},
      {Month(2026, 11, 0), "Tallivex-2026-11.db", 4},
      {Month(2025, 12), "", 0},  // same month number, other year: no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MESSAGE_BLOCK block = Ask(FETCHKIT_DB_FILES_SIZE, c.date);
    EXPECT_EQ(block.Status, 0);
    EXPECT_EQ(std::string(block.DBFileName), c.name);
    // For the month without a file both sizes must be 0; otherwise both must equal the file's size
    // on disk.
    uint32_t size = c.name.empty() ? 0 : static_cast<uint32_t>(fs::file_size(data_ + "/" + c.name));
    EXPECT_EQ(block.DBFileSize, size);
    EXPECT_EQ(block.DBFileSize2, size);
    EXPECT_EQ(block.RecordCount, c.records);
    // The reply must echo the requested year back.
    EXPECT_EQ(block.RequestDate.wYear, c.date.wYear);
  }
}

// The count must follow the file as it is now: replacing a 2 + 0 file with a 5 + 5 file changes
// the answer from 2 to 10.
TEST_F(FetchkitTest, RecordCountFollowsTheServersFile) {
  std::string file = data_ + "/Tallivex-2026-12.db";
  testdb::MakeMonthDb(file, 2, 0);
  StartServer();
  EXPECT_EQ(Ask(FETCHKIT_DB_FILES_SIZE, Month(2026, 12)).RecordCount, 2);
  fs::remove(file);
  testdb::MakeMonthDb(file, 5, 5);
  EXPECT_EQ(Ask(FETCHKIT_DB_FILES_SIZE, Month(2026, 12)).RecordCount, 10);
}

TEST_F(FetchkitTest, DownloadOf50MBIsByteIdentical) {
  // 50 MiB (50 << 20) of random bytes from seed 7, so any corruption or truncation in the stream
  // changes the comparison.
  std::string data = testdb::RandomBytes(50u << 20, 7);
  testenv::WriteFile(data_ + "/Tallivex-2026-10.db", data);
  StartServer();
  std::string path = access_->ClientTempFolder + "/Tallivex-2026-10.db.1";
  client_.Connect();
  access_->GetDBFile(&client_, FETCHKIT_DB_FILE, path, static_cast<uint32_t>(data.size()), Month(2026, 10, 4));
  client_.Disconnect();
  ASSERT_EQ(fs::file_size(path), data.size());
  // Compared with == inside EXPECT_TRUE so that a mismatch does not print 50 MiB.
  EXPECT_TRUE(testenv::ReadFile(path) == data);
  // Only the target name remains, so the download left no temporary file beside it.
  EXPECT_EQ(FolderEntries(access_->ClientTempFolder), std::vector<std::string>{"Tallivex-2026-10.db.1"});
}

// The console's road: ask for the month, download it under a numbered name, open the
// copy; the copy holds as many jobs as the server announced.
TEST_F(FetchkitTest, DownloadedMonthOpensWithTheAnnouncedRecordCount) {
  // 120 printed and 30 blocked jobs, so the size answer must announce 150.
  testdb::MakeMonthDb(data_ + "/Tallivex-2026-12.db", 120, 30);
  StartServer();
  MESSAGE_BLOCK block = Ask(FETCHKIT_DB_FILES_SIZE, Month(2026, 12));
  ASSERT_EQ(block.RecordCount, 150);
  // Named like the console's copies: the server's file name plus a numbered suffix.
  std::string path = access_->ClientTempFolder + "/" + block.DBFileName + ".1";
  client_.Connect();
  access_->GetDBFile(&client_, FETCHKIT_DB_FILE, path, block.DBFileSize, Month(2026, 12));
  client_.Disconnect();
  EXPECT_EQ(fs::file_size(path), block.DBFileSize);

  TADOConnection connection;
  // Opened read-only on the downloaded copy.
  connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Mode=Read");
  connection.Open();
  int64_t jobs = 0;
  // Each table is counted separately and the counts are added, matching how RecordCount is built.
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    TADOReader reader(connection.Database(), std::string("SELECT COUNT(*) FROM ") + table);
    ASSERT_TRUE(reader.Next());
    jobs += reader.Integer(0);
  }
  EXPECT_EQ(jobs, block.RecordCount);
}

// A zero-length month file must still produce a file on the client, zero bytes long.
TEST_F(FetchkitTest, DownloadOfAnEmptyFileMakesAnEmptyFile) {
  testenv::WriteFile(data_ + "/Tallivex-2026-09.db", "");
  StartServer();
  std::string path = access_->ClientTempFolder + "/empty.1";
  client_.Connect();
  access_->GetDBFile(&client_, FETCHKIT_DB_FILE, path, 0, Month(2026, 9));
  client_.Disconnect();
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

// No file exists for January, so GetDBFile throws and the folder stays empty.
TEST_F(FetchkitTest, DownloadOfAMonthWithoutFileFailsAndWritesNothing) {
  StartServer();
  std::string path = access_->ClientTempFolder + "/none.1";
  client_.Connect();
  EXPECT_THROW(access_->GetDBFile(&client_, FETCHKIT_DB_FILE, path, 0, Month(2026, 1)), Exception);
  client_.Disconnect();
  EXPECT_TRUE(FolderEntries(access_->ClientTempFolder).empty());
}

// The target's parent folder does not exist, and the exception text must say that the file could
// not be created.
TEST_F(FetchkitTest, DownloadIntoAMissingFolderFailsWithTheReason) {
  testenv::WriteFile(data_ + "/Tallivex-2026-09.db", "abc");
  StartServer();
  client_.Connect();
  try {
    access_->GetDBFile(&client_, FETCHKIT_DB_FILE, access_->ClientTempFolder + "/no/such/x.1", 3, Month(2026, 9));
    FAIL() << "download into a missing folder succeeded";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("can't create a file"), std::string::npos) << e.Message();
  }
}

// The reply announces 100000 bytes but only 40000 follow before the script ends. The client must
// report both counts, remove its partial output and leave the other file alone.
TEST_F(FetchkitTest, ServerClosingInTheMiddleOfADownloadLeavesNoFile) {
  MESSAGE_BLOCK reply{};
  reply.Status = 0;
  std::strcpy(reply.DBFileName, "Tallivex-2026-12.db");
  reply.DBFileSize = 100000;
  ScriptedServer scripted(ScriptedServer::Reply(FETCHKIT_DB_FILE, reply) + std::string(40000, 'x'));
  client_.Host = "127.0.0.1";
  client_.Port = scripted.Port();
  std::string path = access_->ClientTempFolder + "/Tallivex-2026-12.db.3";
  testenv::WriteFile(path + ".other", "keep");  // unrelated file beside it stays
  client_.Connect();
  try {
    access_->GetDBFile(&client_, FETCHKIT_DB_FILE, path, 100000, Month(2026, 12));
    FAIL() << "a short stream was taken as a whole file";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("40000 of 100000"), std::string::npos) << e.Message();
  }
  client_.Disconnect();
  EXPECT_FALSE(fs::exists(path));
  // Only the unrelated .other file remains.
  EXPECT_EQ(FolderEntries(access_->ClientTempFolder), std::vector<std::string>{"Tallivex-2026-12.db.3.other"});
}

// With ReadTimeout at 300 ms, a scripted server that sends nothing must make ReadMessageBlock
// throw a time-out that names the bound.
TEST_F(FetchkitTest, SilentServerEndsInATimeOutNotAHang) {
  ScriptedServer scripted("", true);
  client_.Host = "127.0.0.1";
  client_.Port = scripted.Port();
  client_.ReadTimeout = 300;
  MESSAGE_BLOCK block{};
  client_.Connect();
  access_->SendCommand(FETCHKIT_ACCESS_REQUEST, &client_, &block);
  try {
    access_->ReadMessageBlock(&client_, &block);
    FAIL() << "a silent server gave a reply";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("did not arrive whole within 300 ms"), std::string::npos) << e.Message();
  }
  client_.Disconnect();
}

// With the real time-outs, against servers that trickle or say nothing: every exchange
// ends within its bound, however long the server would keep the line alive. A reply
// frame is due whole 30 s after the request; the file stream fails once fewer than
// 64 KiB came in 30 s. The cases run side by side, each with its own client.
TEST_F(FetchkitTest, TricklingAndSilentServersEndEachExchangeInItsBound) {
  // The announced size is 8 MiB, and the file-stream case really sends that many bytes after the
  // reply.
  MESSAGE_BLOCK sized{};
  std::strcpy(sized.DBFileName, "Tallivex-2026-12.db");
  sized.DBFileSize = 8u << 20;
  const std::string path = access_->ClientTempFolder + "/Tallivex-2026-12.db.1";
  struct Case {
    const char* name;
    ScriptedServer::Turn turn;
    std::function<void(CRemoteAccess&, TIdTCPClient&)> exchange;
    const char* message;
  };
  // Makes an exchange that sends one command and reads its reply. The command is captured by value
  // because the exchange runs on another thread.
  auto ask = [](FETCHKIT_COMMAND command) {
    return [command](CRemoteAccess& access, TIdTCPClient& client) {
      MESSAGE_BLOCK block{};
      access.SendCommand(command, &client, &block);
      access.ReadMessageBlock(&client, &block);
    };
  };
  // path is captured by value, and the expected size passed is 0.
  auto download = [path](CRemoteAccess& access, TIdTCPClient& client) {
    access.GetDBFile(&client, FETCHKIT_DB_FILE, path, 0, Month(2026, 12));
  };
  MESSAGE_BLOCK granted{};
  // One byte every 200 ms: the whole frame would take about 7 minutes; the stream
  // brings 1.25 KiB per second, for more than an hour and a half.
  std::vector<Case> cases = {
      {"access reply trickled", {ScriptedServer::Reply(FETCHKIT_ACCESS_REQUEST, granted), false, 0, 1, 200},
       ask(FETCHKIT_ACCESS_REQUEST), "did not arrive whole within 30000 ms"},
      {"size reply trickled", {ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, sized), false, 100, 1, 200},
       ask(FETCHKIT_DB_FILES_SIZE), "did not arrive whole within 30000 ms"},
      {"download reply trickled", {ScriptedServer::Reply(FETCHKIT_DB_FILE, sized), false, 0, 1, 200}, download,
       "did not arrive whole within 30000 ms"},
      {"file stream trickled",
       {ScriptedServer::Reply(FETCHKIT_DB_FILE, sized) + std::string(8u << 20, 'x'), false, 2080 + 1000, 256, 200},
       download, "fewer than 65536 bytes arrived in 30000 ms"},
      {"silent", {"", true}, ask(FETCHKIT_DB_FILES_SIZE), "did not arrive whole within 30000 ms"},
  };
  // What one run saw: the exception text, or "(no failure)", and the elapsed time.
  struct Outcome {
    std::string message;
    double seconds = 0;
  };
  // The servers stay in this vector until the test ends, so each keeps listening while its run is
  // pending.
  std::vector<std::unique_ptr<ScriptedServer>> servers;
  std::vector<std::future<Outcome>> runs;
  for (Case& c : cases) {
    servers.push_back(std::make_unique<ScriptedServer>(std::vector<ScriptedServer::Turn>{c.turn}));
    const int port = servers.back()->Port();
    // std::launch::async gives each case its own thread, so the five roughly 30 s waits overlap
    // instead of adding up. The exchange is copied into the lambda.
    runs.push_back(std::async(std::launch::async, [this, port, exchange = c.exchange] {
      // Each thread builds its own CRemoteAccess and client, so the runs share nothing but env_.
      CRemoteAccess access(env_.get(), nullptr);
      TIdTCPClient client;  // the real time-outs
      client.Host = "127.0.0.1";
      client.Port = port;
      Outcome outcome;
      // A steady clock measures elapsed time, so wall-clock changes cannot distort the bounds
      // checked below.
      const auto start = std::chrono::steady_clock::now();
      try {
        client.Connect();
        exchange(access, client);
        // This point is reached only if the exchange returned, and the sentinel matches none of
        // the expected messages.
        outcome.message = "(no failure)";
      } catch (const Exception& e) {
        outcome.message = e.Message();
      }
      outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      // The client disconnects whether or not the exchange threw.
      client.Disconnect();
      return outcome;
    }));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    // get() blocks in case order, but because the runs overlap, the total wait is about that of
    // the longest run.
    const Outcome outcome = runs[i].get();
    SCOPED_TRACE(cases[i].name);
    EXPECT_NE(outcome.message.find(cases[i].message), std::string::npos) << outcome.message;
    // The bounds bracket the 30000 ms limit. At least 29.5 s shows the limit was not cut short,
    // and under 38 s shows the exchange ended near the bound instead of following the trickle.
    EXPECT_GE(outcome.seconds, 29.5);
    EXPECT_LT(outcome.seconds, 38.0);
  }
  // The failed stream case must leave nothing at the shared path.
  EXPECT_FALSE(fs::exists(path));
}

// Replies that must fail the exchange and leave the caller's block as it was.
TEST_F(FetchkitTest, BadRepliesFailAndLeaveTheBlockAlone) {
  // Copies the name into DBFileName, cut at the field's width. A name as long as the field
  // therefore leaves no terminating zero.
  auto named = [](const std::string& name) {
    MESSAGE_BLOCK b{};
    std::memcpy(b.DBFileName, name.data(), std::min(name.size(), sizeof b.DBFileName));
    b.DBFileSize = 10;
    return b;
  };
  MESSAGE_BLOCK ok{};
  // A reply's command is the request's command with ReplyFlag set.
  const uint32_t reply = FETCHKIT_DB_FILES_SIZE | FetchkitFrame::ReplyFlag;
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"short frame", ScriptedServer::Frame(reply, 1000, ScriptedServer::Block(ok).substr(0, 1000)), "1000 bytes"},
      {"oversized frame", ScriptedServer::Frame(reply, 4096, ScriptedServer::Block(ok) + std::string(2028, 0)),
       "4096 bytes"},
      {"record cut short", ScriptedServer::Frame(reply, 2068, ScriptedServer::Block(ok).substr(0, 500)), "closed"},
      {"header cut short", std::string("TVKF\0\0", 6), "closed"},
      {"wrong magic", "XXXX" + ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, ok).substr(4), "no Fetchkit frame"},
      {"reply to another command", ScriptedServer::Reply(FETCHKIT_ACCESS_REQUEST, ok), "instead"},
      {"name with ../", ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, named("../../escape.db")), "plain file name"},
      {"name with backslash", ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, named("..\\x.db")), "plain file name"},
      {"name ..", ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, named("..")), "plain file name"},
      {"name with a control character", ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, named("a\tb.db")),
       "plain file name"},
      {"name of 256 bytes", ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, named(std::string(256, 'n'))),
       "plain file name"},
      {"name without zero", ScriptedServer::Reply(FETCHKIT_DB_FILES_SIZE, named(std::string(260, 'n'))), "no end"},
  };
  // Each case gets a fresh scripted server sending its bytes, and the expected text is a fragment
  // of the exception message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer scripted(c.bytes);
    client_.Host = "127.0.0.1";
    client_.Port = scripted.Port();
    MESSAGE_BLOCK block{};
    block.RequestDate = Month(2026, 12);
    // This marker must survive every rejected reply, showing that the block is written only after
    // the reply passes every check.
    std::strcpy(block.DBFileName, "before");
    client_.Connect();
    access_->GetDBFilesSize(&client_, &block);
    try {
      access_->ReadMessageBlock(&client_, &block);
      // ADD_FAILURE rather than FAIL, so the loop still disconnects and goes on to the remaining
      // cases.
      ADD_FAILURE() << "the reply was taken";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
    client_.Disconnect();
    EXPECT_STREQ(block.DBFileName, "before");
  }
}

// The reply names a file one level up. The download must throw, leave the folder empty and create
// nothing beside the folder.
TEST_F(FetchkitTest, DownloadReplyWithAPathAsNameWritesNothingOutsideTheFolder) {
  MESSAGE_BLOCK reply{};
  std::strcpy(reply.DBFileName, "../outside.db");
  reply.DBFileSize = 4;
  ScriptedServer scripted(ScriptedServer::Reply(FETCHKIT_DB_FILE, reply) + "data");
  client_.Host = "127.0.0.1";
  client_.Port = scripted.Port();
  std::string path = access_->ClientTempFolder + "/copy.1";
  client_.Connect();
  EXPECT_THROW(access_->GetDBFile(&client_, FETCHKIT_DB_FILE, path, 4, Month(2026, 12)), Exception);
  client_.Disconnect();
  EXPECT_TRUE(FolderEntries(access_->ClientTempFolder).empty());
  EXPECT_FALSE(fs::exists(fs::path(access_->ClientTempFolder).parent_path() / "outside.db"));
}

// The reason field arrives filled with 'r' to its full width and no zero. The client keeps one
// byte fewer, 259 here, so the string ends inside the field.
TEST_F(FetchkitTest, DenialReasonWithoutZeroIsCutWithinItsWidth) {
  MESSAGE_BLOCK reply{};
  reply.Status = 8;
  std::memset(reply.DenialReason, 'r', sizeof reply.DenialReason);
  ScriptedServer scripted(ScriptedServer::Reply(FETCHKIT_ACCESS_REQUEST, reply));
  client_.Host = "127.0.0.1";
  client_.Port = scripted.Port();
  MESSAGE_BLOCK block = Ask(FETCHKIT_ACCESS_REQUEST);
  EXPECT_EQ(block.Status, 8);
  EXPECT_EQ(std::string(block.DenialReason), std::string(259, 'r'));
}

// client_ was never connected, so reading, sending and downloading must each throw.
TEST_F(FetchkitTest, ReadWithoutARequestOrOnAClosedConnectionFails) {
  MESSAGE_BLOCK block{};
  EXPECT_THROW(access_->ReadMessageBlock(&client_, &block), Exception);
  EXPECT_THROW(access_->SendCommand(FETCHKIT_ACCESS_REQUEST, &client_, &block), Exception);
  EXPECT_THROW(access_->GetDBFile(&client_, FETCHKIT_ACCESS_REQUEST, "x", 0, Month(2026, 1)), Exception);
}

// Sets up a regular file, a hidden regular file, a subfolder holding a file, a file symlink and a
// directory symlink. Only the two top-level regular files may be deleted.
TEST_F(FetchkitTest, ClearClientTempDirDeletesOnlyTheFolder_sRegularFiles) {
  const std::string folder = access_->ClientTempFolder;
  const std::string outside = testenv::MakeDir("outside");
  testenv::WriteFile(folder + "/Tallivex-2026-12.db.1", "a");
  testenv::WriteFile(folder + "/.hidden", "b");
  fs::create_directories(folder + "/sub");
  testenv::WriteFile(folder + "/sub/inner.db", "c");
  testenv::WriteFile(outside + "/target.db", "d");
  fs::create_symlink(outside + "/target.db", folder + "/link.db");
  fs::create_directory_symlink(outside, folder + "/linkdir");

  access_->ClearClientTempDir();

  // The symlinks and the subfolder remain, and the file behind the outside link keeps its content.
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"link.db", "linkdir", "sub"}));
  EXPECT_TRUE(fs::exists(folder + "/sub/inner.db"));
  EXPECT_EQ(testenv::ReadFile(outside + "/target.db"), "d");
  access_->ClearClientTempDir();  // again, on what is left: no failure
}

// Constructing a CRemoteAccess on an existing folder must delete regular files named
// .fetchkit-part-*. It keeps finished numbered copies, and a part-named symlink stays along with
// its target.
TEST_F(FetchkitTest, AStartRemovesThePartialDownloadsOfAnEarlierRunAndKeepsTheCopies) {
  const std::string folder = access_->ClientTempFolder;
  const std::string outside = testenv::MakeDir("outside");
  // What a console that crashed while downloading leaves, beside a whole copy.
  testenv::WriteFile(folder + "/.fetchkit-part-a1B2c3", "half a month");
  testenv::WriteFile(folder + "/Tallivex-2026-12.db.1", "a whole month");
  testenv::WriteFile(outside + "/.fetchkit-part-x", "not ours");
  fs::create_symlink(outside + "/.fetchkit-part-x", folder + "/.fetchkit-part-link");

  // Construction alone does the cleanup; no method is called.
  CRemoteAccess next(env_.get(), nullptr);

  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{".fetchkit-part-link", "Tallivex-2026-12.db.1"}));
  EXPECT_EQ(testenv::ReadFile(outside + "/.fetchkit-part-x"), "not ours");
}

// Checks IsPlainFileName. Names up to 255 bytes, non-ASCII names and "..." pass. Empty names, ".",
// "..", slashes, backslashes, newlines, DEL and 256-byte names fail.
TEST(FetchkitNames, PlainFileNameRule) {
  struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"Tallivex-2026-12.mdb", true}, {"name with blanks.db", true}, {"Ünïcode.db", true},
      {std::string(255, 'a'), true},  {std::string(256, 'a'), false}, {"", false},
      {".", false},                   {"..", false},                 {"../x", false},
      {"a/b", false},                 {"a\\b", false},               {"a\nb", false},
      {"a\x7f", false},               {"...", true},
  };
  // The name is printed on failure so the failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(CRemoteAccess::IsPlainFileName(c.name), c.plain) << c.name;
}

}  // namespace
