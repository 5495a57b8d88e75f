// What a Process job asks and tells the user: the question asked when the
// window is closed during a job, behind a small interface so that a test can
// answer it, and the account of a job that was aborted or failed, which the
// job summary window shows.
#pragma once

#include <QString>

class CMenuProcessor;
class QWidget;

class IJobMessages {
public:
    virtual ~IJobMessages() = default;
    // Yes / No, asked modally while the job goes on; true for Yes (stop the
    // job and quit).
    virtual bool AskStopAndQuit(QWidget* parent, const QString& text) = 0;
};
IJobMessages& JobMessages();
// Null puts the desktop's message boxes back.
void SetJobMessages(IJobMessages* messages);

// The question of a window closed during a job, in `language`.
QString StopAndQuitQuestion(int language);

// What the last Process job of `engine` did, for a job that was aborted or
// failed: one sentence a line, in `language`. Names the menus shrunk (or says
// that nothing on the DVD changed), the menu in hand when the job was aborted
// (engine.m_nCurVob, -1 for none), the menus that failed, those the job did
// not reach, and the Restore button when something was changed.
QString JobOutcomeText(const CMenuProcessor& engine, int language);
