#pragma once
// The order in which the tree-list control sorts the children of an item: numbers inside labels
// count by their value ("Канал 2" before "Канал 10"), letters, Latin and Cyrillic, without case.

#include <string_view>

namespace ui {

// <0, 0 or >0. Texts are UTF-8. With `ascending` false the sign of every result is reversed.
int CompareNatural(std::string_view t1, std::string_view t2, bool ascending = true);

}  // namespace ui
