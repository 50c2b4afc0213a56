// The element properties dialog: the program's port settings in the six-column parameter tree, other
// elements left out, and the branch commands passed to the document.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include <memory>
#include <set>
#include <string>

#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "app/modification_wizard.h"
#include "model/app_state.h"
#include "model/parameter.h"
#include "model/registry_settings.h"
#include "support/frame_fixture.h"
#include "support/tree_fixture.h"
#include "ui/block_properties_dialog.h"
#include "ui/param_tree_ctrl.h"

namespace ui::testing {
namespace {

struct Column {
  const char* title;
  int width;
};
constexpr Column kColumns[] = {{"Описание", 280}, {"Параметр", 70}, {"Значение", 120},
                               {"Атрибут редактирования", 110}, {"Владелец", 90},
                               {"Ошибки обмена и несоответствия", 200}};

class BlockPropertiesDialogTest : public FrameTest {
protected:
  // Types the address into its value cell in the dialog's tree and ends the edit with Enter.
  void EditAddress(CParamTreeCtrl& tree, const std::string& typed) {
    model::Parameter* address = doc->m_Device.m_ProgramSettings.FindParameter("Addr");
    ASSERT_NE(address, nullptr);
    const model::TreeItem item = address->ItemIn(&tree);
    ASSERT_NE(item, nullptr);
    QTreeWidgetItem* q = tree.ItemFromHandle(item);
    tree.scrollToItem(q);
    const int valueLeft = tree.GetColumnWidth(0) + tree.GetColumnWidth(1);
    tree.SetCurrentItem(item);
    tree.EditItem(valueLeft + tree.GetColumnWidth(2) / 2, tree.visualItemRect(q).center().y());
    CTreeListEdit* edit = tree.TextEditor();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    TypeText(edit, QString::fromStdString(typed));
    QTest::keyClick(edit, Qt::Key_Return);
  }
  void SetUp() override {
    FrameTest::SetUp();
    model::theAppState().m_dwModeFlags = model::kModeNoDevice;
    doc = MakeDoc(0, 0);
  }
  std::unique_ptr<CBlockPropertieDialog> Show(app::CGVZ880Doc* d, model::ObjectWithParameters* element) {
    auto dialog = std::make_unique<CBlockPropertieDialog>(d, element);
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog;
  }
};

TEST_F(BlockPropertiesDialogTest, ProgramPortSettingsAreShownExpandedInSixColumns) {
  model::ObjectWithParameters& settings = doc->m_Device.m_ProgramSettings;
  auto dialog = Show(doc.get(), &settings);
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Свойства блока схемы или отдельной ветви конфигурации"));
  CParamTreeCtrl& tree = dialog->Tree();
  ASSERT_EQ(tree.ColumnCount(), 6);
  int total = 0;
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(tree.headerItem()->text(c), QString::fromUtf8(kColumns[c].title)) << c;
    EXPECT_EQ(tree.GetColumnWidth(c), kColumns[c].width) << c;
    total += kColumns[c].width;
  }
  EXPECT_EQ(tree.ColumnsWidth(), total);
  EXPECT_EQ(tree.GetSortImage(0), 0);
  EXPECT_EQ(tree.GetColumnAlign(1), 1);
  EXPECT_EQ(tree.GetColumnAlign(5), 0);
  EXPECT_TRUE(tree.m_bGridLines);
  EXPECT_EQ(tree.m_crGrid, 0xC8C8C8u);

