// Copies every user table of a Microsoft Access file (Jet 3, Jet 4, ACE), read through
// libmdb, into a SQLite database: columns in order with their types (texts and memos
// as text compared without case, numbers, currency as REAL, yes/no as 0 and 1, dates as
// "YYYY-MM-DD HH:MM:SS", binary as BLOB). Exception "PATH: reason" on failure.
// libmdb reads in a child process that streams the rows here: a damaged file that makes
// it loop, exhaust its memory limit or crash gives an Exception (after at most 20 seconds
// without progress), never a hang or a crash of the program. A file that is not a whole
// number of pages is refused at once as truncated.
// Limits of libmdb: an empty text reads as null; memos longer than 256 KiB are cut.
#pragma once

#include <string>

struct sqlite3;

class AccessImport {
 public:
  static void Run(const std::string& path, sqlite3* target);
};
