#include "log_sinks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/log.h"
#include "engine/shown_path.h"

bool AppDataAvailable = false;
std::atomic<bool> LogSuppressed{false};

namespace {

std::mutex g_lastTextLock;
std::string g_lastText;

// Only the GUI thread reads or writes these two.
QPointer<QTextEdit> g_control;
// Queued appends not yet carried out; while there are any, an append made on
// the GUI thread queues behind them so that the messages keep their order.
std::atomic<int> g_pending{0};
// Lives on the GUI thread; the appends handed over by other threads run there.
std::atomic<QObject*> g_receiver{nullptr};

std::atomic<int> g_warnings{0};
std::atomic<int> g_errors{0};

// The colours of a light desktop.
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 134, 37);
const QColor kRed(255, 0, 0);

constexpr double kReadableContrast = 4.5;
constexpr float kLightnessStep = 0.01f;

// An sRGB channel (0..1) as linear light.
double Linear(float channel) {
    return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double RelativeLuminance(const QColor& colour) {
    float red = 0, green = 0, blue = 0;
    colour.getRgbF(&red, &green, &blue);
    return 0.2126 * Linear(red) + 0.7152 * Linear(green) + 0.0722 * Linear(blue);
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
void CutAtCharacter(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

void AppendToControl(const QString& text, const LogTextStyle& style) {
    QTextEdit* control = g_control.data();
    if (control == nullptr || LogSuppressed) return;
    QTextCursor cursor(control->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(LogColourOn(style.colour, control->palette().color(QPalette::Base)));
    format.setFontUnderline(style.underline);
    cursor.insertText(text, format);
    // Two lines further down, as the log always moved on by two lines.
    QScrollBar* bar = control->verticalScrollBar();
    bar->setValue(bar->value() + 2 * control->fontMetrics().lineSpacing());
}

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

std::string LastLogText() {
    std::lock_guard<std::mutex> guard(g_lastTextLock);
    return g_lastText;
}

void SetLastLogText(const std::string& text) {
    std::string cut = text;
    CutAtCharacter(cut, kLastLogTextSize - 1);
    std::lock_guard<std::mutex> guard(g_lastTextLock);
    g_lastText = std::move(cut);
}

std::string ConvertLogText(const char* text, bool crlf) {
    std::string out;
    std::size_t i = text[0] == '\n' ? 1 : 0;
    for (; text[i] != '\0'; ++i) {
        if (crlf && text[i] == '\n') {
            out += "\r\n";
            if (text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    CutAtCharacter(out, kLastLogTextSize - 1);
    return out;
}

bool IsWarningText(const char* text) {
    while (*text == '\n' || *text == '\r')
        ++text;
    return StartsWith(text, "WARNING") || StartsWith(text, "ATTENTION");
}

LogCounts CountedLogMessages() {
    return LogCounts{g_warnings.load(), g_errors.load()};
}

void ResetLogCounts() {
    g_warnings = 0;
    g_errors = 0;
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double first = RelativeLuminance(a);
    const double second = RelativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& base) {
    if (ContrastRatio(colour, base) >= kReadableContrast) return colour;
    // Away from the base: lighter on a base that white stands out from
    // better than black does, darker on any other.
    const bool lighter = ContrastRatio(Qt::white, base) > ContrastRatio(Qt::black, base);
    float hue = 0, saturation = 0, lightness = 0;
    colour.getHslF(&hue, &saturation, &lightness);
    while (lighter ? lightness < 1.0f : lightness > 0.0f) {
        lightness =
            std::clamp(lightness + (lighter ? kLightnessStep : -kLightnessStep), 0.0f, 1.0f);
        const QColor candidate = QColor::fromHslF(hue, saturation, lightness);
        if (ContrastRatio(candidate, base) >= kReadableContrast) return candidate;
    }
    return lighter ? QColor(Qt::white) : QColor(Qt::black);
}

QColor LogColourOn(LogColour kind, const QColor& base) {
    switch (kind) {
        case LogColour::kNote:
            return ReadableOn(kGreen, base);
        case LogColour::kError:
            return ReadableOn(kRed, base);
        case LogColour::kInfo:
            break;
    }
    return ReadableOn(kBlue, base);
}

LogTextStyle StyleOfLogText(const char* text, bool error) {
    LogTextStyle style;
    style.colour = LogColour::kInfo;
    if (StartsWith(text, "NOTE") || StartsWith(text, "WARNING")) style.colour = LogColour::kNote;
    if (error) {
        style.colour = LogColour::kError;
        return style;
    }
    style.underline = StartsWith(text, "Shrin") || StartsWith(text, "Trait");
    return style;
}

void LogAppend(const char* text, int language, bool error) {
    if (LogSuppressed || text == nullptr) return;
    if (language != DisplayLanguage) return;
    if (IsWarningText(text))
        ++g_warnings;
    else if (error)
        ++g_errors;
    std::string converted = ConvertLogText(text, AppDataAvailable);
    SetLastLogText(converted);
    LogTextStyle style = StyleOfLogText(text, error);
    QString qtext = QString::fromUtf8(converted.data(), static_cast<qsizetype>(converted.size()));
    if (OnGuiThread() && g_pending.load() == 0) {
        AppendToControl(qtext, style);
        return;
    }
    QObject* receiver = g_receiver.load();
    if (receiver == nullptr) return;
    // Handed over without waiting: the GUI thread runs it when it gets to it,
    // and drops it if closing has begun by then.
    ++g_pending;
    QMetaObject::invokeMethod(
        receiver,
        [qtext, style] {
            --g_pending;
            AppendToControl(qtext, style);
        },
        Qt::QueuedConnection);
}

// The working copy of an image is named as the image (engine/shown_path.h).
void WindowInfoSink(const char* text, int language) {
    LogAppend(WithShownPath(text).c_str(), language, false);
}

void WindowErrorSink(const char* text, int language) {
    LogAppend(WithShownPath(text).c_str(), language, true);
}

void SetLogControl(QTextEdit* control) {
    g_control = control;
    if (g_receiver.load() == nullptr && QCoreApplication::instance() != nullptr) {
        auto* receiver = new QObject(QCoreApplication::instance());
        receiver->setObjectName(QStringLiteral("logReceiver"));
        QObject::connect(receiver, &QObject::destroyed, [] { g_receiver = nullptr; });
        g_receiver = receiver;
    }
}

void ClearLogControl() {
    if (QTextEdit* control = g_control.data()) control->clear();
}
