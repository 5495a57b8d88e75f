/*
 * Replaces a folder's path by another name in message text, using one pair of strings that
 * ShowPathAs sets for the whole process.
 */
#include "shown_path.h"

namespace {

std::string g_real;
std::string g_shown;

}  // namespace

void ShowPathAs(const std::string& real, const std::string& shown) {
    g_real = real;
    g_shown = shown;
}

std::string WithShownPath(const std::string& text) {
    if (g_real.empty()) return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(g_real); at != std::string::npos;
         at = text.find(g_real, at + 1)) {
        const std::size_t end = at + g_real.size();
        // Skips a path below the folder and a match overlapping text already replaced.
        if (at < from || (end < text.size() && text[end] == '/')) continue;
        out.append(text, from, at - from).append(g_shown);
        from = end;
    }
    return out.append(text, from, std::string::npos);
}
