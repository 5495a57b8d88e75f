/*
 * Words what the user is asked and told about a job, in the language passed in. The account sorts
 * the engine's menus into shrunk, failed, in hand and untouched from the last result, then adds
 * sentences in a fixed order: how the job ended, what changed, what did not, and how to undo it.
 * Empty groups add no line.
 */
#include "job_messages.h"

#include <QStringList>

#include "dialogs/language_text.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "engine/scan_report.h"

namespace {

QString MenuName(int index) {
    return QString::fromStdString(MenuVobFileName(index));
}

// "one: A." or "many: A, B." in `language`, as a sentence of its own; nothing
// for no menu.
void AddList(QStringList& lines, const QStringList& menus, int language, const char* englishOne,
             const char* englishMany, const char* frenchOne, const char* frenchMany) {
    if (menus.isEmpty()) return;
    const QString sentence = menus.size() == 1 ? TextIn(language, englishOne, frenchOne)
                                               : TextIn(language, englishMany, frenchMany);
    lines << sentence.arg(menus.join(QStringLiteral(", ")));
}

}  // namespace

QString StopAndQuitQuestion(int language) {
    return TextIn(language,
                  "A job is running. Stop it and quit? The menu in hand will be left as it was; "
                  "those already shrunk stay shrunk.",
                  "Un traitement est en cours. L'arrêter et quitter ? Le menu en cours sera "
                  "laissé tel quel; ceux déjà réduits restent réduits.");
}

QString JobOutcomeText(const CMenuProcessor& engine, int language) {
    // Used only when the result is marked aborted; after a plain failure no menu is called the one
    // in hand.
    const int inHand = engine.Progress().currentVob;
    const JobResult result = engine.LastResult();
    QStringList shrunk, failed, untouched;
    QString hand;
    // The first test that fits decides, so a menu lands in one group at most. An aborted job whose
    // current menu is already marked shrunk reports it as shrunk, not as the one left as it was.
    // When LastVob is negative the loop makes no pass.
    for (int i = 0; i <= engine.LastVob() && i < kMenuVobCount; ++i) {
        if (result.vobShrunk[i]) {
            shrunk << MenuName(i);
        } else if (result.vobFailed[i]) {
            failed << MenuName(i);
        } else if (result.aborted && i == inHand) {
            hand = MenuName(i);
        } else if (engine.VobInfo(i).deselected == 0 && engine.VobInfo(i).origSectors != 0) {
            // Deselected menus and those without sectors are left out: the job had nothing to do
            // for them.
            untouched << MenuName(i);
        }
    }
    QStringList lines;
    if (result.aborted)
        lines << TextIn(language, "Process aborted by user.",
                        "Traitement interrompu par l'utilisateur.");
    else
        lines << TextIn(language, "Processing ended with errors (see the log).",
                        "Traitement fini avec des erreurs (voir le log).");
    AddList(lines, shrunk, language, "Menu shrunk and put in place: %1.",
            "Menus shrunk and put in place: %1.", "Menu réduit et mis en place: %1.",
            "Menus réduits et mis en place: %1.");
    // A changed DVD without a menu named as shrunk: the engine did not say
    // which, and no menu can be called untouched.
    const bool unnamed = result.dvdChanged && shrunk.isEmpty();
    if (unnamed) {
        lines << TextIn(language, "Some menus were shrunk and put in place (see the log).",
                        "Des menus ont été réduits et mis en place (voir le log).");
        untouched.clear();
    }
    if (!result.dvdChanged)
        lines << TextIn(language, "Nothing on the DVD was changed.",
                        "Aucun fichier du DVD n'a été modifié.");
    // Stays empty unless the job was aborted on a menu that was neither shrunk nor failed.
    if (!hand.isEmpty())
        lines << TextIn(language, "The menu in hand, %1, was left as it was.",
                        "Le menu en cours, %1, est laissé tel quel.")
                     .arg(hand);
    AddList(lines, failed, language, "Menu that failed, left as it was: %1.",
            "Menus that failed, left as they were: %1.", "Menu en échec, laissé tel quel: %1.",
            "Menus en échec, laissés tels quels: %1.");
    AddList(lines, untouched, language, "Menu not processed (unchanged): %1.",
            "Menus not processed (unchanged): %1.", "Menu non traité (inchangé): %1.",
            "Menus non traités (inchangés): %1.");
    if (result.dvdChanged)
        lines << TextIn(language, "The \"Restore Backup\" button undoes these changes.",
                        "Le bouton \"Retourner à l'original\" annule ces changements.");
    // AddHeadline in the job summary splits the text at these line feeds again, so a sentence must
    // not hold one of its own.
    return lines.join(QLatin1Char('\n'));
}
