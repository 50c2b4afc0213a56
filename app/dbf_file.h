#pragma once
// A small dBase III table layer: the field descriptors, one record's bytes and the file.
//
// The table is held in memory. A table opened for writing is written to its file when it is closed,
// through a temporary file renamed over the old one, so an interrupted or failed export never leaves
// half a table, nor an empty one, in place of an earlier file. A table opened for reading comes
// from an outside file and is trusted for nothing: the header, the descriptors and the record count
// are checked against the file's size before anything is read.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class DbfField {
public:
  static constexpr std::size_t kNameSize = 11;

  // A field of type 'L' always has length 1; the decimal count is kept only for 'N' and 'F'.
  DbfField(std::string_view name, char type, std::uint8_t length, std::uint8_t decimals = 0);

  const std::string& Name() const { return m_strName; }
  char Type() const { return m_cType; }
  // Where the field starts in a record: the deletion byte is at 0, the first field at 1.
  int Offset() const { return m_nOffset; }
  std::uint8_t Length() const { return m_nLength; }
  std::uint8_t Decimals() const { return m_nDecimals; }

private:
  friend class DbfFieldList;
  std::string m_strName;  // at most kNameSize bytes
  char m_cType;
  int m_nOffset = 1;
  std::uint8_t m_nLength;
  std::uint8_t m_nDecimals;
};

class DbfFieldList {
public:
  // Appends the field after the last one (its offset follows from the previous field's).
  void AddField(std::unique_ptr<DbfField> field);
  void AddField(std::string_view name, char type, std::uint8_t length, std::uint8_t decimals = 0);
  // Exact, case-sensitive comparison of the whole name; an empty name finds nothing.
  const DbfField* FindField(std::string_view name) const;

  std::size_t Count() const { return m_Fields.size(); }
  const DbfField& At(std::size_t i) const { return *m_Fields.at(i); }
  // The bytes of all fields of a record, without the deletion byte.
  int DataLength() const;

private:
  std::vector<std::unique_ptr<DbfField>> m_Fields;
};

// The bytes of one record's fields (without the deletion byte), blank when made.
class DbfRecord {
public:
  explicit DbfRecord(const DbfFieldList& fields);

  // Of a text as long as the field or longer only its last bytes are written. A name that is not in
  // the list does nothing.
  void SetField(std::string_view name, std::string_view text);
  void SetField(std::string_view name, const char* text) { SetField(name, std::string_view(text)); }
  // Written with the field's length as width and its decimal count as precision ("%*.*f" of a
  // 4-byte float); a result wider than the field keeps its last characters.
  void SetField(std::string_view name, float number);
  void SetField(std::string_view name, bool logical);

  // Reading leaves the destination alone for a name that is not in the list. Texts lose their leading
  // blanks and keep the trailing ones; a number is the decimal number at the start of the field (0
  // when there is none); a logical is false only for 'F'.
  void GetField(std::string_view name, std::string& text) const;
  void GetField(std::string_view name, float& number) const;
  void GetField(std::string_view name, bool& logical) const;

  const std::vector<std::uint8_t>& Bytes() const { return m_Bytes; }
  std::vector<std::uint8_t>& Bytes() { return m_Bytes; }

private:
  std::string_view FieldBytes(const DbfField& field) const;
  void PutField(const DbfField& field, std::string_view bytes);

  std::vector<std::uint8_t> m_Bytes;
  const DbfFieldList* m_pFields;
};

enum class DbfError {
  kNone,
  kCannotOpen,   // the file does not exist or cannot be read
  kTooLarge,     // larger than DbfFile::kMaxFileSize
  kDamaged,      // shorter than its header says, descriptors outside the record, a bad or empty field
  kCannotWrite,  // the table could not be written to its file
};

class DbfFile {
public:
  static constexpr std::uint8_t kVersion = 3;
  // Outside files larger than this are refused rather than read into memory.
  static constexpr std::size_t kMaxFileSize = 256u * 1024u * 1024u;

  // `today` gives the date a new table carries; the local date when empty.
  explicit DbfFile(std::function<std::tm()> today = {});
  ~DbfFile();
  DbfFile(const DbfFile&) = delete;
  DbfFile& operator=(const DbfFile&) = delete;

  // A mode starting with 'w' starts a new table with `fields` (moved in; null: none), after making
  // sure that a file can be made at `path` (Close writes it); any other mode reads the file's header and descriptors into a new field list. 0, or
  // -1 when the file cannot be opened or does not hold a dBase table (see Error()).
  int Open(const char* mode, const std::string& path, std::unique_ptr<DbfFieldList> fields = nullptr);
  // Writes a table opened for writing to its file; true when nothing was open for writing or the
  // file was written. The table is closed afterwards either way.
  bool Close();

  // Adds the record at the end; the new record count, or -1 without a table opened for writing.
  int AppendRecord(const DbfRecord& record);
  // Record `number` (1 to RecordCount()): its deletion byte and its field bytes. False outside.
  bool ReadRecord(std::uint32_t number, char& deletion, DbfRecord& record) const;

  bool IsOpen() const { return m_bOpen; }
  const DbfFieldList* Fields() const { return m_pFields.get(); }
  std::uint32_t RecordCount() const { return m_nRecordCount; }
  std::uint16_t HeaderLength() const { return m_nHeaderLength; }
  std::uint16_t RecordLength() const { return m_nRecordLength; }
  std::uint8_t Version() const { return m_nVersion; }
  // Year minus 1900, month, day of the last change.
  std::uint8_t Year() const { return m_Date[0]; }
  std::uint8_t Month() const { return m_Date[1]; }
  std::uint8_t Day() const { return m_Date[2]; }
  // Why the last Open or Close failed.
  DbfError Error() const { return m_Error; }
  // The system's cause of a failed Open or Close, in the user's words; empty when there is none.
  const std::string& Reason() const { return m_strReason; }
  // The whole table as its file holds it.
  const std::vector<std::uint8_t>& Image() const { return m_Image; }

private:
  bool StartTable(const std::string& path);
  bool ReadTable(const std::string& path);
  bool ParseHeader();
  void PutHeader();
  bool WriteImage();

  std::uint8_t m_nVersion = kVersion;
  std::uint8_t m_Date[3] = {0, 1, 1};
  std::uint32_t m_nRecordCount = 0;
  std::uint16_t m_nHeaderLength = 0;
  std::uint16_t m_nRecordLength = 0;
  std::unique_ptr<DbfFieldList> m_pFields;
  std::function<std::tm()> m_Today;
  std::string m_strPath;
  std::vector<std::uint8_t> m_Image;
  bool m_bOpen = false;
  bool m_bWriting = false;
  DbfError m_Error = DbfError::kNone;
  std::string m_strReason;
};

}  // namespace app
