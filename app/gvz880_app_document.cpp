#include "app/gvz880_app_document.h"

#include <QApplication>

#include <functional>
#include <map>
#include <memory>

#include "app/gvz880_app.h"
#include "app/change_password_dialog.h"
#include "app/gvz880_doc.h"
#include "app/gvz880_doc_texts.h"
#include "app/gvz880_doc_password_dialog.h"
#include "app/login_dialog.h"
#include "app/modification_wizard.h"
#include "app/notice_window.h"

namespace app {
namespace {

// Holds the configuration document and keeps the framework's title, path and modified flag and the
// document's own in step.
class GVZ880DocumentHost : public CDocument {
public:
  explicit GVZ880DocumentHost(DocumentUi ui) : m_Doc(std::move(ui)) {}

  CGVZ880Doc& Doc() { return m_Doc; }

  bool OnNewDocument() override {
    if (!m_Doc.OnNewDocument()) return false;
    CDocument::OnNewDocument();
    Sync();
    return true;
  }
  bool OnOpenDocument(const std::string& path) override {
    // A file that does not open leaves the configuration as it was (the load puts back what it had
    // read), so the framework must see the document untouched: with the configuration's own flag it
    // would take it for half overwritten and start a new document over the changes.
    if (!m_Doc.OnOpenDocument(path)) return false;
    Sync();
    return true;
  }
  bool OpenCancelled() const override { return m_Doc.OpenCancelled(); }
  bool OnSaveDocument(const std::string& path) override {
    if (!m_Doc.OnSaveDocument(path)) return false;
    m_Doc.SetModifiedFlag(false);
    SetModifiedFlag(false);
    return true;
  }
  void DeleteContents() override { m_Doc.DeleteContents(); }
  void SetTitle(const std::string& title) override {
    m_Doc.SetTitle(title);
    CDocument::SetTitle(m_Doc.GetTitle());
    m_Doc.SetPathName(GetPathName());
  }
  bool SaveModified() override {
    SetModifiedFlag(IsModified() || m_Doc.IsModified());
    const bool ok = CDocument::SaveModified();
    m_Doc.SetModifiedFlag(IsModified());
    return ok;
  }
  bool OnCommand(int commandId) override {
    // The exchange marks the framework's document modified; the command must see that, and what
    // the command leaves is the document's state afterwards.
    m_Doc.SetModifiedFlag(IsModified() || m_Doc.IsModified());
    if (commandId == cmd::kNewLevel) {
      RunNewLevel();  // the frame's own handler of the command follows
      return false;
    }
    const auto it = Commands().find(commandId);
    if (it == Commands().end()) return CDocument::OnCommand(commandId);
    (m_Doc.*(it->second))();
    SetModifiedFlag(m_Doc.IsModified());
    // Initialising the device starts the configuration over inside the command: it no longer
    // belongs to the file that was open, and a save must ask where to instead of putting the
    // emptied configuration over that file. The window's title and the tree's root no longer name
    // that file either (the title "Имя не задано" by itself updates no view).
    if (m_Doc.GetPathName().empty() && !GetPathName().empty()) {
      LeaveFile();
      UpdateAllViews(nullptr, 0);
    }
    return true;
  }
  void EndCommandLineJob(int levelBeforeJob) override {
    const bool rebuilt = m_Doc.EndCommandLineJob();
    CDocument::EndCommandLineJob(levelBeforeJob);
    // The job's file holds the configuration at the level the job raised. Saved under that name at
    // the level given back, it would be rewritten at the lower level without a word, and a
    // modification's file then opens at that level for good.
    if (rebuilt) LeaveFile();
    // A new structure empties the trees and stops the worker threads: the window shows it, and the
    // threads run again, as for a new or opened document. Without that the tree stayed empty and the
    // next exchange dialog waited for a thread that was not there.
    CSingleDocTemplate* docTemplate = rebuilt ? GetDocTemplate() : nullptr;
    if (IMainFrame* frame = docTemplate ? docTemplate->GetFrame() : nullptr) frame->InitialUpdateFrame(*this);
  }
  void OnFirstWindowShown() override { m_Doc.OnFirstWindowShown(); }

private:
  // The document keeps every value but no longer names its file: a save asks where to, and the file
  // dialog asks before replacing it.
  void LeaveFile() {
    if (!GetPathName().empty()) {
      SetPathName(std::string(), false);
      SetTitle(doc_texts::kNoName);
    }
    m_Doc.SetPathName(GetPathName());  // a read job's save named the file to the document alone
  }

  // The switch asks the save question itself and clears the document's modified flag before it
  // sends the new-file command; the framework's flag has to follow before that command, or the new
  // document asks the question a second time about the configuration just given up.
  void RunNewLevel() {
    DocumentUi& ui = m_Doc.Ui();
    std::function<void()> sendNewFile = ui.sendNewFileCommand;
    if (sendNewFile) {
      ui.sendNewFileCommand = [this, sendNewFile] {
        SetModifiedFlag(m_Doc.IsModified());
        sendNewFile();
      };
    }
    m_Doc.OnNewLevel();
    if (ui.sendNewFileCommand) ui.sendNewFileCommand = std::move(sendNewFile);
    SetModifiedFlag(m_Doc.IsModified());
  }

