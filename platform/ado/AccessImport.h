// Copies every user table of a Microsoft Access file (Jet 3, Jet 4, ACE), read through
// libmdb, into a SQLite database: columns in order with their types (texts and memos
// as text compared without case, numbers, currency as REAL, yes/no as 0 and 1, dates as
// "YYYY-MM-DD HH:MM:SS", binary as BLOB). Exception "PATH: reason" on failure.
// Limits of libmdb: an empty text reads as null; memos longer than 256 KiB are cut.
#pragma once

#include <string>

struct sqlite3;

class AccessImport {
 public:
  static void Run(const std::string& path, sqlite3* target);
};
