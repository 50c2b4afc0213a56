#pragma once
// The field every password is typed into: the login, the wizard's level page, the password prompt
// of a file load and the password change use the same one, so that a password set in one is taken in
// every other.

class QLineEdit;
class QWidget;

namespace app {

// A masked single-line edit that takes at most kMaxPasswordChars characters. A pasted or dropped text
// keeps only what comes before its first line break, as the single-line fields of the platform the
// passwords were first kept on did: with the break, a password set by pasting could be pasted again
// but never typed, since Enter ends the dialog.
QLineEdit* MakePasswordEdit(QWidget* parent);

}  // namespace app
