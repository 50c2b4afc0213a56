// The link rules of the function blocks. A link is not stored as such: it is the values of the blocks'
// branches (a counter, a type item, a reference text) that the branches' connectors read back. To link
// or unlink two blocks the rules rewrite those values as the user would, marked as changed, so that
// writing the changed values sends them to the device.
//
// Blocks are recognised by their element's display name. A reference that ends in a number names
// that number whole: "Вход №1" does not stand for "Вход №10".

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/connector_links.h"
#include "model/converter_texts.h"
#include "model/desc_branch.h"
#include "model/parameter.h"
#include "model/scheme_kinds.h"
#include "model/scheme_link_texts.h"
#include "model/zone_questions.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace model {
namespace {

namespace lt = scheme_link_texts;
namespace text = platform::text;

// NameHas looks for these words as plain substrings with case kept, unlike HasText. The rules pick
// their case by the word, and where they need a concrete class (switch, computer, zone) a
// dynamic_cast still follows the name test.
constexpr std::string_view kChannelWord = "Канал";
constexpr std::string_view kComputerWord = "Вычислитель";
constexpr std::string_view kSwitchWord = "Коммутатор";
constexpr std::string_view kConverterWord = "Преобразователь сигналов";
constexpr std::string_view kZoneWord = "Зона исполнительного механизма";
constexpr std::string_view kOutputWord = "Выходной элемент";
constexpr std::string_view kSensorWord = "Вход";
constexpr std::string_view kFilterWord = "Сетевой фильтр";

// Parameters of the branches that the rules read and write.
constexpr char kRegulatorOn[] = "rEGL";
// Decides what the regulator drives: it holds the switch's name, the short converter text or the
// "nothing" text. RegulatorFree reads it to see whether the other kind of block has taken the
// regulator.
constexpr char kRegulatorOutput[] = "OD.tP";
// Counts as a link only while "OD.tP" says converter; unlinking changes "OD.tP" and leaves the
// reference here as it was.
constexpr char kRegulatorConverter[] = "r.OD.i";
constexpr char kRecorderOutput[] = "OP.i";
// Filled with 1 to 4, so the inputs are "r.in.1" to "r.in.4".
constexpr char kSwitchInputFormat[] = "r.in.%1i";
constexpr char kSwitchOutput[] = "Out.d";
constexpr char kSwitchConverter[] = "c.OD.i";
constexpr char kComputerKind[] = "CAL.t";
// How many of the computer's slots are in use, counted from the first. Slots above the count may
// still hold old references and have to be ignored.
constexpr char kComputerInputs[] = "n.in.C";
constexpr char kSlotKind[] = "t.in.";
constexpr char kSlotInput[] = "in.";
constexpr char kZoneActuator[] = "SE.P";
// Whether the zone has a position sensor. Unlinking a sensor changes this value alone, so "t.DP"
// and "i.DP" mean nothing while it says absent.
constexpr char kZoneSensor[] = "dLP";
constexpr char kZoneSensorKind[] = "t.DP";
constexpr char kZoneSensorInput[] = "i.DP";
constexpr char kZoneSemaphore[] = "S.MD";
// How many of a range's zone links are in use, counted from the first; the rules fill at most two.
constexpr char kZoneCount[] = "nPC";
constexpr char kZoneReference[] = "PCP.i";
constexpr char kOutputReference[] = "OP";
constexpr char kKeySemaphore[] = "S.kEY";

constexpr int kComputerSlots = 8;
constexpr int kSemaphoreFree = 2;  // the item of "S.MD" that says the zone is free
constexpr int kKeyFree = 2;        // "S.kEY" of a key assigned to nothing
constexpr int kMaxObjects = 2;
constexpr int kReferencedOutputs = 3;  // a key reference names output element 1 to 3 at most

// --- reading and writing values ----------------------------------------------------------------------

bool NameHas(const SchemeBlock* block, std::string_view word) {
  return block && block->Element() && block->Element()->GetName().find(word) != std::string::npos;
}


// Case ignored; a needle that ends in a digit is matched as a whole number.
bool HasText(std::string_view haystack, std::string_view needle) {
  return ContainsLinkText(text::LowerRu(haystack), text::LowerRu(needle));
}

// A missing element reads as an empty text, which lets callers search or scan the result without
// testing the element first.
std::string Value(const ObjectWithParameters* element, std::string_view name) {
  return element ? element->GetValue(name) : std::string();
}
std::string Value(const SchemeBlock& block, std::string_view name) { return Value(block.Element(), name); }

// False for a missing element even when the value asked for is empty, so "no element" is not taken
// for "empty value".
bool ValueIs(const ObjectWithParameters* element, std::string_view name, std::string_view value) {
  return element && text::EqualsNoCaseRu(element->GetValue(name), value);
}
bool ValueIs(const SchemeBlock& block, std::string_view name, std::string_view value) {
  return ValueIs(block.Element(), name, value);
}

// A missing element is skipped without a sign to the caller, so a rule that must know whether the
// write happened has to test the element beforehand.
void SetUserValue(ObjectWithParameters* element, std::string_view name, std::string_view value) {
  if (element) element->SetValue(name, value, true);
}
void SetUserValue(const SchemeBlock& block, std::string_view name, std::string_view value) {
  SetUserValue(block.Element(), name, value);
}

long IntegerValue(const ObjectWithParameters* element, std::string_view name) {
  return text::AtoI(Value(element, name));
}

std::string Integer(long value) { return text::Format("%li", value); }

// The digits a text ends with, whole; empty when it ends in none.
std::string TrailingDigits(std::string_view s) {
  // Walks back from the end over the digits: a text ending in "№10" gives "10", not "0". The
  // result stays a text so that a caller can tell "no number" from zero.
  std::size_t start = s.size();
  while (start > 0 && s[start - 1] >= '0' && s[start - 1] <= '9') --start;
  return std::string(s.substr(start));
}

// Null both when the block has no element and when its element is not a DescBranch, so one test by
// the caller covers both.
DescBranch* BranchOf(const SchemeBlock& block) { return dynamic_cast<DescBranch*>(block.Element()); }

// Element numbers count from 1 in these rules, and 0 stands for a block without a branch. Where
// the device stores an index from zero, the callers subtract one.
int Number(const SchemeBlock& block) {
  const SchemeBranch* branch = block.Branch();
  return branch ? branch->ElementNumber() : 0;
}

// One block is linked to another when a connector of its branch names the other's element.
bool Linked(const SchemeBlock& from, const SchemeBlock& to) {
  // Looks in one direction, at the connectors of `from`. A link recorded on both sides, as between
  // regulator and switch, needs a second call with the blocks swapped.
  const DescBranch* branch = BranchOf(from);
  return branch && branch->IsLinkedTo(to.Element());
}

bool LinkedTo(const DescBranch* branch, const SchemeBlock& to) { return branch && branch->IsLinkedTo(to.Element()); }

void Show(const std::string& message, platform::PromptIcon icon) {
  platform::PromptRequest box;
  box.text = message;
  box.icon = icon;
  platform::ShowPrompt(box);
}

// Returns false so that a rule can show its message and give up in one return statement.
bool Refuse(const std::string& message) {
  Show(message, platform::PromptIcon::Error);
  return false;
}

// Any answer other than Yes, such as closing the box, counts as a refusal.
bool AskYes(const std::string& question, platform::PromptIcon icon) {
  platform::PromptRequest box;
  box.text = question;
  box.icon = icon;
  box.buttons = platform::PromptButtons::YesNo;
  return platform::ShowPrompt(box) == platform::IDYES;
}

// --- sub-branches ------------------------------------------------------------------------------------

// The first sub-branch whose display name holds the text (a number in it matched whole).
DescBranch* SubBranchNamed(const DescBranch* branch, std::string_view name, std::size_t limit = SIZE_MAX) {
  if (!branch) return nullptr;
  std::size_t seen = 0;
  for (const auto& sub : branch->SubBranches()) {
    // The count is compared before the sub-branch is looked at: with a limit of 8, the
    // sub-branches at positions 0 to 7 are tested and the ninth ends the search.
    if (seen++ == limit) break;
    if (ContainsLinkText(sub->GetName(), name)) return sub.get();
  }
  return nullptr;
}

// The link sub-branch ("Ссылка №...") of that number.
DescBranch* LinkBranch(const DescBranch* branch, int number) {
  if (!branch) return nullptr;
  for (const auto& sub : branch->SubBranches()) {
    // Both tests are needed: the number alone could also belong to a sub-branch that is not a
    // link.
    if (sub->GetName().find(lt::kLinkWord) != std::string::npos && sub->ElementNumber() == number) return sub.get();
  }
  return nullptr;
}

// A computer's input slots are its first eight sub-branches: by the number in their name when an input
// is added, by their element number when one is taken away.
DescBranch* SlotNamed(const DescBranch* computer, int m) {
  return SubBranchNamed(computer, text::Format(lt::kSlotNumberFormat, m), kComputerSlots);
}

DescBranch* SlotNumbered(const DescBranch* computer, int m) {
  if (!computer) return nullptr;
  int seen = 0;
  for (const auto& sub : computer->SubBranches()) {
    if (seen++ == kComputerSlots) break;
    if (sub->ElementNumber() == m) return sub.get();
  }
  return nullptr;
}

}  // namespace

