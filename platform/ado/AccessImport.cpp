#include "AccessImport.h"

#include <mdbtools.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"
#include "TDateTime.h"

namespace {

constexpr size_t kBindSize = 256 * 1024;

std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string DeclaredType(MdbHandle* mdb, const MdbColumn* col) {
  switch (col->col_type) {
    case MDB_BOOL: return "BOOLEAN";
    case MDB_BYTE:
    case MDB_INT: return "SMALLINT";
    case MDB_LONGINT:
    case MDB_COMPLEX: return "INTEGER";
    case MDB_MONEY: return "CURRENCY REAL";
    case MDB_FLOAT: return "REAL";
    case MDB_DOUBLE: return "DOUBLE";
    case MDB_NUMERIC: return "DECIMAL DOUBLE";
    case MDB_DATETIME: return "DATETIME";
    case MDB_TEXT: {
      int chars = IS_JET3(mdb) ? col->col_size : col->col_size / 2;
      if (chars <= 0) chars = 255;
      return "VARCHAR(" + std::to_string(chars) + ") COLLATE NOCASE";
    }
    case MDB_MEMO: return "LONGTEXT COLLATE NOCASE";
    case MDB_REPID: return "GUID";
    case MDB_BINARY:
    case MDB_OLE:
    default: return "BLOB";
  }
}

// Sets the C locale on this thread while libmdb formats numbers, and restores it.
class CLocaleScope {
 public:
  CLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", nullptr)) {
    if (c_) old_ = uselocale(c_);
  }
  ~CLocaleScope() {
    if (c_) {
      uselocale(old_);
      freelocale(c_);
    }
  }

 private:
  locale_t c_;
  locale_t old_ = nullptr;
};


#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADO_CLANG_ASAN 1
#endif
#endif
#ifndef ADO_CLANG_ASAN
#define ADO_CLANG_ASAN 0
#endif

// The reading runs in a child process that streams what it reads to this one through a
// pipe: a damaged file that makes libmdb loop, eat memory or crash ends that child (after
// a silence of kSilenceSeconds, at its memory limit, or by its signal) and becomes an
// Exception here, instead of hanging or taking the program down.
constexpr int kSilenceSeconds = 20;

enum Frame : uint8_t { kTable = 'T', kRow = 'R', kDone = 'D', kError = 'E' };
enum Tag : uint8_t { kNull = 0, kInt = 1, kReal = 2, kText = 3, kBlob = 4 };

class FrameWriter {
 public:
  explicit FrameWriter(int fd) : fd_(fd) {}
  // A frame is written in place at the end of the output buffer.
  void Begin(Frame f) {
    begin_ = out_.size();
    out_.push_back(static_cast<char>(f));
    out_.append(4, '\0');
  }
  void U8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void U32(uint32_t v) { out_.append(reinterpret_cast<const char*>(&v), 4); }
  void I64(int64_t v) { out_.append(reinterpret_cast<const char*>(&v), 8); }
  void F64(double v) { out_.append(reinterpret_cast<const char*>(&v), 8); }
  void Bytes(const void* p, size_t n) {
    U32(static_cast<uint32_t>(n));
    out_.append(static_cast<const char*>(p), n);
  }
  void Str(const std::string& s) { Bytes(s.data(), s.size()); }
  void End() {
    uint32_t len = static_cast<uint32_t>(out_.size() - begin_ - 5);
    std::memcpy(&out_[begin_ + 1], &len, 4);
    // Sent in blocks, and at least every second, so that a slow but healthy read is
    // never mistaken for the silence of a stuck one.
    if (out_.size() > (256 << 10) || std::chrono::steady_clock::now() - flushed_ > std::chrono::seconds(1)) Flush();
  }
  void Flush() {
    size_t done = 0;
    while (done < out_.size()) {
      ssize_t n = write(fd_, out_.data() + done, out_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(3);  // the reader is gone
      done += static_cast<size_t>(n);
    }
    out_.clear();
    flushed_ = std::chrono::steady_clock::now();
  }

 private:
  int fd_;
  size_t begin_ = 0;
  std::string out_;
  std::chrono::steady_clock::time_point flushed_ = std::chrono::steady_clock::now();
};

bool NeedsText(int type) {
  switch (type) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_DATETIME:
    case MDB_BINARY: return false;
    default: return true;  // texts, memos, numeric, yes/no, OLE, replication ids
  }
}

bool ParseDouble(const char* s, double* out) {
  std::string t(s);
  for (char& c : t)
    if (c == ',') c = '.';
  auto r = std::from_chars(t.data(), t.data() + t.size(), *out);
  return r.ec == std::errc();
}

