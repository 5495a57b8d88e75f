// quorvane-dvd-play: plays a DVD-Video folder the way a viewer would, with
// libdvdnav doing the navigation and libmpeg2 decoding the video, and prints a
// transcript of what is met on the way. Used by the tests to check that a
// processed DVD navigates exactly as its original.
//
//   quorvane-dvd-play [--max-blocks N] [--verbose] DVD_FOLDER [SCRIPT_FILE | - | -e STEPS]
//
// See README.md beside this file for the script language and the transcript.

extern "C" {
#include <dvdnav/dvdnav.h>
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <mpeg2dec/mpeg2.h>
}

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int kSectorSize = 2048;
constexpr long kDefaultMaxBlocks = 200000;

// ---------------------------------------------------------------- script

enum class StepKind { kActivate, kSelect, kUp, kDown, kLeft, kRight, kMenu, kTitle, kWait, kStop };

struct Step {
    StepKind kind = StepKind::kStop;
    int number = 0;  // activate/select: button (0: the current one); title; wait: count
    DVDMenuID_t menu = DVD_MENU_Root;
    std::string text;  // as echoed in the transcript
};

bool ParseMenu(const std::string& name, DVDMenuID_t* menu) {
    static const struct {
        const char* name;
        DVDMenuID_t id;
    } kMenus[] = {{"escape", DVD_MENU_Escape}, {"title", DVD_MENU_Title},
                  {"root", DVD_MENU_Root},     {"subpicture", DVD_MENU_Subpicture},
                  {"audio", DVD_MENU_Audio},   {"angle", DVD_MENU_Angle},
                  {"part", DVD_MENU_Part}};
    for (const auto& m : kMenus) {
        if (name == m.name) {
            *menu = m.id;
            return true;
        }
    }
    return false;
}

bool ParseNumber(const std::string& word, int low, int high, int* out) {
    if (word.empty() || word.size() > 6) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    int n = std::atoi(word.c_str());
    if (n < low || n > high) return false;
    *out = n;
    return true;
}

// One step from its words; fills in *out but its text.
bool ParseStep(const std::vector<std::string>& words, Step* out) {
    Step& step = *out;
    const std::string& verb = words[0];
    bool ok = false;
    if (verb == "activate" || verb == "select") {
        step.kind = verb == "activate" ? StepKind::kActivate : StepKind::kSelect;
        if (words.size() == 2) {
            ok = ParseNumber(words[1], 1, 36, &step.number);
        } else {
            ok = words.size() == 1 && verb == "activate";
        }
    } else if (verb == "up" || verb == "down" || verb == "left" || verb == "right") {
        step.kind = verb == "up"     ? StepKind::kUp
                    : verb == "down" ? StepKind::kDown
                    : verb == "left" ? StepKind::kLeft
                                     : StepKind::kRight;
        ok = words.size() == 1;
    } else if (verb == "menu") {
        step.kind = StepKind::kMenu;
        ok = words.size() == 2 && ParseMenu(words[1], &step.menu);
    } else if (verb == "title") {
        step.kind = StepKind::kTitle;
        ok = words.size() == 2 && ParseNumber(words[1], 1, 99, &step.number);
    } else if (verb == "wait") {
        step.kind = StepKind::kWait;
        ok = words.size() == 2 && ParseNumber(words[1], 1, 100000, &step.number);
    } else if (verb == "stop") {
        step.kind = StepKind::kStop;
        ok = words.size() == 1;
    }
    return ok;
}

// Steps are separated by newlines or ';'; '#' starts a comment that runs to
// the end of the line. Returns false and sets *error on the first bad step.
bool ParseScript(const std::string& text, std::vector<Step>* steps, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, ';');) {
            std::istringstream in(part);
            std::vector<std::string> words;
            for (std::string w; in >> w;)
                words.push_back(w);
            if (words.empty()) continue;
            Step step;
            for (std::size_t i = 0; i < words.size(); ++i)
                step.text += (i ? " " : "") + words[i];
            if (!ParseStep(words, &step)) {
                *error =
                    "script line " + std::to_string(lineNo) + ": cannot read \"" + step.text + "\"";
                return false;
            }
            steps->push_back(step);
        }
    }
    return true;
}

