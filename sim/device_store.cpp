/*
 * Holds the simulated device's parameters as encoded bytes, found by the hash of their name, and
 * answers request frames from them. Handle first advances the regulation, then routes the request
 * by its hash to the apply, calibration, attribute or parameter handler. For a parameter,
 * IndexForms lists the possible readings of the request, Admit judges each, and HandleParameter
 * carries out the first one admitted. Network settings exist twice: as stored cells, which a write
 * over the line changes, and as active_, against which addresses are compared. Within the handlers
 * a broadcast is the offset -1.
 */
#include "sim/device_store.h"

#include "platform/text.h"
#include "sim/name_hash.h"
#include "sim/zone_semaphores.h"

#include <algorithm>
#include <stdexcept>

namespace sim {
namespace {

using platform::text::EqualsNoCase;

// Handle tests these hashes before it looks into the table, so a table parameter with one of them
// could not be reached by a frame.
const std::uint16_t kApplyHash = NameHash("APLY");
const std::uint16_t kUserAttributesHash = NameHash("Attr");
const std::uint16_t kMasterAttributesHash = NameHash("M.s.t.r.");

constexpr std::uint8_t kNotOwnerBit = 0x02;

// High byte first, the order in which IndexForms reads an index: 300 gives 01 2C.
std::vector<std::uint8_t> IndexBytes(std::int32_t index) {
  return {static_cast<std::uint8_t>((index >> 8) & 0xFF), static_cast<std::uint8_t>(index & 0xFF)};
}

// Bit 0 is the access and bit 1 is the owner inverted: access 1 with owner 0 gives 3, with owner 1
// it gives 1. HandleAttributes decodes the byte the same way.
std::uint8_t AttributeByte(const Attributes& a) {
  return static_cast<std::uint8_t>((a.access & 1) | (a.owner ? 0 : kNotOwnerBit));
}

// With period 10, index 17 belongs to group 1. Index -1 (not indexed) and index 0 fall into group
// 0, and a period of 0 never becomes a divisor.
std::int32_t GroupOf(std::int32_t index, std::int32_t period) {
  return period > 0 && index > 0 ? index / period : 0;
}

// Graph n keeps its node count in "Node" 10(n-1) and its nodes in "absc"/"ordn" 10(n-1)+i; a node
// at or beyond the count is answered like an index beyond the descriptor's limit.
constexpr int kNodesPerGraph = 10;

bool IsGraphNodeName(std::string_view name) { return EqualsNoCase(name, "absc") || EqualsNoCase(name, "ordn"); }

// StoredWith walks the same six names; a new network setting has to be added to both lists and to
// ApplySetting.
bool IsNetworkName(std::string_view name) {
  for (std::string_view n : {"bPS", "LEn", "PrtY", "Sbit", "A.Len", "Addr"}) {
    if (EqualsNoCase(name, n)) return true;
  }
  return false;
}

// One network setting from its stored bytes into the settings; an unusable value leaves them as they are.
void ApplySetting(LineSettings& s, std::string_view name, const std::vector<std::uint8_t>& v) {
  // The address comes before the size check because it may take two bytes; the other settings are
  // a single code byte.
  if (EqualsNoCase(name, "Addr")) {
    if (const auto a = IntegerOf(v)) s.address = static_cast<int>(*a);
    return;
  }
  if (v.size() != 1) return;
  const unsigned b = v[0];
  if (EqualsNoCase(name, "bPS")) {
    if (const auto baud = BaudOfCode(b)) s.format.baud = *baud;
  } else if (EqualsNoCase(name, "LEn") && b <= 1) {
    s.format.dataBits = b == 0 ? 7 : 8;
  } else if (EqualsNoCase(name, "PrtY") && b <= 2) {
    s.format.parity = b == 0 ? Parity::None : b == 1 ? Parity::Even : Parity::Odd;
  } else if (EqualsNoCase(name, "Sbit") && b <= 1) {
    s.format.stopBits = b == 0 ? 1 : 2;
  } else if (EqualsNoCase(name, "A.Len") && b <= 1) {
    s.addressLength = b == 0 ? 8 : 11;
  }
}

}  // namespace

DeviceStore::DeviceStore(const std::vector<TableRecord>& records, Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
  for (const TableRecord& r : records) {
    Entry& e = entries_[NameHash(r.name)];
    // An empty name marks an entry just created: the first record of a name decides whether it is
    // indexed and what its period is, and later records only add cells.
    if (e.name.empty()) {
      e.name = r.name;
      e.indexed = r.index >= 0;
      e.indexInAddress = r.indexInAddress;
      e.period = r.attributePeriod;
    }
    Cell cell;
    cell.format = ValueFormat{r.name, r.type, r.decimals, r.lower, r.upper};
    cell.rom = r.deviceReadOnly;
    std::string error;
    const auto value = EncodeValueText(cell.format, r.deviceValue, &error);
    // One value that cannot be encoded stops the construction, and the message leads back to the
    // record's line in the table.
    if (!value) throw std::runtime_error("line " + std::to_string(r.line) + ": " + r.name + ": " + error);
    cell.value = *value;
    e.cells[r.index] = std::move(cell);
    // try_emplace keeps what is there, so the first record of a group sets the attributes for the
    // whole group.
    if (e.period > 0) e.groups.try_emplace(GroupOf(r.index, e.period), Attributes{r.access, r.owner});
    if (r.indexInAddress && r.index > 0) offsets_.insert(r.index);
  }
  // Must follow the loop, since it reads the network cells. Settings without a cell keep the
  // defaults that active_ was built with.
  active_ = Stored();
  UpdateZoneSemaphores(*this);
}

DeviceStore::Entry* DeviceStore::FindEntry(std::string_view name) {
  const auto it = entries_.find(NameHash(name));
  // The hash only finds the candidate; comparing the names keeps another name with the same hash
  // from being taken for it.
  return it != entries_.end() && EqualsNoCase(it->second.name, name) ? &it->second : nullptr;
}

const DeviceStore::Entry* DeviceStore::FindEntry(std::string_view name) const {
  // The cast is sound because the non-const overload only searches and changes nothing.
  return const_cast<DeviceStore*>(this)->FindEntry(name);
}

DeviceStore::Cell* DeviceStore::FindCell(std::string_view name, int index) {
  Entry* e = FindEntry(name);
  if (!e) return nullptr;
  // A parameter without an index lives under the key -1, so the index passed for it does not
  // matter.
  const auto it = e->cells.find(e->indexed ? index : -1);
  return it == e->cells.end() ? nullptr : &it->second;
}

const DeviceStore::Cell* DeviceStore::FindCell(std::string_view name, int index) const {
  return const_cast<DeviceStore*>(this)->FindCell(name, index);
}

// The settings as they would be with `value` in place of the stored bytes of `name`. Starting from
// active_ means that a setting without a cell, or with an unusable value, keeps what is in use.
// CheckNetworkWrite relies on this to judge a write before it is stored.
LineSettings DeviceStore::StoredWith(std::string_view name, const std::vector<std::uint8_t>* value) const {
  LineSettings s = active_;
  for (std::string_view n : {"bPS", "LEn", "PrtY", "Sbit", "A.Len", "Addr"}) {
    const Cell* cell = FindCell(n, -1);
    if (value && EqualsNoCase(n, name)) {
      ApplySetting(s, n, *value);
    } else if (cell) {
      ApplySetting(s, n, cell->value);
    }
  }
  return s;
}

LineSettings DeviceStore::Stored() const { return StoredWith({}, nullptr); }

bool DeviceStore::SetBaud(int baud) {
  const auto code = CodeOfBaud(baud);
  if (!code) return false;
  // Cell and active settings change together, so the new rate holds without an apply command. A
  // table without "bPS" changes active_ only.
  if (Cell* cell = FindCell("bPS", -1)) cell->value = {static_cast<std::uint8_t>(*code)};
  active_.format.baud = baud;
  return true;
}

bool DeviceStore::SetAddress(int address) {
  const int limit = active_.addressLength == 11 ? 2047 : 254;
  if (address < 0 || address > limit) return false;
  if (Cell* cell = FindCell("Addr", -1)) {
    // Stored in as few bytes as it needs: 17 is the single byte 11, 300 becomes 01 2C.
    cell->value = address > 0xFF ? std::vector<std::uint8_t>{static_cast<std::uint8_t>(address >> 8),
                                                              static_cast<std::uint8_t>(address & 0xFF)}
                                 : std::vector<std::uint8_t>{static_cast<std::uint8_t>(address)};
  }
  active_.address = address;
  return true;
}

bool DeviceStore::IsAddressed(int address) const {
  if (address == kBroadcastAddress) return true;
  // Addresses above the device's own carry an index: for a device at 16, address 20 means offset
  // 4. Beyond the general limit, only offsets that a table record uses as an index in the address
  // are answered.
  const int offset = address - active_.address;
  return (offset >= 0 && offset <= kAddressIndexLimit) || offsets_.count(offset) != 0;
}

Handling DeviceStore::Handle(const Frame& request) {
  const bool broadcast = request.address == kBroadcastAddress;
  const int offset = broadcast ? -1 : request.address - active_.address;
  // Done before the dispatch, so that a read sees the values as of this moment and a write is
  // judged against the current state.
  regulation_.Advance(*this, clock_());
  Handling h;
  if (request.hash == kApplyHash) {
    h = HandleApply(request, broadcast);
  } else if (Calibration::IsCommand(request.hash)) {
    // Calibration commands belong to the device's own address; a broadcast passes with its offset
    // of -1.
    h = offset > 0 ? Refuse(request, device_error::kNoDescriptor) : HandleCalibration(request);
  } else if (request.hash == kUserAttributesHash || request.hash == kMasterAttributesHash) {
    h = HandleAttributes(request, offset, request.hash == kMasterAttributesHash);
  } else {
    h = HandleParameter(request, offset);
  }
  // The request has been carried out by now and errorCode stays set; only the reply is dropped.
  if (broadcast) h.reply.reset();  // nobody answers a broadcast on a bus
  return h;
}

Handling DeviceStore::Reply(const Frame& request, std::vector<std::uint8_t> data) const {
  Handling h;
  h.reply = Frame{request.address, request.read, request.hash, std::move(data)};
  return h;
}

Frame DeviceStore::ErrorReply(const Frame& request, std::optional<int> code) {
  Frame reply{request.address, request.read, kErrorHash, {}};
  if (code) {
    reply.data.push_back(static_cast<std::uint8_t>(*code));
    // The code is kept in "n.Err", where a later read finds the last error. Without a code the
    // reply is empty and the cell keeps its value.
    if (Cell* last = FindCell("n.Err", -1)) last->value = {static_cast<std::uint8_t>(*code)};
  }
  return reply;
}

Handling DeviceStore::Refuse(const Frame& request, int code) {
  Handling h;
  h.reply = ErrorReply(request, code);
  h.errorCode = code;
  return h;
}

Handling DeviceStore::HandleApply(const Frame& request, bool broadcast) {
  if (request.read) return Refuse(request, device_error::kRequestBit);
  if (!request.data.empty()) return Refuse(request, device_error::kDataSize);
  Handling h = Reply(request, {});
  if (broadcast) {
    ApplyStored();  // no reply to wait for
  } else {
    // The reply still has to go out with the settings the request came in on, so the switch is
    // left for after it.
    h.applyAfterReply = true;
  }
  return h;
}

bool DeviceStore::OffsetFits(const Entry& entry, int offset, std::int32_t index) const {
  if (offset < 0) return true;  // broadcast
  if (!entry.indexed) return offset == 0;
  // With the index in the address, index 5 is reached at offset 5 only; otherwise at offset 0 or
  // 5, and offset 3 contradicts it.
  return entry.indexInAddress ? offset == index : offset == 0 || offset == index;
}

// A write with two or more bytes sent above the device's address can be read in two ways: at
// offset 3, the data 12 00 03 is either value 12 for index 3 or a three-byte value for index 3.
// Both forms are returned, the index in the data first, and Admit decides by the value's format.
// `contradicted` tells the caller why no form was left: wrong address rather than wrong data size.
std::vector<DeviceStore::IndexForm> DeviceStore::IndexForms(const Entry& entry, const Frame& request, int offset,
                                                            bool& contradicted) const {
  const std::vector<std::uint8_t>& data = request.data;
  contradicted = false;
  if (!entry.indexed) {
    contradicted = !OffsetFits(entry, offset, -1);
    if (contradicted) return {};
    return {IndexForm{-1, data, false}};
  }
  std::vector<IndexForm> forms;
  // The index in the data: the last two bytes, which the address must not contradict.
  if (data.size() >= 2 && (!request.read || data.size() == 2)) {
    const std::int32_t index = data[data.size() - 2] << 8 | data[data.size() - 1];
    if (OffsetFits(entry, offset, index)) {
      forms.push_back({index, {data.begin(), data.end() - 2}, true});
    } else {
      contradicted = true;
    }
  }
  // The index by the address: every read without data, and a write sent above the device's address.
  if (offset >= 0 && (request.read ? data.empty() : offset > 0)) forms.push_back({offset, data, false});
  return forms;
}

// Returns 0 or the device error and changes nothing in the store. `stored` receives the cell's
// bytes for a read and the checked, converted bytes for a write.
int DeviceStore::Admit(const Entry& e, const IndexForm& form, bool read, std::vector<std::uint8_t>& stored) const {
  const auto cellIt = e.cells.find(form.index);
  if (cellIt == e.cells.end()) return device_error::kIndexBeyondLimit;
  // Only reads of a node beyond the graph's node count are refused: a graph is written with its count
  // at 0 first (the node switched off), so its nodes must take writes whatever the count.
  if (read && IsGraphNodeName(e.name) && !NodeInUse(form.index)) return device_error::kIndexBeyondLimit;
  const Cell& cell = cellIt->second;
  if (read) {
    // Reached when a parameter without an index is read with data in the request.
    if (!form.value.empty()) return device_error::kDataSize;
    stored = cell.value;
    return 0;
  }
  if (cell.rom) return device_error::kRomParameter;
  if (e.period > 0) {
    const auto group = e.groups.find(GroupOf(form.index, e.period));
    // Access 0 blocks writes only; reads returned above. A group without attributes does not
    // block.
    if (group != e.groups.end() && group->second.access == 0) return device_error::kAccessDenied;
  }
  // Each check runs only if the one before passed, so the first failure is the one reported. The
  // network check gets the converted bytes, as they would be stored, not those of the request.
  WriteCheck check = CheckWrittenValue(cell.format, form.value);
  if (check.error == 0) check.error = CheckNetworkWrite(e, check.stored);
  if (check.error == 0) check.error = regulation_.CheckWrite(*this, e.name, form.index);
  stored = std::move(check.stored);
  return check.error;
}

bool DeviceStore::Regulating() const {
  for (int o = 0; o < Regulation::kObjects; ++o) {
    const auto state = Value("r.St", o);
    // An unreadable state compares unequal to 1 and counts as not running.
    if (state && IntegerOf(*state) == 1u) return true;
  }
  return false;
}

Handling DeviceStore::HandleCalibration(const Frame& request) {
  const auto inputType = [this](int input) {
    const auto item = Value("in-t", input);
    // -1 stands for a missing cell or one that is not a single byte.
    return item && item->size() == 1 ? static_cast<int>((*item)[0]) : -1;
  };
  const Calibration::Answer answer = calibration_.Handle(request, inputType, Regulating());
  if (answer.error != 0) return Refuse(request, answer.error);
  return Reply(request, answer.data);
}

int DeviceStore::CheckNetworkWrite(const Entry& entry, const std::vector<std::uint8_t>& value) const {
  if (!IsNetworkName(entry.name)) return 0;
  const LineSettings s = StoredWith(entry.name, &value);
  const bool hasParity = s.format.parity != Parity::None;
  // A character is the start bit, data, parity and stop bits, and must come to 10 or 11: 8 data
  // bits with parity and one stop bit make 11, while 7 data bits without parity and one stop bit
  // make 9 and are refused.
  const int bits = 1 + s.format.dataBits + (hasParity ? 1 : 0) + s.format.stopBits;
  if (bits < 10 || bits > 11) return device_error::kInvalidCombination;
  // Going back to 8-bit addresses is therefore refused while the stored address is, say, 300; the
  // address has to be lowered first.
  if (s.addressLength == 8 && s.address > 255) return device_error::kInvalidCombination;
  return 0;
}

Handling DeviceStore::HandleParameter(const Frame& request, int offset) {
  const auto it = entries_.find(request.hash);
  if (it == entries_.end()) return Refuse(request, device_error::kNoDescriptor);
  Entry& e = it->second;
  bool contradicted = false;
  const std::vector<IndexForm> forms = IndexForms(e, request, offset, contradicted);
  // No form at all means either an address that contradicts the index or data of an unusable
  // length.
  if (forms.empty()) return Refuse(request, contradicted ? device_error::kNoDescriptor : device_error::kDataSize);
  int error = 0;
  for (const IndexForm& form : forms) {
    std::vector<std::uint8_t> stored;
    const int code = Admit(e, form, request.read, stored);
    if (code != 0) {
      if (error == 0) error = code;  // the first form's refusal is the one to report
      continue;
    }
    if (!request.read) {
      // Admit has found this cell, so the lookup creates none. The value must be in place before
      // the regulation and the zone semaphores are told, since both are handed the store itself.
      e.cells[form.index].value = stored;
      regulation_.Written(*this, e.name, form.index, clock_());
      if (DecidesZoneSemaphores(e.name)) UpdateZoneSemaphores(*this);
      // Read again, so the reply shows what the cell holds after those calls rather than what was
      // written.
      stored = e.cells[form.index].value;
    }
    // The reply names the index the way the request did.
    if (form.indexInData) {
      const std::vector<std::uint8_t> tail = IndexBytes(form.index);
      stored.insert(stored.end(), tail.begin(), tail.end());
    }
    return Reply(request, std::move(stored));
  }
  return Refuse(request, error);
}

Handling DeviceStore::HandleAttributes(const Frame& request, int offset, bool master) {
  const std::size_t attributeBytes = request.read ? 0 : 1;
  const std::size_t n = request.data.size();
  // The data is the attribute byte (writes only), an optional two-byte index and the two-byte hash
  // of the parameter: 2 or 4 bytes for a read, 3 or 5 for a write.
  if (n != attributeBytes + 2 && n != attributeBytes + 4) return Refuse(request, device_error::kDataSize);
  const bool hasIndex = n == attributeBytes + 4;
  const std::uint16_t target = static_cast<std::uint16_t>(request.data[n - 2] << 8 | request.data[n - 1]);
  const auto it = entries_.find(target);
  if (it == entries_.end()) return Refuse(request, device_error::kNoDescriptor);
  Entry& e = it->second;
  if (e.period == 0) return Refuse(request, device_error::kNoAttributes);
  if (hasIndex && !e.indexed) return Refuse(request, device_error::kDataSize);
  // Without an index in the data an indexed parameter's index is the address offset.
  const std::int32_t index = hasIndex   ? request.data[attributeBytes] << 8 | request.data[attributeBytes + 1]
                             : e.indexed ? std::max(offset, 0)
                                         : -1;
  // A broadcast without an index in the data arrives here with index 0 for an indexed parameter
  // and passes, since a negative offset fits any index.
  if (!OffsetFits(e, offset, index)) return Refuse(request, device_error::kNoDescriptor);
  if (e.cells.find(index) == e.cells.end()) return Refuse(request, device_error::kIndexBeyondLimit);

  // The attributes belong to the whole group: with period 10, a write for index 13 changes 10 to
  // 19.
  Attributes& group = e.groups[GroupOf(index, e.period)];
  if (!request.read) {
    const std::uint8_t byte = request.data[0];
    const Attributes wanted{static_cast<std::uint8_t>(byte & 1),
                            static_cast<std::uint8_t>((byte & kNotOwnerBit) ? 0 : 1)};
    // Only the maker's master command may change what the maker owns, or the owner itself.
    if (!master && (group.owner != 0 || wanted.owner != group.owner)) {
      return Refuse(request, device_error::kNotOwner);
    }
    group = wanted;
  }
  std::vector<std::uint8_t> data{AttributeByte(group)};
  // The reply repeats the index and hash as they were sent, behind the attribute byte now in
  // force.
  data.insert(data.end(), request.data.begin() + static_cast<std::ptrdiff_t>(attributeBytes), request.data.end());
  return Reply(request, std::move(data));
}

bool DeviceStore::NodeInUse(std::int32_t index) const {
  // Index 23 is node 3 of the graph whose count is in "Node" 20, so it is in use when the count is
  // 4 or more. A missing or unreadable count hides no node.
  const Cell* count = FindCell("Node", index / kNodesPerGraph * kNodesPerGraph);
  if (!count) return true;
  const auto n = IntegerOf(count->value);
  return !n || index % kNodesPerGraph < static_cast<std::int32_t>(*n);
}

std::optional<std::vector<std::uint8_t>> DeviceStore::Value(std::string_view name, int index) const {
  const Cell* cell = FindCell(name, index);
  if (!cell) return std::nullopt;
  return cell->value;
}

// Writes the bytes as given, past the checks in Admit and without telling the regulation or the
// zone semaphores; the caller supplies them in the cell's stored format.
bool DeviceStore::SetValue(std::string_view name, int index, std::vector<std::uint8_t> value) {
  Cell* cell = FindCell(name, index);
  if (!cell) return false;
  cell->value = std::move(value);
  return true;
}

bool DeviceStore::SetValueText(std::string_view name, int index, std::string_view text, std::string* error) {
  Cell* cell = FindCell(name, index);
  if (!cell) {
    if (error) *error = "no such parameter";
    return false;
  }
  auto value = EncodeValueText(cell->format, text, error);
  // The encoder was handed `error`, so its reason is passed on, and the cell keeps its old value.
  if (!value) return false;
  cell->value = std::move(*value);
  return true;
}

std::optional<Attributes> DeviceStore::AttributesOf(std::string_view name, int index) const {
  const Entry* e = FindEntry(name);
  if (!e || e->period == 0 || !FindCell(name, index)) return std::nullopt;
  const auto it = e->groups.find(GroupOf(e->indexed ? index : -1, e->period));
  // A group nobody has set yet reads as the default attributes; nullopt is kept for parameters
  // that have no attributes or no such cell.
  return it == e->groups.end() ? Attributes{} : it->second;
}

bool DeviceStore::SetAttributes(std::string_view name, int index, Attributes attributes) {
  Entry* e = FindEntry(name);
  if (!e || e->period == 0 || !FindCell(name, index)) return false;
  // Sets the whole group without the ownership test that HandleAttributes applies to requests.
  e->groups[GroupOf(e->indexed ? index : -1, e->period)] = attributes;
  return true;
}

}  // namespace sim