// --- channel: the regulator to a switch or a converter, the recorder to an output element ------------

namespace {

// Whether the channel's regulator may drive another block: switched on, with a branch, and not taken
// by the other kind of block (else the message).
bool RegulatorFree(const ChannelBlock& channel, std::string_view takenBy, const char* refusal) {
  // A regulator that is off or has no branch is turned down without a message; the message is kept
  // for one that the other kind of block has taken.
  if (!ValueIs(channel, kRegulatorOn, lt::kSwitchedOn) || !channel.Regulator().Element()) return false;
  // Looks for the other kind of block, not the one being linked. A regulator already on this
  // switch or converter therefore passes, which unlinking through the same Connect call depends
  // on.
  if (HasText(Value(channel.Regulator(), kRegulatorOutput), takenBy)) return Refuse(refusal);
  return true;
}

// Clears the regulator's side first, then searches the four switch inputs for the regulator's name
// and switches the first match off. The regulator must have an element, which
// ChannelBlock::IsConnectedTo has established before this runs.
bool UnlinkRegulatorFromSwitch(const SchemeBlock& regulator, const SchemeBlock& switchBlock) {
  SetUserValue(regulator, kRegulatorOutput, lt::kNothing);
  const std::string regulatorName = regulator.Element()->GetName();
  for (int n = 1; n <= SwitchBlock::kRegulatorInputs; ++n) {
    const std::string input = text::Format(kSwitchInputFormat, n);
    if (HasText(Value(switchBlock, input), regulatorName)) {
      SetUserValue(switchBlock, input, lt::kRegulatorOff);
      return true;
    }
  }
  // The regulator's side has already been rewritten here, so the user is warned about the switch's
  // side and the result is still true: values did change.
  Show(lt::kSwitchSideNotUnlinked, platform::PromptIcon::Warning);
  return true;
}

bool LinkRegulatorToSwitch(const SchemeBlock& regulator, const SwitchBlock& switchBlock) {
  // The input is chosen before anything is written, so a switch with no free input leaves both
  // sides as they were. Both sides must then be written, because IsConnectedTo accepts the link
  // only when each names the other.
  const std::string input = switchBlock.FindFreeRegulatorInput();
  if (input.empty()) return Refuse(lt::kSwitchInputsExhausted);
  SetUserValue(regulator, kRegulatorOutput, switchBlock.Element()->GetName());
  SetUserValue(switchBlock, input, regulator.Element()->GetName());
  return true;
}

}  // namespace