// In the child: one table as a table frame and its row frames.
void SendTable(MdbHandle* mdb, MdbCatalogEntry* entry, FrameWriter& w) {
  MdbTableDef* table = mdb_read_table(entry);
  if (!table) throw Exception("cannot read the table \"" + std::string(entry->object_name) + "\"");
  std::unique_ptr<MdbTableDef, void (*)(MdbTableDef*)> tableGuard(table, mdb_free_tabledef);
  mdb_read_columns(table);
  const unsigned ncols = table->num_cols;
  std::vector<MdbColumn*> cols(ncols);
  w.Begin(kTable);
  w.Str(entry->object_name);
  w.U32(ncols);
  for (unsigned i = 0; i < ncols; ++i) {
    cols[i] = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    w.Str(cols[i]->name);
    w.Str(DeclaredType(mdb, cols[i]));
  }
  w.End();
  if (ncols == 0) return;

  // Only the columns read from libmdb's text are bound: numbers, dates and binary data
  // are decoded from the page here, and formatting them as text would be lost work.
  // OLE columns stay bound, as libmdb reads their data through the binding.
  std::vector<std::vector<char>> bound(ncols);
  std::vector<int> lens(ncols, 0);
  for (unsigned i = 0; i < ncols; ++i) {
    if (!NeedsText(cols[i]->col_type)) continue;
    bound[i].resize(kBindSize);
    mdb_bind_column(table, static_cast<int>(i + 1), bound[i].data(), &lens[i]);
  }
  // A damaged table can make libmdb return rows without end; more than twice the rows
  // the table says it has is taken as damage.
  const uint64_t maxRows = 2ull * table->num_rows + 1000;
  uint64_t rows = 0;
  mdb_rewind_table(table);
  while (mdb_fetch_row(table)) {
    if (++rows > maxRows) throw Exception("the table \"" + std::string(entry->object_name) + "\" is damaged");
    w.Begin(kRow);
    for (unsigned i = 0; i < ncols; ++i) {
      MdbColumn* col = cols[i];
      const char* text = bound[i].data();
      const unsigned char* pg = mdb->pg_buf;
      const int start = col->cur_value_start;
      const int len = col->cur_value_len;
      if (col->col_type == MDB_BOOL) {
        w.U8(kInt);
        w.I64(std::strcmp(text, "0") == 0 || text[0] == 0 ? 0 : 1);
        continue;
      }
      if (len == 0 || start < 0 || start + len > MDB_PGSIZE) {
        w.U8(kNull);
        continue;
      }
      switch (col->col_type) {
        case MDB_BYTE: w.U8(kInt); w.I64(pg[start]); break;
        case MDB_INT: w.U8(kInt); w.I64(static_cast<int16_t>(mdb_get_int16(mdb->pg_buf, start))); break;
        case MDB_LONGINT:
        case MDB_COMPLEX: w.U8(kInt); w.I64(static_cast<int32_t>(mdb_get_int32(mdb->pg_buf, start))); break;
        case MDB_FLOAT: w.U8(kReal); w.F64(mdb_get_single(mdb->pg_buf, start)); break;
        case MDB_DOUBLE: w.U8(kReal); w.F64(mdb_get_double(mdb->pg_buf, start)); break;
        case MDB_MONEY: {
          int64_t raw = 0;
          std::memcpy(&raw, pg + start, 8);  // little-endian 64-bit, 4 decimal places
          w.U8(kReal);
          w.F64(static_cast<double>(raw) / 10000.0);
          break;
        }
        case MDB_DATETIME: {
          w.U8(kText);
          w.Str(TDateTime(mdb_get_double(mdb->pg_buf, start)).IsoText(' '));
          break;
        }
        case MDB_NUMERIC: {
          double d = 0;
          if (ParseDouble(text, &d)) {
            w.U8(kReal);
            w.F64(d);
          } else {
            w.U8(kText);
            w.Bytes(text, std::strlen(text));
          }
          break;
        }
        case MDB_BINARY: w.U8(kBlob); w.Bytes(pg + start, static_cast<size_t>(len)); break;
        case MDB_OLE: {
          size_t size = 0;
          void* data = mdb_ole_read_full(mdb, col, &size);
          if (data) {
            w.U8(kBlob);
            w.Bytes(data, size);
            free(data);
          } else {
            w.U8(kNull);
          }
          break;
        }
        default:  // texts, memos, replication ids: libmdb's UTF-8 text
          w.U8(kText);
          w.Bytes(text, static_cast<size_t>(lens[i]));
          break;
      }
    }
    w.End();
  }
}

