/*
 * Grows one table of an Access file by appending byte copies of its data pages. libmdb is used
 * only to choose the table and list its data pages. The rest edits the raw bytes: it checks each
 * listed page and finds the table's usage map through the table definition page. It then rewrites
 * that map to reference new bitmap pages and multiplies the row count. The edited file, the copies
 * and the bitmap pages are written out in that order.
 */
#include "AccessGrow.h"

#include <mdbtools.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Exception.h"

namespace {

// Little-endian reads and writes, the byte order of every on-disk field used here.
uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// What is learnt about the chosen table while libmdb still has the file open; map holds the raw
// usage map bytes, used later to find and verify them in the file.
struct TableFacts {
  std::string name;
  uint32_t tdefPage = 0;
  int64_t rows = 0;
  std::vector<uint8_t> map;
  std::vector<uint32_t> dataPages;
};

}  // namespace

GrownAccessFile GrowAccessFile(const std::string& from, const std::string& to, const std::string& wanted,
                               int64_t targetRows) {
  MdbHandle* mdb = mdb_open(from.c_str(), MDB_NOFLAGS);
  if (!mdb) throw Exception(from + ": not readable by libmdb");
  const size_t pg = static_cast<size_t>(mdb->fmt->pg_size);
  const uint16_t rowCountOffset = mdb->fmt->row_count_offset;
  const uint16_t numRowsOffset = mdb->fmt->tab_num_rows_offset;
  const uint16_t mapOffset = mdb->fmt->tab_usage_map_offset;
  TableFacts t;
  mdb_read_catalog(mdb, MDB_TABLE);
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (entry->object_type != MDB_TABLE || !mdb_is_user_table(entry)) continue;
    if (!wanted.empty() && wanted != entry->object_name) continue;
    MdbTableDef* table = mdb_read_table(entry);
    if (!table) continue;
    // Keeps the table with the most rows, but the first readable table is taken even with zero
    // rows so that t is filled.
    if (static_cast<int64_t>(table->num_rows) > t.rows || t.name.empty()) {
      t.name = entry->object_name;
      t.tdefPage = static_cast<uint32_t>(entry->table_pg);
      t.rows = table->num_rows;
      t.map.assign(table->usage_map, table->usage_map + table->map_sz);
      t.dataPages.clear();
      // mdb_map_find_next returns the next used page after p, and a value of 0 or less ends the
      // walk.
      for (gint32 p = mdb_map_find_next(mdb, table->usage_map, static_cast<unsigned>(table->map_sz), 0); p > 0;
           p = mdb_map_find_next(mdb, table->usage_map, static_cast<unsigned>(table->map_sz), static_cast<guint32>(p)))
        t.dataPages.push_back(static_cast<uint32_t>(p));
    }
    mdb_free_tabledef(table);
  }
  mdb_close(mdb);
  if (t.name.empty() || t.rows == 0 || t.dataPages.empty()) throw Exception(from + ": no table with rows to grow");

  std::ifstream in(from, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() % pg != 0) throw Exception(from + ": not a whole number of pages");
  const uint32_t pages = static_cast<uint32_t>(file.size() / pg);
  // A data page of this table has type byte 0x01 and its table definition page number at offset 4.
  for (uint32_t p : t.dataPages)
    if (p >= pages || file[p * pg] != 0x01 || Get32(&file[p * pg + 4]) != t.tdefPage)
      throw Exception(from + ": page " + std::to_string(p) + " is not a data page of " + t.name);

  // Where the usage map row lies: row number in the low byte, page in the upper three.
  uint8_t* tdef = &file[t.tdefPage * pg];
  const uint32_t mapRef = Get32(tdef + mapOffset);
  const uint32_t mapPage = mapRef >> 8, mapRow = mapRef & 0xFF;
  if (mapPage >= pages) throw Exception(from + ": the usage map is outside the file");
  uint8_t* mp = &file[mapPage * pg];
  // Row offsets follow the row count as 2-byte entries; the low 13 bits are the row's start in the
  // page.
  auto rowStart = [&](uint32_t row) { return Get16(mp + rowCountOffset + 2 + 2 * row) & 0x1FFF; };
  const size_t start = rowStart(mapRow);
  // Rows fill the page from its end backwards, so a row ends where the previous row starts, and
  // row 0 ends at the page end.
  const size_t end = mapRow == 0 ? pg : rowStart(mapRow - 1);
  // The bytes must equal libmdb's map, so the rewrite below overwrites exactly that row.
  if (end <= start || end - start != t.map.size() || std::memcmp(mp + start, t.map.data(), t.map.size()) != 0)
    throw Exception(from + ": the usage map of " + t.name + " is not where it was expected");

  // For example, 830 rows and a target of 150000 give 150000/830 - 1 = 179 copies and 830 x 180 =
  // 149400 rows; there is always at least one copy.
  const int64_t copies = std::max<int64_t>(1, targetRows / t.rows - 1);
  // Each bitmap page has a 4-byte header, and every remaining bit stands for one page.
  const uint32_t bitsPerPage = static_cast<uint32_t>((pg - 4) * 8);
  // Map byte 0 is the map type, and each slot after it is a 4-byte page reference.
  const uint32_t slots = static_cast<uint32_t>((t.map.size() - 1) / 4);
  const uint64_t dataEnd = pages + static_cast<uint64_t>(copies) * t.dataPages.size();
  // One page more than the ceiling needs, so the bitmap pages themselves are covered.
  const uint32_t mapPages = static_cast<uint32_t>((dataEnd + bitsPerPage) / bitsPerPage + 1);
  const uint64_t total = dataEnd + mapPages;
  if ((total + bitsPerPage - 1) / bitsPerPage > slots) throw Exception(from + ": the usage map has too few slots");

  std::vector<uint8_t> bitmaps(static_cast<size_t>(mapPages) * pg, 0);
  for (uint32_t m = 0; m < mapPages; ++m) {
    bitmaps[m * pg] = 0x05;
    bitmaps[m * pg + 1] = 0x01;
  }
  auto mark = [&](uint64_t page) {
    // Page p is bit p % bitsPerPage of bitmap page p / bitsPerPage.
    uint64_t m = page / bitsPerPage, bit = page % bitsPerPage;
    bitmaps[m * pg + 4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
  };
  for (uint32_t p : t.dataPages) mark(p);
  for (int64_t c = 0; c < copies; ++c)
    for (size_t i = 0; i < t.dataPages.size(); ++i) mark(pages + c * t.dataPages.size() + i);

  std::vector<uint8_t> map(t.map.size(), 0);
  map[0] = 1;
  const uint32_t needed = static_cast<uint32_t>((total + bitsPerPage - 1) / bitsPerPage);
  // Slot m points at the m-th bitmap page, appended right after the copies; slots beyond needed
  // stay zero.
  for (uint32_t m = 0; m < needed; ++m) Put32(&map[1 + 4 * m], static_cast<uint32_t>(dataEnd + m));
  std::memcpy(mp + start, map.data(), map.size());
  const int64_t rows = t.rows * (copies + 1);
  Put32(tdef + numRowsOffset, static_cast<uint32_t>(rows));

  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  for (int64_t c = 0; c < copies; ++c)
    for (uint32_t p : t.dataPages) out.write(reinterpret_cast<const char*>(&file[p * pg]), static_cast<std::streamsize>(pg));
  out.write(reinterpret_cast<const char*>(bitmaps.data()), static_cast<std::streamsize>(bitmaps.size()));
  out.close();
  // Write failures show only in the stream state, checked after close.
  if (!out) throw Exception(to + ": cannot be written");
  GrownAccessFile g;
  g.table = t.name;
  g.rows = rows;
  g.bytes = static_cast<int64_t>(total * pg);
  return g;
}
