#pragma once

// What the environment layer has to tell a person (the environment object's messages,
// the updater's question, the share-server transfer's progress, the request to close the
// main window), and the one handler that brings it to them. The environment shows no
// window itself: the message boxes install the handler (KxnInstallMessageBoxHandler,
// KXMsgBox.h), tests install recorders. Without a handler a message is logged, a
// question is answered "no", and progress and window requests do nothing.
//
// Main thread only, like the boxes behind it.

#include <QString>

#include <functional>

struct KxnEnvMessage
{
    enum Kind {
        Message,       // a text to read
        Question,      // a yes/no question; the answer is 1 for yes, 0 for no
        ProgressShow,  // shows or updates the shared progress box; the answer is 1 when shown
        ProgressClose, // closes the shared progress box
        CloseMainForm, // the program's main window is to close (the share server is lost)
    };
    Kind kind = Message;
    QString text;
    QString title;
};

using KxnEnvMessageHandler = std::function<int(const KxnEnvMessage &)>;

// Installs the handler (an empty one removes it); returns the previous handler.
KxnEnvMessageHandler KxnSetEnvMessageHandler(KxnEnvMessageHandler handler);
bool KxnHasEnvMessageHandler();
// Hands the message to the handler and returns its answer (see above without one).
int KxnEnvNotify(const KxnEnvMessage &message);