// The child's whole work; it never returns.
[[noreturn]] void ChildRead(MdbHandle* mdb, int fd, rlim_t memoryLimit) {
  signal(SIGPIPE, SIG_IGN);
  int devnull = open("/dev/null", O_WRONLY);
  if (devnull >= 0) {
    dup2(devnull, 1);
    dup2(devnull, 2);  // libmdb's warnings about a damaged file
  }
#if defined(__SANITIZE_ADDRESS__) || ADO_CLANG_ASAN
  // AddressSanitizer's shadow memory alone is far beyond any address-space limit: with
  // one, every allocation would fail. The sanitizer build reads without it.
  (void)memoryLimit;
#else
  rlimit lim{memoryLimit, memoryLimit};
  setrlimit(RLIMIT_AS, &lim);
#endif
  FrameWriter w(fd);
  try {
    mdb_set_bind_size(mdb, kBindSize);
    mdb_set_boolean_fmt_numbers(mdb);
    if (!mdb_read_catalog(mdb, MDB_TABLE)) throw Exception("the file has no readable catalog");
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
      auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
      if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry)) continue;
      SendTable(mdb, entry, w);
    }
    w.Begin(kDone);
    w.End();
  } catch (const std::exception& e) {
    w.Begin(kError);
    w.Str(e.what());
    w.End();
  }
  w.Flush();
  _exit(0);
}

// Reads the child's frames, each within the silence limit, from a large buffer: one
// read takes many frames at once.
class FrameReader {
 public:
  explicit FrameReader(int fd) : fd_(fd), buf_(kChunk) {}
  // false at the end of the stream before a whole frame
  bool Next(uint8_t* type, std::string_view* payload) {
    if (!Have(5, true)) return false;
    uint32_t len = 0;
    std::memcpy(&len, buf_.data() + pos_ + 1, 4);
    *type = static_cast<uint8_t>(buf_[pos_]);
    if (!Have(5 + static_cast<size_t>(len), false)) return false;
    *payload = std::string_view(buf_.data() + pos_ + 5, len);
    pos_ += 5 + static_cast<size_t>(len);
    return true;
  }

 private:
  static constexpr size_t kChunk = 1 << 20;
  // Makes n bytes from pos_ on available, reading more as needed.
  bool Have(size_t n, bool endAllowed) {
    if (end_ - pos_ >= n) return true;
    // keep the unread part at the front, with room for the whole frame
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    end_ -= pos_;
    pos_ = 0;
    if (buf_.size() < n) buf_.resize(std::max(n, buf_.size() * 2));
    while (end_ < n) {
      pollfd pfd{fd_, POLLIN, 0};
      int r = poll(&pfd, 1, kSilenceSeconds * 1000);
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) throw Exception("reading the file stalled (damaged file)");
      ssize_t got = read(fd_, buf_.data() + end_, buf_.size() - end_);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (end_ == 0 && endAllowed) return false;
        throw Exception("reading the file broke off (damaged file)");
      }
      end_ += static_cast<size_t>(got);
    }
    return true;
  }
  int fd_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
};

class PayloadReader {
 public:
  explicit PayloadReader(std::string_view p) : p_(p) {}
  uint8_t U8() { return static_cast<uint8_t>(Take(1)[0]); }
  uint32_t U32() {
    uint32_t v;
    std::memcpy(&v, Take(4), 4);
    return v;
  }
  int64_t I64() {
    int64_t v;
    std::memcpy(&v, Take(8), 8);
    return v;
  }
  double F64() {
    double v;
    std::memcpy(&v, Take(8), 8);
    return v;
  }
  std::string_view Bytes() {
    uint32_t n = U32();
    return std::string_view(Take(n), n);
  }

 private:
  const char* Take(size_t n) {
    if (pos_ + n > p_.size()) throw Exception("reading the file gave a broken record");
    const char* at = p_.data() + pos_;
    pos_ += n;
    return at;
  }
  std::string_view p_;
  size_t pos_ = 0;
};

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw Exception("cannot copy the Access data (" + msg + ")");
  }
}