// Steps after which the player moves on (if the DVD's commands jump).
bool Moves(const Step& step) {
    return step.kind == StepKind::kActivate || step.kind == StepKind::kMenu ||
           step.kind == StepKind::kTitle;
}

// ---------------------------------------------------------------- video

// Counts the pictures a viewer would be shown and the decoder's complaints.
class VideoCounter {
public:
    VideoCounter() : decoder_(mpeg2_init()), info_(mpeg2_info(decoder_)) {}
    ~VideoCounter() { mpeg2_close(decoder_); }
    VideoCounter(const VideoCounter&) = delete;
    VideoCounter& operator=(const VideoCounter&) = delete;

    // One DVDNAV_BLOCK_OK sector: its MPEG-2 video payload, if it is a video pack.
    void FeedSector(const std::uint8_t* s) {
        if (s[14] != 0 || s[15] != 0 || s[16] != 1 || s[17] != 0xE0) return;
        std::size_t start = 23u + s[22];
        std::size_t end = 20u + ((static_cast<std::size_t>(s[18]) << 8) | s[19]);
        if (end > kSectorSize) end = kSectorSize;
        if (start >= end) return;
        Feed(s + start, end - start);
    }

    // A sequence end code: hands out the picture the decoder still holds.
    void Flush() {
        static const std::uint8_t kSequenceEnd[] = {0, 0, 1, 0xB7};
        if (!fedSinceFlush_) return;
        Feed(kSequenceEnd, sizeof kSequenceEnd);
        fedSinceFlush_ = false;
    }

    int pictures = 0;
    int errors = 0;

private:
    void Feed(const std::uint8_t* data, std::size_t size) {
        fedSinceFlush_ = true;
        buffer_.assign(data, data + size);
        mpeg2_buffer(decoder_, buffer_.data(), buffer_.data() + buffer_.size());
        for (;;) {
            mpeg2_state_t state = mpeg2_parse(decoder_);
            if (state == STATE_BUFFER) break;
            if (state == STATE_INVALID || state == STATE_INVALID_END) ++errors;
            if ((state == STATE_SLICE || state == STATE_END) && info_->display_fbuf != nullptr)
                ++pictures;
        }
    }

    mpeg2dec_t* decoder_;
    const mpeg2_info_t* info_;
    bool fedSinceFlush_ = false;
    std::vector<std::uint8_t> buffer_;  // must outlive the parse of what it holds
};

// ---------------------------------------------------------------- player

const char* DomainName(dvdnav_t* nav) {
    if (dvdnav_is_domain_fp(nav)) return "FP";
    if (dvdnav_is_domain_vmgm(nav)) return "VMGM";
    if (dvdnav_is_domain_vtsm(nav)) return "VTSM";
    if (dvdnav_is_domain_vts(nav)) return "VTS";
    return "NONE";
}

const char* MenuName(int id) {
    switch (id) {
        case DVD_MENU_Title:
            return "title";
        case DVD_MENU_Root:
            return "root";
        case DVD_MENU_Subpicture:
            return "subpicture";
        case DVD_MENU_Audio:
            return "audio";
        case DVD_MENU_Angle:
            return "angle";
        case DVD_MENU_Part:
            return "part";
        default:
            return "none";
    }
}

// --verbose: the libraries' messages on standard error. Without it they are
// dropped: for a folder they are mostly about not being a DVD drive, and a
// failure comes back as dvdnav_err_to_string anyway.
bool gVerbose = false;

