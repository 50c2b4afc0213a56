#pragma once
// A named element: the element interface plus a name, its look in the tree, and the progress lines
// of its bulk operations.

#include <string>
#include <string_view>

#include "model/object_with_parameters.h"

namespace model {

// A rectangle on the function-block scheme; all zero for an element without a scheme block.
struct ElementRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const ElementRect&) const = default;
};

class InvisibleElement : public ObjectWithParameters {
public:
  static constexpr RuntimeClass kRuntimeClass{"InvisibleElement", "ObjectWithParameters"};

  InvisibleElement() = default;
  explicit InvisibleElement(std::string_view name) : m_strName(name) {}

  const RuntimeClass& GetRuntimeClass() const override { return kRuntimeClass; }
  // The name, the number of parameters, then the parameters. Loading resets all values, then loads
  // as many stored parameters as the element has; surplus stored ones are read and dropped.
  void Store(platform::ArchiveWriter& archive) const override;
  void Load(platform::ArchiveReader& archive) override;
  // "Название" (case ignored) renames the element and gives 3.
  int SetValue(std::string_view name, std::string_view value, bool setChangeFlag) override;
  ExchangeCounts CompareAll(ExchangeContext& device) override;
  ExchangeCounts ReadAll(ExchangeContext& device) override;
  ExchangeCounts WriteAll(ExchangeContext& device, int mode) override;
  // Inserts the element's own item under `parent`, then its parameters under that item; returns it.
  TreeItem AddToTree(TreeSink& tree, TreeItem parent, int count, bool showLinearIndex) override;

  // --- added operations, in their order ---
  virtual void GetSchemeRect(ElementRect& rect) const;
  virtual int GetImageIndex() const { return 0; }
  virtual int GetSelectedImageIndex() const { return 0; }
  virtual std::string GetTypeName() const;
  virtual int QueryInteger() const { return -999; }
  virtual std::string GetCategory() const;
  virtual std::string GetLabel() const;
  virtual std::string GetNetworkDescription() const;

  // The name, or the type name when the name is empty.
  std::string GetName() const;
  const std::string& OwnName() const { return m_strName; }
  void SetName(std::string_view name) { m_strName = name; }

protected:
  // Whether WriteAll with this mode has anything to write (it then logs its line).
  bool HasSomethingToWrite(int mode) const;

  std::string m_strName;
};

// The smallest number of bytes one stored parameter takes: four empty texts, nine flag bytes and
// three 32-bit numbers. A stored count that the rest of the archive cannot hold is refused.
inline constexpr std::size_t kMinStoredParameterBytes = 25;

}  // namespace model