// For a switch or a converter this may show a message, so it is more than a silent query. An
// output element is accepted even when the channel has no recorder; Connect tests for that itself.
bool ChannelBlock::CanConnectTo(SchemeBlock* other) {
  if (!Element() || !other || !other->Element()) return false;
  if (NameHas(other, kSwitchWord)) return RegulatorFree(*this, lt::kConverterShort, lt::kRegulatorNotToSwitch);
  if (NameHas(other, kOutputWord)) return true;
  if (NameHas(other, kConverterWord)) return RegulatorFree(*this, kSwitchWord, lt::kRegulatorNotToConverter);
  return false;
}

bool ChannelBlock::IsConnectedTo(SchemeBlock* other) {
  if (!other || !other->Element()) return false;
  if (NameHas(other, kSwitchWord)) {
    // The regulator must name the switch and the switch must name the regulator. A link recorded
    // on one side counts as not linked, so Connect would then try to link rather than unlink.
    return m_Regulator.Element() && Linked(m_Regulator, *other) && Linked(*other, m_Regulator);
  }
  if (NameHas(other, kOutputWord)) return m_Recorder.Element() && Linked(m_Recorder, *other);
  if (NameHas(other, kConverterWord)) {
    // The linked converter reference is not enough: it survives unlinking. The regulator must also
    // be on and its output set to the converter.
    return ValueIs(*this, kRegulatorOn, lt::kSwitchedOn) && m_Regulator.Element() &&
           HasText(Value(m_Regulator, kRegulatorOutput), lt::kConverterShort) && Linked(m_Regulator, *other);
  }
  return false;
}

bool ChannelBlock::Connect(SchemeBlock* other, bool& changed) {
  changed = false;
  if (!m_Computer.Element() || !other) return false;
  // Nothing to ask about when there is no recorder to link.
  if (NameHas(other, kOutputWord) && !m_Recorder.Element()) return false;
  // The base class asks for the confirmation. Nothing is written before this point, so a user who
  // declines leaves the scheme unchanged.
  if (!SchemeBlock::Connect(other, changed)) return false;

  // Connect works as a toggle: the same call removes an existing link and makes a missing one. The
  // state has to be read before the first write, since the writes change the answer.
  const bool linked = IsConnectedTo(other);
  if (NameHas(other, kSwitchWord)) {
    const auto* switchBlock = dynamic_cast<const SwitchBlock*>(other);
    if (!switchBlock) return false;
    return linked ? UnlinkRegulatorFromSwitch(m_Regulator, *switchBlock)
                  : LinkRegulatorToSwitch(m_Regulator, *switchBlock);
  }
  if (NameHas(other, kOutputWord)) {
    // The reference is built from the number the element's name ends in: a name ending in "12"
    // gives the prefix followed by "12". Unlinking writes the "not used" text in the same place.
    const std::string reference =
        linked ? std::string(lt::kNotUsed) : lt::kOutputReferencePrefix + TrailingDigits(other->Element()->GetName());
    SetUserValue(m_Recorder, kRecorderOutput, reference);
    return true;
  }
  if (NameHas(other, kConverterWord)) {
    if (linked) {
      // The converter reference in "r.OD.i" is left alone; with the output set to "nothing",
      // IsConnectedTo no longer looks at it.
      SetUserValue(m_Regulator, kRegulatorOutput, lt::kNothing);
    } else {
      // Both values are needed: the first says that a converter is driven, the second which one.
      SetUserValue(m_Regulator, kRegulatorOutput, lt::kConverterShort);
      SetUserValue(m_Regulator, kRegulatorConverter, text::Format(lt::kConverterReferenceFormat, Number(*other)));
    }
    return true;
  }
  return false;
}

// --- switch: its output to a signal converter ------------------------------------------------------

std::string SwitchBlock::FindFreeRegulatorInput() const {
  if (!Element()) return {};
  for (int n = 1; n <= kRegulatorInputs; ++n) {
    const std::string input = text::Format(kSwitchInputFormat, n);
    // An input whose parameter the element lacks is skipped, not reported as free. With "r.in.1"
    // naming a regulator and "r.in.2" naming none, the result is "r.in.2".
    if (Element()->FindParameter(input) && !HasText(Element()->GetValue(input), lt::kRegulatorReference)) return input;
  }
  return {};
}

