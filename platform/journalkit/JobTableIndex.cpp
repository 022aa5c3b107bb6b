/*
 * Builds the counts of one job table from rows handed to Add, then answers date-keyed queries from
 * them. Each distinct date gets a dense day number in dayOfDate_, which indexes jobsByDay_,
 * usersByDay_ and every name's byDay vector. Names are interned per folded form into parallel
 * vectors, with a per-spelling map that skips folding for spellings already seen.
 */
#include "JobTableIndex.h"

#include <algorithm>

#include "AccessText.h"
#include "AdoDatabase.h"
#include "TADOReader.h"
#include "TDateTime.h"

namespace {

// Text starting "dddd-dd-dd" gives its digits as the key; other all-numeric text is read as a day
// count; anything else, and null, gives 0, so the job counts only for the whole table.
int DateKeyOf(const AdoRowValues& r, int column) {
  if (r.IsNull(column)) return 0;
  std::string_view t = r.Text(column);
  auto digits = [&](size_t pos, size_t n) {
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
      if (i >= t.size() || t[i] < '0' || t[i] > '9') return -1;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (y >= 0 && m >= 1 && d >= 1 && t.size() >= 10 && t[4] == '-' && t[7] == '-') return y * 10000 + m * 100 + d;
  // a date held as a number of days since 1899-12-30
  bool numeric = !t.empty() && t.find_first_not_of("0123456789.-+eE") == std::string_view::npos;
  if (numeric) {
    SYSTEMTIME st = TDateTime(r.Float(column)).ToSystemTime();
    return st.wYear * 10000 + st.wMonth * 100 + st.wDay;
  }
  return 0;
}

}  // namespace

// A known spelling returns at once; otherwise the folded form decides, so "Bob" then "BOB" share
// one id and display keeps "Bob". A new id is the next slot of display, total and byDay, which
// grow together.
int JobTableIndex::Names::Intern(std::string_view name) {
  auto known = idOfSpelling.find(name);
  if (known != idOfSpelling.end()) return known->second;
  std::string folded = AccessText::Fold(name);
  auto it = idOfFolded.find(folded);
  int id;
  if (it != idOfFolded.end()) {
    id = it->second;
  } else {
    id = static_cast<int>(display.size());
    idOfFolded.emplace(std::move(folded), id);
    display.emplace_back(name);
    total.push_back(0);
    byDay.emplace_back();
  }
  idOfSpelling.emplace(std::string(name), id);
  return id;
}

bool JobTableIndex::Names::Count(int id, int day) {
  std::vector<int32_t>& days = byDay[static_cast<size_t>(id)];
  if (days.size() <= static_cast<size_t>(day)) days.resize(static_cast<size_t>(day) + 1, 0);
  // True only when the count was 0 before, which is how Add counts each user once per day.
  return days[static_cast<size_t>(day)]++ == 0;
}

int32_t JobTableIndex::Names::On(size_t id, int day) const {
  const std::vector<int32_t>& days = byDay[id];
  return day >= 0 && static_cast<size_t>(day) < days.size() ? days[static_cast<size_t>(day)] : 0;
}

void JobTableIndex::Names::Merge(const Names& later, const std::vector<int>& dayMap,
                                 const std::function<void(int day)>& firstOfDay) {
  for (size_t from = 0; from < later.display.size(); ++from) {
    // Interning by the later display spelling keeps this index's spelling when both saw the name.
    const size_t id = static_cast<size_t>(Intern(later.display[from]));
    total[id] += later.total[from];
    const std::vector<int32_t>& days = later.byDay[from];
    for (size_t d = 0; d < days.size(); ++d) {
      if (days[d] == 0) continue;
      const int day = dayMap[d];
      std::vector<int32_t>& here = byDay[id];
      if (here.size() <= static_cast<size_t>(day)) here.resize(static_cast<size_t>(day) + 1, 0);
      // firstOfDay fires only when this side had no job of the name that day, so a user present on
      // both sides adds 1 to the day's distinct count, not 2.
      if (here[static_cast<size_t>(day)] == 0) firstOfDay(day);
      here[static_cast<size_t>(day)] += days[d];
    }
  }
  // Later spellings unknown here point to the id of their folded form, which the loop above has
  // interned, so the lookup finds it.
  for (const auto& [spelling, from] : later.idOfSpelling)
    if (idOfSpelling.find(spelling) == idOfSpelling.end())
      idOfSpelling.emplace(spelling, idOfFolded.at(AccessText::Fold(later.display[static_cast<size_t>(from)])));
}

void JobTableIndex::Merge(const JobTableIndex& later) {
  // The later index's days, in the order it numbered them, get the numbers here.
  std::vector<int> dateOfDay(later.jobsByDay_.size(), 0);
  // The later day numbers run from 0 to its day count minus one, so this inverts dayOfDate_ into
  // one date per later day.
  for (const auto& [date, day] : later.dayOfDate_) dateOfDay[static_cast<size_t>(day)] = date;
  std::vector<int> dayMap(dateOfDay.size());
  for (size_t d = 0; d < dateOfDay.size(); ++d) {
    // A date already here keeps its number; a new one is appended with zero jobs and users.
    auto [it, added] = dayOfDate_.emplace(dateOfDay[d], static_cast<int>(jobsByDay_.size()));
    if (added) {
      jobsByDay_.push_back(0);
      usersByDay_.push_back(0);
    }
    dayMap[d] = it->second;
    jobsByDay_[static_cast<size_t>(it->second)] += later.jobsByDay_[d];
  }
  jobs_ += later.jobs_;
  users_.Merge(later.users_, dayMap, [this](int day) { ++usersByDay_[static_cast<size_t>(day)]; });
  // Printers keep no distinct-per-day count, so their first-of-day events are ignored.
  printers_.Merge(later.printers_, dayMap, [](int) {});
}

int JobTableIndex::DayOf(int dateKey) const {
  auto it = dayOfDate_.find(dateKey);
  return it == dayOfDate_.end() ? -1 : it->second;
}

int32_t JobTableIndex::CountOf(const Names& names, const std::string& name, int dateKey) const {
  auto it = names.idOfFolded.find(AccessText::Fold(name));
  if (it == names.idOfFolded.end()) return 0;
  size_t id = static_cast<size_t>(it->second);
  if (dateKey == 0) return names.total[id];
  return names.On(id, DayOf(dateKey));
}

std::vector<std::string> JobTableIndex::NamesOn(const Names& names, int dateKey) const {
  const int day = dateKey == 0 ? 0 : DayOf(dateKey);
  std::vector<std::string> out;
  for (size_t id = 0; id < names.display.size(); ++id)
    if (dateKey == 0 || names.On(id, day) > 0) out.push_back(names.display[id]);
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    int c = AccessText::Compare(a, b);
    // Names that AccessText::Compare calls equal fall back to byte order, so the result does not
    // depend on id order.
    return c != 0 ? c < 0 : a < b;
  });
  return out;
}

