#pragma once
// The parsed records of a parameter-table archive, kept in the user's cache folder. The archive holds
// some thousands of fixed-size records, mostly padding (about 11 MB inflated for 55 KB of file), and
// inflating and parsing it is the largest single step of the program's start; its records as parsed
// take a fraction of that to read back.
//
// A cached copy serves only an archive of the very content it was made from (its size and a 64-bit
// check of all its bytes, which costs microseconds against the inflate's milliseconds), read by the
// same version of the program into the same format of copy. Anything else, a damaged or cut-off copy
// included, is a miss, and the archive is read as always. Only an archive that was read whole and did
// not change while it was read is cached, so a damaged archive is reported at every load as before.

#include <cstdint>
#include <functional>
#include <string>

#include "link/parameter_table.h"

namespace table_cache {

// The copy of one archive's records for one load of it. Made before the archive is opened: the
// archive's content is checked then, so that a change of the file during the read is seen.
class Copy {
public:
  explicit Copy(const std::string& path);
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;

  // Hands the copy's records to `onRecord`, in order, and returns true; false, with nothing handed
  // out, when the cache holds no valid copy for this archive's content.
  bool Replay(const std::function<void(const ParameterTableRecord&)>& onRecord) const;

  // Collects a record of the archive's read, in order.
  void Add(const ParameterTableRecord& record);

  // Stores what was added when the read was whole and the file is still the one it was; a cache that
  // cannot be written is only slower, so failures are silent.
  void Commit(GzipCheck check);

private:
  std::string m_strPath;
  std::string m_strKey;  // the archive's content when the copy was made; empty when unknown
  std::string m_strRecords;
  std::uint32_t m_nCount = 0;
};

// Cached copies kept at most; the oldest go when a new one is stored.
inline constexpr int kMaxCachedTables = 8;

}  // namespace table_cache