bool SwitchBlock::CanConnectTo(SchemeBlock* other) { return NameHas(other, kConverterWord); }

bool SwitchBlock::IsConnectedTo(SchemeBlock* other) {
  // The output must also say connected, because disconnecting rewrites "Out.d" alone and leaves
  // the converter reference in "c.OD.i".
  return other && other->Element() && ValueIs(*this, kSwitchOutput, lt::kConnected) && Linked(*this, *other);
}

bool SwitchBlock::Connect(SchemeBlock* other, bool& changed) {
  changed = false;
  if (!SchemeBlock::Connect(other, changed)) return false;
  if (IsConnectedTo(other)) {
    SetUserValue(*this, kSwitchOutput, lt::kDisconnected);
  } else {
    SetUserValue(*this, kSwitchOutput, lt::kConnected);
    SetUserValue(*this, kSwitchConverter, text::Format(lt::kConverterReferenceFormat, Number(*other)));
  }
  return true;
}

// --- input: a sensor or a network filter, to a computer or to a zone's position --------------------

namespace {

// The computer a link of an input to `other` goes to: the block itself, or the channel's computer.
ComputerBlock* ComputerOf(SchemeBlock* other) {
  // Lets the user drop an input's link on either the computer or the channel around it. The
  // channel's computer is returned even if it has no element; the callers find that out through
  // BranchOf.
  if (NameHas(other, kComputerWord)) return dynamic_cast<ComputerBlock*>(other);
  if (NameHas(other, kChannelWord)) {
    auto* channel = dynamic_cast<ChannelBlock*>(other);
    return channel ? &channel->Computer() : nullptr;
  }
  return nullptr;
}

// Gives the text that the slots and the zone store to tell a sensor from a network filter. The
// same text is used for writing a link and for finding it again, so the two must stay in step.
std::string InputKind(const SchemeBlock& input) {
  if (NameHas(&input, kSensorWord)) return lt::kSensorKind;
  if (NameHas(&input, kFilterWord)) return lt::kFilterKind;
  return {};
}

bool InputFeedsComputer(const SchemeBlock& input, const ComputerBlock& computer) {
  const DescBranch* branch = BranchOf(computer);
  // A computer that is switched off has no inputs, whatever its slots still say.
  if (!branch || ValueIs(branch, kComputerKind, lt::kComputerOff)) return false;
  const long used = IntegerValue(branch, kComputerInputs);
  const std::string kind = InputKind(input);
  int seen = 0;
  for (const auto& slot : branch->SubBranches()) {
    if (seen++ == kComputerSlots) break;
    // With "n.in.C" at 2, a third slot that names this input does not count. The kind is compared
    // along with the link, so a slot set to the other kind of input is passed over.
    if (slot->ElementNumber() <= used && ValueIs(slot.get(), kSlotKind, kind) && slot->IsLinkedTo(input.Element())) {
      return true;
    }
  }
  return false;
}

// Takes the input's slot away and moves the later slots up. A computer none of whose slots holds the
// input keeps its count: lowering it would drop a real input instead.
bool UnlinkFromComputer(const SchemeBlock& input, DescBranch& computer) {
  // Taken as at least 1, so the first slot is examined even with a count of zero and the count
  // written at the end, used - 1, cannot fall below zero.
  const long used = std::max(IntegerValue(&computer, kComputerInputs), 1L);
  const std::string kind = InputKind(input);
  // Slots hold the input's index from zero, so input 1 is sought as 0. Comparing optionals keeps a
  // slot whose text is no number from passing for index 0.
  const std::optional<long> number = Number(input) - 1;
  int slot = 0;
  for (int k = 1; k <= used && k <= kComputerSlots && slot == 0; ++k) {
    const DescBranch* candidate = SlotNumbered(&computer, k);
    if (!candidate || !ValueIs(candidate, kSlotKind, kind)) continue;
    if (text::ScanDecimal(Value(candidate, kSlotInput)) == number) slot = k;
  }
  if (slot == 0) return false;
  // Copies upwards in ascending order, so each slot is read before it is overwritten. With slot 3
  // removed, slots 4 to 8 move to 3 to 7; slot 8 keeps its old values, and it is the lowered count
  // that takes the last used slot out of use.
  for (int k = slot; k < kComputerSlots; ++k) {
    DescBranch* into = SlotNumbered(&computer, k);
    const DescBranch* from = SlotNumbered(&computer, k + 1);
    if (into && from) ObjectWithParameters::CopyValues(into, *from);
  }
  SetUserValue(&computer, kComputerInputs, Integer(used - 1));
  return true;
}

bool LinkToComputer(const SchemeBlock& input, DescBranch& computer) {
  // A computer that is off starts afresh at slot 1, whatever count it still holds; one that is on
  // gets the next slot, so a count of 3 leads to slot 4 and a count of 8 is refused.
  const bool switchedOff = ValueIs(&computer, kComputerKind, lt::kComputerOff);
  const long used = IntegerValue(&computer, kComputerInputs);
  long m = 1;
  if (!switchedOff) {
    if (used >= kComputerSlots) return Refuse(lt::kTooManyInputs);
    m = used + 1;
  }
  // A negative count would give a slot number below 1, which ends here. The slot is looked up
  // before the first write, so a missing one leaves the computer untouched.
  DescBranch* slot = m >= 1 ? SlotNamed(&computer, static_cast<int>(m)) : nullptr;
  if (!slot) return false;
  // A computer that was off must get a kind, or InputFeedsComputer would go on ignoring its slots.
  // One already on keeps the kind it has.
  if (switchedOff) SetUserValue(&computer, kComputerKind, lt::kRepeater);
  SetUserValue(slot, kSlotKind, InputKind(input));
  SetUserValue(slot, kSlotInput, Integer(input.ElementLinearIndex()));
  // Written as m rather than as the old count plus one, so a computer that was off ends with a
  // count of 1 even if an old count was higher.
  SetUserValue(&computer, kComputerInputs, Integer(m));
  return true;
}

}  // namespace