// Here: the frames into SQLite tables.
void Apply(FrameReader& in, sqlite3* db) {
  Statement ins;
  std::string tableName;
  unsigned ncols = 0;
  uint8_t type = 0;
  std::string_view payload;
  while (in.Next(&type, &payload)) {
    PayloadReader r(payload);
    switch (type) {
      case kTable: {
        tableName = std::string(r.Bytes());
        ncols = r.U32();
        std::string create = "CREATE TABLE " + QuoteName(tableName) + " (";
        std::string insert = "INSERT INTO " + QuoteName(tableName) + " VALUES (";
        for (unsigned i = 0; i < ncols; ++i) {
          std::string name(r.Bytes());
          std::string decl(r.Bytes());
          create += (i ? ", " : "") + QuoteName(name) + " " + decl;
          insert += i ? ", ?" : "?";
        }
        Exec(db, create + ")");
        sqlite3_finalize(ins.stmt);
        ins.stmt = nullptr;
        if (ncols && sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &ins.stmt, nullptr) != SQLITE_OK)
          throw Exception("cannot copy the table \"" + tableName + "\" (" + sqlite3_errmsg(db) + ")");
        break;
      }
      case kRow: {
        if (!ins.stmt) throw Exception("reading the file gave a row without a table");
        sqlite3_reset(ins.stmt);
        for (unsigned i = 0; i < ncols; ++i) {
          int p = static_cast<int>(i + 1);
          switch (r.U8()) {
            case kInt: sqlite3_bind_int64(ins.stmt, p, r.I64()); break;
            case kReal: sqlite3_bind_double(ins.stmt, p, r.F64()); break;
            case kText: {
              std::string_view t = r.Bytes();
              sqlite3_bind_text(ins.stmt, p, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
              break;
            }
            case kBlob: {
              std::string_view b = r.Bytes();
              sqlite3_bind_blob64(ins.stmt, p, b.data(), b.size(), SQLITE_STATIC);
              break;
            }
            default: sqlite3_bind_null(ins.stmt, p); break;
          }
        }
        if (sqlite3_step(ins.stmt) != SQLITE_DONE)
          throw Exception("cannot copy a row of \"" + tableName + "\" (" + sqlite3_errmsg(db) + ")");
        break;
      }
      case kError: throw Exception(std::string(r.Bytes()));
      case kDone: return;
      default: throw Exception("reading the file gave a broken record");
    }
  }
  throw Exception("reading the file broke off (damaged file)");
}

rlim_t ChildMemoryLimit(const std::string& path) {
  // What the process maps already, and room for libmdb's work on this file.
  rlim_t mapped = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmSize:", 7) == 0) mapped = static_cast<rlim_t>(std::strtoull(line + 7, nullptr, 10)) << 10;
    std::fclose(f);
  }
  struct stat st {};
  stat(path.c_str(), &st);
  rlim_t room = std::max<rlim_t>(rlim_t(1) << 30, static_cast<rlim_t>(st.st_size) * 8);
  return mapped + room;
}

}  // namespace

void AccessImport::Run(const std::string& path, sqlite3* target) {
  // An Access file is a whole number of pages (2048 bytes for Jet 3, 4096 after); one
  // that is not was cut short, and libmdb may search it for a long time.
  {
    struct stat st {};
    unsigned char version = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || stat(path.c_str(), &st) != 0) {
      if (f) std::fclose(f);
      throw Exception(path + ": the Access database cannot be read (" + std::strerror(errno) + ")");
    }
    if (std::fseek(f, 0x14, SEEK_SET) != 0 || std::fread(&version, 1, 1, f) != 1) version = 0xFF;
    std::fclose(f);
    const off_t page = version == 0 ? 2048 : 4096;
    if (version == 0xFF || st.st_size < 2 * page || st.st_size % page != 0)
      throw Exception(path + ": the Access database is truncated or damaged (" + std::to_string(st.st_size) +
                      " bytes is not a whole number of pages)");
  }
  CLocaleScope cLocale;
  MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
  if (!mdb) throw Exception(path + ": the Access database cannot be read (damaged or not an Access file)");
  const rlim_t limit = ChildMemoryLimit(path);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    mdb_close(mdb);
    throw Exception(path + ": the Access database cannot be read (" + std::strerror(errno) + ")");
  }
  // A pipe as large as the child's writes: it rarely waits for this side to read.
  fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ChildRead(mdb, fds[1], limit);
  }
  int err = errno;
  close(fds[1]);
  mdb_close(mdb);
  if (pid < 0) {
    close(fds[0]);
    throw Exception(path + ": the Access database cannot be read (" + std::strerror(err) + ")");
  }
  auto finish = [&](bool kill) {
    if (kill) ::kill(pid, SIGKILL);
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  };
  try {
    FrameReader in(fds[0]);
    Exec(target, "BEGIN");
    Apply(in, target);
    Exec(target, "COMMIT");
  } catch (const Exception& e) {
    sqlite3_exec(target, "ROLLBACK", nullptr, nullptr, nullptr);
    int status = finish(true);
    std::string why = e.Message();
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
      why = "the reader failed on damaged data (signal " + std::to_string(WTERMSIG(status)) + ")";
    throw Exception(path + ": the Access database cannot be read: " + why);
  }
  finish(false);
}