  using Handler = void (CGVZ880Doc::*)();
  static const std::map<int, Handler>& Commands() {
    namespace c = cmd;
    static const std::map<int, Handler> table = {
        {c::kCheckLink, &CGVZ880Doc::OnCheckDevice},     {c::kReadAll, &CGVZ880Doc::OnReadAll},
        {c::kWriteAll, &CGVZ880Doc::OnWriteAll},           {c::kShowLinearIndex, &CGVZ880Doc::OnShowLinearIndex},
        {c::kForbidden, &CGVZ880Doc::OnForbidden},         {c::kWriteFailed, &CGVZ880Doc::OnWriteFailed},
        {c::kReadBranchDoc, &CGVZ880Doc::OnReadBranch},       {c::kWriteBranchDoc, &CGVZ880Doc::OnWriteBranch},
        {c::kWriteChangedBranchDoc, &CGVZ880Doc::OnWriteChangedBranch},
        {c::kCompareBranchDoc, &CGVZ880Doc::OnCompareBranch}, {c::kWriteChanged, &CGVZ880Doc::OnWriteChanged},
        {c::kCompare, &CGVZ880Doc::OnCompare},             {c::kInitDevice, &CGVZ880Doc::OnInitializeDevice},
        {c::kSendAply, &CGVZ880Doc::OnSendAply},
        {c::kImmediateWrite, &CGVZ880Doc::OnImmediateWrite}, {c::kReadStructure, &CGVZ880Doc::OnReadStructure},
        {c::kNoAttributes, &CGVZ880Doc::OnNoAttributes},   {c::kChangePasswords, &CGVZ880Doc::OnChangePasswords},
        {c::kConverterSemiAuto, &CGVZ880Doc::OnConverterSemiAutomatic},
        {c::kConverterAuto, &CGVZ880Doc::OnConverterAutomatic},
    };
    return table;
  }
  void Sync() {
    SetModifiedFlag(m_Doc.IsModified());
    CDocument::SetTitle(m_Doc.GetTitle());
  }

  CGVZ880Doc m_Doc;
};

}  // namespace

CGVZ880Doc* ConfigurationDocument(CDocument* document) {
  auto* host = dynamic_cast<GVZ880DocumentHost*>(document);
  return host ? &host->Doc() : nullptr;
}

std::unique_ptr<CDocument> MakeConfigurationDocumentHost(DocumentUi ui) {
  return std::make_unique<GVZ880DocumentHost>(std::move(ui));
}

CSingleDocTemplate::DocumentFactory GVZ880DocumentFactory(CGVZ880App& application) {
  return [&application]() -> std::unique_ptr<CDocument> {
    CGVZ880App* app = &application;
    DocumentUi ui;
    ui.hasMainWindow = [app] { return app->MainWindow() != nullptr; };
    ui.updateAllViews = [app] {
      if (CDocument* doc = app->Document()) doc->UpdateAllViews();
    };
    ui.runWizard = [](CGVZ880Doc& doc) { return RunModificationWizard(doc); };
    ui.runLogin = [app](int initialLevel, bool modification) {
      IMainFrame* frame = app->MainWindow();
      CLogin login(initialLevel, modification, frame ? frame->Window() : nullptr);
      login.exec();
      return login.ChosenLevel();
    };
    ui.saveModified = [app] {
      CDocument* doc = app->Document();
      return !doc || doc->SaveModified();
    };
    ui.sendNewFileCommand = [app] {
      if (IMainFrame* frame = app->MainWindow()) frame->SendCommand(cmd::kFileNew);
    };
    auto archiveNotice = std::make_shared<std::unique_ptr<QDialog>>();
    ui.archiveWindow = [app, archiveNotice](bool show) {
      if (!show) {
        archiveNotice->reset();
        return;
      }
      IMainFrame* frame = app->MainWindow();
      *archiveNotice = ShowNoticeWindow(frame ? frame->Window() : nullptr, doc_texts::kArchiveUpdating);
    };
    ui.waitCursor = [](bool on) {
      if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
      else
        QApplication::restoreOverrideCursor();
    };
    ui.hasMenu = [app] { return app->MainWindow() != nullptr; };
    ui.startupLinkReady = [app](platform::Event& abort) { app->GuardStartupLink(abort); };
    ui.startupFile = [app] { return app->StartupFile(); };
    // The template builds the main window between the document's construction and its first load.
    ui.checkBesideWindow = true;
    // A file saved at the middle or full level opens at it only with its password; without this
    // the document could not ask and every such file failed to open.
    ui.askPassword = [app](const std::function<bool(std::string_view)>& check) {
      IMainFrame* frame = app->MainWindow();
      return AskLoadPassword(frame ? frame->Window() : nullptr, check);
    };
    ui.changePasswords = [app] {
      IMainFrame* frame = app->MainWindow();
      CChangePassword dialog(app->State(), frame ? frame->Window() : nullptr);
      dialog.exec();
    };
    return MakeConfigurationDocumentHost(std::move(ui));
  };
}

}  // namespace app