bool InputBlock::CanConnectTo(SchemeBlock* other) {
  if (!Element() || !other || !other->Element()) return false;
  if (NameHas(other, kChannelWord) || NameHas(other, kComputerWord)) return true;
  if (NameHas(other, kZoneWord)) {
    // The zone must already have a three-position actuator; otherwise the user gets a message. For
    // this reason the call is not a silent query.
    if (ValueIs(*other, kZoneActuator, lt::kThreePositionActuator)) return true;
    return Refuse(lt::kSensorOnlyForThreePosition);
  }
  return false;
}

bool InputBlock::IsConnectedTo(SchemeBlock* other) {
  if (!Element() || !other || !other->Element()) return false;
  if (const ComputerBlock* computer = ComputerOf(other)) return InputFeedsComputer(*this, *computer);
  if (NameHas(other, kZoneWord)) {
    // All four must hold, since unlinking leaves the sensor's kind and number in the zone. The
    // link is recorded on the zone's side, so it is the zone's branch that is asked.
    return ValueIs(*other, kZoneSensor, lt::kPresent) && ValueIs(*other, kZoneActuator, lt::kThreePositionActuator) &&
           ValueIs(*other, kZoneSensorKind, InputKind(*this)) && Linked(*other, *this);
  }
  return false;
}

bool InputBlock::Connect(SchemeBlock* other, bool& changed) {
  changed = false;
  if (!Element() || !other || !other->Element()) return false;
  if (ComputerBlock* computer = ComputerOf(other)) {
    DescBranch* branch = BranchOf(*computer);
    // The branch is tested before the base class is called, so the user is not asked to confirm a
    // link that could not be written.
    if (!branch || !SchemeBlock::Connect(other, changed)) return false;
    return InputFeedsComputer(*this, *computer) ? UnlinkFromComputer(*this, *branch) : LinkToComputer(*this, *branch);
  }
  // CanConnectTo has shown its own message when it refuses, so nothing more is said here.
  if (!NameHas(other, kZoneWord) || !CanConnectTo(other)) return false;
  if (IsConnectedTo(other)) {
    SetUserValue(*other, kZoneSensor, lt::kAbsent);
  } else {
    SetUserValue(*other, kZoneSensor, lt::kPresent);
    SetUserValue(*other, kZoneSensorKind, InputKind(*this));
    // Stored from zero: input 4 is written as 3.
    SetUserValue(*other, kZoneSensorInput, Integer(Number(*this) - 1));
  }
  return true;
}

// --- signal converter: its output to an actuator zone ----------------------------------------------

namespace {

ActuatorZoneBlock* ZoneOf(SchemeBlock* other) {
  return NameHas(other, kZoneWord) ? dynamic_cast<ActuatorZoneBlock*>(other) : nullptr;
}

// "Диапазон №1" links the zones of positive polarity, "Диапазон №2" those of negative.
DescBranch* Range(const DescBranch* converter, int range) {
  return SubBranchNamed(converter, range == 2 ? lt::kRange2 : lt::kRange1);
}

int RangePolarity(int range) {
  return range == 2 ? ActuatorZoneBlock::kPolarityNegative : ActuatorZoneBlock::kPolarityPositive;
}

bool RangeLinks(const DescBranch* range, const SchemeBlock& zone) {
  // A count of 1 leaves the second link out even if it still names the zone. A missing range is
  // tolerated, because the lookups below return null for it and LinkedTo takes null as not linked.
  const long count = IntegerValue(range, kZoneCount);
  if (count == 0) return false;
  return LinkedTo(SubBranchNamed(range, lt::kZoneLink1), zone) ||
         (count == 2 && LinkedTo(SubBranchNamed(range, lt::kZoneLink2), zone));
}

void UnlinkRange(DescBranch& range, const SchemeBlock& zone) {
  const long count = IntegerValue(&range, kZoneCount);
  if (count == 0) return;
  DescBranch* link1 = SubBranchNamed(&range, lt::kZoneLink1);
  DescBranch* link2 = SubBranchNamed(&range, lt::kZoneLink2);
  // When the first of two links goes, the second is copied into its place, so the used links stay
  // at the front. With links to zones 5 and 7, removing 5 leaves 7 in the first link and a count
  // of 1. With a single link the count just drops to 0.
  if (LinkedTo(link1, zone)) {
    if (count < 2) {
      SetUserValue(&range, kZoneCount, "0");
    } else {
      if (link2) ObjectWithParameters::CopyValues(link1, *link2);
      SetUserValue(&range, kZoneCount, "1");
    }
  }
  // When the zone stands in the second link, the first is already in place, so lowering the count
  // is enough.
  if (count >= 2 && LinkedTo(link2, zone)) SetUserValue(&range, kZoneCount, "1");
}

// The actuator type the zone is to get; empty when it has one already, nothing when the user cancels.
std::optional<std::string> ActuatorTypeFor(const SchemeBlock& zone) {
  // The user is asked only when the type is unknown or the actuator is off. The result has three
  // meanings: a text to write, an empty text for "leave as it is", and no value for "cancelled",
  // which makes Connect stop.
  const std::string actuator = Value(zone, kZoneActuator);
  if (actuator != texts::kNoData && actuator != lt::kActuatorOff) return std::string();
  switch (GetZoneQuestions()->AskActuatorType()) {
    case 1: return std::string(lt::kTwoPositionActuator);
    case 2: return std::string(lt::kThreePositionActuator);
    default: return std::nullopt;
  }
}

}  // namespace

