#pragma once
// The texts of the parameter trees, kept byte for byte as the users know them.

namespace model::tree_texts {

inline constexpr char kContradiction[] = "противоречия!";
// The number text of a link: " №" and the number, formatted " №%i".
inline constexpr char kNumberPrefix[] = " №";
inline constexpr char kNoDataShort[] = "нет";
inline constexpr char kGroupSeparator[] = " \\ ";
inline constexpr char kRootName[] = "Корень";
inline constexpr char kNodeName[] = "Node";
inline constexpr char kGroupName[] = "in.Gr";
inline constexpr char kSkippedName[] = "offs";

}  // namespace model::tree_texts
