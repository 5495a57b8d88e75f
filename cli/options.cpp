/*
 * Turns the argument array into a CliOptions, or into one error message worded in both English and
 * French. ParseCommandLine first scans the arguments for the language alone, then runs a Parser
 * over them again, so the language is already stored when a later argument makes parsing fail. The
 * Parser hands each argument to Option or Word, and these write straight into the caller's
 * options. Rules that involve several arguments are checked only after the last one has been read,
 * so argument order does not affect them. A failed parse leaves the options partly filled.
 */
#include "options.h"

#include <charconv>
#include <cstring>

#include "frame_select_hook.h"
#include "platform/display_language.h"

namespace {

// Accepts the text only if the number uses all of it: "12x" stops at the x, so ptr differs from
// end. A leading space or plus sign is refused too. An out-of-range number has already been
// written to *out when false is returned, so callers must not use *out after a failure.
bool ParseInt(const char* text, int low, int high, int* out) {
    if (text == nullptr || *text == '\0') return false;
    const char* end = text + std::strlen(text);
    auto [ptr, ec] = std::from_chars(text, end, *out);
    return ec == std::errc() && ptr == end && *out >= low && *out <= high;
}

// The options that take the next argument as their value, whatever it is.
bool TakesValue(const std::string& option) {
    // Must list exactly the options whose handlers call Parser::Value. If one is missing here,
    // LanguageOption falls out of step with the parser and may take that option's value for an
    // option.
    return option == "--lang" || option == "--frame-select" || option == "--min-button-size" ||
           option == "--only" || option == "--recursive" || option == "--output";
}

// The last valid --lang value, reading the arguments as the parser does.
std::optional<std::string> LanguageOption(int argc, const char* const* argv) {
    std::optional<std::string> lang;
    // Stops before the last argument, since an option there has no value to read.
    for (int i = 1; i + 1 < argc; ++i) {
        std::string a = argv[i];
        if (!TakesValue(a)) continue;
        // Stepping over the value keeps it from being read as an option: in "--output --lang fr",
        // "--lang" is the output name and no language is set.
        std::string value = argv[++i];
        // An unknown code leaves an earlier valid one in place; the parser reports the bad one
        // later.
        if (a == "--lang" && LanguageFromCode(value)) lang = value;
    }
    return lang;
}

// Built by aggregate initialization, so the first five members must stay in this order. The
// pointers belong to the caller and must outlive the parser.
struct Parser {
    int argc;
    const char* const* argv;
    CliOptions* o;
    std::string* error;
    std::string* errorFr;
    // Index of the argument being read, shared by Run and Value; it starts at 1 to skip the
    // program name.
    int i = 1;
    std::string firstProcessOption;
    bool largest = false, frameSelect = false;

    // Returns false so that a handler can set both messages and stop the parse in one return
    // statement.
    bool Fail(const std::string& en, const std::string& fr) {
        *error = en;
        *errorFr = fr;
        return false;
    }

    // The value of an option that takes one (TakesValue).
    const char* Value(const char* option) {
        if (i + 1 >= argc) {
            Fail(std::string(option) + " needs a value",
                 std::string(option) + " attend une valeur");
            return nullptr;
        }
        // Moves i onto the value, so the increment in Run's loop then passes to the argument after
        // it.
        return argv[++i];
    }

    bool IntOption(const char* option, int low, int high, int* out) {
        const char* v = Value(option);
        if (v == nullptr) return false;
        if (!ParseInt(v, low, high, out))
            return Fail(std::string(option) + " takes a whole number from " + std::to_string(low) +
                            " to " + std::to_string(high) + ", not '" + v + "'",
                        std::string(option) + " attend un nombre entier de " + std::to_string(low) +
                            " à " + std::to_string(high) + ", et non '" + v + "'");
        return true;
    }

    // Returns true so that a handler can store and succeed in one statement. T is deduced from
    // both arguments, so their types must match exactly, hence the explicit std::string for
    // --output.
    template <typename T>
    static bool Set(T* field, T value) {
        *field = value;
        return true;
    }

