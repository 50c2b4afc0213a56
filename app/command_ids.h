#pragma once
// Command ids of the menus, the toolbar, the pop-up menus and the views: the one list that the
// document, the application, the document framework, the frame and the views all use.

namespace app::cmd {

// Device and mode commands of the main menu and the toolbar.
inline constexpr int kAutoReadMode = 134;
inline constexpr int kCheckLink = 138;
inline constexpr int kReadAll = 139;
inline constexpr int kWriteAll = 140;
inline constexpr int kSingleParameter = 141;
inline constexpr int kShowLinearIndex = 145;
inline constexpr int kForbidden = 146;
inline constexpr int kWriteFailed = 147;
// The document's own branch commands on the selected tree branch.
inline constexpr int kReadBranchDoc = 150;
inline constexpr int kWriteBranchDoc = 151;
inline constexpr int kWriteChangedBranchDoc = 152;
inline constexpr int kCompareBranchDoc = 153;
inline constexpr int kExportHtml = 154;
inline constexpr int kWriteChanged = 256;
inline constexpr int kCompare = 257;
inline constexpr int kInitDevice = 263;
inline constexpr int kNewLevel = 264;
inline constexpr int kStructureReport = 265;
inline constexpr int kSendAply = 266;
inline constexpr int kProgramNetSettings = 268;
inline constexpr int kImmediateWrite = 271;
inline constexpr int kReadStructure = 272;
inline constexpr int kPrevProblem = 278;
inline constexpr int kNextProblem = 279;
// Branch commands of the tree view and cell commands of the table views.
inline constexpr int kWriteChangedBranch = 281;
inline constexpr int kCompareBranch = 282;
inline constexpr int kTableMenu = 283;  // the table views' pop-up menu resource
inline constexpr int kReadBranch = 284;
inline constexpr int kWriteBranch = 285;
inline constexpr int kCompareCells = 286;
inline constexpr int kClearCells = 287;
inline constexpr int kExportProtocol = 288;
inline constexpr int kNoAttributes = 294;
inline constexpr int kChangePasswords = 296;
inline constexpr int kUnnamed299 = 299;  // in the frame's table, but no part of the program handles it
inline constexpr int kExportDbf = 302;
inline constexpr int kImportDbf = 303;
inline constexpr int kGoToTreeBranch = 32798;
inline constexpr int kCalibrate = 32800;
inline constexpr int kGraph1 = 32804;
inline constexpr int kGraph2 = 32805;
inline constexpr int kConverterSemiAuto = 32810;
inline constexpr int kConverterAuto = 32811;
inline constexpr int kRegulation = 32824;

// Commands of the document framework.
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrint = 57607;
inline constexpr int kFileMru1 = 57616;  // .. kFileMru1 + the recent-file count - 1
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kHelp = 57670;
inline constexpr int kViewToolbar = 59392;
inline constexpr int kViewStatusBar = 59393;

}  // namespace app::cmd
