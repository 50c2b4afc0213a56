// The configuration program: the QApplication, the application object on it, and the main frame of
// the user-interface library.

#include <QApplication>
#include <QThreadPool>

#include <clocale>
#include <memory>
#include <string>
#include <vector>

#include "app/gvz880_app.h"
#include "app/gvz880_app_document.h"
#include "app/toolkit_warm_up.h"
#include "model/app_state.h"

#if __has_include("ui/main_frame.h")
#include "model/zone_questions.h"
#include "ui/main_frame.h"
#include "ui/zone_question_dialogs.h"
#define GVZ_HAVE_MAIN_FRAME 1
#endif

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  // Qt splits each large fill of a window into pieces for its global thread pool and waits for them:
  // with a thread for each core, the first paint pays for starting them and for a wake-up of each
  // piece, far more than the fills cost. The program gives the pool no work of its own; with one
  // thread a fill is one hand-over.
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  const app::ToolkitWarmUp warmUp;
  // Nothing relies on it (numbers go through platform/text.h), but a library might.
  std::setlocale(LC_NUMERIC, "C");

#ifdef GVZ_HAVE_MAIN_FRAME
  app::RegisterFrameFactory(ui::MainFrameFactory());
  model::SetZoneQuestions(std::make_shared<ui::QtZoneQuestions>());
#endif

  app::CGVZ880App::Options options;
  app::CGVZ880App application(model::theAppState(), std::move(options));
  application.InstallQtPrompt();
  application.InstallQtTranslation();
  // The document needs the application (its main window); the template asks for it only later.
  app::CSingleDocTemplate::DocumentFactory documents = app::GVZ880DocumentFactory(application);
  application.SetDocumentFactory(std::move(documents));

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return application.Run(args);
}
