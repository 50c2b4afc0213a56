#pragma once
// The configuration document as the framework's document: the document template makes it through
// this factory, and the document's user-interface needs (the wizard, the login, the views, the
// main window's commands) are wired to the application and its main window.

#include <memory>

#include "app/document_framework.h"

namespace app {

class CGVZ880App;
class CGVZ880Doc;
struct DocumentUi;

CSingleDocTemplate::DocumentFactory GVZ880DocumentFactory(CGVZ880App& application);

// The framework's document around a configuration document with these user-interface needs; the
// factory's documents are made by it.
std::unique_ptr<CDocument> MakeConfigurationDocumentHost(DocumentUi ui);

// The configuration document a framework document made by that factory holds; null for any other.
CGVZ880Doc* ConfigurationDocument(CDocument* document);

}  // namespace app
