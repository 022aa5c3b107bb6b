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
  auto cached = [&]() -> const Entry* {
    auto it = cache_.find(path);
    return it != cache_.end() && it->second.size == st.st_size && it->second.changed == changed ? &it->second
                                                                                                : nullptr;
  };
  auto answer = [](const Entry& entry) {
    if (!entry.error.empty()) throw Exception(entry.error);
    return entry.count;
  };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const Entry* entry = cached()) return answer(*entry);
  }
  // One count at a time: an Access file is imported whole, and once is enough. A
  // client that asked while another counted the same file finds the result here.
  std::lock_guard<std::mutex> counting(countMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const Entry* entry = cached()) return answer(*entry);
  }
  Entry entry{static_cast<int64_t>(st.st_size), changed, -1, {}};
  try {
    entry.count = CountFile(path);
  } catch (const Exception& e) {
    entry.error = e.Message();  // a file that can't be counted is not tried again until it changes
  }
  std::lock_guard<std::mutex> lock(mutex_);
  cache_[path] = entry;
  return answer(entry);
}
