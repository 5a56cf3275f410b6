// The few services that the window's handlers use beyond their controls: text
// conversion between the code page and Qt, Qt's own texts in Russian, the message box,
// the error box, and the message pump. The two boxes can be replaced by a recorder so tests never block.
#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace keyw {

// Bytes in the user's code page to Qt text and back (invalid bytes survive the trip).
QString ToQt(std::string_view bytes);
std::string FromQt(const QString& text);

// The application title: the executable's name cut before its first ".", the rest of
// it in lower case. Made once from the running program.
const QString& ApplicationTitleText();

// Installs Qt's own Russian texts (Debian's qt6-translations-l10n: qtbase_ru from Qt's
// translations folder) in the running application, whatever the user's locale: the
// window's own texts are always Russian, and the texts Qt supplies (the standard context
// menus, the folder dialog, key names) must match them. Returns false, and leaves Qt's
// texts in English, when the file is missing or unreadable.
bool InstallQtTranslations();

enum class BoxKind { kMessage, kError };

// A replacement for the two boxes: gets the kind, caption and text instead of a window.
using BoxRecorder = std::function<void(BoxKind kind, const QString& caption, const QString& text)>;
void SetBoxRecorderForTesting(BoxRecorder recorder);

// "." appended when the message's last byte has a code above that of ".".
std::string WithFinalStop(std::string message);

// Modal, caption = application title, no icon, the text word-wrapped in a label at most
// half the screen wide (tabs expanded), one "OK" that Enter and Escape press; at least as
// wide as its caption needs in a title bar, up to half the screen; centred on the screen.
// The dialog is "MessageBox", its label "MessageText", its button "MessageOk".
void ShowMessageBox(std::string_view text);

// The same box with an error icon; message with WithFinalStop.
void ShowErrorBox(std::string_view message);

// Handles every event waiting in the queue, then returns.
void PumpMessages();

}  // namespace keyw