int ConverterBlock::LinkingRange(const SchemeBlock& zone) const {
  const DescBranch* converter = BranchOf(*this);
  // Range 1 is tried first and wins if both ranges name the zone, which is why unlinking goes
  // through both and does not rely on this result.
  for (int range : {1, 2}) {
    if (RangeLinks(Range(converter, range), zone)) return range;
  }
  return 0;
}

bool ConverterBlock::CanConnectTo(SchemeBlock* other) { return NameHas(other, kZoneWord); }

// Not a plain query: it can open a question and change the zone's polarity. Connect calls
// LinkingRange instead, so that linking does not bring up this question.
bool ConverterBlock::IsConnectedTo(SchemeBlock* other) {
  ActuatorZoneBlock* zone = ZoneOf(other);
  if (!zone || !BranchOf(*this)) return false;
  const int range = LinkingRange(*zone);
  if (range == 0) return false;
  // An undefined polarity differs from that of either range, so it brings up the question too. The
  // link is reported whatever the answer. On Yes the member is set directly, without the semaphore
  // question that SetPolarity would ask.
  if (zone->Polarity() != RangePolarity(range) && AskYes(lt::kPolarityWrong, platform::PromptIcon::Question)) {
    zone->m_nPolarity = RangePolarity(range);
  }
  return true;
}

bool ConverterBlock::Connect(SchemeBlock* other, bool& changed) {
  changed = false;
  ActuatorZoneBlock* zone = ZoneOf(other);
  DescBranch* converter = BranchOf(*this);
  if (!zone || !converter || !zone->Element()) return false;

  if (LinkingRange(*zone) != 0) {
    for (int range : {1, 2}) {
      if (DescBranch* branch = Range(converter, range)) UnlinkRange(*branch, *zone);
    }
    return true;
  }

  // The polarity decides which range takes the link, so it has to be known before a range is
  // looked up. Any answer but positive or negative cancels, and so does a refusal in SetPolarity.
  if (zone->Polarity() == ActuatorZoneBlock::kPolarityUndefined) {
    const int polarity = GetZoneQuestions()->AskPolarity();
    if (polarity != ActuatorZoneBlock::kPolarityPositive && polarity != ActuatorZoneBlock::kPolarityNegative) {
      return false;
    }
    if (!zone->SetPolarity(polarity)) return false;
  }
  // The type is asked for here but written after the range and its free link have been found.
  const std::optional<std::string> actuator = ActuatorTypeFor(*zone);
  if (!actuator) return false;
  DescBranch* range = Range(converter, zone->Polarity() == ActuatorZoneBlock::kPolarityNegative ? 2 : 1);
  if (!range) return false;
  const long count = IntegerValue(range, kZoneCount);
  // Two links are the most a range takes: a count of 0 leads to link 1, a count of 1 to link 2,
  // and anything above is refused. A negative count finds no link and ends without a message.
  if (count > 1) return Refuse(lt::kBadZoneCount);
  DescBranch* link = count >= 0 ? LinkBranch(range, static_cast<int>(count + 1)) : nullptr;
  if (!link) return false;
  // Written only now, so that a refusal leaves every value as it was.
  if (!actuator->empty()) SetUserValue(*zone, kZoneActuator, *actuator);
  SetUserValue(link, kZoneReference, text::Format(lt::kZoneReferenceFormat, Number(*zone)));
  // The raised count is what brings the new link into use; until then RangeLinks passes over it.
  SetUserValue(range, kZoneCount, Integer(count + 1));
  return true;
}

// --- actuator zone: its links to output elements ---------------------------------------------------

bool ActuatorZoneBlock::SetPolarity(std::int32_t polarity) {
  if (Element()) {
    const Parameter* semaphore = Element()->FindParameter(kZoneSemaphore);
    // A zone without the semaphore parameter counts as not free, so the user is asked in that case
    // as well. A zone block without an element skips the test and takes the polarity at once.
    const bool free = semaphore && !semaphore->DiffersFromFilter(kSemaphoreFree, "", false);
    if (!free && !AskYes(lt::kZoneMayBeLinked, platform::PromptIcon::Error)) return false;
  }
  m_nPolarity = polarity;
  return true;
}

bool ActuatorZoneBlock::CanConnectTo(SchemeBlock* other) { return NameHas(other, kOutputWord); }

bool ActuatorZoneBlock::IsConnectedTo(SchemeBlock* other) {
  const DescBranch* zone = BranchOf(*this);
  if (!zone || !other || !other->Element()) return false;
  // Asks every sub-branch, not just the two links that Connect writes.
  for (const auto& sub : zone->SubBranches()) {
    if (sub->IsLinkedTo(other->Element())) return true;
  }
  return false;
}

