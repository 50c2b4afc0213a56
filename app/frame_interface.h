#pragma once
// What the application object and the document framework need of the main window, so that they (and
// their tests) run without the real frame. The user interface library implements it with CMainFrame
// and registers a factory (RegisterFrameFactory) before the application starts; ui/main_frame.h is
// expected to offer it as ui::MainFrameFactory().
//
// Everything here is called on the GUI thread only; the job threads reach the frame by posting work
// to that thread.

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace app {

class CDocument;

enum class FrameShow { Normal, Maximized, Minimized };

// What the frame is given when it is created: the document it shows and the ways back to the
// application for what a frame does not decide itself.
struct FrameContext {
  CDocument* document = nullptr;
  // The user asks to close the window (its close button, the exit command): the application asks
  // the save question, stops the job threads and destroys the frame. The frame itself never closes.
  std::function<void()> requestClose;
  // Commands the application handles after the view, the document and the frame itself: new, open,
  // the recent files and about. True when handled.
  std::function<bool(int commandId)> appCommand;
  // A file dropped on the window: opened as by the open command.
  std::function<void(const std::string& path)> openDroppedFile;
};

class IMainFrame {
public:
  // Destroying the frame is its WM_DESTROY: the frame kills its timers and destroys its windows.
  // The application has stopped the job threads before.
  virtual ~IMainFrame() = default;

  // The frame's top-level window; null for a frame without widgets.
  virtual QWidget* Window() = 0;
  virtual CDocument* GetActiveDocument() = 0;

  // After a new or opened document: the views' initial update (the tree view rebuilds its tree
  // and starts the device's worker threads). Does not show the window.
  virtual void InitialUpdateFrame(CDocument& document) = 0;

  virtual void ShowWindow(FrameShow how) = 0;
  virtual void MoveWindow(int x, int y, int width, int height) = 0;
  virtual void UpdateWindow() = 0;

  // A command routed as a menu command is: the active view, the document, the frame, the
  // application (FrameContext::appCommand). Post queues it; Send routes it now.
  virtual void PostCommand(int commandId) = 0;
  virtual void SendCommand(int commandId) = 0;

  // CMainFrame::m_bFixedPlacement: while set the window cannot be moved, minimized or maximized
  // (a command-line job placed it).
  virtual void SetFixedPlacement(bool fixed) = 0;
  virtual bool FixedPlacement() const = 0;

  // Whether files dropped on the window are accepted (FrameContext::openDroppedFile).
  virtual void DragAcceptFiles(bool accept) = 0;
};

using FrameFactory = std::function<std::unique_ptr<IMainFrame>(const FrameContext&)>;

// The factory the application uses unless it was given one of its own; empty until registered.
void RegisterFrameFactory(FrameFactory factory);
const FrameFactory& RegisteredFrameFactory();

}  // namespace app