JobTableIndex::JobTableIndex(const std::shared_ptr<AdoDatabase>& database, const std::string& table)
    : identity_(database->Identity()) {
  // Rows reach Add through the sink while the reader advances, so the loop only drives the reader.
  AdoDatabase::SinkScope sink([this](const AdoRowValues& row) { Add(row); });
  TADOReader r(database, "SELECT ado_rows(pUserName, pPrinterName, Submitted) FROM [" + table + "]");
  while (r.Next()) {
  }
}

void JobTableIndex::Add(const AdoRowValues& r, int first) {
  // A null name becomes the empty view, so null and "" are the same name.
  int user = users_.Intern(r.IsNull(first) ? std::string_view() : r.Text(first));
  int printer = printers_.Intern(r.IsNull(first + 1) ? std::string_view() : r.Text(first + 1));
  int date = DateKeyOf(r, first + 2);
  ++jobs_;
  ++users_.total[static_cast<size_t>(user)];
  ++printers_.total[static_cast<size_t>(printer)];
  if (date == 0) return;
  // Rows that repeat the previous date reuse lastDay_ and skip the map; the starting lastDay_ of
  // -1 forces the first lookup.
  if (date != lastDate_ || lastDay_ < 0) {
    auto [it, added] = dayOfDate_.emplace(date, static_cast<int>(jobsByDay_.size()));
    if (added) {
      jobsByDay_.push_back(0);
      usersByDay_.push_back(0);
    }
    lastDate_ = date;
    lastDay_ = it->second;
  }
  const size_t day = static_cast<size_t>(lastDay_);
  ++jobsByDay_[day];
  if (users_.Count(user, lastDay_)) ++usersByDay_[day];
  printers_.Count(printer, lastDay_);
}

int32_t JobTableIndex::Jobs(int dateKey) const {
  if (dateKey == 0) return jobs_;
  int day = DayOf(dateKey);
  return day < 0 ? 0 : jobsByDay_[static_cast<size_t>(day)];
}

int32_t JobTableIndex::Users(int dateKey) const {
  // For the whole table every interned name counts, including "" when any job had no user name.
  if (dateKey == 0) return static_cast<int32_t>(users_.display.size());
  int day = DayOf(dateKey);
  return day < 0 ? 0 : usersByDay_[static_cast<size_t>(day)];
}

int32_t JobTableIndex::JobsOfUser(const std::string& name, int dateKey) const { return CountOf(users_, name, dateKey); }
int32_t JobTableIndex::JobsOfPrinter(const std::string& name, int dateKey) const {
  return CountOf(printers_, name, dateKey);
}
std::vector<std::string> JobTableIndex::UserNames(int dateKey) const { return NamesOn(users_, dateKey); }
std::vector<std::string> JobTableIndex::PrinterNames(int dateKey) const { return NamesOn(printers_, dateKey); }
