/*
 * Gives an element with a name its archive form, its texts, its tree item and the log lines of its
 * bulk operations. Compare, read and write share one path: test the cancel request, log a line
 * with the element's name, then let the base class work through the parameters. An empty name is
 * replaced by the type name, and this substitute also appears in the archive, the log and the
 * tree.
 */
#include "model/invisible_element.h"

#include <array>

#include "model/exchange_context.h"
#include "model/parameter.h"
#include "platform/archive.h"
#include "platform/text.h"

namespace model {
namespace {

namespace text = platform::text;

constexpr const char* kTypeName = "Невизуальный элемент";
constexpr const char* kCategory = "Не относящиеся ко схеме";
constexpr std::string_view kLabelOpen = " (";
constexpr std::string_view kLabelClose = ")";
constexpr std::string_view kNameValue = "Название";
constexpr std::string_view kCompareLine = "Сравниваем ветвь '";
constexpr std::string_view kReadLine = "Читаем ветвь '";
constexpr std::string_view kLineEnd = "'";
constexpr std::string_view kWriteLine = "Пишем ветвь '";

struct SpecialLabel {
  const char* name;
  const char* label;
  int image;  // 0: the element's own images
};
constexpr std::array<SpecialLabel, 5> kSpecialLabels{{
    {"Диапазон №1", "БУИМ типа \"Нагреватель\"", 43},
    {"Диапазон №2", "БУИМ типа \"Холодильник\"", 44},
    {"Блокировки №1", "Блокировка по пропаданию питания", 0},
    {"Блокировки №2", "Блокировка по преходу на новый шаг программы", 0},
    {"Блокировки №3", "Блокировка при запуске программы", 0},
}};

// The network description's lines: the caption and the parameter it shows.
constexpr std::array<std::pair<const char*, const char*>, 6> kNetworkLines{{
    {"Скорость: ", "bPS"},
    {"Длина слова данных: ", "LEn"},
    {"Четность: ", "PrtY"},
    {"Кол-во стоп-бит: ", "Sbit"},
    {"Длина адреса: ", "A.Len"},
    {"Адрес: ", "Addr"},
}};
constexpr std::string_view kLineBreak = "\r\n";

void ShowBranchLine(ExchangeContext& device, std::string_view opening, const std::string& name) {
  device.ShowProgressLine(std::string(opening) + name + std::string(kLineEnd), true, kLogBlack, false);
}

}  // namespace

// GetTypeName is virtual, so an unnamed element of a derived class shows that class's type name.
std::string InvisibleElement::GetName() const { return m_strName.empty() ? GetTypeName() : m_strName; }

std::string InvisibleElement::GetTypeName() const { return kTypeName; }
std::string InvisibleElement::GetCategory() const { return kCategory; }

// An unnamed element shows its type name twice, once as the name and once in the brackets.
std::string InvisibleElement::GetLabel() const {
  return GetName() + std::string(kLabelOpen) + GetTypeName() + std::string(kLabelClose);
}

// Overwrites whatever the caller's rectangle held, so no old coordinates remain in it.
void InvisibleElement::GetSchemeRect(ElementRect& rect) const { rect = ElementRect{}; }

std::string InvisibleElement::GetNetworkDescription() const {
  std::string out;
  for (const auto& [caption, name] : kNetworkLines) {
    out += caption;
    out += GetValue(name);
    out += kLineBreak;
  }
  return out;
}

void InvisibleElement::Store(platform::ArchiveWriter& archive) const {
  archive.WriteString(GetName());
  archive.WriteU32(static_cast<std::uint32_t>(m_Parameters.size()));
  // Load expects the first parameter right after the count, so the base class must not put
  // anything between them.
  ObjectWithParameters::Store(archive);
}

void InvisibleElement::Load(platform::ArchiveReader& archive) {
  archive.ReadString();
  const std::uint32_t stored = archive.ReadU32();
  // With 100 bytes left, at most 100 / 25 = 4 parameters are accepted and a count of 5 throws. The
  // test stands before the reset, so a refused count leaves the present values alone.
  if (stored > archive.remaining() / kMinStoredParameterBytes) {
    throw platform::ArchiveError(platform::ArchiveError::Kind::BadLength,
                                 "element archive: parameter count " + std::to_string(stored) +
                                     " exceeds the data that follows");
  }
  // Parameters beyond the stored count stay at "no data": with 3 stored and 5 present, the last
  // two are not loaded.
  ResetToNoData();
  for (std::uint32_t i = 0; i < stored; ++i) {
    if (i < m_Parameters.size()) {
      m_Parameters[i]->Load(archive);
    } else {
      // Loaded into a temporary only to move the reader on to whatever follows this element.
      Parameter surplus;
      surplus.Load(archive);
    }
  }
}

int InvisibleElement::SetValue(std::string_view name, std::string_view value, bool setChangeFlag) {
  // Tested before the parameters, so this name always means the element itself. The change flag is
  // ignored here, and an empty value brings the type name back.
  if (text::EqualsNoCaseRu(name, kNameValue)) {
    m_strName = value;
    return 3;
  }
  return ObjectWithParameters::SetValue(name, value, setChangeFlag);
}

ExchangeCounts InvisibleElement::CompareAll(ExchangeContext& device) {
  // Returning before the log line keeps a cancelled walk from adding a line for each remaining
  // element.
  if (device.CancelRequested()) return {};
  ShowBranchLine(device, kCompareLine, GetName());
  return ObjectWithParameters::CompareAll(device);
}

ExchangeCounts InvisibleElement::ReadAll(ExchangeContext& device) {
  if (device.CancelRequested()) return {};
  ShowBranchLine(device, kReadLine, GetName());
  return ObjectWithParameters::ReadAll(device);
}

// A positive mode answers true even for an element without parameters; mode 0 needs one change
// flag, a negative mode one default text that is not empty.
bool InvisibleElement::HasSomethingToWrite(int mode) const {
  if (mode > 0) return true;
  for (const Parameter* p : m_Parameters) {
    if (mode == 0 ? p->AnyChangeFlag() : !p->m_strDefault.empty()) return true;
  }
  return false;
}

ExchangeCounts InvisibleElement::WriteAll(ExchangeContext& device, int mode) {
  if (device.CancelRequested()) return {};
  // Only the log line depends on this test; the base class runs either way and supplies the
  // counts.
  if (HasSomethingToWrite(mode)) ShowBranchLine(device, kWriteLine, GetName());
  return ObjectWithParameters::WriteAll(device, mode);
}

TreeItem InvisibleElement::AddToTree(TreeSink& tree, TreeItem parent, int count,
                                     bool showLinearIndex) {
  std::string label = GetName();
  int image = GetImageIndex();
  int selected = GetSelectedImageIndex();
  // Only the displayed text and images change, m_strName does not. "Диапазон №1" gets image 43 for
  // both states, while "Блокировки №1" gets a new text but keeps the element's own images.
  for (const SpecialLabel& special : kSpecialLabels) {
    if (!text::EqualsNoCaseRu(label, special.name)) continue;
    label = special.label;
    if (special.image != 0) image = selected = special.image;
    break;
  }
  // Inserted first because its handle is the parent under which the base class puts the
  // parameters.
  TreeItem item = tree.InsertItemFast(TreeObject(static_cast<ObjectWithParameters*>(this)), label,
                                      image, selected, false, false, parent, InsertAt::Last);
  ObjectWithParameters::AddToTree(tree, item, count, showLinearIndex);
  return item;
}

}  // namespace model
