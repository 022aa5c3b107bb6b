// Constants of the data-access layer with the values ADO gives them: lock types,
// connection modes, and the field types that fields report.
#pragma once

enum TADOLockType {
  ltUnspecified = -1,
  ltReadOnly = 1,
  ltPessimistic = 2,
  ltOptimistic = 3,
  ltBatchOptimistic = 4,
};

enum TConnectMode {
  cmUnknown = 0,
  cmRead = 1,
  cmWrite = 2,
  cmReadWrite = 3,
  cmShareDenyRead = 4,
  cmShareDenyWrite = 8,
  cmShareExclusive = 12,
  cmShareDenyNone = 16,
};

// Kinds of field values. Texts are UTF-8; dates are held as TDateTime.
enum TFieldType {
  ftUnknown = 0,
  ftWideString,  // text with a length (Access "Text", SQLite TEXT / VARCHAR)
  ftMemo,        // long text (Access "Memo", SQLite MEMO / CLOB / LONGTEXT)
  ftSmallint,    // 16-bit integer (Access "Byte" and "Integer")
  ftInteger,     // 32-bit integer (Access "Long Integer", SQLite INTEGER)
  ftLargeint,    // 64-bit integer
  ftFloat,       // double (Access "Single" and "Double", SQLite REAL)
  ftCurrency,    // money as a double (Access "Currency")
  ftBoolean,     // yes/no as 0 and 1
  ftDateTime,    // ISO text "YYYY-MM-DD HH:MM:SS" in the database
  ftGuid,        // replication id as text
  ftBlob,        // binary data
};
