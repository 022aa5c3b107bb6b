#include "MonthRecordCounter.h"

#include <sys/stat.h>

#include "AdoConnectionString.h"
#include "Exception.h"
#include "TADOConnection.h"
#include "TADOReader.h"

namespace {

// Counts through the data-access layer, which opens SQLite files as they are and
// reads Access files through libmdb.
int64_t CountFile(const std::string& path) {
  TADOConnection connection;
  connection.SetConnectionString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + AdoConnectionString::Quote(path) +
                                 ";Mode=Read");
  connection.SetMode(cmRead);
  connection.Open();
  int64_t total = 0;
  for (const char* table : {"PrintedDocuments", "BlockedDocuments"}) {
    TADOReader reader(connection.Database(), std::string("SELECT COUNT(*) FROM [") + table + "]");
    if (!reader.Next()) throw Exception("Can't count " + std::string(table) + " in " + path + ".");
    total += reader.Integer(0);
  }
  return total;
}

}  // namespace

int64_t MonthRecordCounter::Count(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw Exception("Can't read " + path + ".");
  int64_t changed = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cache_.find(path);
    if (it != cache_.end() && it->second.size == st.st_size && it->second.changed == changed)
      return it->second.count;
  }
  int64_t count;
  {
    // One count at a time: an Access file is imported whole, and once is enough.
    std::lock_guard<std::mutex> counting(countMutex_);
    count = CountFile(path);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  cache_[path] = Entry{static_cast<int64_t>(st.st_size), changed, count};
  return count;
}