bool ActuatorZoneBlock::Connect(SchemeBlock* other, bool& changed) {
  changed = false;
  DescBranch* zone = BranchOf(*this);
  if (!zone || !CanConnectTo(other)) return false;
  DescBranch* link1 = LinkBranch(zone, 1);
  DescBranch* link2 = LinkBranch(zone, 2);
  // One link is enough to go on; the steps below accept null for the other.
  if (!link1 && !link2) return false;

  // A link is occupied when its reference holds the output element word; any other text, including
  // "not used", makes it free.
  auto holdsOutput = [](const DescBranch* link) {
    return link && HasText(Value(link, kOutputReference), lt::kOutputReferenceWord);
  };
  if (IsConnectedTo(other)) {
    if (LinkedTo(link1, *other)) {
      // Keeps the used links at the front. With link 1 on output 1 and link 2 on output 3,
      // removing output 1 moves 3 into link 1 and marks link 2 as not used.
      if (holdsOutput(link2)) {
        ObjectWithParameters::CopyValues(link1, *link2);
        SetUserValue(link2, kOutputReference, lt::kNotUsed);
      } else {
        SetUserValue(link1, kOutputReference, lt::kNotUsed);
      }
    }
    if (LinkedTo(link2, *other)) SetUserValue(link2, kOutputReference, lt::kNotUsed);
    return true;
  }
  // Takes the first free link in order 1, 2. When both hold an output element, the loop ends
  // without a write and the user gets the message.
  for (DescBranch* link : {link1, link2}) {
    if (link && !holdsOutput(link)) {
      SetUserValue(link, kOutputReference, text::Format(lt::kOutputReferenceFormat, Number(*other)));
      return true;
    }
  }
  return Refuse(lt::kBadOutputLinks);
}

// --- key: its link to an output element, through the device's assignment tables --------------------

namespace {

// One row of the device's key-assignment table: the key's number, stored from zero, and the text
// naming its output element. Either pointer may be null when the device has no such entry, so both
// are tested before use.
struct Assignment {
  Parameter* keyNumber = nullptr;
  Parameter* output = nullptr;
};

Assignment AssignmentAt(const SchemeDevice& device, int object, int j) {
  // The objects' tables lie one after another in a single array, so row j of object 1 comes
  // kAssignmentsPerObject places after row j of object 0. Objects and rows both count from zero.
  const int entry = object * SchemeDevice::kAssignmentsPerObject + j;
  return {device.StructureEntry(SchemeDevice::kKeyNumberCode, entry),
          device.StructureEntry(SchemeDevice::kKeyOutputCode, entry)};
}

int ObjectCount(const SchemeDevice& device) {
  const Parameter* count = device.StructureEntry(SchemeDevice::kObjectCountCode, 0);
  const long objects = count ? text::AtoI(count->Value()) : 0;
  // A count of zero, or a missing one, is taken as unknown and both objects are searched.
  // Otherwise it is held within 0 to 2: a 5 becomes 2, and a negative count leaves nothing to
  // search.
  return objects == 0 ? kMaxObjects : static_cast<int>(std::clamp(objects, 0L, static_cast<long>(kMaxObjects)));
}

long AssignmentCount(const SchemeDevice& device, int object) {
  const Parameter* count = device.StructureEntry(SchemeDevice::kKeyCountCode, object);
  // Held within the table's size, so a wrong count cannot lead a search into the rows of the next
  // object.
  return count ? std::clamp(text::AtoI(count->Value()), 0L, static_cast<long>(SchemeDevice::kAssignmentsPerObject))
               : 0;
}

// Whether the assignment switches the output element by the key: its key number names the key, its
// reference (whose whole last number is the output element's) names the output element.
bool Assigns(const Assignment& a, int keyNumber, int outputNumber) {
  if (!a.keyNumber || !a.output) return false;
  const long d = text::AtoI(a.keyNumber->Value());
  const std::string digits = TrailingDigits(a.output->Value());
  // The key number is stored from zero, the output reference from one. A row with key value 4 and
  // a reference ending in "2" links key 5 to output 2. A reference without digits gives k = -1 and
  // matches nothing; one ending in "10" gives 9, beyond the three outputs a key can name.
  const long k = (digits.empty() ? 0 : text::AtoI(digits)) - 1;
  return d >= 0 && d < SchemeDevice::kAssignmentsPerObject && d + 1 == keyNumber && k >= 0 &&
         k < kReferencedOutputs && k + 1 == outputNumber;
}

void SetUserValue(Parameter* p, std::string_view value) {
  if (p) SetValueAsUser(*p, value);
}

}  // namespace

bool KeyBlock::CanConnectTo(SchemeBlock* other) { return NameHas(other, kOutputWord); }

bool KeyBlock::IsConnectedTo(SchemeBlock* other) {
  if (!m_pDevice || !Element() || !other || !other->Element()) return false;
  // Searches the tables of all the objects, not just the one the key stands in, because Link may
  // have used another object on the strength of the semaphores.
  const int objects = ObjectCount(*m_pDevice);
  for (int o = 0; o < objects; ++o) {
    const long used = AssignmentCount(*m_pDevice, o);
    for (int j = 0; j < used; ++j) {
      if (Assigns(AssignmentAt(*m_pDevice, o, j), Number(*this), Number(*other))) return true;
    }
  }
  return false;
}

