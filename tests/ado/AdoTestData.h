// Small databases the ado tests build for themselves.
#pragma once

#include <string>
#include <vector>

namespace adotest {

// Runs statements on a new SQLite file at path (created).
void MakeSqlite(const std::string& path, const std::vector<std::string>& statements);

// A connection string for a file.
std::string ConnectionFor(const std::string& path);

// The bytes of a file.
std::string Bytes(const std::string& path);

}  // namespace adotest
