// What a Process job asks and tells the user: the question asked when the
// window is closed during a job (asked through UserPrompts), and the account
// of a job that was aborted or failed, which the job summary window shows.
#pragma once

#include <QString>

class CMenuProcessor;

// The question of a window closed during a job, in `language`.
QString StopAndQuitQuestion(int language);

// What the last Process job of `engine` did, for a job that was aborted or
// failed: one sentence a line, in `language`. Names the menus shrunk (or says
// that nothing on the DVD changed), the menu in hand when the job was aborted
// (engine.m_nCurVob, -1 for none), the menus that failed, those the job did
// not reach, and the Restore button when something was changed.
QString JobOutcomeText(const CMenuProcessor& engine, int language);
