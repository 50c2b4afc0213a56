#pragma once
// The simulated device's parameter store and its answers to request frames. No I/O and no threads:
// the Simulator feeds it frames that are addressed to the device and sends what it returns.

#include "sim/calibration.h"
#include "sim/frame_line.h"
#include "sim/line_settings.h"
#include "sim/parameter_table.h"
#include "sim/regulation.h"
#include "sim/value_codec.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Device error codes the simulator answers with.
namespace device_error {
inline constexpr int kRomParameter = 3;
inline constexpr int kNotOwner = 7;
inline constexpr int kNoAttributes = 8;
inline constexpr int kNoDescriptor = 40;
inline constexpr int kDataSize = 49;
inline constexpr int kRequestBit = 50;
inline constexpr int kAccessDenied = 51;
inline constexpr int kIndexBeyondLimit = 53;
inline constexpr int kInvalidCombination = 71;
}  // namespace device_error

inline constexpr std::uint16_t kErrorHash = 0x0233;  // "n.Err"

struct Attributes {
  std::uint8_t access = 1;  // 1: the value may be changed
  std::uint8_t owner = 0;   // 1: the maker, 0: the user
  bool operator==(const Attributes&) const = default;
};

struct Handling {
  std::optional<Frame> reply;    // none for a broadcast
  int errorCode = -1;            // the device error answered, -1 for a normal reply
  bool applyAfterReply = false;  // "APLY": switch to the stored line settings once the reply is out
};

// A request may name the index of an indexed parameter in its data (the last two bytes) or by the
// address: the device also answers at its address plus 1 to 7 (three bits of index), and a request
// sent there is for that index. A read without data names its index by the address alone (index 0
// at the device's own address); a write at the device's own address carries its index in the data.
inline constexpr int kAddressIndexLimit = 7;

class DeviceStore {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Throws std::runtime_error when the records do not make a device (for example a value text that
  // does not fit its type). `clock` drives what moves by itself (the regulation); steady_clock by
  // default.
  explicit DeviceStore(const std::vector<TableRecord>& records, Clock clock = {});

  const LineSettings& Active() const { return active_; }
  // The line settings the network parameters hold now (they take effect with "APLY").
  LineSettings Stored() const;
  void ApplyStored() { active_ = Stored(); }
  // Sets the stored and the active speed or address together (start-up options); false when the
  // value is not one the device can take.
  bool SetBaud(int baud);
  bool SetAddress(int address);

  // Whether a frame with this address is for the device: its own address, its address plus an index
  // offset (1 to 7, or the offset of an index-in-address parameter), or the broadcast address.
  bool IsAddressed(int address) const;

  Handling Handle(const Frame& request);
  // The error reply the device gives to `request` (also recorded as the last error, "n.Err").
  // Without a code the reply carries no data.
  Frame ErrorReply(const Frame& request, std::optional<int> code);

  // Fixtures and checks for tests and tools.
  std::optional<std::vector<std::uint8_t>> Value(std::string_view name, int index = -1) const;
  bool SetValueText(std::string_view name, int index, std::string_view text, std::string* error = nullptr);
  // The value as device data; false when there is no such parameter.
  bool SetValue(std::string_view name, int index, std::vector<std::uint8_t> value);
  std::optional<Attributes> AttributesOf(std::string_view name, int index = -1) const;
  bool SetAttributes(std::string_view name, int index, Attributes attributes);
  void SetCalibrationPlan(const CalibrationPlan& plan) { calibration_.SetPlan(plan); }
  const Calibration& CalibrationState() const { return calibration_; }

 private:
  struct Cell {
    ValueFormat format;
    std::vector<std::uint8_t> value;
    bool rom = false;
  };
  struct Entry {
    std::string name;
    bool indexed = false;
    bool indexInAddress = false;
    std::int32_t period = 0;
    std::map<std::int32_t, Cell> cells;          // key -1 without an index
    std::map<std::int32_t, Attributes> groups;   // key: index / period
  };

  // Where a request's index comes from (see kAddressIndexLimit), and the value bytes that remain.
  struct IndexForm {
    std::int32_t index = -1;
    std::vector<std::uint8_t> value;
    bool indexInData = false;
  };
  std::vector<IndexForm> IndexForms(const Entry& entry, const Frame& request, int offset, bool& contradicted) const;
  // 0 when the request can be carried out in that form (with the bytes to keep or answer), else the
  // device error code; nothing is changed.
  int Admit(const Entry& entry, const IndexForm& form, bool read, std::vector<std::uint8_t>& stored) const;
  Handling HandleParameter(const Frame& request, int offset);
  Handling HandleCalibration(const Frame& request);
  Handling HandleAttributes(const Frame& request, int offset, bool master);
  Handling HandleApply(const Frame& request, bool broadcast);
  Handling Reply(const Frame& request, std::vector<std::uint8_t> data) const;
  Handling Refuse(const Frame& request, int code);
  bool OffsetFits(const Entry& entry, int offset, std::int32_t index) const;
  bool Regulating() const;
  bool NodeInUse(std::int32_t index) const;
  int CheckNetworkWrite(const Entry& entry, const std::vector<std::uint8_t>& value) const;
  LineSettings StoredWith(std::string_view name, const std::vector<std::uint8_t>* value) const;
  const Cell* FindCell(std::string_view name, int index) const;
  Cell* FindCell(std::string_view name, int index);
  Entry* FindEntry(std::string_view name);
  const Entry* FindEntry(std::string_view name) const;

  std::map<std::uint16_t, Entry> entries_;
  std::set<int> offsets_;  // address offsets of index-in-address parameters
  LineSettings active_;
  Clock clock_;
  Calibration calibration_;
  Regulation regulation_;
};

}  // namespace sim