bool KeyBlock::Connect(SchemeBlock* other, bool& changed) {
  changed = false;
  // Unlink and Link use the device and both elements without testing them again, so they must be
  // reached through here.
  if (!m_pDevice || !Element() || !CanConnectTo(other) || !other->Element()) return false;
  return IsConnectedTo(other) ? Unlink(*other) : Link(*other);
}

bool KeyBlock::Unlink(const SchemeBlock& output) {
  const int objects = ObjectCount(*m_pDevice);
  for (int o = 0; o < objects; ++o) {
    Parameter* count = m_pDevice->StructureEntry(SchemeDevice::kKeyCountCode, o);
    long used = AssignmentCount(*m_pDevice, o);
    bool removed = false;
    // The index does not advance after a removal: the next row has moved into place j and still
    // has to be tested. This way several rows for the same pair go in one pass.
    for (int j = 0; j < used;) {
      if (!Assigns(AssignmentAt(*m_pDevice, o, j), Number(*this), Number(output))) {
        ++j;
        continue;
      }
      // With 4 rows in use and row 1 removed, row 2 moves to 1 and row 3 to 2. Row 3 then has its
      // output switched off and the count becomes 3.
      for (int m = j; m + 1 < used; ++m) {
        const Assignment into = AssignmentAt(*m_pDevice, o, m);
        const Assignment from = AssignmentAt(*m_pDevice, o, m + 1);
        if (into.keyNumber && from.keyNumber) SetUserValue(into.keyNumber, from.keyNumber->Value());
        if (into.output && from.output) SetUserValue(into.output, from.output->Value());
      }
      SetUserValue(AssignmentAt(*m_pDevice, o, static_cast<int>(used - 1)).output, lt::kKeyOff);
      --used;
      removed = true;
    }
    // The count is written once, after the search through the object, and left alone for an object
    // in which nothing matched.
    if (removed) SetUserValue(count, Integer(used));
  }
  SetUserValue(*this, kKeySemaphore, Integer(kKeyFree));
  return true;
}

bool KeyBlock::Link(const SchemeBlock& output) {
  const std::array<int, 2> boundary = m_pDevice->ObjectBoundaries();
  int object = 0;
  // The scheme's y grows upwards, so the boundaries are tested from the top. With boundaries at
  // 100 and -400, a key at 150 belongs to the first object, one at 50 to the second, and one at
  // -400 or lower to neither.
  if (Y() > boundary[0]) {
    object = 0;
  } else if (Y() > boundary[1]) {
    object = 1;
  } else {
    return Refuse(lt::kKeyOutsideObjects);
  }
  const int keyNumber = Number(*this);
  const int bySemaphores = m_pDevice->KeyObjectBySemaphores(keyNumber - 1);
  // A negative answer means that the semaphores name no object, and the key's place on the scheme
  // decides. When the two differ, the user is asked, and Yes means the object from the semaphores,
  // not the one the key stands in.
  if (bySemaphores >= 0 && bySemaphores != object) {
    const std::string warning = text::Format(lt::kKeyObjectsDifferFormat, keyNumber, bySemaphores + 1, object + 1,
                                             Element()->GetName().c_str());
    if (!AskYes(warning, platform::PromptIcon::Warning)) return false;
    object = bySemaphores;
  }

  Parameter* count = m_pDevice->StructureEntry(SchemeDevice::kKeyCountCode, object);
  // A count that is no number (not read yet) is as wrong as one out of range: taken as none, the key
  // would be written over the object's first assignment and the device's count cut to one.
  const long used = count ? text::ScanDecimal(count->Value()).value_or(-1) : -1;
  // Refuses where AssignmentCount would clamp, because this count decides which row is written. A
  // full table still passes, since a key already in it can be given another output without a new
  // row.
  if (used < 0 || used > SchemeDevice::kAssignmentsPerObject) return Refuse(lt::kBadKeyCount);
  const std::string reference = text::Format(lt::kKeyReferenceFormat, Number(output));
  for (int j = 0; j < used; ++j) {
    const Assignment a = AssignmentAt(*m_pDevice, object, j);
    // A key that already has a row in this object gets the new output in that row; the count and
    // the semaphore stay as they are.
    if (a.keyNumber && a.output && text::AtoI(a.keyNumber->Value()) == keyNumber - 1) {
      SetUserValue(a.output, reference);
      return true;
    }
  }
  if (used == SchemeDevice::kAssignmentsPerObject) {
    return Refuse(text::Format(lt::kKeysExhaustedFormat, static_cast<int>(used)) + lt::kKeysExhaustedHint);
  }
  // The first unused row is the one whose index equals the count. Both its entries must exist
  // before the first write, so that a missing one does not leave a half-made assignment.
  const Assignment free = AssignmentAt(*m_pDevice, object, static_cast<int>(used));
  if (!free.keyNumber || !free.output) return false;
  // The semaphore takes the index of the object from zero, 0 or 1, which is why 2 can stand for a
  // key that is assigned to nothing.
  SetUserValue(*this, kKeySemaphore, Integer(object));
  SetUserValue(free.keyNumber, Integer(keyNumber - 1));
  SetUserValue(free.output, reference);
  // The row is filled before the count that brings it into use is raised.
  SetUserValue(count, Integer(used + 1));
  return true;
}

}  // namespace model
