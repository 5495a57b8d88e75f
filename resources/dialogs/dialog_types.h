// Dialog templates as data: the controls of each window with their ids, kinds,
// texts, styles and rectangles in dialog units. Plain C++, read by the ui layer.
#pragma once

#include <cstddef>

enum class ControlKind {
    kPushButton,
    kDefPushButton,
    kCheckBox,
    kStatic,
    kEdit,
    kGroupBox,
    kProgress,
    kSlider,
    kRichEdit,
    kCheckList,
    kIcon,
};

// Style flags of a control.
enum ControlStyle : unsigned {
    kStyleNone = 0,
    kStyleDisabled = 1u << 0,
    kStyleHidden = 1u << 1,
    kStyleMultiline = 1u << 2,
    kStyleReadOnly = 1u << 3,
    kStyleRight = 1u << 4,        // right-aligned text
    kStyleCenter = 1u << 5,       // centred text
    kStyleAutoHScroll = 1u << 6,  // edit scrolls horizontally, no word wrap
    kStyleVScroll = 1u << 7,
    kStyleBorder = 1u << 8,
    kStyleNoTicks = 1u << 9,  // slider without tick marks
};

// Style flags of a dialog.
enum DialogStyle : unsigned {
    kDialogNone = 0,
    kDialogSizable = 1u << 0,  // sizing border
};

struct ControlTemplate {
    int id;  // -1: a control nobody looks up (an icon, a label)
    ControlKind kind;
    const char* text;  // English, as the resource holds it
    unsigned style;
    int x, y, cx, cy;  // dialog units
};

struct DialogTemplate {
    int id;
    const char* caption;
    int cx, cy;  // dialog units
    const char* fontFace;
    int fontPoints;
    unsigned style;
    const ControlTemplate* controls;
    std::size_t controlCount;
};