    bool ProcessOption(const std::string& a) {
        // Keeps only the first such option, which Run names in its error if the command is not
        // process.
        firstProcessOption = firstProcessOption.empty() ? a : firstProcessOption;
        if (a == "--keep-audio") return Set(&o->shrink.keepAudio, true);
        // This and --frame-select write the same field, where the later would silently win; the
        // two flags let Run detect that both were given.
        if (a == "--largest") {
            largest = true;
            return Set(&o->shrink.frameSelect, kFrameSelectLargest);
        }
        if (a == "--frame-select") {
            frameSelect = true;
            return IntOption("--frame-select", 0, 100, &o->shrink.frameSelect);
        }
        if (a == "--min-button-size")
            return IntOption("--min-button-size", 0, 720, &o->shrink.minButtonSize);
        if (a == "--no-fix-subpic") return Set(&o->shrink.fixSubpictures, false);
        if (a == "--infinite-stills") return Set(&o->shrink.infiniteStills, true);
        if (a == "--no-skip-clips") return Set(&o->shrink.skipButtonlessClips, false);
        if (a == "--one-second-still") return Set(&o->shrink.oneSecondStill, true);
        if (a == "--output") {
            const char* v = Value("--output");
            if (v == nullptr) return false;
            // An empty output means "not given" to the check in Run, so an empty name has to be
            // refused here.
            if (*v == '\0')
                return Fail("--output needs the name of the image to write",
                            "--output attend le nom de l'image à écrire");
            return Set(&o->output, std::string(v));
        }
        if (a == "--only") {
            int index = 0;
            if (!IntOption("--only", 0, 99, &index)) return false;
            // Repeated --only options add up, in the order given and with duplicates kept.
            o->only.push_back(index);
            return true;
        }
        return Fail("unknown option " + a, "option inconnue " + a);
    }

    bool Option(const std::string& a) {
        if (a == "--help" || a == "-h") return Set(&o->help, true);
        if (a == "--version") return Set(&o->version, true);
        if (a == "--quiet" || a == "-q") return Set(&o->quiet, true);
        if (a == "--json") return Set(&o->json, true);
        if (a == "--recursive") {
            const char* v = Value("--recursive");
            if (v == nullptr) return false;
            o->roots.push_back(v);
            return true;
        }
        if (a == "--lang") {
            const char* v = Value("--lang");
            if (v == nullptr) return false;
            // Which one counts was found before (LanguageOption).
            if (LanguageFromCode(v)) return true;
            return Fail(std::string("--lang takes en or fr, not '") + v + "'",
                        std::string("--lang attend en ou fr, et non '") + v + "'");
        }
        return ProcessOption(a);
    }

    // The first plain word is the command and each later one a DVD folder, so in "process scan"
    // the second word is a folder.
    bool Word(const std::string& a) {
        if (o->command == Command::kNone) {
            if (a == "scan") return Set(&o->command, Command::kScan);
            if (a == "restore") return Set(&o->command, Command::kRestore);
            if (a == "process") return Set(&o->command, Command::kProcess);
            if (a == "verify") return Set(&o->command, Command::kVerify);
            return Fail("unknown command " + a, "commande inconnue " + a);
        }
        o->dvds.push_back(a);
        return true;
    }

    bool Run() {
        for (; i < argc; ++i) {
            std::string a = argv[i];
            // A lone "-" or an empty argument counts as a word. A folder name starting with "-" is
            // taken for an option unless it is written another way, such as "./-disc".
            bool ok = (a.size() > 1 && a[0] == '-') ? Option(a) : Word(a);
            if (!ok) return false;
        }
        // Help and version need no command or folder, but an invalid argument anywhere on the line
        // has already failed by now.
        if (o->help || o->version) return true;
        if (o->command == Command::kNone) return Fail("no command given", "aucune commande");
        if (o->dvds.empty() && o->roots.empty())
            return Fail("no DVD folder given", "aucun dossier DVD");
        if (o->command == Command::kScan && (o->dvds.size() > 1 || !o->roots.empty()))
            return Fail("scan takes one DVD folder", "scan ne prend qu'un dossier DVD");
        // With only --recursive roots there is no first folder, and dvd is left as it was.
        if (!o->dvds.empty()) o->dvd = o->dvds.front();
        // As at least one folder or root is known to exist here, passing this check with an output
        // means exactly one DVD and no roots.
        if (!o->output.empty() && (o->dvds.size() > 1 || !o->roots.empty()))
            return Fail("--output goes with one DVD", "--output ne sert qu'avec un seul DVD");
        if (largest && frameSelect)
            return Fail(
                "--largest and --frame-select choose the frame each their own way: give one",
                "--largest et --frame-select choisissent l'image chacun à sa façon: "
                "n'en donnez qu'un");
        if (o->json && o->command == Command::kRestore)
            return Fail("--json is not accepted by restore",
                        "--json n'est pas accepté par restore");
        // Runs last, so a missing command or folder is reported before a misplaced option. For
        // example, "verify disc --largest" fails here, naming --largest.
        if (o->command != Command::kProcess && !firstProcessOption.empty())
            return Fail(firstProcessOption + " goes with the process command",
                        firstProcessOption + " ne sert qu'avec la commande process");
        return true;
    }
};

}  // namespace

bool ParseCommandLine(int argc, const char* const* argv, CliOptions* options, std::string* error,
                      std::string* errorFr) {
    // Done before the parse, which only validates --lang and never stores it.
    options->lang = LanguageOption(argc, argv);
    Parser parser{argc, argv, options, error, errorFr};
    return parser.Run();
}
