#pragma once
// One device parameter as the program holds it: the value codec plus the description, indexing,
// access attributes, change and error state, polling and the tree items that show it.
//
// Locking: the fields a worker thread changes during an exchange (value text, raw reply, status text,
// the three change flags and the two attributes) are guarded by ModelMutex() (model/model_lock.h);
// their accessors take it. Everything else is set while the structure is built, when no worker runs.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "model/model_lock.h"
#include "model/my_converter.h"
#include "model/parameter_info.h"
#include "model/tree_sink.h"

namespace platform {
class PeriodicTimer;
}  // namespace platform

namespace model {

class Parameter;
class ParameterDbfRecord;

// What polling needs of the program: read the parameter through the device, then hand it to the main
// frame's active view. SendToActiveView returns 0 when it was delivered (or queued for delivery) or
// there is no main window, 4 when there is no active view.
//
// A client may gather the values it is given and hand them over together: the scan loop then waits for
// the next timer at most HandOverWithin() (negative: no limit) and calls HandOver() when that time has
// passed, and once more when it ends.
class PollClient {
public:
  virtual ~PollClient() = default;
  virtual void ReadParameter(Parameter& parameter) = 0;
  virtual int SendToActiveView(Parameter& parameter) = 0;
  virtual std::chrono::milliseconds HandOverWithin() { return std::chrono::milliseconds(-1); }
  virtual void HandOver() {}
};

// The name hash of a parameter name (free form of Parameter::GetHashCode).
std::uint16_t GetHashCode(std::string_view name);

// The image numbers of the tree-list control's image list that the parameters use.
inline constexpr int kImagePolled = 17;
inline constexpr int kImageEditable = 27;
inline constexpr int kImageEditableList = 28;
inline constexpr int kImageReadOnly = 30;

class Parameter : public MyConverter, public TreeItemHolder {
public:
  static constexpr std::uint32_t kSchemaWord = 0x80000002;
  static constexpr int kDefaultPollPeriod = 1000;

  Parameter();
  explicit Parameter(std::string_view name);
  ~Parameter() override;

  std::uint16_t GetHashCode() const;

  std::string GetDescription() const { return m_strCaption.empty() ? m_strDescription : m_strCaption; }
  void SetDescription(std::string_view description) { m_strDescription = description; }
  const std::string& Caption() const { return m_strCaption; }
  void SetCaption(std::string_view caption) { m_strCaption = caption; }

  // Both the table and the tree have to allow editing.
  bool IsEditable() const { return m_bEditableTable && m_bEditableTree; }
  // An enumeration as the editors see it: not one of the plain type words nor the unknown type.
  bool IsListType() const;
  static std::string GetTypeDescription(std::string_view type, int decimals);
  std::string GetTypeDescription() const { return GetTypeDescription(Type(), Decimals()); }

  // --- guarded fields ---
  std::string Status() const;
  void SetStatus(std::string_view status);
  bool ChangedByUser() const;
  void SetChangedByUser(bool changed);
  bool AccessChanged() const;
  void SetAccessChanged(bool changed);
  bool OwnerChanged() const;
  void SetOwnerChanged(bool changed);
  bool AnyChangeFlag() const;
  void ClearChangeFlags();
  std::uint8_t Access() const;
  void SetAccess(std::uint8_t access);
  std::uint8_t Owner() const;
  void SetOwner(std::uint8_t owner);

  // Validates a typed value and stores it as changed by the user. False changes nothing and shows
  // nothing; a fixed-point value that had to be shortened is stored with a warning to the user.
  virtual bool SetFromText(std::string_view text);

  // Reset state: no index, both editable flags, no change flags, "Нет данных", no status, no
  // attributes (period 0, owner 0, access 1).
  void ResetState();

  // Archive layout after the converter's part (the description, flags, indices, status, attributes).
  void Store(platform::ArchiveWriter& archive) const override;
  void Load(platform::ArchiveReader& archive) override;

  // --- DBF records (model/parameter_dbf_record.h) ---
  // Fills a record from the parameter and appends it.
  void WriteDbfRecord(std::vector<ParameterDbfRecord>& records) const;
  // Takes the parameter's data from a record of an outside file; what addresses the parameter and
  // what lets the user edit it stays its own.
  void ReadDbfRecord(const ParameterDbfRecord& record);

  // --- polling ---
  void CreatePollTimer();
  bool HasPollTimer() const { return m_pPollTimer != nullptr; }
  platform::PeriodicTimer* PollTimer() const { return m_pPollTimer.get(); }
  bool PollActive() const { return m_bPollActive; }
  int StartPollTimer();
  int StopPollTimer();
  // Closes the timer (the structure is torn down; the scan thread has ended).
  void ReleasePollTimer();
  int Poll(PollClient& client);

  // --- tree ---
  TreeItem AddToTree(TreeSink& sink, TreeItem parent, int image, int selectedImage, bool showLinearIndex);
  // The label of an operative parameter's row: its description, with the name and the address offset
  // when linear indices are shown.
  std::string PolledRowLabel(bool showLinearIndex) const;
  void GetRowTexts(TreeSink& sink, TreeItem item, bool showLinearIndex) const;
  Colour RowColour() const;

  // One row of the HTML parameter list (UTF-8; the page is converted when it is written).
  static void WriteHtmlRow(std::ostream& out, int row, const ParameterInfo& info);

  // --- description fields, set while the structure is built ---
  bool m_bHasIndex = false;
  std::string m_strDescription;
  std::string m_strCaption;  // from the tree description; shown instead of the description
  bool m_bEditableTable = true;
  bool m_bEditableTree = true;
  std::int32_t m_nAttrPeriod = 0;  // attributes shared by groups of this many indices; 0 = none
  std::int32_t m_nAddressOffset = 0;
  std::int32_t m_nLinearIndex = 0;
  Parameter** m_ppSlot = nullptr;  // the device's block-slot entry that points here; cleared on destruction
  std::int32_t m_nPrivacy = 0;
  bool m_bSchemeLink = false;
  std::int32_t m_nSlotKind = 0;
  std::int32_t m_nPollPeriod = kDefaultPollPeriod;  // milliseconds
  std::string m_strDefault;  // written by the device initialisation
  bool m_bForceWrite = false;
  bool m_bAutoReadable = false;

private:
  struct StoredFields;

  std::string m_strStatus;
  bool m_bChangedByUser = false;
  bool m_bAccessChanged = false;
  bool m_bOwnerChanged = false;
  std::uint8_t m_nAccess = 1;
  std::uint8_t m_nOwner = 0;

  std::atomic<bool> m_bPollActive{false};
  std::unique_ptr<platform::PeriodicTimer> m_pPollTimer;
};

// Shown when SetFromText shortened a fixed-point value; by default through the platform's prompt
// service. Tests and the UI may replace it (an empty function restores the default); the handler that
// was installed before is returned.
using ParameterWarning = std::function<void(const std::string& text, const std::string& caption)>;
ParameterWarning SetParameterWarningHandler(ParameterWarning handler);

}  // namespace model