  ASSERT_EQ(tree.topLevelItemCount(), 1);
  QTreeWidgetItem* top = tree.topLevelItem(0);
  EXPECT_TRUE(top->isExpanded());
  ASSERT_GT(settings.ParameterCount(), 0u);
  EXPECT_EQ(static_cast<std::size_t>(top->childCount()), settings.ParameterCount());
  // Each parameter has its row: its description and its value.
  std::multiset<std::pair<std::string, std::string>> shown, expected;
  for (int i = 0; i < top->childCount(); ++i) {
    const model::TreeItem item = CTreeListCtrl::Handle(top->child(i));
    shown.insert({tree.GetItemColumnText(item, 0), tree.GetItemColumnText(item, 2)});
  }
  for (const model::Parameter* p : settings.Parameters()) expected.insert({p->GetDescription(), p->Value()});
  EXPECT_EQ(shown, expected);
}

// The dialog takes an address as a decimal number, leading zeros and all: the line and the stored
// setting must have the same number, not its octal reading ("016" is 16, not 14).
TEST_F(BlockPropertiesDialogTest, AnAddressWithLeadingZerosIsTheSameNumberOnTheLineAndInTheSettings) {
  struct Case {
    const char* typed;
    std::uint32_t address;
  };
  for (const Case& c : {Case{"016", 16}, Case{"0040", 40}}) {
    SCOPED_TRACE(c.typed);
    doc->m_bStructureWizardDone = true;
    prompt->QueueAnswer(platform::IDNO);  // no new configuration: the port is opened again
    {
      auto dialog = Show(doc.get(), &doc->m_Device.m_ProgramSettings);
      EditAddress(dialog->Tree(), c.typed);
    }
    EXPECT_EQ(doc->m_Device.m_ProgramSettings.GetValue("Addr"), c.typed);
    EXPECT_EQ(doc->m_Device.Port().Settings().baseAddress, c.address);
    doc->m_Device.m_ProgramSettings.WriteBack();
    EXPECT_EQ(model::ReadRegistryDword("address", 0), c.address);
  }
}

// A negative number passes the multiple-of-8 rule and the bound of the address length, but it is no
// address: taken, it became a base address of 4294967288 and the requests went to address 248.
TEST_F(BlockPropertiesDialogTest, ANegativeAddressIsRefusedAndTheProgramKeepsItsOwn) {
  doc->m_bStructureWizardDone = true;
  for (const char* typed : {"-8", "-16", " -2040"}) {
    SCOPED_TRACE(typed);
    const std::size_t before = prompt->asked().size();
    {
      auto dialog = Show(doc.get(), &doc->m_Device.m_ProgramSettings);
      EditAddress(dialog->Tree(), typed);
    }
    EXPECT_EQ(doc->m_Device.m_ProgramSettings.GetValue("Addr"), "16");
    EXPECT_EQ(doc->m_Device.Port().Settings().baseAddress, 16u);
    const auto asked = prompt->asked();
    ASSERT_EQ(asked.size(), before + 1);
    const std::string refused =
        "Параметру 'Addr' (Собственный адрес прибора) не может быть присвоено значение '" + std::string(typed) + "'.";
    EXPECT_EQ(asked.back().text.rfind(refused, 0), 0u) << asked.back().text;
  }
}

// With an address length of 11 the address has 11 bits: a larger one passes the multiple-of-8 rule
// and the 8-bit bound, was taken, and the port then refused to open with it, so that no request went
// out until the address was set again. The help beside the editor names 2047 as the highest address.
TEST_F(BlockPropertiesDialogTest, AnAddressBeyondElevenBitsIsRefusedAndTheProgramKeepsItsOwn) {
  doc.reset();
  model::WriteRegistryDword("address_length", 11);
  doc = MakeDoc(0, 0);
  doc->m_bStructureWizardDone = true;
  ASSERT_EQ(doc->m_Device.m_ProgramSettings.GetValue("A.Len"), "11");
  struct Case {
    const char* typed;
    bool taken;
  };
  const Case cases[] = {
      {"2040", true},  {"2048", false}, {"4096", false}, {"65536", false},
      {"99999999999999999999", false},  // no multiple-of-8 question: it is no address of 11 bits at all
      {"0008", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::string before = doc->m_Device.m_ProgramSettings.GetValue("Addr");
    const std::uint32_t lineBefore = doc->m_Device.Port().Settings().baseAddress;
    const std::size_t asked = prompt->asked().size();
    if (c.taken) prompt->QueueAnswer(platform::IDNO);  // no new configuration: the port is opened again
    {
      auto dialog = Show(doc.get(), &doc->m_Device.m_ProgramSettings);
      EditAddress(dialog->Tree(), c.typed);
    }
    const auto all = prompt->asked();
    ASSERT_EQ(all.size(), asked + 1);
    if (c.taken) {
      EXPECT_EQ(doc->m_Device.m_ProgramSettings.GetValue("Addr"), c.typed);
      EXPECT_EQ(doc->m_Device.Port().Settings().baseAddress, static_cast<std::uint32_t>(std::stoul(c.typed)));
      continue;
    }
    EXPECT_EQ(doc->m_Device.m_ProgramSettings.GetValue("Addr"), before);
    EXPECT_EQ(doc->m_Device.Port().Settings().baseAddress, lineBefore);
    const std::string refused =
        "Параметру 'Addr' (Собственный адрес прибора) не может быть присвоено значение '" + std::string(c.typed) + "'.";
    EXPECT_EQ(all.back().text.rfind(refused, 0), 0u) << all.back().text;
  }
}

// Editing a value here shows the same help beside the editor as in the main tree: the comment of
// the help file and the range, the address bounded by the program's own address length.
TEST_F(BlockPropertiesDialogTest, TheValueEditorShowsTheParametersHelp) {
  model::ObjectWithParameters& settings = doc->m_Device.m_ProgramSettings;
  ASSERT_FALSE(doc->m_strTooltipFile.empty());
  const QString title = QString::fromUtf8("Собственный адрес прибора (\"Addr\")");
  const QString comment = QString::fromUtf8("КОММЕНТАРИЙ: Адрес прибора в сети RS-485.");
  for (const auto& [length, upper] : {std::pair{"8", "255"}, std::pair{"11", "2047"}}) {
    SCOPED_TRACE(length);
    settings.SetValue("A.Len", length, false);
    auto dialog = Show(doc.get(), &settings);
    CParamTreeCtrl& tree = dialog->Tree();
    const model::TreeItem item = settings.FindParameter("Addr")->ItemIn(&tree);
    ASSERT_NE(item, nullptr);
    QTreeWidgetItem* q = tree.ItemFromHandle(item);
    tree.scrollToItem(q);
    tree.SetCurrentItem(item);
    tree.EditItem(tree.GetColumnWidth(0) + tree.GetColumnWidth(1) + tree.GetColumnWidth(2) / 2,
                  tree.visualItemRect(q).center().y());
    CTreeListEdit* edit = tree.TextEditor();
    ASSERT_NE(edit, nullptr);
    const QString range =
        QString::fromUtf8("ДИАПОЗОН ЗНАЧЕНИЙ: Значение должно быть целого типа, от 0 до %1.").arg(upper);
    EXPECT_EQ(edit->toolTip(), title + "\n" + comment + "\n\n" + range);
    QTest::keyClick(edit, Qt::Key_Escape);
  }
  settings.SetValue("A.Len", "8", false);
}

TEST_F(BlockPropertiesDialogTest, AnyOtherElementOrNoDocumentLeavesTheTreeEmpty) {
  ASSERT_NE(doc->m_pMainTree, nullptr);
  auto other = Show(doc.get(), doc->m_pMainTree.get());
  EXPECT_EQ(other->Tree().topLevelItemCount(), 0);
  EXPECT_EQ(other->Tree().ColumnCount(), 6);
  auto none = Show(nullptr, &doc->m_Device.m_ProgramSettings);
  EXPECT_EQ(none->Tree().topLevelItemCount(), 0);
  EXPECT_FALSE(none->OnCommand(150));
}

TEST_F(BlockPropertiesDialogTest, BranchCommandsGoToTheDocument) {
  auto dialog = Show(doc.get(), &doc->m_Device.m_ProgramSettings);
  doc->m_pSelectedBranch = nullptr;
  for (int id : {150, 151, 152, 153}) EXPECT_TRUE(dialog->OnCommand(id)) << id;
  EXPECT_FALSE(dialog->OnCommand(154));
  // Without a selected branch each of the document's branch commands refuses with its box.
  const auto boxes = prompt->asked();
  ASSERT_EQ(boxes.size(), 4u);
  for (const auto& box : boxes) EXPECT_EQ(box.text, app::doc_texts::kNoBranch);
}

// The wizard's link page at start-up, before any main window: "Изменить" opens this dialog for the
// program's port settings, and the page shows them as changed in it.
TEST_F(BlockPropertiesDialogTest, TheWizardsLinkPageEditsTheProgramPortSettingsInIt) {
  app::RegisterProgramNetSettingsEditor(RunProgramNetSettingsDialog);  // as the program does
  doc->Ui().runWizard = [](app::CGVZ880Doc& d) { return app::RunModificationWizard(d); };
  model::theAppState().m_bRunWizard = true;
  model::ObjectWithParameters& settings = doc->m_Device.m_ProgramSettings;
  const std::string typed = settings.GetValue("Addr") == "24" ? "32" : "24";

  bool opened = false;
  std::string linkText;
  int step = 0;
  QTimer driver;
  driver.setInterval(20);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* wizard = dynamic_cast<app::CModificationWizardDlg*>(modal);
    if (step == 0 && wizard) {
      auto* change = wizard->findChild<QPushButton*>(QString::number(app::CPage5::kIdChange));
      step = change ? -1 : 1;
      // From the event loop: a dialog that the click opens runs its own.
      if (change) QMetaObject::invokeMethod(change, [&step, change] { step = 1; change->click(); }, Qt::QueuedConnection);
    } else if (step == 1 && wizard) {
      step = 2;  // the button opened nothing
      wizard->OnCancel();
    } else if (step == 1) {
      auto* dialog = qobject_cast<CBlockPropertieDialog*>(modal);
      if (!dialog) return;
      opened = true;
      step = 2;
      EditAddress(dialog->Tree(), typed);
      dialog->done(QDialog::Accepted);
    } else if (step == 2 && wizard) {
      step = 3;
      if (auto* text = wizard->findChild<QPlainTextEdit*>(QString::number(app::CPage5::kIdText)))
        linkText = text->toPlainText().toStdString();
      wizard->OnCancel();
    }
  });
  driver.start();
  doc->BuildStructure();
  driver.stop();
  app::RegisterProgramNetSettingsEditor(nullptr);

  EXPECT_TRUE(opened) << "the link page's button opened no dialog";
  EXPECT_EQ(settings.GetValue("Addr"), typed);
  EXPECT_TRUE(prompt->asked().empty()) << "inside the wizard the value is only stored";
  // The page's text box keeps the lines without their carriage returns.
  std::string shown = doc->m_Device.m_ProgramSettings.GetNetworkDescription();
  std::erase(shown, '\r');
  EXPECT_EQ(linkText, shown) << "the page shows the new address";
}

}  // namespace
}  // namespace ui::testing
