#pragma once
// What the tables of the service dialogs share: rows chosen whole, one at a time; nothing edited by
// the view itself (the tables open their own editors); no row header; rows of one fixed height; a
// header that is not clicked; no grid, since their delegates draw their own lines; the dialogs' font.

class QTableWidget;

namespace ui {

void SetUpServiceTable(QTableWidget& table, int columns, int rowHeight);

}  // namespace ui