void Log(void*, dvdnav_logger_level_t, const char* format, va_list args) {
    if (!gVerbose) return;
    std::fputs("libdvdnav: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

void ReadLog(void*, dvd_logger_level_t, const char* format, va_list args) {
    if (!gVerbose) return;
    std::fputs("libdvdread: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

// libdvdnav cannot tell the PGC in the VMGM domain before a titleset has been
// loaded (dvdnav_current_title_program fails with "Bad VM state": it wants the
// VTS IFO too). Then the PGC is found in the VMG IFO as libdvdnav's VM would
// pick it: the menu language unit of "en", else the first one; among its PGCs
// the one whose cells give the cell start and length of the CELL_CHANGE event
// (both are sums of last_sector + 1 in libdvdnav). Several PGCs may fit (they
// share cells): all are named, "1|3".
class VmgPgcFinder {
public:
    explicit VmgPgcFinder(std::string folder) : folder_(std::move(folder)) {}
    ~VmgPgcFinder() {
        if (ifo_ != nullptr) ifoClose(ifo_);
        if (dvd_ != nullptr) DVDClose(dvd_);
    }
    VmgPgcFinder(const VmgPgcFinder&) = delete;
    VmgPgcFinder& operator=(const VmgPgcFinder&) = delete;

    // The candidates' numbers and the menu ID (entry) of the first; empty when
    // none fits.
    std::vector<int> Find(const dvdnav_cell_change_event_t& event, int* menuId) {
        std::vector<int> found;
        if (!Open() || ifo_->pgci_ut == nullptr || ifo_->pgci_ut->nr_of_lus == 0) return found;
        const pgci_ut_t* ut = ifo_->pgci_ut;
        const pgcit_t* pgcit = ut->lu[0].pgcit;
        for (int i = 0; i < ut->nr_of_lus; ++i)
            if (ut->lu[i].lang_code == (('e' << 8) | 'n')) {
                pgcit = ut->lu[i].pgcit;
                break;
            }
        if (pgcit == nullptr) return found;
        for (int n = 0; n < pgcit->nr_of_pgci_srp; ++n) {
            const pgc_t* pgc = pgcit->pgci_srp[n].pgc;
            if (pgc == nullptr || pgc->cell_playback == nullptr) continue;
            if (event.cellN < 1 || event.cellN > pgc->nr_of_cells) continue;
            std::int64_t start = 0;
            for (int c = 1; c < event.cellN; ++c)
                start += pgc->cell_playback[c - 1].last_sector + 1;
            std::int64_t length = pgc->cell_playback[event.cellN - 1].last_sector + 1;
            if (start != event.cell_start || length != event.cell_length) continue;
            if (found.empty()) *menuId = pgcit->pgci_srp[n].entry_id & 0xf;
            found.push_back(n + 1);
        }
        return found;
    }

private:
    bool Open() {
        if (ifo_ != nullptr) return true;
        if (tried_) return false;
        tried_ = true;
        static const dvd_logger_cb kLogger = {ReadLog};
        dvd_ = DVDOpen2(nullptr, &kLogger, folder_.c_str());
        if (dvd_ != nullptr) ifo_ = ifoOpen(dvd_, 0);
        return ifo_ != nullptr;
    }

    std::string folder_;
    bool tried_ = false;
    dvd_reader_t* dvd_ = nullptr;
    ifo_handle_t* ifo_ = nullptr;
};

// Where the player is: the PGC and the cell being played.
struct Place {
    std::string domain;
    int vts = 0;
    int title = 0;    // VTS domain: the title number; menus: 0
    int part = 0;     // VTS domain: the part; menus: the menu ID (entry) of the PGC
    std::string pgc;  // its number, or the numbers it may be ("1|3")
    int pg = 0;
    int cell = 0;

    auto PgcKey() const { return std::tie(domain, vts, title, pgc); }
    auto CellKey() const { return std::tie(domain, vts, title, pgc, cell); }
    std::string Pgc() const {
        return domain + " vts=" + std::to_string(vts) +
               (domain == "VTS" ? " title=" + std::to_string(title) : "") + " pgc=" + pgc;
    }
    std::string Cell() const {
        return Pgc() + " pg=" + std::to_string(pg) + " cell=" + std::to_string(cell);
    }
};

enum class End { kScript, kStop, kBudget };

// When the script's next step is taken.
//
// A menu never ends by itself, so the player decides when a viewer would act.
// Steps are taken when the menu is REACHED:
//   * a looping menu: a cell whose nav packets have buttons (HLI_SS != 0 and
//     BTN_NS > 0) is entered a second time within one visit (CELL_CHANGE to
//     the same domain, titleset, PGC and cell: a "loop"), and the first nav
//     packet with buttons of that second play has been read. So every
//     looping menu cell is played once whole before anything is pressed.
//   * a still menu: DVDNAV_STILL_FRAME arrives while the cell's last nav
//     packet has buttons.
// A visit starts when the PGC changes and after every activate or menu step;
// cells entered before it do not make a loop. Titles (no buttons) are never
// reached: they play on until their commands lead to a menu.
//
// Pauses are loops and still frames. `wait N` lets N pauses go by; the menu is
// reached again at the N-th (for a loop, at its first nav packet with
// buttons). An infinite still (255) with buttons is never skipped: each
// further DVDNAV_STILL_FRAME of it is one pause. Any other still is recorded
// and skipped with dvdnav_still_skip (a finite one has timed out; one without
// buttons is what a viewer pressing a key gets).
//
// Steps that do not move (select, up, down, left, right) are followed at once
// by the next step. After activate or menu the player moves on; if the
// command did not jump, the same menu is reached again by the rule above.
// Once the steps are used up, the run ends at the next menu reached; `stop`
// ends it at once. The run also ends at DVDNAV_STOP or after --max-blocks
// calls to dvdnav_get_next_block.
class Player {
public:
    Player(dvdnav_t* nav, const std::string& folder, std::vector<Step> steps, long maxBlocks)
        : nav_(nav), vmgPgcs_(folder), steps_(std::move(steps)), maxBlocks_(maxBlocks) {}

    // Returns false on a dvdnav error (already reported).
    bool Run();

private:
    bool Fail(const std::string& what) {
        std::fprintf(stderr, "quorvane-dvd-play: %s: %s\n", what.c_str(),
                     dvdnav_err_to_string(nav_));
        return false;
    }
    static void Nav(const std::string& line) { std::cout << "NAV " << line << "\n"; }
    static void Measure(const std::string& line) { std::cout << "MEASURE " << line << "\n"; }

    bool OnCellChange(const dvdnav_cell_change_event_t& event);
    bool OnNavPacket();
    bool OnStill(int length);
    void EndCellPlay();
    void CountPack(const std::uint8_t* sector);
    void OnPalette(const std::uint8_t* clut);
    int Highlight();
    // Called when the menu is reached: takes the script's steps until one makes
    // the player move on (activate, menu) or wait. Returns false on a dvdnav
    // error.
    bool TakeSteps();
    bool TakeStep(const Step& step);
    void NewVisit() {
        visitCells_.clear();
        havePgc_ = false;
    }

    dvdnav_t* nav_;
    VmgPgcFinder vmgPgcs_;
    std::vector<Step> steps_;
    std::size_t next_ = 0;  // index of the next step to take
    long maxBlocks_;
    End end_ = End::kBudget;
    bool done_ = false;

    VideoCounter video_;
    Place place_;
    bool inCell_ = false;
    bool havePgc_ = false;
    Place lastPgc_;
    std::set<std::tuple<std::string, int, int, std::string, int>> visitCells_;
    bool reentered_ = false;  // this cell play entered the cell a second time
    bool sawNav_ = false;     // this cell play's first nav packet was seen
    int buttons_ = -1;        // BTN_NS of the last nav packet of this cell play
    bool reached_ = false;    // the menu of this cell play was reached
    int waitLeft_ = 0;        // still frames or loops still to let go by for `wait`
    bool inStill_ = false;    // a still frame is being shown (reported once)
    long sectors_ = 0;        // of this cell play
    int audioPacks_ = 0, subpicturePacks_ = 0;
    bool havePalette_ = false;
    std::uint32_t palette_ = 0;  // hash of the last palette reported
    int picturesAtStart_ = 0, errorsAtStart_ = 0;
};

int Player::Highlight() {
    int32_t button = 0;
    if (dvdnav_get_current_highlight(nav_, &button) != DVDNAV_STATUS_OK) return 0;
    return button;
}

void Player::CountPack(const std::uint8_t* s) {
    if (s[14] != 0 || s[15] != 0 || s[16] != 1) return;
    std::uint8_t id = s[17];
    if (id >= 0xC0 && id <= 0xDF) ++audioPacks_;  // MPEG audio
    if (id != 0xBD) return;
    std::size_t at = 23u + s[22];
    if (at >= kSectorSize) return;
    std::uint8_t sub = s[at];
    if ((sub & 0xE0) == 0x20) ++subpicturePacks_;
    if ((sub & 0xF0) == 0x80 || (sub & 0xF8) == 0xA0) ++audioPacks_;  // AC-3, DTS, LPCM
}

// The PGC's 16 subpicture colours, as a hash; reported when they change.
void Player::OnPalette(const std::uint8_t* clut) {
    std::uint32_t h = 2166136261u;
    for (int i = 0; i < 16 * 4; ++i)
        h = (h ^ clut[i]) * 16777619u;
    if (havePalette_ && h == palette_) return;
    havePalette_ = true;
    palette_ = h;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", h);
    Nav(std::string("palette ") + text);
}

void Player::EndCellPlay() {
    if (!inCell_) return;
    video_.Flush();
    Measure("cell " + place_.Cell() + " sectors=" + std::to_string(sectors_) +
            " pictures=" + std::to_string(video_.pictures - picturesAtStart_) +
            " errors=" + std::to_string(video_.errors - errorsAtStart_) + " audio=" +
            std::to_string(audioPacks_) + " subpictures=" + std::to_string(subpicturePacks_));
    inCell_ = false;
}

bool Player::OnCellChange(const dvdnav_cell_change_event_t& event) {
    EndCellPlay();
    Place p;
    p.domain = DomainName(nav_);
    p.vts = p.domain == "VTSM" || p.domain == "VTS" ? place_.vts : 0;
    int32_t title = 0, part = 0, pgcn = 0, pgn = 0;
    if (dvdnav_current_title_info(nav_, &title, &part) == DVDNAV_STATUS_OK &&
        dvdnav_current_title_program(nav_, &title, &pgcn, &pgn) == DVDNAV_STATUS_OK) {
        p.title = title;
        p.part = part;
        p.pgc = std::to_string(pgcn);
    } else if (p.domain == "FP") {
        p.pgc = "1";  // the VMG has one first-play PGC
    } else if (p.domain == "VMGM") {
        int menuId = 0;
        for (int n : vmgPgcs_.Find(event, &menuId))
            p.pgc += (p.pgc.empty() ? "" : "|") + std::to_string(n);
        if (p.pgc.empty()) return Fail("dvdnav_current_title_program");
        p.part = menuId;
    } else {
        return Fail("dvdnav_current_title_program");
    }
    p.pg = event.pgN;
    p.cell = event.cellN;
    place_ = p;

    if (!havePgc_ || lastPgc_.PgcKey() != p.PgcKey()) {
        visitCells_.clear();
        if (p.domain == "VTS") {
            Nav("enter " + p.Pgc() + " part=" + std::to_string(p.part));
        } else {
            Nav("enter " + p.Pgc() + " menu=" + MenuName(p.part));
        }
        lastPgc_ = p;
        havePgc_ = true;
    }
    reentered_ = !visitCells_.insert(std::tuple_cat(p.CellKey())).second;
    Nav((reentered_ ? "loop " : "cell ") + p.Cell());
    if (reentered_ && waitLeft_ > 0) --waitLeft_;

    inCell_ = true;
    sawNav_ = reentered_;
    if (!reentered_) buttons_ = -1;
    reached_ = false;
    inStill_ = false;
    sectors_ = 0;
    audioPacks_ = subpicturePacks_ = 0;
    picturesAtStart_ = video_.pictures;
    errorsAtStart_ = video_.errors;
    return true;
}

bool Player::OnNavPacket() {
    pci_t* pci = dvdnav_get_current_nav_pci(nav_);
    int buttons = pci != nullptr ? pci->hli.hl_gi.btn_ns & 0x3f : 0;
    if (pci != nullptr && (pci->hli.hl_gi.hli_ss & 3) == 0) buttons = 0;
    // Reported at the first nav packet of a cell and whenever the count
    // changes; a loop's new play compares with the end of the previous one.
    if (!sawNav_ || buttons != buttons_)
        Nav("buttons " + std::to_string(buttons) +
            (buttons > 0 ? " highlight=" + std::to_string(Highlight()) : ""));
    sawNav_ = true;
    buttons_ = buttons;
    if (reentered_ && buttons > 0 && !reached_ && waitLeft_ == 0) return TakeSteps();
    return true;
}

bool Player::OnStill(int length) {
    bool first = !inStill_;
    if (first) {
        inStill_ = true;
        video_.Flush();  // the still picture is shown
        Nav("still " + std::to_string(length));
    }
    // An infinite still with buttons holds until a button is activated, as a
    // viewer would look at it: it is never skipped. Any other still goes by
    // (a finite one when its time is up, one without buttons as when a viewer
    // presses a key).
    bool holds = buttons_ > 0 && length == 0xff;
    if (waitLeft_ > 0) --waitLeft_;
    if (waitLeft_ == 0 && buttons_ > 0 && !reached_) {
        if (!TakeSteps()) return false;
        if (done_ || !inStill_) return true;  // ended, or a button or menu call moved on
    }
    if (holds) return true;  // the next event is this still again
    inStill_ = false;
    return dvdnav_still_skip(nav_) == DVDNAV_STATUS_OK || Fail("dvdnav_still_skip");
}

bool Player::TakeSteps() {
    Nav(std::string("menu ") + place_.Cell() + " buttons=" + std::to_string(buttons_) +
        " highlight=" + std::to_string(Highlight()));
    reached_ = true;
    while (next_ < steps_.size()) {
        const Step& step = steps_[next_++];
        Nav("step " + step.text);
        if (step.kind == StepKind::kStop) {
            end_ = End::kStop;
            done_ = true;
            return true;
        }
        if (step.kind == StepKind::kWait) {
            waitLeft_ = step.number;
            reached_ = false;  // reached again at the last of those pauses
            return true;
        }
        if (!TakeStep(step)) return false;
        if (Moves(step)) {
            // If that did not jump, the menu is reached again by the same
            // rule (a still is reported again, a loop must come round twice).
            reached_ = false;
            inStill_ = false;
            NewVisit();
            return true;
        }
    }
    end_ = End::kScript;
    done_ = true;
    return true;
}

bool Player::TakeStep(const Step& step) {
    pci_t* pci = dvdnav_get_current_nav_pci(nav_);
    dvdnav_status_t status = DVDNAV_STATUS_ERR;
    switch (step.kind) {
        case StepKind::kActivate:
            status = step.number > 0 ? dvdnav_button_select_and_activate(nav_, pci, step.number)
                                     : dvdnav_button_activate(nav_, pci);
            break;
        case StepKind::kSelect:
            status = dvdnav_button_select(nav_, pci, step.number);
            break;
        case StepKind::kUp:
            status = dvdnav_upper_button_select(nav_, pci);
            break;
        case StepKind::kDown:
            status = dvdnav_lower_button_select(nav_, pci);
            break;
        case StepKind::kLeft:
            status = dvdnav_left_button_select(nav_, pci);
            break;
        case StepKind::kRight:
            status = dvdnav_right_button_select(nav_, pci);
            break;
        case StepKind::kMenu:
            status = dvdnav_menu_call(nav_, step.menu);
            break;
        case StepKind::kTitle:
            status = dvdnav_title_play(nav_, step.number);
            break;
        case StepKind::kWait:
        case StepKind::kStop:
            status = DVDNAV_STATUS_OK;
            break;
    }
    if (status != DVDNAV_STATUS_OK) return Fail(step.text);
    if (!Moves(step)) Nav("highlight " + std::to_string(Highlight()));
    return true;
}

bool Player::Run() {
    std::vector<std::uint8_t> block(kSectorSize);
    long blocks = 0;
    while (!done_) {
        if (blocks >= maxBlocks_) {
            end_ = End::kBudget;
            break;
        }
        ++blocks;
        int32_t event = 0, length = 0;
        if (dvdnav_get_next_block(nav_, block.data(), &event, &length) != DVDNAV_STATUS_OK)
            return Fail("dvdnav_get_next_block");
        switch (event) {
            case DVDNAV_BLOCK_OK:
                ++sectors_;
                CountPack(block.data());
                video_.FeedSector(block.data());
                break;
            case DVDNAV_NAV_PACKET:
                ++sectors_;
                if (!OnNavPacket()) return false;
                break;
            case DVDNAV_CELL_CHANGE: {
                dvdnav_cell_change_event_t cell;
                std::memcpy(&cell, block.data(), sizeof cell);
                if (!OnCellChange(cell)) return false;
                break;
            }
            case DVDNAV_STILL_FRAME: {
                dvdnav_still_event_t still;
                std::memcpy(&still, block.data(), sizeof still);
                if (!OnStill(still.length)) return false;
                break;
            }
            case DVDNAV_WAIT:
                if (dvdnav_wait_skip(nav_) != DVDNAV_STATUS_OK) return Fail("dvdnav_wait_skip");
                break;
            case DVDNAV_VTS_CHANGE: {
                dvdnav_vts_change_event_t change;
                std::memcpy(&change, block.data(), sizeof change);
                place_.vts = change.new_vtsN;
                break;
            }
            case DVDNAV_HOP_CHANNEL:
                // A jump that is not seamless: what is in the decoder is shown.
                EndCellPlay();
                break;
            case DVDNAV_SPU_CLUT_CHANGE:
                OnPalette(block.data());
                break;
            case DVDNAV_STOP:
                EndCellPlay();
                Nav("stop");
                end_ = End::kStop;
                done_ = true;
                break;
            case DVDNAV_HIGHLIGHT:  // the highlight is read when it matters
            case DVDNAV_SPU_STREAM_CHANGE:
            case DVDNAV_AUDIO_STREAM_CHANGE:
            case DVDNAV_NOP:
            default:
                break;
        }
    }
    EndCellPlay();
    static const char* const kEnds[] = {"script", "stop", "budget"};
    Nav(std::string("end ") + kEnds[static_cast<int>(end_)]);
    Measure("blocks " + std::to_string(blocks));
    return true;
}

int Usage() {
    std::fputs(
        "usage: quorvane-dvd-play [--max-blocks N] DVD_FOLDER [SCRIPT_FILE | - | -e STEPS]\n",
        stderr);
    return 2;
}

}  // namespace

// Under LeakSanitizer (the sanitizer build of the tests): libdvdread does not
// free what it allocated for a titleset whose IFO and BUP are both unusable.
// That is the library's own failure path, met on the damaged DVDs the tests
// play; any leak of the checker itself is still reported.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdvdread.so\n";
}

int main(int argc, char** argv) {
    long maxBlocks = kDefaultMaxBlocks;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--verbose") {
            gVerbose = true;
        } else if (a == "--max-blocks" && i + 1 < argc) {
            maxBlocks = std::atol(argv[++i]);
            if (maxBlocks <= 0) return Usage();
        } else {
            args.push_back(a);
        }
    }
    std::string script;
    if (args.size() == 3 && args[1] == "-e") {
        script = args[2];
    } else if (args.size() == 2) {
        std::ifstream in;
        std::istream* from = &std::cin;
        if (args[1] != "-") {
            in.open(args[1]);
            if (!in) {
                std::fprintf(stderr, "quorvane-dvd-play: cannot read %s\n", args[1].c_str());
                return 2;
            }
            from = &in;
        }
        std::ostringstream text;
        text << from->rdbuf();
        script = text.str();
    } else if (args.size() != 1) {
        return Usage();
    }
    std::vector<Step> steps;
    std::string error;
    if (!ParseScript(script, &steps, &error)) {
        std::fprintf(stderr, "quorvane-dvd-play: %s\n", error.c_str());
        return 2;
    }

    dvdnav_logger_cb logger = {Log};
    dvdnav_t* nav = nullptr;
    if (dvdnav_open2(&nav, nullptr, &logger, args[0].c_str()) != DVDNAV_STATUS_OK) {
        std::fprintf(stderr, "quorvane-dvd-play: cannot open %s as a DVD\n", args[0].c_str());
        if (nav != nullptr) dvdnav_close(nav);
        return 1;
    }
    if (dvdnav_set_readahead_flag(nav, 0) != DVDNAV_STATUS_OK) {
        std::fprintf(stderr, "quorvane-dvd-play: %s\n", dvdnav_err_to_string(nav));
        dvdnav_close(nav);
        return 1;
    }
    bool ok = Player(nav, args[0], std::move(steps), maxBlocks).Run();
    std::cout.flush();
    dvdnav_close(nav);
    return ok ? 0 : 1;
}
