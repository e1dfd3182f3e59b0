#pragma once
#include <QColor>
#include <QFont>

class QWidget;

// The look the suite's screens share.
namespace suite {

// The background of the entry fields the user fills first (the system's
// info background).
inline const QColor kInfoBackground{0xFF, 0xFF, 0xE1};

// The captions' font (bold) and the fields' (plain).
QFont captionFont(bool bold);

// Paints an entry's background.
void paintBase(QWidget* w, const QColor& base);

} // namespace suite
