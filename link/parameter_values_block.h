#pragma once
// The values block at the end of a document file: the name of the parameter table the file was made
// with, its parameter count, and every parameter that is not polled, keyed by linear index and name
// hash so that the file loads into a table of another order. The Device stores and loads it
// (Device::SerializeValues); the messages about a refused or differing file are the caller's to
// show, because an unattended job must not stop at a message box.

#include <cstdint>
#include <string>

#include "platform/archive.h"

namespace model {
class Parameter;
}  // namespace model

// The texts of the two messages, byte for byte as the users know them.
namespace link_texts {
inline constexpr char kTableMismatchStart[] = "Файл сохранен на базе таблицы параметров '";
inline constexpr char kTableMismatchMiddle[] = "',\nа сейчас активна таблица '";
inline constexpr char kTableMismatchEnd[] =
    "'!\n\n(Возможно, файл записан в режиме другой модификации;\nпопробуйте сменить модификацию прибора в программе)";
inline constexpr char kCountWarningFormat[] =
    "Предупреждение:\nВ файле сохранено %i параметров,\nа в активной таблице режима %i параметров!";
// This program's own: entries whose contents name another parameter than their key.
inline constexpr char kRejectedWarningFormat[] =
    "Предупреждение:\nВ файле %i записей параметров не совпадают со своим ключом (имя и индекс);\n"
    "они пропущены, и эти параметры сохранили прежние значения.";
}  // namespace link_texts

// The key of a parameter in the block: linear index (0xFFFF without an index) in the upper 16 bits,
// the name hash in the lower.
std::uint32_t ParameterValueKey(const model::Parameter& parameter);
std::uint32_t ParameterValueKey(bool hasIndex, std::int32_t linearIndex, std::uint16_t nameHash);

// A file made with another parameter table: nothing after its table name was read. The caller shows
// Message() (an error box in the interactive program, a line on stderr in a job) and fails the open.
class TableMismatchError : public platform::ArchiveError {
public:
  TableMismatchError(std::string storedTable, std::string currentTable);
  const std::string& StoredTable() const { return m_strStored; }
  const std::string& CurrentTable() const { return m_strCurrent; }
  // The message as the program shows it.
  std::string Message() const;

private:
  std::string m_strStored;
  std::string m_strCurrent;
};

// What a load found besides the values themselves.
struct ValuesLoadResult {
  std::uint32_t storedCount = 0;   // parameters of the table the file was written with
  std::uint32_t currentCount = 0;  // parameters of the loaded table
  std::uint32_t storedPolledCount = 0;  // of those, the polled ones, which have no entry
  std::uint32_t entriesRead = 0;   // entries in the file
  std::uint32_t entriesMatched = 0;  // entries that found their parameter
  // Entries whose own name hash or index is not their key's: skipped, as a damaged or crafted entry
  // must not change which parameter the device later gets a write for.
  std::uint32_t entriesRejected = 0;

  // The file was written with a table of another size: the interactive program warns with
  // CountWarning() (and goes on); a command-line job does not.
  bool CountDiffers() const { return storedCount != currentCount; }
  // A saved block holds an entry for every parameter but the polled ones; fewer means the file was
  // cut short, possibly just between two entries, where nothing else shows it.
  bool EntriesMissing() const {
    return storedPolledCount <= storedCount && entriesRead < storedCount - storedPolledCount;
  }
  std::string CountWarning() const;
  // The warning about the skipped entries; empty when none was skipped.
  std::string RejectedWarning() const;
};
