// What the benchmarks share: a private folder of their own for the run (in
// $XDG_RUNTIME_DIR, else ~/.cache; the caller removes it), and the printed-jobs grid of
// the console over a month file, its query open in ascending order of Submitted.
#pragma once

#include <string>

class TADOQuery;
class TDBGrid;

namespace bench {

// The new folder's path; "" (with a message on stderr) when it cannot be made.
std::string MakePrivateFolder(const std::string& program);

void OpenJobGrid(const std::string& month, TADOQuery& query, TDBGrid& grid);

}  // namespace bench
